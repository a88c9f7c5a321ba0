// The turned refinement's smoothing against cv::GaussianBlur itself (sigma
// 0.7, repeated edges) over many sizes, whole pictures and sub-rectangles of
// wider ones, both paths; its reads against a guard page right after or
// right before the picture; and its output buffer kept between calls.
#include <QTest>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>

#include "platform/supportlib/softblur.h"
#include "tests/support/guardedbytes.h"

namespace {

// A picture of rows x cols grey levels: random, or a smooth ramp with a
// little noise (where rounding to the half matters most).
cv::Mat Picture(int cols, int rows, bool smooth, uint64_t seed) {
  cv::Mat m(rows, cols, CV_8UC1);
  cv::RNG rng(seed);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x)
      m.at<uchar>(y, x) = smooth ? cv::saturate_cast<uchar>(40 + x * 3 + y * 2 + rng.uniform(-2, 3))
                                 : uchar(rng.uniform(0, 256));
  return m;
}

cv::Mat Reference(const cv::Mat& src) {
  cv::Mat ref;
  cv::GaussianBlur(src, ref, cv::Size(0, 0), 0.7, 0.7, cv::BORDER_REPLICATE);
  return ref;
}

// The pixels in which a and b differ.
int Differing(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return -1;
  cv::Mat d;
  cv::compare(a, b, d, cv::CMP_NE);
  return cv::countNonZero(d);
}

const SoftBlurKernel kKernels[] = {SoftBlurKernel::Best, SoftBlurKernel::Plain};

}  // namespace

class TestSoftBlur : public QObject {
  Q_OBJECT

 private slots:
  void matchesGaussianBlur_data() {
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("smooth");
    const int sizes[][2] = {{1, 1},   {1, 7},   {7, 1},   {2, 2},   {3, 5},   {4, 4},
                            {5, 3},   {5, 5},   {6, 2},   {15, 9},  {16, 16}, {17, 3},
                            {31, 33}, {32, 5},  {33, 2},  {47, 40}, {64, 48}, {100, 1},
                            {1, 100}, {161, 97}, {320, 240}, {1152, 12}};
    for (const auto& s : sizes)
      for (bool smooth : {false, true})
        QTest::addRow("%dx%d %s", s[0], s[1], smooth ? "smooth" : "random")
            << s[0] << s[1] << smooth;
  }
  void matchesGaussianBlur() {
    QFETCH(int, cols);
    QFETCH(int, rows);
    QFETCH(bool, smooth);
    const cv::Mat src = Picture(cols, rows, smooth, uint64_t(cols * 1000 + rows));
    const cv::Mat ref = Reference(src);
    for (SoftBlurKernel k : kKernels) {
      cv::Mat out;
      QVERIFY(SoftBlur(src, &out, k));
      QCOMPARE(Differing(out, ref), 0);
    }
  }

  // A sub-rectangle of a wider picture: its edges are repeated, the pixels
  // beside it never read.
  void subRectangleRepeatsItsOwnEdges_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::newRow("inside") << 5 << 7 << 37 << 21;
    QTest::newRow("narrow") << 20 << 3 << 3 << 30;
    QTest::newRow("one row") << 2 << 10 << 50 << 1;
    QTest::newRow("one column") << 30 << 0 << 1 << 40;
    QTest::newRow("top left") << 0 << 0 << 33 << 17;
    QTest::newRow("wide") << 1 << 1 << 62 << 38;
  }
  void subRectangleRepeatsItsOwnEdges() {
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, w);
    QFETCH(int, h);
    const cv::Mat big = Picture(64, 40, false, 99);
    const cv::Mat part = big(cv::Rect(x, y, w, h));
    const cv::Mat ref = Reference(part.clone());
    for (SoftBlurKernel k : kKernels) {
      cv::Mat out;
      QVERIFY(SoftBlur(part, &out, k));
      QCOMPARE(Differing(out, ref), 0);
    }
  }

  // Reads stay inside the picture: its last pixel is the last byte before an
  // unreadable page, or its first the first after one (a fault ends the
  // test); rows step bytes apart with other bytes between.
  void readsOnlyThePicture_data() {
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pad");
    QTest::addColumn<bool>("after");
    const int sizes[][2] = {{1, 1}, {5, 4}, {16, 3}, {17, 17}, {33, 9}, {250, 6}};
    for (const auto& s : sizes)
      for (int pad : {0, 13})
        for (bool after : {true, false})
          QTest::addRow("%dx%d pad %d %s", s[0], s[1], pad, after ? "after" : "before")
              << s[0] << s[1] << pad << after;
  }
  void readsOnlyThePicture() {
    QFETCH(int, cols);
    QFETCH(int, rows);
    QFETCH(int, pad);
    QFETCH(bool, after);
    const size_t step = size_t(cols + pad);
    GuardedBytes bytes((size_t(rows) - 1) * step + size_t(cols),
                       after ? GuardedBytes::GuardAfter : GuardedBytes::GuardBefore);
    QVERIFY(bytes.data());
    std::fill(bytes.data(), bytes.data() + bytes.size(), uchar(255));
    const cv::Mat src(rows, cols, CV_8UC1, bytes.data(), step);
    Picture(cols, rows, false, 7).copyTo(src);
    const cv::Mat ref = Reference(src.clone());
    for (SoftBlurKernel k : kKernels) {
      cv::Mat out;
      QVERIFY(SoftBlur(src, &out, k));
      QCOMPARE(Differing(out, ref), 0);
    }
  }

  // The buffer kept by the caller is written in place when its size fits,
  // and made anew (the old pixels untouched) when it does not.
  void keepsTheOutputBuffer() {
    const cv::Mat a = Picture(40, 30, false, 1), b = Picture(40, 30, true, 2);
    cv::Mat out;
    QVERIFY(SoftBlur(a, &out));
    const uchar* kept = out.data;
    QVERIFY(SoftBlur(b, &out));
    QCOMPARE(static_cast<const void*>(out.data), static_cast<const void*>(kept));
    QCOMPARE(Differing(out, Reference(b)), 0);
    const cv::Mat held = out;  // shared with another holder
    const cv::Mat heldCopy = held.clone();
    const cv::Mat c = Picture(21, 11, false, 3);
    QVERIFY(SoftBlur(c, &out));
    QCOMPARE(out.size(), c.size());
    QCOMPARE(Differing(out, Reference(c)), 0);
    QCOMPARE(Differing(held, heldCopy), 0);
  }

  // Smoothing a picture into itself gives it a buffer of its own.
  void smoothsInPlace() {
    cv::Mat pic = Picture(23, 19, false, 4);
    const cv::Mat before = pic.clone(), other = pic;
    QVERIFY(SoftBlur(pic, &pic));
    QCOMPARE(Differing(pic, Reference(before)), 0);
    QCOMPARE(Differing(other, before), 0);
  }

  // Another kind of picture is refused and the output left as it was.
  void refusesOtherPictures_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("cols");
    QTest::newRow("empty") << int(CV_8UC1) << 0;
    QTest::newRow("colour") << int(CV_8UC3) << 8;
    QTest::newRow("16-bit") << int(CV_16UC1) << 8;
    QTest::newRow("float") << int(CV_32FC1) << 8;
  }
  void refusesOtherPictures() {
    QFETCH(int, type);
    QFETCH(int, cols);
    const cv::Mat src = cols ? cv::Mat(6, cols, type, cv::Scalar::all(9)) : cv::Mat();
    cv::Mat out(3, 3, CV_8UC1, cv::Scalar(77));
    const uchar* before = out.data;
    QVERIFY(!SoftBlur(src, &out));
    QCOMPARE(static_cast<const void*>(out.data), static_cast<const void*>(before));
    QCOMPARE(cv::countNonZero(out != 77), 0);
    QVERIFY(!SoftBlur(Picture(4, 4, false, 5), nullptr));
  }
};

QTEST_GUILESS_MAIN(TestSoftBlur)
#include "tst_softblur.moc"
