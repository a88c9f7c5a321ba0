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
#include "tests/detection/filterrig.h"

namespace {

using filterrig::Differing;
using filterrig::Picture;

cv::Mat Reference(const cv::Mat& src) {
  cv::Mat ref;
  cv::GaussianBlur(src, ref, cv::Size(0, 0), 0.7, 0.7, cv::BORDER_REPLICATE);
  return ref;
}

// The pixels in which either path's smoothing of src differs from
// cv::GaussianBlur's (of a copy of src alone); -1 where a path refuses it.
int DifferingFromOpenCv(const cv::Mat& src) {
  const cv::Mat ref = Reference(src.clone());
  int differing = 0;
  for (SoftBlurKernel k : {SoftBlurKernel::Best, SoftBlurKernel::Plain}) {
    cv::Mat out;
    if (!SoftBlur(src, &out, k)) return -1;
    differing = std::max(differing, Differing(out, ref));
  }
  return differing;
}

}  // namespace

class TestSoftBlur : public QObject {
  Q_OBJECT

 private slots:
  void matchesGaussianBlur_data() { filterrig::AddSizeRows(); }
  void matchesGaussianBlur() {
    QFETCH(int, cols);
    QFETCH(int, rows);
    QFETCH(bool, smooth);
    QCOMPARE(DifferingFromOpenCv(Picture(cols, rows, smooth, uint64_t(cols * 1000 + rows))), 0);
  }

  // A sub-rectangle of a wider picture: its edges are repeated, the pixels
  // beside it never read.
  void subRectangleRepeatsItsOwnEdges_data() { filterrig::AddSubRectangleRows(); }
  void subRectangleRepeatsItsOwnEdges() {
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, w);
    QFETCH(int, h);
    const cv::Mat big = Picture(64, 40, false, 99);
    QCOMPARE(DifferingFromOpenCv(big(cv::Rect(x, y, w, h))), 0);
  }

  // Reads stay inside the picture: its last pixel is the last byte before an
  // unreadable page, or its first the first after one (a fault ends the
  // test); rows step bytes apart with other bytes between.
  void readsOnlyThePicture_data() { filterrig::AddGuardRows(); }
  void readsOnlyThePicture() {
    QFETCH(int, cols);
    QFETCH(int, rows);
    QFETCH(int, pad);
    QFETCH(bool, after);
    const filterrig::GuardedPicture g(cols, rows, pad, after, 7);
    QVERIFY(!g.pic.empty());
    QCOMPARE(DifferingFromOpenCv(g.pic), 0);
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
