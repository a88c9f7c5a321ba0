// The position search's pyramid against cv::pyrDown and cv::buildPyramid
// themselves over many sizes, whole pictures and sub-rectangles of wider
// ones, both paths; its reads against a guard page right after or right
// before the picture.
#include <QTest>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/supportlib/halfsize.h"
#include "tests/detection/filterrig.h"

namespace {

using filterrig::Differing;
using filterrig::Picture;

// The pixels in which either path's half of src differs from cv::pyrDown's
// (of a copy of src alone); -1 where a path refuses it or the size differs.
int DifferingFromOpenCv(const cv::Mat& src) {
  cv::Mat ref;
  cv::pyrDown(src.clone(), ref);
  int differing = 0;
  for (HalfSizeKernel k : {HalfSizeKernel::Best, HalfSizeKernel::Plain}) {
    cv::Mat out;
    if (!HalfSize(src, &out, k)) return -1;
    const int d = Differing(out, ref);
    if (d < 0) return -1;
    differing = std::max(differing, d);
  }
  return differing;
}

}  // namespace

class TestHalfSize : public QObject {
  Q_OBJECT

 private slots:
  void matchesPyrDown_data() { filterrig::AddSizeRows(); }
  void matchesPyrDown() {
    QFETCH(int, cols);
    QFETCH(int, rows);
    QFETCH(bool, smooth);
    QCOMPARE(DifferingFromOpenCv(Picture(cols, rows, smooth, uint64_t(cols * 977 + rows))), 0);
  }

  // A sub-rectangle of a wider picture mirrors at its own edges.
  void subRectangleMirrorsAtItsOwnEdges_data() { filterrig::AddSubRectangleRows(); }
  void subRectangleMirrorsAtItsOwnEdges() {
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, w);
    QFETCH(int, h);
    const cv::Mat big = Picture(64, 40, false, 98);
    QCOMPARE(DifferingFromOpenCv(big(cv::Rect(x, y, w, h))), 0);
  }

  // Reads stay inside the picture (a fault ends the test).
  void readsOnlyThePicture_data() { filterrig::AddGuardRows(); }
  void readsOnlyThePicture() {
    QFETCH(int, cols);
    QFETCH(int, rows);
    QFETCH(int, pad);
    QFETCH(bool, after);
    const filterrig::GuardedPicture g(cols, rows, pad, after, 8);
    QVERIFY(!g.pic.empty());
    QCOMPARE(DifferingFromOpenCv(g.pic), 0);
  }

  // The levels are cv::buildPyramid's; level 0 is the picture itself, and a
  // second call reuses the buffers.
  void levelsMatchBuildPyramid() {
    const cv::Mat src = Picture(203, 151, true, 9);
    std::vector<cv::Mat> ref, pyr;
    cv::buildPyramid(src, ref, 5);
    QVERIFY(HalfSizes(src, 5, &pyr));
    QCOMPARE(pyr.size(), ref.size());
    QCOMPARE(static_cast<const void*>(pyr[0].data), static_cast<const void*>(src.data));
    for (size_t l = 0; l < ref.size(); ++l) QCOMPARE(Differing(pyr[l], ref[l]), 0);
    const uchar* kept = pyr[3].data;
    const cv::Mat other = Picture(203, 151, false, 10);
    QVERIFY(HalfSizes(other, 5, &pyr));
    QCOMPARE(static_cast<const void*>(pyr[3].data), static_cast<const void*>(kept));
    cv::buildPyramid(other, ref, 5);
    for (size_t l = 0; l < ref.size(); ++l) QCOMPARE(Differing(pyr[l], ref[l]), 0);
  }

  // Another kind of picture is refused.
  void refusesOtherPictures_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("cols");
    QTest::newRow("empty") << int(CV_8UC1) << 0;
    QTest::newRow("colour") << int(CV_8UC3) << 8;
    QTest::newRow("16-bit") << int(CV_16UC1) << 8;
  }
  void refusesOtherPictures() {
    QFETCH(int, type);
    QFETCH(int, cols);
    const cv::Mat src = cols ? cv::Mat(6, cols, type, cv::Scalar::all(9)) : cv::Mat();
    cv::Mat out(3, 3, CV_8UC1, cv::Scalar(77));
    QVERIFY(!HalfSize(src, &out));
    QCOMPARE(out.size(), cv::Size(3, 3));
    QCOMPARE(cv::countNonZero(out != 77), 0);
    std::vector<cv::Mat> pyr;
    QVERIFY(!HalfSizes(src, 2, &pyr));
  }
};

QTEST_GUILESS_MAIN(TestHalfSize)
#include "tst_halfsize.moc"
