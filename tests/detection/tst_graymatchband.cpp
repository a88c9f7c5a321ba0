// The defect model's per-frame work against the plain OpenCV computation it
// replaces: the brightness ratio (countNonZero of the mask, one histogram)
// and the band test (convertTo, two compares, an or, countNonZero), kept
// here as the reference. Same ratio, same bytes, same counts, on either path.
#include <QTest>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/supportlib/graymatch.h"
#include "tests/detection/testtexture.h"

namespace {

constexpr int kMinMeanForGain = 16;
constexpr int kMaxGainSamples = 40000;
constexpr int kMinGainSamples = 64;
constexpr int kGainBins = 512;

// The reference ratio: the mask counted on every call, every sample into
// one histogram of bins made from float logarithms.
double ReferenceGain(const cv::Mat& img, const cv::Mat& ref, const cv::Mat& mask, double limit) {
  if (limit <= 1.0) return 1.0;
  std::array<float, 256> lg{};
  for (int v = 0; v < 256; ++v) lg[size_t(v)] = float(std::log(double(std::max(v, 1))));
  const float lim = float(std::log(limit));
  const float scale = float(kGainBins - 1) / (2.0f * lim);
  std::vector<uint16_t> bin(256 * 256, uint16_t(kGainBins));
  for (int t = kMinMeanForGain; t < 256; ++t)
    for (int c = 2; c <= 253; ++c) {
      const float r = lg[size_t(c)] - lg[size_t(t)];
      bin[size_t(t * 256 + c)] =
          uint16_t(std::clamp(int((r + lim) * scale + 0.5f), 0, kGainBins - 1));
    }
  const int total = cv::countNonZero(mask);
  const int stride = std::max(1, int(std::ceil(std::sqrt(double(total) / kMaxGainSamples))));
  std::array<int, kGainBins + 1> hist{};
  int tested = 0;
  for (int y = 0; y < img.rows; y += stride) {
    const uchar* m = mask.ptr<uchar>(y);
    const uchar* c = img.ptr<uchar>(y);
    const uchar* t = ref.ptr<uchar>(y);
    for (int x = 0; x < img.cols; x += stride) {
      if (!m[x]) continue;
      ++hist[bin[size_t(t[x]) * 256 + c[x]]];
      ++tested;
    }
  }
  const int samples = tested - hist[size_t(kGainBins)];
  if (samples < kMinGainSamples) return 1.0;
  int acc = 0;
  int median = kGainBins / 2;
  for (int b = 0; b < kGainBins; ++b) {
    acc += hist[size_t(b)];
    if (2 * acc >= samples) {
      median = b;
      break;
    }
  }
  const double g = std::exp(double(median) / (kGainBins - 1) * 2.0 * double(lim) - double(lim));
  return std::abs(g - 1.0) < 0.01 ? 1.0 : g;
}

// The reference band test.
int ReferenceMarks(const cv::Mat& crop, double gain, const cv::Mat& lower, const cv::Mat& upper,
                   cv::Mat& out) {
  cv::Mat s;
  if (gain == 1.0) s = crop;
  else crop.convertTo(s, CV_8U, 1.0 / gain);
  cv::Mat above;
  cv::compare(s, lower, out, cv::CMP_LT);
  cv::compare(s, upper, above, cv::CMP_GT);
  out |= above;
  return cv::countNonZero(out);
}

// A w x h view at (5, 3) inside a larger picture (rows further apart than
// its width), filled uniformly from lo..hi.
cv::Mat InsetRandom(int w, int h, int lo, int hi, cv::RNG& rng) {
  cv::Mat picture(h + 5, w + 11, CV_8UC1);
  rng.fill(picture, cv::RNG::UNIFORM, lo, hi + 1);
  return picture(cv::Rect(5, 3, w, h));
}

// A model mask of w x h: every pixel, none, or about one in seven.
enum MaskKind { FullMask, EmptyMask, SparseMask };
cv::Mat ModelMask(int kind, int w, int h, cv::RNG& rng) {
  if (kind == FullMask) return cv::Mat(h, w, CV_8UC1, cv::Scalar(255));
  cv::Mat mask = cv::Mat::zeros(h, w, CV_8UC1);
  if (kind == SparseMask)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (rng.uniform(0, 7) == 0) mask.at<uchar>(y, x) = 255;
  return mask;
}

// Sizes, masks and gains both tables run over.
void SizesMasksAndGains() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<int>("mask");
  QTest::addColumn<double>("gain");
  struct Size {
    const char* name;
    int w, h;
  };
  const Size sizes[] = {{"1 x 1", 1, 1},           {"31 x 7", 31, 7},       {"33 x 65", 33, 65},
                        {"333 x 251", 333, 251},   {"641 x 101", 641, 101}, {"700 x 500", 700, 500},
                        {"1280 x 960", 1280, 960}, {"1281 x 3", 1281, 3}};
  const struct {
    const char* name;
    int kind;
  } masks[] = {{"full", FullMask}, {"empty", EmptyMask}, {"sparse", SparseMask}};
  // Ties of the scaled level (1 / 2, 1 / 1.5, 1 / 0.8 give halves), none,
  // and plain ratios.
  const double gains[] = {1.0, 2.0, 1.0 / 1.5, 0.8, 1.1, 1.234567, 0.93};
  for (const Size& s : sizes)
    for (const auto& m : masks)
      for (double g : gains) {
        if (s.w * s.h > 100000 && g != 1.0 && g != 1.1 && g != 0.8) continue;
        QTest::newRow(qPrintable(
            QStringLiteral("%1, %2 mask, gain %3").arg(s.name, m.name).arg(g, 0, 'g', 7)))
            << s.w << s.h << m.kind << g;
      }
}

}  // namespace

class TestGrayMatchBand : public QObject {
  Q_OBJECT
 private slots:
  // Random levels and a band over the whole range, its edges set to the
  // scaled level itself at every third pixel (s == lower) and the next
  // (s == upper), zero width elsewhere some of the time; untested pixels
  // get the untestable band 0..255 as a trained model has it.
  void bandMarksEqualTheReference_data() { SizesMasksAndGains(); }
  void bandMarksEqualTheReference() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, mask);
    QFETCH(double, gain);
    cv::RNG rng(unsigned(width * 131 + height * 7 + mask) ^ unsigned(gain * 1000));
    const cv::Mat crop = InsetRandom(width, height, 0, 255, rng);
    cv::Mat scaled;
    if (gain == 1.0) scaled = crop.clone();
    else crop.convertTo(scaled, CV_8U, 1.0 / gain);
    cv::Mat lower = InsetRandom(width, height, 0, 255, rng);
    cv::Mat upper = InsetRandom(width, height, 0, 255, rng);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const int i = y * width + x;
        uchar& lo = lower.at<uchar>(y, x);
        uchar& hi = upper.at<uchar>(y, x);
        const uchar s = scaled.at<uchar>(y, x);
        if (i % 3 == 0) lo = s;
        if (i % 3 == 1) hi = s;
        if (i % 5 == 0) lo = hi = s;
        if (lo > hi && i % 2 == 0) std::swap(lo, hi);
      }
    const cv::Mat tested = ModelMask(mask, width, height, rng);
    lower.setTo(0, tested == 0);
    upper.setTo(255, tested == 0);
    cv::Mat expected;
    const int expectedCount = ReferenceMarks(crop, gain, lower, upper, expected);
    if (mask == EmptyMask) QCOMPARE(expectedCount, 0);
    for (BandKernel k : {BandKernel::Best, BandKernel::Plain}) {
      const char* path = k == BandKernel::Best ? "best" : "plain";
      // Into a fresh image, into one of the right size holding other bytes
      // (its buffer is kept) and into the frame itself.
      cv::Mat fresh;
      QCOMPARE(MarkOutsideBand(crop, gain, lower, upper, fresh, k), expectedCount);
      QVERIFY2(cv::countNonZero(fresh != expected) == 0, path);
      cv::Mat kept(height, width, CV_8UC1, cv::Scalar(77));
      const uchar* buffer = kept.data;
      QCOMPARE(MarkOutsideBand(crop, gain, lower, upper, kept, k), expectedCount);
      QVERIFY2(kept.data == buffer, path);
      QVERIFY2(cv::countNonZero(kept != expected) == 0, path);
      // In place: the frame's own buffer as out.
      cv::Mat inPlace = crop.clone();
      QCOMPARE(MarkOutsideBand(inPlace, gain, lower, upper, inPlace, k), expectedCount);
      QVERIFY2(cv::countNonZero(inPlace != expected) == 0, path);
    }
  }

  // Every level 0..255 at gains near ties and at gains so small that the
  // products pass 32767 (saturated to 255 like the rest beyond 255), the band
  // exactly the reference's scaled level: nothing marked; one level tighter
  // on either side: every pixel whose scaled level can leave it marked.
  void everyLevelScalesAsConvertTo_data() {
    QTest::addColumn<double>("gain");
    for (double g : {2.0, 1.0 / 1.5, 0.8, 1.25, 0.5, 1.0 / 1.7, 1.3, 0.999, 1.001, 0.005, 0.002})
      QTest::newRow(qPrintable(QString::number(g, 'g', 7))) << g;
  }
  void everyLevelScalesAsConvertTo() {
    QFETCH(double, gain);
    // 257 columns: every level once plus one more, past a 32-pixel step.
    cv::Mat crop(3, 257, CV_8UC1);
    for (int y = 0; y < crop.rows; ++y)
      for (int x = 0; x < crop.cols; ++x) crop.at<uchar>(y, x) = uchar((x + 85 * y) % 256);
    cv::Mat scaled;
    crop.convertTo(scaled, CV_8U, 1.0 / gain);
    cv::Mat lowerUp, upperDown;
    cv::add(scaled, cv::Scalar(1), lowerUp);
    cv::subtract(scaled, cv::Scalar(1), upperDown);
    const cv::Mat top(crop.size(), CV_8UC1, cv::Scalar(255));
    const cv::Mat bottom = cv::Mat::zeros(crop.size(), CV_8UC1);
    for (BandKernel k : {BandKernel::Best, BandKernel::Plain}) {
      cv::Mat out;
      QCOMPARE(MarkOutsideBand(crop, gain, scaled, scaled, out, k), 0);
      QCOMPARE(MarkOutsideBand(crop, gain, lowerUp, top, out, k), cv::countNonZero(scaled < 255));
      QCOMPARE(MarkOutsideBand(crop, gain, bottom, upperDown, out, k),
               cv::countNonZero(scaled > 0));
    }
  }

  void bandRefusesWhatDoesNotFit() {
    const cv::Mat a(4, 5, CV_8UC1, cv::Scalar(1));
    const cv::Mat other(5, 4, CV_8UC1, cv::Scalar(1));
    const cv::Mat wide(4, 5, CV_16UC1, cv::Scalar(1));
    cv::Mat out(2, 2, CV_8UC1, cv::Scalar(9));
    QCOMPARE(MarkOutsideBand(a, 1.0, other, a, out), -1);
    QCOMPARE(MarkOutsideBand(a, 1.0, a, wide, out), -1);
    QCOMPARE(MarkOutsideBand(a, 0.0, a, a, out), -1);
    QCOMPARE(out.size(), cv::Size(2, 2));  // untouched
    QCOMPARE(MarkOutsideBand(a, 1.0, a, a, out), 0);
    QCOMPARE(out.size(), a.size());
  }

  // The ratio of a frame (the reference at a gain, noise, a few saturated
  // and dark pixels) against the reference: the same double as the one
  // histogram's, for limits that cut it off and that do not.
  void gainEqualsTheReference_data() { SizesMasksAndGains(); }
  void gainEqualsTheReference() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, mask);
    QFETCH(double, gain);
    cv::RNG rng(unsigned(width * 17 + height * 3 + mask) ^ unsigned(gain * 977));
    const cv::Mat ref = InsetRandom(width, height, 5, 250, rng);
    cv::Mat img = InsetRandom(width, height, 0, 255, rng);
    cv::Mat noise(height, width, CV_32F);
    rng.fill(noise, cv::RNG::NORMAL, 0, 4);
    cv::Mat level;
    ref.convertTo(level, CV_32F, gain);
    level += noise;
    level.convertTo(img, CV_8U);  // into the view: the picture around stays
    const cv::Mat tested = ModelMask(mask, width, height, rng);
    const int count = cv::countNonZero(tested);
    // Untested pixels at another ratio: a path that samples them finds another one.
    cv::Mat other;
    ref.convertTo(other, CV_8U, gain * 0.8);
    other.copyTo(img, tested == 0);
    for (double limit : {1.0, 1.15, 1.5, 2.0}) {
      const double expected = ReferenceGain(img, ref, tested, limit);
      for (BandKernel k : {BandKernel::Best, BandKernel::Plain}) {
        const double got = MedianBrightnessRatio(img, ref, tested, count, limit, k);
        QVERIFY2(got == expected, qPrintable(QStringLiteral("%1, limit %2: %3, reference %4")
                                                 .arg(k == BandKernel::Best ? "best" : "plain")
                                                 .arg(limit)
                                                 .arg(got, 0, 'g', 17)
                                                 .arg(expected, 0, 'g', 17)));
      }
    }
    // The test is not idle: a full mask of a large enough image finds the gain.
    if (mask == FullMask && width * height >= 1000 && gain != 1.0)
      QVERIFY(std::abs(MedianBrightnessRatio(img, ref, tested, count, 2.0) - gain) < 0.05 * gain);
  }

  // A trained model of one template (its mean is that template) matching a
  // frame inside a larger picture: the gain and the marks of the reference
  // computed from the model's band.
  void matchEqualsTheReference_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("mask");
    QTest::addColumn<double>("gain");
    QTest::addColumn<int>("limitPercent");
    QTest::newRow("full, brighter") << 300 << 200 << int(FullMask) << 1.2 << 150;
    QTest::newRow("full, darker, odd width") << 301 << 97 << int(FullMask) << 0.85 << 150;
    QTest::newRow("sparse, brighter") << 257 << 190 << int(SparseMask) << 1.1 << 150;
    QTest::newRow("sparse, no compensation") << 257 << 190 << int(SparseMask) << 1.1 << 100;
    QTest::newRow("full, beyond the limit") << 640 << 300 << int(FullMask) << 1.9 << 150;
    QTest::newRow("1280 wide") << 1280 << 120 << int(FullMask) << 0.9 << 200;
    QTest::newRow("one pixel") << 1 << 1 << int(FullMask) << 1.3 << 150;
  }
  void matchEqualsTheReference() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, mask);
    QFETCH(double, gain);
    QFETCH(int, limitPercent);
    cv::RNG rng(unsigned(width + height * 1000 + mask));
    cv::Mat templ;
    Texture(cv::Size(width, height), unsigned(width)).convertTo(templ, CV_8U, 0.6, 40);
    const cv::Mat tested = ModelMask(mask, width, height, rng);
    GrayMatch g;
    QVERIFY(g.Create(width, height, tested, 0));
    QVERIFY(g.AddTemp(templ));
    QVERIFY(g.Train(10, 2, 50, limitPercent));
    // The frame: the template at the gain, with spots, inside a larger picture.
    cv::Mat picture(height + 4, width + 9, CV_8UC1, cv::Scalar(0));
    cv::Mat frame = picture(cv::Rect(6, 2, width, height));
    templ.convertTo(frame, CV_8U, gain);
    for (int i = 0; i < 20; ++i)
      cv::circle(frame, cv::Point(rng.uniform(0, width), rng.uniform(0, height)), 2,
                 cv::Scalar(rng.uniform(0, 2) * 255), cv::FILLED);
    const double expectedGain = ReferenceGain(frame, templ, tested, limitPercent / 100.0);
    cv::Mat out;
    const int count = g.Match(frame, out);
    QVERIFY(g.LastGain() == expectedGain);
    cv::Mat expected;
    QCOMPARE(count, ReferenceMarks(frame, expectedGain, g.Lower(), g.Upper(), expected));
    QVERIFY(cv::countNonZero(out != expected) == 0);
    if (width * height > 1000) QVERIFY(count > 0);  // the spots are found
  }
};

QTEST_GUILESS_MAIN(TestGrayMatchBand)
#include "tst_graymatchband.moc"
