#include <QImage>
#include <QPainter>
#include <QPen>
#include <QTest>

#include "tests/detection/guardedpixels.h"
#include "tests/detection/testtexture.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/supportlib/supportlib.h"

namespace {

// A rectangle with corners (x1, y1) and (x2, y2) as drawn.
ClustomRect Corners(int x1, int y1, int x2, int y2) {
  ClustomRect r;
  r.x1 = x1;
  r.y1 = y1;
  r.x2 = x2;
  r.y2 = y2;
  return r;
}

}  // namespace

class TestSupportLib : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    gImageW = 640;
    gImageH = 480;
    gShowW = 1280;
    gShowH = 960;
  }

  void masksFollowTheShapes() {
    ClustomRect r = Corners(30, 40, 10, 20);  // drawn from bottom-right to top-left
    r.setImageRect();
    QCOMPARE(r.left, 10);
    QCOMPARE(r.bottom, 40);
    cv::Mat m = r.UpdateMask();
    QCOMPARE(m.cols, 21);
    QCOMPARE(m.rows, 21);
    QCOMPARE(cv::countNonZero(m), 21 * 21);

    Circle c;
    c.cx = 100;
    c.cy = 100;
    c.outerR = 40;
    c.innerR = 20;
    c.UpdateRect();
    c.setImageRect();
    m = c.UpdateMask();
    QCOMPARE(m.cols, 81);
    QCOMPARE(m.at<uchar>(40, 40), uchar(0));         // centre: inside the inner radius
    QCOMPARE(m.at<uchar>(40, 40 + 30), uchar(255));  // on the ring
    QCOMPARE(m.at<uchar>(0, 0), uchar(0));           // corner: outside
    const double ring = CV_PI * (40.0 * 40.0 - 20.0 * 20.0);
    QVERIFY(std::abs(cv::countNonZero(m) - ring) < 0.03 * ring);

    const QPoint tri[3] = {QPoint(10, 10), QPoint(90, 10), QPoint(50, 80)};
    RePolygon p(3, tri);
    p.setImageRect();
    m = p.UpdateMask();
    QCOMPARE(m.size(), cv::Size(81, 71));
    QCOMPARE(m.at<uchar>(0, 0), uchar(255));    // vertex (10, 10)
    QCOMPARE(m.at<uchar>(70, 0), uchar(0));     // bottom-left corner of the box is outside
    QCOMPARE(m.at<uchar>(30, 40), uchar(255));  // inside
  }

  void shapesBeyondTheImageAreClamped() {
    ClustomRect r = Corners(-20, 470, 700, 600);
    r.setImageRect();
    QCOMPARE(r.left, 0);
    QCOMPARE(r.right, 639);
    QCOMPARE(r.top, 470);
    QCOMPARE(r.bottom, 479);
    QCOMPARE(r.UpdateMask().size(), cv::Size(640, 10));
    int v = -5;
    CheckInRange(&v, 1);
    QCOMPARE(v, 0);
    v = 999;
    CheckInRange(&v, 0);
    QCOMPARE(v, 479);
    QRect moved(QPoint(600, 10), QPoint(699, 59));
    CheckInRange(&moved, true);
    QCOMPARE(moved, QRect(QPoint(540, 10), QPoint(639, 59)));  // size kept
    QRect cut(QPoint(600, 10), QPoint(699, 59));
    CheckInRange(&cut, false);
    QCOMPARE(cut, QRect(QPoint(600, 10), QPoint(639, 59)));
  }

  void aByteCopyIsAValidShape() {
    std::vector<QPoint> pts;
    for (int i = 0; i < 500; ++i)
      pts.emplace_back(100 + (i % 50) * 3, 50 + (i / 50) * 20 + (i % 2));
    auto src = std::make_unique<RePolygon>(int(pts.size()), pts.data());
    src->setImageRect();
    src->SetSelected(true);
    auto raw = std::make_unique<unsigned char[]>(sizeof(RePolygon));
    std::memcpy(raw.get(), src.get(), sizeof(RePolygon));
    src.reset();  // the copy owns nothing of the original
    RePolygon* copy = reinterpret_cast<RePolygon*>(raw.get());
    QCOMPARE(copy->count, 500);
    QVERIFY(copy->IsSelected());
    QCOMPARE(copy->pts[499].x, 100 + 49 * 3);
    RePolygon fresh(int(pts.size()), pts.data());
    fresh.setImageRect();
    fresh.SetSelected(true);
    QCOMPARE(std::memcmp(&fresh, copy, sizeof(RePolygon)), 0);
    QCOMPARE(cv::countNonZero(copy->UpdateMask() != fresh.UpdateMask()), 0);
  }

  void handlesAndHitTests_data() {
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("handle");  // -1: no handle
    QTest::addColumn<bool>("inside");
    QTest::newRow("top-left") << QPoint(100, 100) << 0 << true;
    QTest::newRow("top") << QPoint(150, 101) << 1 << true;
    QTest::newRow("top-right") << QPoint(199, 101) << 2 << true;
    QTest::newRow("left") << QPoint(100, 150) << 3 << true;
    QTest::newRow("right") << QPoint(203, 150) << 4 << false;
    QTest::newRow("bottom-left") << QPoint(100, 200) << 5 << true;
    QTest::newRow("bottom") << QPoint(150, 200) << 6 << true;
    QTest::newRow("bottom-right") << QPoint(200, 200) << 7 << true;
    QTest::newRow("middle") << QPoint(150, 150) << -1 << true;
    QTest::newRow("outside") << QPoint(250, 150) << -1 << false;
  }
  void handlesAndHitTests() {
    QFETCH(QPoint, point);
    QFETCH(int, handle);
    QFETCH(bool, inside);
    const ClustomRect r = Corners(100, 100, 200, 200);
    int h = -1;
    QCOMPARE(r.PtInCtrl(point, &h), handle >= 0);
    if (handle >= 0) QCOMPARE(h, handle);
    QCOMPARE(r.Contains(point), inside);
  }

  void resizeMovesTheHandle() {
    ClustomRect r = Corners(100, 100, 200, 200);
    r.Resize(7, QPoint(200, 200), QPoint(230, 210));
    QCOMPARE(r.CornerRect(), QRect(QPoint(100, 100), QPoint(230, 210)));
    r.Resize(0, QPoint(100, 100), QPoint(120, 90));
    QCOMPARE(r.CornerRect(), QRect(QPoint(120, 90), QPoint(230, 210)));

    Circle c;
    c.x1 = 100;
    c.y1 = 100;
    c.x2 = 200;
    c.y2 = 200;
    c.innerR = 10;
    c.UpdateAll();
    QCOMPARE(c.cx, 150);
    QCOMPARE(c.outerR, 50);
    c.Resize(7, QPoint(200, 200), QPoint(220, 220));
    QCOMPARE(c.outerR, 60);
    QCOMPARE(c.cx, 160);
    QVERIFY(c.Contains(QPoint(160, 160 + 30)));
    QVERIFY(!c.Contains(QPoint(160, 160)));  // inside the inner radius

    const QPoint sq[4] = {QPoint(10, 10), QPoint(50, 10), QPoint(50, 50), QPoint(10, 50)};
    RePolygon p(4, sq);
    int h = -1;
    QVERIFY(p.PtInCtrl(QPoint(51, 49), &h));
    QCOMPARE(h, 2);
    QVERIFY(p.Contains(QPoint(30, 30)));
    QVERIFY(!p.Contains(QPoint(60, 30)));
    p.Resize(2, QPoint(0, 0), QPoint(20, -10), 2.0f, 2.0f);  // screen pixels at 2 per image pixel
    QCOMPARE(p.pts[2].x, 60);
    QCOMPARE(p.pts[2].y, 45);
    p.Resize(2, QPoint(0, 0), QPoint(5000, 5000));
    QCOMPARE(p.pts[2].x, 639);  // clamped into the image
    QCOMPARE(p.pts[2].y, 479);
  }

  void drawingPaintsTheOutline() {
    QImage img(200, 200, QImage::Format_RGB32);
    img.fill(Qt::black);
    ClustomRect r = Corners(10, 10, 50, 50);
    r.SetSelected(true);
    {
      QPainter painter(&img);
      painter.scale(2.0, 2.0);                     // image pixels to screen pixels
      painter.setPen(QPen(QColor(Qt::green), 0));  // the caller's pen: 1 pixel, not antialiased
      r.Draw(painter);
    }
    QCOMPARE(img.pixelColor(20, 60), QColor(Qt::green));  // left edge at x = 10 image pixels
    QCOMPARE(img.pixelColor(60, 60), QColor(Qt::black));  // inside stays unpainted
  }

  void convertersKnownColours() {
    // Blue, green, red, spare byte in memory order.
    const unsigned char rgba[4 * 5] = {0, 0, 255, 0,  0,  255, 0,   0,   255, 0,
                                       0, 0, 90,  90, 90, 0,   255, 255, 255, 0};
    unsigned char grey[5], hue[5];
    RGBA2Gray(grey, rgba, 5, 1);
    QCOMPARE(int(grey[0]), 76);   // red
    QCOMPARE(int(grey[1]), 150);  // green
    QCOMPARE(int(grey[2]), 29);   // blue
    QCOMPARE(int(grey[3]), 90);
    QCOMPARE(int(grey[4]), 255);
    RGBA2Hue(hue, rgba, 5, 1);
    QCOMPARE(int(hue[0]), 0);
    QVERIFY(std::abs(int(hue[1]) - 85) <= 1);
    QVERIFY(std::abs(int(hue[2]) - 170) <= 1);
    QCOMPARE(int(hue[3]), 0);  // grey has no hue
    const unsigned char g[3] = {0, 128, 255};
    int out[3];
    Gray2RGBA(g, out, 3, 1);
    unsigned char back[3];
    RGBA2Gray(back, out, 3, 1);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(back), 3),
             QByteArray(reinterpret_cast<const char*>(g), 3));
    const unsigned char greyBytes[12] = {0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255};
    QCOMPARE(std::memcmp(out, greyBytes, 12), 0);
    // The mean grey is truncated, over any length (odd tails included).
    std::vector<unsigned char> ramp(1001);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<unsigned char>(i % 256);
    qint64 sum = 0;
    for (unsigned char v : ramp) sum += v;
    QCOMPARE(MeanGray(ramp.data(), qint64(ramp.size())), int(sum / qint64(ramp.size())));
    QCOMPARE(MeanGray(g, 3), 127);
    QCOMPARE(MeanGray(g, 0), 0);
    const unsigned char bgr[6] = {1, 2, 3, 4, 5, 6};
    unsigned char four[8];
    RGB2RGBA(four, bgr, 2, 1);
    const unsigned char expect[8] = {1, 2, 3, 255, 4, 5, 6, 255};
    QCOMPARE(std::memcmp(four, expect, 8), 0);
  }

  void moveImageLandsWhereItShould() {
    const cv::Mat src = Texture(cv::Size(120, 90), 3);
    std::vector<uchar> buffer(120 * 90);
    cv::Mat dst(90, 120, CV_8UC1, buffer.data());
    QVERIFY(MoveImage(src, dst, 7, -4));
    QCOMPARE(static_cast<void*>(dst.data), static_cast<void*>(buffer.data()));  // written in place
    QCOMPARE(cv::countNonZero(dst(cv::Rect(7, 0, 113, 86)) != src(cv::Rect(0, 4, 113, 86))), 0);
    // Uncovered pixels repeat the edge.
    QCOMPARE(dst.at<uchar>(10, 0), src.at<uchar>(14, 0));
    QCOMPARE(dst.at<uchar>(89, 50), src.at<uchar>(89, 43));
    cv::Mat other(90, 120, CV_8UC1);
    QVERIFY(TransformImage(src, other, cv::Point(7, -4), cv::Point(60, 45), 0.0));
    QCOMPARE(cv::countNonZero(other != dst), 0);
    cv::Mat wrong(10, 10, CV_8UC1);
    QVERIFY(!MoveImage(src, wrong, 1, 1));
  }

  void transformUndoesATurnAndShift() {
    const cv::Mat taught = Texture(cv::Size(200, 160), 5);
    // The part turned by 12 degrees about (100, 80) and moved by (6, -3).
    const cv::Point c(100, 80);
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(c), 12.0, 1.0);
    m.at<double>(0, 2) += 6;
    m.at<double>(1, 2) += -3;
    cv::Mat frame;
    cv::warpAffine(taught, frame, m, taught.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    cv::Mat back(taught.size(), CV_8UC1);
    QVERIFY(TransformImage(frame, back, cv::Point(-6, 3), c, 12.0));
    cv::Mat diff;
    cv::absdiff(back(cv::Rect(50, 40, 100, 80)), taught(cv::Rect(50, 40, 100, 80)), diff);
    QVERIFY2(cv::mean(diff)[0] < 3.0, qPrintable(QString::number(cv::mean(diff)[0])));
  }

  // Turning only some regions writes exactly the whole-frame turn's pixels
  // there and nothing elsewhere, whatever the angle, shift and overlap.
  void regionTurnEqualsTheWholeTurn_data() {
    QTest::addColumn<double>("angle");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<unsigned>("seed");
    QTest::newRow("no turn") << 0.0 << 5 << -3 << 11u;
    QTest::newRow("small turn") << 0.37 << -2 << 1 << 12u;
    QTest::newRow("4 degrees") << -4.1 << 9 << 7 << 13u;
    QTest::newRow("29.9 degrees") << 29.9 << -17 << 4 << 14u;
    QTest::newRow("far out") << 170.0 << 300 << -250 << 15u;
  }
  void regionTurnEqualsTheWholeTurn() {
    QFETCH(double, angle);
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(unsigned, seed);
    const cv::Size size(333, 251);
    const cv::Mat src = Texture(size, seed, 1.0);
    const cv::Point shift(dx, dy), centre(151, 118);
    cv::Mat whole(size, CV_8UC1);
    QVERIFY(TransformImage(src, whole, shift, centre, angle));
    // Overlapping regions, one reaching out of the image, one a single pixel.
    const std::vector<cv::Rect> regions = {cv::Rect(10, 12, 100, 60), cv::Rect(80, 40, 90, 90),
                                           cv::Rect(300, 200, 80, 80), cv::Rect(0, 250, 1, 1),
                                           cv::Rect(200, 5, 64, 30)};
    std::vector<uchar> buffer(size_t(size.area()), 77);
    cv::Mat part(size, CV_8UC1, buffer.data());
    QVERIFY(TransformImageRegions(src, part, shift, centre, angle, regions));
    QCOMPARE(static_cast<void*>(part.data), static_cast<void*>(buffer.data()));
    cv::Mat inside = cv::Mat::zeros(size, CV_8UC1);
    for (const cv::Rect& r : regions) inside(r & cv::Rect(cv::Point(), size)).setTo(255);
    QCOMPARE(cv::countNonZero((part != whole) & inside), 0);
    QCOMPARE(cv::countNonZero((part != 77) & ~inside), 0);
    // The rest turned afterwards completes the whole turn.
    QVERIFY(
        TransformImageRegions(src, part, shift, centre, angle, DisjointCover(size, regions, true)));
    QCOMPARE(cv::countNonZero(part != whole), 0);
    cv::Mat wrong(10, 10, CV_8UC1);
    QVERIFY(!TransformImageRegions(src, wrong, shift, centre, angle, regions));
  }

  // The source rectangles of a turn hold everything the region turn reads
  // for its values: a picture that agrees with the frame only there (noise
  // elsewhere) turns into the same pixels inside the regions and the rest,
  // on both paths; and they are tight (a small box needs a small source).
  void regionTurnNeedsOnlyItsSources_data() {
    QTest::addColumn<double>("angle");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::newRow("no turn") << 0.0 << 5 << -3;
    QTest::newRow("small turn") << 0.37 << -2 << 1;
    QTest::newRow("-5 degrees") << -5.0 << 20 << -14;
    QTest::newRow("29.9 degrees") << 29.9 << -17 << 4;
    QTest::newRow("quarter turn") << 90.0 << 0 << 0;
    QTest::newRow("far out") << 170.0 << 300 << -250;
  }
  void regionTurnNeedsOnlyItsSources() {
    QFETCH(double, angle);
    QFETCH(int, dx);
    QFETCH(int, dy);
    const cv::Size size(333, 251);
    cv::Mat src(size, CV_8UC1);
    cv::RNG(51).fill(src, cv::RNG::UNIFORM, 0, 256);
    const cv::Point shift(dx, dy), centre(151, 118);
    const std::vector<cv::Rect> boxes = {cv::Rect(10, 12, 100, 60), cv::Rect(80, 40, 90, 90),
                                         cv::Rect(300, 200, 80, 80), cv::Rect(0, 250, 1, 1),
                                         cv::Rect(200, 5, 64, 30)};
    const cv::Rect small(150, 110, 20, 20);
    for (const std::vector<cv::Rect>& regions :
         {boxes, DisjointCover(size, boxes, true), std::vector<cv::Rect>{small}}) {
      cv::Mat inside = cv::Mat::zeros(size, CV_8UC1);
      for (const cv::Rect& r : regions) inside(r & cv::Rect(cv::Point(), size)).setTo(255);
      cv::Mat kept(size, CV_8UC1);
      cv::RNG(52).fill(kept, cv::RNG::UNIFORM, 0, 256);
      int area = 0;
      for (const cv::Rect& r : TurnSources(size, shift, centre, angle, regions)) {
        QVERIFY(r == (r & cv::Rect(cv::Point(), size)) && !r.empty());
        src(r).copyTo(kept(r));
        area += r.area();
      }
      if (regions.size() == 1) QVERIFY2(area <= 34 * 34, qPrintable(QString::number(area)));
      for (TurnKernel k : {TurnKernel::Best, TurnKernel::Plain}) {
        cv::Mat want(size, CV_8UC1, cv::Scalar(0)), got(size, CV_8UC1, cv::Scalar(0));
        QVERIFY(TransformImageRegions(src, want, shift, centre, angle, regions, k));
        QVERIFY(TransformImageRegions(kept, got, shift, centre, angle, regions, k));
        QCOMPARE(cv::countNonZero((got != want) & inside), 0);
      }
    }
  }

  // Both paths of the region turn give the whole-frame turn's pixels, bit
  // for bit, on frames of any size (down to those too small for the AVX2
  // path), at any angle and shift, in boxes of any width that touch the
  // frame's edges and corners.
  void regionTurnPathsEqualTheWholeTurn_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("angle");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<unsigned>("seed");
    QTest::newRow("VGA, 30 degrees") << 640 << 480 << 30.0 << 11 << -7 << 21u;
    QTest::newRow("VGA, -30 degrees") << 640 << 480 << -30.0 << -40 << 25 << 22u;
    QTest::newRow("VGA, no turn") << 640 << 480 << 0.0 << 3 << 2 << 23u;
    QTest::newRow("VGA, a hundredth") << 640 << 480 << 0.01 << 0 << 0 << 24u;
    QTest::newRow("odd size, 7.3 degrees") << 333 << 251 << 7.3 << -5 << 9 << 25u;
    QTest::newRow("odd size, quarter turn") << 333 << 251 << 90.0 << 0 << 0 << 26u;
    QTest::newRow("odd size, far out") << 333 << 251 << -135.0 << 500 << 400 << 27u;
    QTest::newRow("narrow, 12 degrees") << 9 << 200 << 12.0 << 1 << -3 << 28u;
    QTest::newRow("flat, -17 degrees") << 300 << 3 << -17.0 << 2 << 1 << 29u;
    // Small turns of either sign: groups of eight read by 16-byte row
    // loads. Up to about 8.2 degrees every group's source lies within two
    // rows; beyond it some groups, beyond about 16.6 degrees all, span
    // three and are gathered. Near a half turn the source columns run
    // backwards along a row.
    QTest::newRow("VGA, 3.7 degrees") << 640 << 480 << 3.7 << -9 << 6 << 33u;
    QTest::newRow("VGA, -4.9 degrees") << 640 << 480 << -4.9 << 12 << -20 << 34u;
    QTest::newRow("odd size, 8.1 degrees") << 333 << 251 << 8.1 << 2 << -1 << 35u;
    QTest::newRow("odd size, -8.3 degrees") << 333 << 251 << -8.3 << -3 << 4 << 36u;
    QTest::newRow("odd size, 16.5 degrees") << 333 << 251 << 16.5 << 0 << 2 << 37u;
    QTest::newRow("odd size, -16.7 degrees") << 333 << 251 << -16.7 << 1 << 0 << 38u;
    QTest::newRow("odd size, near a half turn") << 333 << 251 << 177.0 << 0 << 0 << 39u;
    QTest::newRow("odd size, past a half turn") << 333 << 251 << -176.5 << 4 << -2 << 40u;
    QTest::newRow("odd size, a quarter turn back") << 333 << 251 << -88.0 << 3 << 3 << 41u;
    QTest::newRow("one load wide, 2 degrees") << 16 << 12 << 2.0 << 0 << 0 << 42u;
    QTest::newRow("one load wide, -1 degree") << 16 << 3 << -1.0 << 0 << 0 << 43u;
    QTest::newRow("17 wide, -3 degrees") << 17 << 40 << -3.0 << 1 << 1 << 44u;
    QTest::newRow("23 wide, 0.5 degrees") << 23 << 9 << 0.5 << -1 << 0 << 45u;
    QTest::newRow("15 wide, 1 degree") << 15 << 30 << 1.0 << 0 << 0 << 46u;
    QTest::newRow("smallest gathered, 5 degrees") << 4 << 2 << 5.0 << 0 << 0 << 30u;
    QTest::newRow("too small to gather") << 3 << 5 << 20.0 << 1 << 0 << 31u;
    QTest::newRow("one pixel") << 1 << 1 << 45.0 << 0 << 0 << 32u;
  }
  void regionTurnPathsEqualTheWholeTurn() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(double, angle);
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(unsigned, seed);
    const cv::Size size(width, height);
    // A frame inside a larger picture (rows further apart than its width),
    // every neighbour different.
    cv::Mat picture(height + 6, width + 13, CV_8UC1);
    cv::RNG rng(seed);
    rng.fill(picture, cv::RNG::UNIFORM, 0, 256);
    const cv::Mat src = picture(cv::Rect(5, 3, width, height));
    const cv::Point shift(dx, dy), centre(width / 2 + 1, height / 3);
    cv::Mat whole(size, CV_8UC1);
    QVERIFY(TransformImage(src, whole, shift, centre, angle));
    // Boxes along each edge and at each corner, of widths 1..9, 16 to 25
    // (one or more groups of eight, ending at the frame's edge or not) and
    // of the whole width, with and without overlap.
    const int w = width, h = height;
    const std::vector<cv::Rect> boxes = {
        cv::Rect(0, 0, w, 1),          cv::Rect(0, h - 1, w, 1),     cv::Rect(0, 0, 1, h),
        cv::Rect(w - 1, 0, 1, h),      cv::Rect(w - 9, h - 7, 9, 7), cv::Rect(0, h - 3, 7, 3),
        cv::Rect(w - 5, 0, 5, 4),      cv::Rect(w / 3, h / 4, 8, 2), cv::Rect(w / 2, h / 2, 17, 13),
        cv::Rect(1, h / 2, w - 2, 2),  cv::Rect(w - 3, h - 2, 3, 2), cv::Rect(0, 1, 16, 5),
        cv::Rect(w - 25, 2, 25, 3),    cv::Rect(0, h - 6, 19, 6),    cv::Rect(w - 16, h - 5, 16, 5),
        cv::Rect(w / 4, h - 4, 24, 4), cv::Rect(3, h / 3, 21, 3)};
    cv::Mat inside = cv::Mat::zeros(size, CV_8UC1);
    for (const cv::Rect& r : boxes) inside(r & cv::Rect(cv::Point(), size)).setTo(255);
    for (TurnKernel k : {TurnKernel::Best, TurnKernel::Plain}) {
      const char* path = k == TurnKernel::Best ? "best" : "plain";
      cv::Mat part(size, CV_8UC1, cv::Scalar(77));
      QVERIFY(TransformImageRegions(src, part, shift, centre, angle, boxes, k));
      QVERIFY2(cv::countNonZero((part != whole) & inside) == 0, path);
      QVERIFY2(cv::countNonZero((part != 77) & ~inside) == 0, path);
      cv::Mat all(size, CV_8UC1, cv::Scalar(0));
      QVERIFY(
          TransformImageRegions(src, all, shift, centre, angle, {cv::Rect(cv::Point(), size)}, k));
      QVERIFY2(cv::countNonZero(all != whole) == 0, path);
    }
  }

  // The region turn reads only the frame's own pixels: a frame right before
  // or right after an inaccessible page, turned whole by small angles and
  // shifts that bring the source positions onto its first and last rows and
  // columns, faults on any read beyond it, also by a single byte. An inset
  // frame is the right part of a wider picture that ends at the page (or
  // its left part, starting after it), so that its last row's (first row's)
  // end lies right at the page and its rows lie further apart than its width.
  void regionTurnStaysInsideTheFrame_data() {
    QTest::addColumn<int>("side");
    QTest::addColumn<double>("angle");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<int>("inset");
    const int after = int(GuardedPixels::GuardAfter), before = int(GuardedPixels::GuardBefore);
    QTest::newRow("after, still") << after << 0.0 << 0 << 0 << 0;
    QTest::newRow("after, 0.3 degrees") << after << 0.3 << 0 << 0 << 0;
    QTest::newRow("after, -0.3 degrees") << after << -0.3 << 0 << 0 << 0;
    QTest::newRow("after, pulled up left") << after << 1.0 << -2 << -1 << 0;
    QTest::newRow("after, pulled left") << after << -0.2 << -1 << 0 << 0;
    QTest::newRow("after, 4 degrees") << after << 4.0 << 0 << 0 << 0;
    QTest::newRow("after, -6 degrees") << after << -6.0 << 0 << 0 << 0;
    QTest::newRow("after, 12 degrees") << after << 12.0 << 0 << 0 << 0;
    QTest::newRow("after, -16.7 degrees") << after << -16.7 << 0 << 0 << 0;
    QTest::newRow("after, near a half turn") << after << 178.0 << 0 << 0 << 0;
    QTest::newRow("after, 30 degrees") << after << 30.0 << 0 << 0 << 0;
    QTest::newRow("after, inset, still") << after << 0.0 << 0 << 0 << 5;
    QTest::newRow("after, inset, 0.4 degrees") << after << 0.4 << 0 << 0 << 5;
    QTest::newRow("after, inset, -2 degrees") << after << -2.0 << -1 << 0 << 5;
    QTest::newRow("before, still") << before << 0.0 << 0 << 0 << 0;
    QTest::newRow("before, 0.3 degrees") << before << 0.3 << 0 << 0 << 0;
    QTest::newRow("before, pushed down right") << before << -1.0 << 2 << 1 << 0;
    QTest::newRow("before, pushed right") << before << 0.2 << 1 << 0 << 0;
    QTest::newRow("before, 5 degrees") << before << 5.0 << 0 << 0 << 0;
    QTest::newRow("before, -9 degrees") << before << -9.0 << 0 << 0 << 0;
    QTest::newRow("before, near a half turn") << before << -178.0 << 0 << 0 << 0;
    QTest::newRow("before, -30 degrees") << before << -30.0 << 0 << 0 << 0;
    QTest::newRow("before, inset, still") << before << 0.0 << 0 << 0 << 7;
    QTest::newRow("before, inset, -0.4 degrees") << before << -0.4 << 1 << 0 << 7;
  }
  void regionTurnStaysInsideTheFrame() {
    QFETCH(int, side);
    QFETCH(double, angle);
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(int, inset);
    for (const cv::Size size :
         {cv::Size(96, 64), cv::Size(37, 23), cv::Size(16, 4), cv::Size(29, 3), cv::Size(13, 5)}) {
      const GuardedPixels g(size.width + inset, size.height, 41, GuardedPixels::Side(side));
      QVERIFY(g.ok());
      const bool right = side == int(GuardedPixels::GuardAfter);
      const cv::Mat src = g.Mat()(cv::Rect(right ? inset : 0, 0, size.width, size.height));
      const cv::Point shift(dx, dy), centre(size.width / 2, size.height / 2);
      cv::Mat whole(size, CV_8UC1);
      QVERIFY(TransformImage(src, whole, shift, centre, angle));
      // The whole frame, and a box of every row but not the outer columns,
      // whose rows' source lies inside the frame's columns while its first
      // and last rows reach the first and last row.
      const cv::Rect frame(cv::Point(), size), inner(2, 0, size.width - 4, size.height);
      for (TurnKernel k : {TurnKernel::Best, TurnKernel::Plain}) {
        for (const cv::Rect& box : {frame, inner}) {
          cv::Mat part(size, CV_8UC1, cv::Scalar(0));
          QVERIFY(TransformImageRegions(src, part, shift, centre, angle, {box}, k));
          QCOMPARE(cv::countNonZero(part(box) != whole(box)), 0);
        }
      }
    }
  }

  void disjointCoverTilesTheUnionAndTheRest() {
    const cv::Size size(50, 40);
    const std::vector<cv::Rect> rects = {cv::Rect(5, 5, 20, 10), cv::Rect(15, 10, 20, 20),
                                         cv::Rect(-5, 35, 10, 10), cv::Rect(60, 0, 5, 5)};
    cv::Mat count = cv::Mat::zeros(size, CV_8UC1);
    for (const cv::Rect& r : DisjointCover(size, rects, false)) count(r) += 1;
    cv::Mat expect = cv::Mat::zeros(size, CV_8UC1);
    for (const cv::Rect& r : rects) expect(r & cv::Rect(cv::Point(), size)).setTo(1);
    QCOMPARE(cv::countNonZero(count != expect), 0);  // each covered pixel once, nothing else
    for (const cv::Rect& r : DisjointCover(size, rects, true)) count(r) += 1;
    QCOMPARE(cv::countNonZero(count != 1), 0);  // with the rest: every pixel exactly once
    QCOMPARE(DisjointCover(size, {}, true).size(), size_t(1));
    QVERIFY(DisjointCover(size, {}, false).empty());
  }

  void blobsAreaAndBoxes() {
    cv::Mat img = cv::Mat::zeros(50, 60, CV_8UC1);
    img(cv::Rect(5, 5, 4, 3)).setTo(255);
    img(cv::Rect(30, 20, 10, 10)).setTo(7);
    img.at<uchar>(29, 40) = 1;  // touches the square diagonally: same blob
    CBlobResult blobs(img, nullptr, 0);
    QCOMPARE(blobs.GetNumBlobs(), 2);
    QCOMPARE(blobs.GetBlob(0).Area(), 12.0);
    QCOMPARE(blobs.GetBlob(0).GetBoundingBox(), cv::Rect(5, 5, 4, 3));
    QCOMPARE(blobs.GetBlob(1).Area(), 101.0);
    QCOMPARE(blobs.GetBlob(1).GetBoundingBox(), cv::Rect(30, 20, 11, 10));
    QCOMPARE(blobs.GetBlob(5).Area(), 0.0);
    cv::Mat wrongMask = cv::Mat::zeros(5, 5, CV_8UC1);
    QCOMPARE(CBlobResult(img, &wrongMask, 0).GetNumBlobs(), 0);
  }

  void grayMatchBandAndDefects() {
    const cv::Mat base = Texture(cv::Size(160, 120), 9);
    cv::RNG rng(1);
    GrayMatch g;
    QVERIFY(!g.Create(160, 120, cv::Mat::zeros(10, 10, CV_8UC1), 0));  // mask of another size
    QVERIFY(g.Create(160, 120, cv::Mat(), 0));
    QVERIFY(!g.Train(25, 2, 100, 150));  // no template
    for (int i = 0; i < 5; ++i) {
      cv::Mat t;
      base.convertTo(t, CV_32F);
      cv::Mat n(t.size(), CV_32F);
      rng.fill(n, cv::RNG::NORMAL, 0, 3);
      t += n;
      t.convertTo(t, CV_8U);
      QVERIFY(g.AddTemp(t));
    }
    QVERIFY(g.Train(25, 2, 100, 150));
    QVERIFY(g.IsValid());
    cv::Mat out;
    // A clean frame, one pixel off and 10 % brighter: no defect pixel.
    cv::Mat frame;
    cv::Mat shifted(base.size(), CV_8UC1);
    QVERIFY(MoveImage(base, shifted, 1, 0));
    shifted.convertTo(frame, CV_8U, 1.1);
    QCOMPARE(g.Match(frame, out), 0);
    QCOMPARE(out.size(), frame.size());
    QVERIFY(std::abs(g.LastGain() - 1.1) < 0.03);
    // A dark spot of 5 pixels: found.
    cv::Mat spotted = base.clone();
    cv::circle(spotted, cv::Point(80, 60), 2, cv::Scalar(0), cv::FILLED);
    QVERIFY(g.Match(spotted, out) >= 8);
    QVERIFY(out.at<uchar>(60, 80) == 255);
    QCOMPARE(g.Match(cv::Mat(10, 10, CV_8UC1), out), -1);
  }

  // The brightness ratio a frame is brought back by: the median ratio over
  // the mask, limited to the model's gain limit, none within 1 % of 1.
  void grayMatchGainOfAFrame_data() {
    QTest::addColumn<double>("gain");  // of the frame against the template
    QTest::addColumn<int>("limitPercent");
    QTest::addColumn<double>("expected");
    QTest::newRow("darker") << 0.8 << 150 << 0.8;
    QTest::newRow("brighter") << 1.25 << 150 << 1.25;
    QTest::newRow("within 1 % of 1") << 1.006 << 150 << 1.0;
    QTest::newRow("beyond the limit") << 1.8 << 150 << 1.5;
    QTest::newRow("below the limit's inverse") << 0.5 << 150 << 1.0 / 1.5;
    QTest::newRow("no compensation") << 1.2 << 100 << 1.0;
    QTest::newRow("a wider limit") << 1.9 << 200 << 1.9;
  }
  void grayMatchGainOfAFrame() {
    QFETCH(double, gain);
    QFETCH(int, limitPercent);
    QFETCH(double, expected);
    cv::Mat templ;
    Texture(cv::Size(160, 120), 4).convertTo(templ, CV_8U, 0.5, 30);  // 40..147
    GrayMatch g;
    QVERIFY(g.Create(160, 120, cv::Mat(), 0));
    QVERIFY(g.AddTemp(templ));
    QVERIFY(g.Train(25, 2, 50, limitPercent));
    cv::Mat frame, out;
    templ.convertTo(frame, CV_8U, gain);
    QVERIFY(g.Match(frame, out) >= 0);
    if (expected == 1.0) QCOMPARE(g.LastGain(), 1.0);
    else
      QVERIFY2(std::abs(g.LastGain() - expected) <= 0.01 * expected,
               qPrintable(QString::number(g.LastGain())));
  }

  // The band beside a sharp step from 60 to 180 (between x = 39 and 40) of
  // noise-free templates, sensitivity 25: the misalignment term adds the grey
  // change of the shift it covers, bilinear between pixels, and nothing on
  // flat ground.
  void grayMatchMisalignmentTerm_data() {
    QTest::addColumn<int>("envelopePercent");
    QTest::addColumn<int>("extraTolerance");
    QTest::addColumn<int>("upperAt38");  // dark side, one pixel from the step
    QTest::addColumn<int>("upperAt39");  // dark side, at the step
    QTest::addColumn<int>("lowerAt40");  // bright side, at the step
    QTest::addColumn<int>("upperAt10");  // flat ground
    QTest::newRow("no shift") << 0 << 0 << 85 << 85 << 155 << 85;
    QTest::newRow("half a pixel") << 50 << 0 << 85 << 145 << 95 << 85;
    QTest::newRow("a whole pixel") << 100 << 0 << 85 << 205 << 35 << 85;
    QTest::newRow("a pixel and a half") << 150 << 0 << 145 << 205 << 35 << 85;
    QTest::newRow("half a pixel and one more") << 50 << 1 << 145 << 205 << 35 << 85;
  }
  void grayMatchMisalignmentTerm() {
    QFETCH(int, envelopePercent);
    QFETCH(int, extraTolerance);
    cv::Mat step(20, 80, CV_8UC1, cv::Scalar(60));
    step.colRange(40, 80).setTo(180);
    GrayMatch g;
    QVERIFY(g.Create(80, 20, cv::Mat(), extraTolerance));
    for (int i = 0; i < 3; ++i) QVERIFY(g.AddTemp(step));
    QVERIFY(g.Train(25, 2, envelopePercent, 150));
    QTEST(int(g.Upper().at<uchar>(10, 38)), "upperAt38");
    QTEST(int(g.Upper().at<uchar>(10, 39)), "upperAt39");
    QTEST(int(g.Lower().at<uchar>(10, 40)), "lowerAt40");
    QTEST(int(g.Upper().at<uchar>(10, 10)), "upperAt10");
    cv::Mat out;
    QCOMPARE(g.Match(step, out), 0);
  }

  void findShapeFindsAKnownShift() {
    const cv::Mat scene = Texture(cv::Size(400, 300), 11);
    const cv::Rect box(100, 80, 200, 150);
    FindShape f;
    QVERIFY(!f.CreateShape(cv::Mat(50, 50, CV_8UC1, cv::Scalar(128)), 0.0, 0, 0, 25, 25, false, 255,
                           cv::Mat(), 50, 0));  // nothing to locate
    QVERIFY(!f.IsValid());
    QVERIFY(f.CreateShape(scene(box), 0.0, 0, 0, box.x + 100, box.y + 75, false, 255, cv::Mat(), 50,
                          0));
    cv::Mat moved(scene.size(), CV_8UC1);
    QVERIFY(MoveImage(scene, moved, -13, 9));
    int x = 0, y = 0;
    double score = 0.0, angle = 1.0;
    const cv::Rect win(40, 20, 320, 270);
    QVERIFY(f.Find(moved(win).clone(), 0, &x, &y, &score, &angle));
    QCOMPARE(x - win.x, 13);  // the shift that puts the part back
    QCOMPARE(y - win.y, -9);
    QCOMPARE(angle, 0.0);
    QVERIFY(score > 95.0);
    // Another picture does not match.
    QVERIFY(!f.Find(Texture(cv::Size(320, 270), 99), 0, &x, &y, &score, &angle));
    QVERIFY(score < 50.0);
  }

  // A search window that is a view into the frame (rows a frame's width
  // apart) is searched as its continuous copy, to the last bit, and nothing
  // beyond the window is read where it ends at the frame's last pixel (or
  // starts at its first one) next to a guard page.
  void findShapeSearchesAWindowInPlace_data() {
    QTest::addColumn<int>("range");
    QTest::addColumn<double>("turn");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<bool>("after");  // the window ends at the frame's end; else starts at it
    QTest::newRow("bottom right, shifted") << 0 << 0.0 << 27 << 22 << true;
    QTest::newRow("bottom right, turned") << 30 << 6.0 << 25 << 21 << true;
    QTest::newRow("top left, turned") << 30 << -7.0 << -24 << -23 << false;
  }
  void findShapeSearchesAWindowInPlace() {
    QFETCH(int, range);
    QFETCH(double, turn);
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(bool, after);
    const cv::Size size(400, 300);
    const cv::Mat scene = Texture(size, 37);
    const cv::Rect box = after ? cv::Rect(150, 110, 200, 150) : cv::Rect(50, 40, 200, 150);
    const cv::Point taught(box.x + box.width / 2, box.y + box.height / 2);
    const cv::Rect win = cv::Rect(box.x - 64, box.y - 64, box.width + 128, box.height + 128) &
                         cv::Rect(cv::Point(), size);
    QVERIFY(after ? win.br() == cv::Point(size.width, size.height) : win.tl() == cv::Point());
    cv::Mat rot = cv::getRotationMatrix2D(cv::Point2f(taught), turn, 1.0);
    rot.at<double>(0, 2) += dx;
    rot.at<double>(1, 2) += dy;
    const GuardedPixels frame(size.width, size.height, 0,
                              after ? GuardedPixels::GuardAfter : GuardedPixels::GuardBefore);
    QVERIFY(frame.ok());
    cv::Mat pixels = frame.Mat();
    cv::warpAffine(scene, pixels, rot, size, cv::INTER_LINEAR, cv::BORDER_REFLECT);
    QCOMPARE(pixels.data, frame.data());  // written in place
    FindShape::Result found[2];
    for (int m = 0; m < 2; ++m) {
      FindShape f;
      QVERIFY(f.CreateShape(scene(box), 0.0, 0, range, taught.x, taught.y, false, 255, cv::Mat(),
                            50, 0));
      QVERIFY(f.Prepare(win));
      QVERIFY(f.Locate(m == 0 ? pixels(win) : pixels(win).clone(), &found[m]));
    }
    const cv::Point2d off =
        found[0].centre - cv::Point2d(taught.x + dx - win.x, taught.y + dy - win.y);
    QVERIFY2(std::hypot(off.x, off.y) < 0.5,
             qPrintable(QString("%1, %2 px off").arg(off.x).arg(off.y)));
    QVERIFY(found[0].centre == found[1].centre);
    QVERIFY(found[0].angle == found[1].angle);
    QVERIFY(found[0].score == found[1].score);
  }

  // The coarse level's search runs one dense correlation of all turned cores
  // without a mask and cv::matchTemplate per angle with one: a part turned,
  // shifted and, ignoring polarity, contrast-reversed is found where it lies
  // by both, as the same place and turn.
  void findShapeCoarseSearchWithAndWithoutMask_data() {
    QTest::addColumn<int>("range");
    QTest::addColumn<double>("turn");
    QTest::addColumn<bool>("reversed");
    QTest::newRow("no rotation range") << 0 << 0.0 << false;
    QTest::newRow("turned 12 degrees") << 30 << 12.0 << false;
    QTest::newRow("turned -20 degrees") << 30 << -20.0 << false;
    QTest::newRow("contrast reversed, polarity ignored") << 30 << 7.0 << true;
  }

  void findShapeCoarseSearchWithAndWithoutMask() {
    QFETCH(int, range);
    QFETCH(double, turn);
    QFETCH(bool, reversed);
    const cv::Mat scene = Texture(cv::Size(400, 300), 31);
    const cv::Rect box(100, 80, 200, 150);
    const cv::Point2d taught(box.x + box.width / 2, box.y + box.height / 2);
    cv::Mat mask(box.size(), CV_8UC1, cv::Scalar(255));
    mask(cv::Rect(0, 0, 12, 12)).setTo(0);  // a hole: the masked search
    const cv::Point2d shift(7.0, -5.0);
    cv::Mat rot = cv::getRotationMatrix2D(cv::Point2f(taught), turn, 1.0);
    rot.at<double>(0, 2) += shift.x;
    rot.at<double>(1, 2) += shift.y;
    cv::Mat moved;
    cv::warpAffine(scene, moved, rot, scene.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    if (reversed) moved = 255 - moved;
    FindShape::Result found[2];
    for (int m = 0; m < 2; ++m) {
      FindShape f;
      QVERIFY(f.CreateShape(scene(box), 0.0, 0, range, int(taught.x), int(taught.y), reversed, 255,
                            m == 0 ? cv::Mat() : mask, 50, 0));
      QVERIFY2(f.Locate(moved, &found[m]), m == 0 ? "without mask" : "with mask");
      const cv::Point2d off = found[m].centre - (taught + shift);
      QVERIFY2(std::hypot(off.x, off.y) < 0.5,
               qPrintable(QString("mask %1: %2, %3 px off").arg(m).arg(off.x).arg(off.y)));
      QVERIFY2(std::abs(found[m].angle - turn) < 0.3,
               qPrintable(QString("mask %1: turn %2").arg(m).arg(found[m].angle)));
      QVERIFY(found[m].score > 90.0);
    }
    const cv::Point2d apart = found[0].centre - found[1].centre;
    QVERIFY(std::hypot(apart.x, apart.y) < 0.5);
    QVERIFY(std::abs(found[0].angle - found[1].angle) < 0.2);
  }

  void similarityTellsSameFromDifferent() {
    const cv::Mat part = Texture(cv::Size(120, 100), 21);
    SURF s;
    QVERIFY(s.Create(120, 100, cv::Mat()));
    QVERIFY(!s.IsValid());
    QVERIFY(s.AddTemp(part, 1, 50, 80));
    QVERIFY(s.IsValid());
    cv::Mat out;
    cv::Mat brighter;
    part.convertTo(brighter, CV_8U, 1.1, 5);
    QVERIFY(s.Match(brighter, out) > 85.0f);
    QCOMPARE(cv::countNonZero(out), 0);
    QVERIFY(s.Match(Texture(cv::Size(120, 100), 22), out) < 40.0f);
    QVERIFY(s.Match(cv::Mat(100, 120, CV_8UC1, cv::Scalar(128)), out) < 40.0f);  // empty place
    QCOMPARE(s.Match(cv::Mat(10, 10, CV_8UC1), out), 0.0f);
  }
};

QTEST_GUILESS_MAIN(TestSupportLib)
#include "tst_supportlib.moc"
