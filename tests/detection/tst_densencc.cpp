// The coarse position search's dense correlation: its maps against
// cv::matchTemplate(TM_CCOEFF_NORMED) and against the coefficient taken
// directly in double precision, over template and image sizes, flat and
// textured windows, extreme and faint contrasts and identical patches; the
// AVX2 path against the plain one; the best of several templates; its
// reads against guard pages around the image.
#include <QTest>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/supportlib/cpufeatures.h"
#include "platform/supportlib/densencc.h"
#include "tests/detection/guardedpixels.h"

Q_DECLARE_METATYPE(cv::Size)

namespace {

// Allowed difference from the coefficient in double precision (the map is
// float) and from matchTemplate's (float products of its own). On faint
// ground (grey levels 200 and 201) matchTemplate's float sums of products of
// large means lose about 0.05 of the coefficient; there only the direct
// coefficient is held to the tight tolerance.
constexpr double kExactTolerance = 1e-6;
constexpr double kOpenCvTolerance = 1e-4;
constexpr double kOpenCvFaintTolerance = 0.1;

enum class Ground { Noise, Smooth, FlatPatches, Binary, Faint };

// A picture of the given kind: random grey levels; smoothed ones stretched
// over 0..255; noise with flat patches of 0, 128 and 255 larger than a
// template; smooth ground cut to 0 and 255; or two grey levels 200 and 201.
cv::Mat Picture(Ground g, cv::Size s, uint64_t seed) {
  cv::RNG rng(seed);
  cv::Mat noise(s, CV_8UC1);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
  if (g == Ground::Noise) return noise;
  cv::Mat smooth;
  cv::GaussianBlur(noise, smooth, cv::Size(0, 0), 2.0, 2.0, cv::BORDER_REFLECT);
  cv::normalize(smooth, smooth, 0, 255, cv::NORM_MINMAX);
  if (g == Ground::Smooth) return smooth;
  if (g == Ground::FlatPatches) {
    const int levels[3] = {0, 128, 255};
    for (int i = 0; i < 3; ++i) {
      const cv::Rect r(s.width * i / 3, s.height / 2, std::max(1, s.width / 3),
                       s.height - s.height / 2);
      noise(r).setTo(levels[i]);
    }
    return noise;
  }
  if (g == Ground::Binary) {
    cv::Mat b;
    cv::threshold(smooth, b, 127, 255, cv::THRESH_BINARY);
    return b;
  }
  cv::Mat faint;
  cv::threshold(noise, faint, 127, 1, cv::THRESH_BINARY);
  return faint + 200;
}

// The coefficient at (x, y) taken directly, in double precision, with
// matchTemplate's rule for flat windows; a flat template scores 0.
double Direct(const cv::Mat& img, const cv::Mat& t, int x, int y) {
  const double n = double(t.total());
  double mt = 0.0, mi = 0.0;
  for (int r = 0; r < t.rows; ++r)
    for (int c = 0; c < t.cols; ++c) {
      mt += t.at<uchar>(r, c);
      mi += img.at<uchar>(y + r, x + c);
    }
  mt /= n;
  mi /= n;
  double num = 0.0, tt = 0.0, dd = 0.0, sii = 0.0;
  for (int r = 0; r < t.rows; ++r)
    for (int c = 0; c < t.cols; ++c) {
      const double a = t.at<uchar>(r, c) - mt, v = img.at<uchar>(y + r, x + c);
      num += a * (v - mi);
      tt += a * a;
      dd += (v - mi) * (v - mi);
      sii += v * v;
    }
  if (tt == 0.0 || dd <= std::min(0.5, 10.0 * FLT_EPSILON * sii)) return 0.0;
  return std::clamp(num / std::sqrt(tt * dd), -1.0, 1.0);
}

// Largest difference between two maps of one size.
double MaxDiff(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size()) return 1e9;
  return cv::norm(a, b, cv::NORM_INF);
}

bool SameBits(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return false;
  for (int y = 0; y < a.rows; ++y)
    if (std::memcmp(a.ptr(y), b.ptr(y), a.cols * a.elemSize()) != 0) return false;
  return true;
}

}  // namespace

class TestDenseNcc : public QObject {
  Q_OBJECT

 private slots:
  void matchesMatchTemplate_data();
  void matchesMatchTemplate();
  void bestOfTemplates();
  void flatTemplateScoresZero();
  void refusesUnusableInput();
};

void TestDenseNcc::matchesMatchTemplate_data() {
  QTest::addColumn<cv::Size>("templ");
  QTest::addColumn<cv::Size>("image");
  QTest::addColumn<int>("ground");
  QTest::addColumn<int>("seed");
  QTest::addColumn<double>("openCvTolerance");
  const int noise = int(Ground::Noise), smooth = int(Ground::Smooth),
            flat = int(Ground::FlatPatches), binary = int(Ground::Binary),
            faint = int(Ground::Faint);
  QTest::newRow("8x8 in 8x8, one place")
      << cv::Size(8, 8) << cv::Size(8, 8) << smooth << 1 << kOpenCvTolerance;
  QTest::newRow("8x8 in 9x9") << cv::Size(8, 8) << cv::Size(9, 9) << noise << 2 << kOpenCvTolerance;
  QTest::newRow("8x8 in 300x40, wide map")
      << cv::Size(8, 8) << cv::Size(300, 40) << smooth << 3 << kOpenCvTolerance;
  QTest::newRow("13x9 in 120x90, odd width")
      << cv::Size(13, 9) << cv::Size(120, 90) << smooth << 4 << kOpenCvTolerance;
  QTest::newRow("20x15 in 36x28, coarse 1280x960")
      << cv::Size(20, 15) << cv::Size(36, 28) << smooth << 5 << kOpenCvTolerance;
  QTest::newRow("39x29 in 69x53, coarse 2592x1944")
      << cv::Size(39, 29) << cv::Size(69, 53) << smooth << 6 << kOpenCvTolerance;
  QTest::newRow("70x50 in 71x51") << cv::Size(70, 50) << cv::Size(71, 51) << noise << 7
                                  << kOpenCvTolerance;
  QTest::newRow("70x50 in 160x120")
      << cv::Size(70, 50) << cv::Size(160, 120) << smooth << 8 << kOpenCvTolerance;
  QTest::newRow("flat windows 12x10 in 90x60")
      << cv::Size(12, 10) << cv::Size(90, 60) << flat << 9 << kOpenCvTolerance;
  QTest::newRow("0 and 255 only, 21x17 in 80x64")
      << cv::Size(21, 17) << cv::Size(80, 64) << binary << 10 << kOpenCvTolerance;
  QTest::newRow("200 and 201 only, 16x16 in 50x40")
      << cv::Size(16, 16) << cv::Size(50, 40) << faint << 11 << kOpenCvFaintTolerance;
}

// The map of a patch cut from the image (1 where it was cut) and of an
// unrelated smooth template, each against matchTemplate's, the direct
// coefficient's and, bit for bit, the plain path's.
void TestDenseNcc::matchesMatchTemplate() {
  QFETCH(cv::Size, templ);
  QFETCH(cv::Size, image);
  QFETCH(int, ground);
  QFETCH(int, seed);
  QFETCH(double, openCvTolerance);
  GuardedPixels before(image.width, image.height, 0, GuardedPixels::GuardBefore);
  GuardedPixels after(image.width, image.height, 0, GuardedPixels::GuardAfter);
  QVERIFY(before.ok() && after.ok());
  const cv::Mat picture = Picture(Ground(ground), image, uint64_t(seed));
  picture.copyTo(before.Mat());
  picture.copyTo(after.Mat());
  // The patch from the picture's upper half (textured on every ground).
  const cv::Point cut((image.width - templ.width) / 3, (image.height / 2 - templ.height) / 2);
  const cv::Point at(cut.x, std::max(0, cut.y));
  const cv::Mat patch = picture(cv::Rect(at, templ)).clone();
  const cv::Mat other = Picture(Ground::Smooth, templ, uint64_t(seed) + 100);
  const cv::Mat templates[2] = {patch, other};

  DenseNcc ncc;
  QVERIFY(ncc.Add(patch));
  QVERIFY(ncc.Add(other));
  for (size_t i = 0; i < 2; ++i) {
    cv::Mat reference;
    cv::matchTemplate(picture, templates[i], reference, cv::TM_CCOEFF_NORMED);
    cv::Mat direct(reference.size(), CV_32F);
    for (int y = 0; y < direct.rows; ++y)
      for (int x = 0; x < direct.cols; ++x)
        direct.at<float>(y, x) = float(Direct(picture, templates[i], x, y));
    for (const GuardedPixels* g : {&before, &after}) {
      cv::Mat map, plain;
      QVERIFY(ncc.Correlate(g->Mat(), i, &map));
      QVERIFY(ncc.Correlate(g->Mat(), i, &plain, DenseNcc::Kernel::Plain));
      QCOMPARE(map.type(), CV_32F);
      QCOMPARE(map.size(), reference.size());
      QVERIFY2(MaxDiff(map, direct) <= kExactTolerance,
               qPrintable(QString("template %1: %2 from the direct coefficient")
                              .arg(i)
                              .arg(MaxDiff(map, direct))));
      QVERIFY2(
          MaxDiff(map, reference) <= openCvTolerance,
          qPrintable(
              QString("template %1: %2 from matchTemplate").arg(i).arg(MaxDiff(map, reference))));
      QVERIFY2(SameBits(map, plain), "AVX2 and plain maps differ");
      if (i == 0) {
        // The identical patch: the map's maximum, 1 (never beyond) where it was cut.
        double mx = 0.0;
        cv::minMaxLoc(map, nullptr, &mx);
        QCOMPARE(map.at<float>(at), 1.0f);
        QCOMPARE(mx, 1.0);
      }
    }
  }
  if (ground == int(Ground::FlatPatches)) {
    // Windows wholly within a flat patch score 0, as matchTemplate's.
    cv::Mat map;
    QVERIFY(ncc.Correlate(picture, 0, &map));
    const int y = image.height - templ.height;
    for (int x = 0; x + templ.width <= image.width / 3; ++x) QCOMPARE(map.at<float>(y, x), 0.0f);
  }
}

// The best of several templates (a patch turned over a range of angles, as the
// coarse search uses it) and its index: at every place the largest of the
// templates' maps, the first template reaching it, its absolute value on
// request; against matchTemplate's maps within the tolerance.
void TestDenseNcc::bestOfTemplates() {
  const cv::Mat picture = Picture(Ground::Smooth, cv::Size(90, 70), 21);
  const cv::Rect core(30, 20, 24, 18);
  const cv::Point2f centre(42.0f, 29.0f);
  DenseNcc ncc;
  std::vector<cv::Mat> templates;
  for (int a = -30; a <= 30; a += 10) {
    cv::Mat turned;
    cv::warpAffine(picture, turned, cv::getRotationMatrix2D(centre, a, 1.0), picture.size(),
                   cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    templates.push_back(turned(core).clone());
    QVERIFY(ncc.Add(templates.back()));
  }
  // A contrast-reversed copy: its negative correlation wins with absolute values.
  templates.push_back(255 - templates[3]);
  QVERIFY(ncc.Add(templates.back()));
  QCOMPARE(ncc.Count(), templates.size());
  for (bool absolute : {false, true}) {
    cv::Mat best, index, plainBest, plainIndex;
    QVERIFY(ncc.Best(picture, absolute, &best, &index));
    QVERIFY(ncc.Best(picture, absolute, &plainBest, &plainIndex, DenseNcc::Kernel::Plain));
    QVERIFY(SameBits(best, plainBest) && SameBits(index, plainIndex));
    std::vector<cv::Mat> maps(templates.size()), refs(templates.size());
    for (size_t i = 0; i < templates.size(); ++i) {
      QVERIFY(ncc.Correlate(picture, i, &maps[i]));
      cv::matchTemplate(picture, templates[i], refs[i], cv::TM_CCOEFF_NORMED);
      if (absolute) {
        maps[i] = cv::abs(maps[i]);
        refs[i] = cv::abs(refs[i]);
      }
    }
    for (int y = 0; y < best.rows; ++y)
      for (int x = 0; x < best.cols; ++x) {
        size_t first = 0;
        float ref = refs[0].at<float>(y, x);
        for (size_t i = 1; i < maps.size(); ++i) {
          if (maps[i].at<float>(y, x) > maps[first].at<float>(y, x)) first = i;
          ref = std::max(ref, refs[i].at<float>(y, x));
        }
        QCOMPARE(index.at<int32_t>(y, x), int32_t(first));
        QCOMPARE(best.at<float>(y, x), maps[first].at<float>(y, x));
        QVERIFY(std::abs(best.at<float>(y, x) - ref) <= kOpenCvTolerance);
      }
    // The unturned core where it was cut; with absolute values the reversed
    // copy scores as well, but the earlier template keeps the place.
    QCOMPARE(index.at<int32_t>(core.tl()), 3);
    QCOMPARE(best.at<float>(core.tl()), 1.0f);
  }
  cv::Mat best, index;
  QVERIFY(ncc.Best(picture, false, &best, &index));
  double mn = 0.0;
  cv::minMaxLoc(best, &mn);
  QVERIFY(mn >= -1.0);
  cv::Mat signedMap;
  QVERIFY(ncc.Correlate(picture, templates.size() - 1, &signedMap));
  QCOMPARE(signedMap.at<float>(core.tl()), -1.0f);
}

// A template of one grey level has nothing to correlate: 0 everywhere (where
// matchTemplate gives 1, which would make it the best everywhere among turned
// templates), while the other templates keep their maps.
void TestDenseNcc::flatTemplateScoresZero() {
  const cv::Mat picture = Picture(Ground::Smooth, cv::Size(40, 30), 31);
  DenseNcc ncc;
  QVERIFY(ncc.Add(cv::Mat(10, 8, CV_8UC1, cv::Scalar(90))));
  QVERIFY(ncc.Add(picture(cv::Rect(5, 5, 8, 10)).clone()));
  cv::Mat map, best, index;
  QVERIFY(ncc.Correlate(picture, 0, &map));
  QCOMPARE(cv::countNonZero(map), 0);
  QVERIFY(ncc.Best(picture, false, &best, &index));
  QCOMPARE(index.at<int32_t>(5, 5), 1);
  QCOMPARE(best.at<float>(5, 5), 1.0f);
}

void TestDenseNcc::refusesUnusableInput() {
  DenseNcc ncc;
  cv::Mat map, best, index;
  const cv::Mat picture = Picture(Ground::Smooth, cv::Size(40, 30), 41);
  QVERIFY(!ncc.Best(picture, false, &best, &index));  // no template
  QVERIFY(!ncc.Add(cv::Mat()));
  QVERIFY(!ncc.Add(cv::Mat(8, 8, CV_16UC1, cv::Scalar(3))));
  QVERIFY(!ncc.Add(cv::Mat(8, 8, CV_8UC3, cv::Scalar(3, 4, 5))));
  QVERIFY(!ncc.Add(cv::Mat(200, 200, CV_8UC1, cv::Scalar(3))));  // beyond exact 32-bit sums
  QCOMPARE(ncc.Count(), size_t(0));
  QVERIFY(ncc.Add(picture(cv::Rect(0, 0, 12, 10)).clone()));
  QVERIFY(!ncc.Add(picture(cv::Rect(0, 0, 12, 11)).clone()));  // another size
  QCOMPARE(ncc.Count(), size_t(1));
  QVERIFY(!ncc.Correlate(picture, 1, &map));                          // no such template
  QVERIFY(!ncc.Correlate(picture(cv::Rect(0, 0, 11, 30)), 0, &map));  // narrower than it
  QVERIFY(!ncc.Correlate(cv::Mat(30, 40, CV_8UC3), 0, &map));
  QVERIFY(!ncc.Best(cv::Mat(), false, &best, &index));
  // A view into a larger picture (rows apart by its step) is read as it is.
  const cv::Mat view = picture(cv::Rect(3, 2, 30, 20));
  QVERIFY(ncc.Correlate(view, 0, &map));
  cv::Mat reference;
  cv::matchTemplate(view, picture(cv::Rect(0, 0, 12, 10)), reference, cv::TM_CCOEFF_NORMED);
  QVERIFY(MaxDiff(map, reference) <= kOpenCvTolerance);
}

QTEST_GUILESS_MAIN(TestDenseNcc)
#include "tst_densencc.moc"
