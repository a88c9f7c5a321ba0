#include <QSqlQuery>
#include <QTest>

#include <opencv2/imgproc.hpp>

#include <cstring>
#include <memory>

#include "benchmarks/detection/framerig.h"
#include "benchmarks/detection/harness.h"
#include "core/globals.h"
#include "core/oprecord.h"
#include "core/paramroi.h"
#include "detection/autoarea.h"
#include "detection/cameraviewdata.h"
#include "detection/cammerrecong.h"
#include "detection/cammersingleton.h"
#include "detection/roiband.h"
#include "detection/roiframes.h"
#include "tests/detection/testtexture.h"
#include "tests/support/tempworkdir.h"

using quality::FrameRig;
using quality::RigRoi;

Q_DECLARE_METATYPE(cv::Rect)

namespace {

constexpr int kW = 160;
constexpr int kH = 120;
constexpr int kGround = 100;  // grey of the flat pictures

// A flat frame with rectangles of the given grey levels.
cv::Mat Flat(std::initializer_list<std::pair<cv::Rect, int>> patches = {},
             cv::Size size = {kW, kH}) {
  cv::Mat f(size, CV_8UC1, cv::Scalar(kGround));
  for (const auto& [r, v] : patches) f(r).setTo(cv::Scalar(v));
  return f;
}

int Spot(int grayMin, int grayMax) { return grayMin | (grayMax << 8); }

int NonZero(const CameraViewData& v) { return cv::countNonZero(FrameView(v.pDiffImage)); }

}  // namespace

// The per-ROI tests of a detection, the camera decision, the records, the
// slider preview and the automatic area, on one camera's engine.
class TestRoiTests : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<FrameRig> rig_;
  int trig_ = 1;

  FrameRig& Rig(cv::Size size = {kW, kH}, const cv::Mat& templ = cv::Mat()) {
    rig_.reset();
    rig_ = std::make_unique<FrameRig>(size, 2);
    rig_->SetTemplates(0, {templ.empty() ? Flat({}, size) : templ});
    return *rig_;
  }
  CameraViewData& View() { return rig_->view(); }
  const CameraViewData& Shoot(const cv::Mat& frame, int d = 0) {
    rig_->Shoot(d, frame);
    return rig_->view();
  }

 private slots:
  void init() {
    g_listParamROI.clear();
    trig_ = 1;
    CammerRecong::currentTrigSource() = [this] { return trig_; };
  }
  void cleanup() {
    rig_.reset();
    CammerRecong::currentTrigSource() = nullptr;
    g_listParamROI.clear();
  }

  // Spot, BlackPoints, WhitePoints (and an unknown function) measure the
  // opened area of their grey band and decide at their limits.
  void bandFunctions_data() {
    QTest::addColumn<int>("func");
    QTest::addColumn<int>("minWH");
    QTest::addColumn<int>("sensitivity");
    QTest::addColumn<int>("area");
    QTest::addColumn<int>("patch");  // grey of the 7 x 7 patch: 45 pixels after the 3 x 3 opening
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("ok");
    using F = RoiFunction::Type;
    QTest::newRow("white at its limit")
        << int(F::WhitePoints) << 0 << 150 << 45 << 200 << 45 << true;
    QTest::newRow("white above") << int(F::WhitePoints) << 0 << 150 << 44 << 200 << 45 << false;
    QTest::newRow("white level above the patch")
        << int(F::WhitePoints) << 0 << 201 << 0 << 200 << 0 << true;
    QTest::newRow("white level at the patch")
        << int(F::WhitePoints) << 0 << 200 << 0 << 200 << 45 << false;
    QTest::newRow("white level: low byte")
        << int(F::WhitePoints) << 0 << 0x100 + 150 << 44 << 200 << 45 << false;
    QTest::newRow("black above") << int(F::BlackPoints) << 0 << 50 << 44 << 20 << 45 << false;
    QTest::newRow("black at its limit") << int(F::BlackPoints) << 0 << 50 << 45 << 20 << 45 << true;
    QTest::newRow("black level below the patch")
        << int(F::BlackPoints) << 0 << 19 << 0 << 20 << 0 << true;
    QTest::newRow("spot at both limits")
        << int(F::Spot) << Spot(150, 220) << 45 << 45 << 200 << 45 << true;
    QTest::newRow("spot band reversed")
        << int(F::Spot) << Spot(220, 150) << 45 << 45 << 200 << 45 << true;
    QTest::newRow("spot below its minimum")
        << int(F::Spot) << Spot(150, 220) << 46 << 100 << 200 << 45 << false;
    QTest::newRow("spot above its maximum")
        << int(F::Spot) << Spot(150, 220) << 0 << 44 << 200 << 45 << false;
    QTest::newRow("spot band edge included")
        << int(F::Spot) << Spot(100, 200) << 0 << 48 << 200 << 1600 << false;
    QTest::newRow("unknown function: white band, defect rule")
        << 9 << 0 << 150 << 44 << 200 << 45 << false;
  }
  void bandFunctions() {
    QFETCH(int, func);
    QFETCH(int, minWH);
    QFETCH(int, sensitivity);
    QFETCH(int, area);
    QFETCH(int, patch);
    QFETCH(int, value);
    QFETCH(bool, ok);
    FrameRig& rig = Rig();
    const int r = rig.AddRoi(
        0, RigRoi{func, RoiKind::Rect, cv::Rect(10, 10, 40, 40), minWH, sensitivity, area});
    rig.Train(0);
    const CameraViewData& v = Shoot(Flat({{cv::Rect(20, 20, 7, 7), patch}}));
    QCOMPARE(v.roiValue[0][r], value);
    QCOMPARE(v.isRoiOK[0][r], ok);
    QCOMPARE(v.isCamOK, ok);
    QCOMPARE(NonZero(v), value);
    if (value == 45) {
      QCOMPARE(v.defectBox[0][r][0].left, 1);
      const DefectBox& b = v.defectBox[0][r][1];
      QCOMPARE(cv::Rect(b.left, b.top, b.right - b.left, b.bottom - b.top), cv::Rect(20, 20, 7, 7));
    }
  }

  // The one-pass band selection gives the bytes and the count of the OpenCV
  // steps it replaces (inRange, then the ROI mask and the valid mask ANDed
  // in), on views inside larger pictures, with masks of any byte values,
  // widths around the 16-pixel steps and bands up to the grey scale's ends;
  // a work buffer of the right size is kept.
  void greyBandMatchesTheOpenCvSteps_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("lo");
    QTest::addColumn<int>("hi");
    QTest::newRow("one pixel") << 1 << 0 << 255;
    QTest::newRow("15 wide, middle band") << 15 << 80 << 170;
    QTest::newRow("16 wide, dark band") << 16 << 0 << 40;
    QTest::newRow("17 wide, bright band") << 17 << 200 << 255;
    QTest::newRow("100 wide, one level") << 100 << 128 << 128;
    QTest::newRow("77 wide, nothing") << 77 << 150 << 140;
    QTest::newRow("33 wide, bounds beyond the scale") << 33 << -20 << 300;
  }
  void greyBandMatchesTheOpenCvSteps() {
    QFETCH(int, width);
    QFETCH(int, lo);
    QFETCH(int, hi);
    cv::RNG rng(width * 7 + lo);
    cv::Mat picture(30, width + 9, CV_8UC1), roiPicture(31, width + 5, CV_8UC1),
        validPicture(33, width + 3, CV_8UC1);
    rng.fill(picture, cv::RNG::UNIFORM, 0, 256);
    // Masks mostly 0 / 255, some other bytes.
    for (cv::Mat* m : {&roiPicture, &validPicture}) {
      rng.fill(*m, cv::RNG::UNIFORM, 0, 4);
      m->setTo(255, *m == 1);
      m->setTo(0, *m == 2);
      cv::Mat odd(m->size(), CV_8UC1);
      rng.fill(odd, cv::RNG::UNIFORM, 1, 256);
      odd.copyTo(*m, *m == 3);
    }
    const cv::Rect box(3, 2, width, 25);
    const cv::Mat crop = picture(box), roiMask = roiPicture(box), valid = validPicture(box);
    cv::Mat expected;
    cv::inRange(crop, cv::Scalar(lo), cv::Scalar(hi), expected);
    cv::bitwise_and(expected, roiMask, expected);
    cv::bitwise_and(expected, valid, expected);
    cv::Mat work(box.size(), CV_8UC1, cv::Scalar(7));
    const uchar* buffer = work.data;
    QCOMPARE(MarkGreyBand(crop, GreyBand{lo, hi}, roiMask, valid, work),
             cv::countNonZero(expected));
    QCOMPARE(work.data, buffer);
    QCOMPARE(cv::countNonZero(work != expected), 0);
    // Masks of another size: refused, work untouched.
    QCOMPARE(
        MarkGreyBand(crop, GreyBand{lo, hi}, roiPicture(cv::Rect(0, 0, width, 3)), valid, work),
        -1);
    QCOMPARE(cv::countNonZero(work != expected), 0);
  }

  // Defect ROIs: value T is OK; above it NG, or below it with templateIsNg;
  // without detail the settings' kernel and area decide while the record
  // keeps the ROI's own area.
  void defectLimits_data() {
    QTest::addColumn<bool>("detail");
    QTest::addColumn<bool>("templateIsNg");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("ok");
    QTest::newRow("100 of 100") << true << false << 100 << true;
    QTest::newRow("101 of 100") << true << false << 101 << false;
    QTest::newRow("template NG: 99 of 100") << true << true << 99 << false;
    QTest::newRow("template NG: 100 of 100") << true << true << 100 << true;
    QTest::newRow("template NG: 101 of 100") << true << true << 101 << true;
    QTest::newRow("settings: 51 of 50") << false << false << 51 << false;
    QTest::newRow("settings: 50 of 50") << false << false << 50 << true;
  }
  void defectLimits() {
    QFETCH(bool, detail);
    QFETCH(bool, templateIsNg);
    QFETCH(int, pixels);
    QFETCH(bool, ok);
    FrameRig& rig = Rig();
    rig.para.enableDisplayDetail = detail;
    rig.para.templateIsNg = templateIsNg;
    rig.para.minimumSize = 1;  // no opening: the count is the pixels
    rig.para.minimumArea = 50;
    rig.para.cntNetEnable = 1;
    rig.AddRoi(0, RigRoi{RoiFunction::Defect, RoiKind::Rect, cv::Rect(5, 5, 150, 110), 1, 25, 100});
    rig.Train(0);
    QVERIFY(rig.engine().grayMatch[0][0].IsValid());
    // pixels as a block of rows of 10 plus single pixels apart
    cv::Mat f = Flat();
    f(cv::Rect(20, 20, 10, pixels / 10)).setTo(200);
    for (int i = 0; i < pixels % 10; ++i) f.at<uchar>(80, 20 + 3 * i) = 200;
    const CameraViewData& v = Shoot(f);
    QCOMPARE(v.roiValue[0][0], pixels);
    QCOMPARE(v.isRoiOK[0][0], ok);
    QCOMPARE(g_listParamROI.size(), 1);
    const param_roi& p = g_listParamROI[0];
    QCOMPARE(p.algorithmType, qint32(RoiFunction::Defect));
    QCOMPARE(p.algorithmResult, pixels);
    QCOMPARE(p.algorithmPremin, 0);
    QCOMPARE(p.algorithmPremax, 100);
    QCOMPARE(p.resultOk, ok ? 1 : 0);
  }

  // Without detail the opening kernel is minimumSize, not the ROI's minWH;
  // with detail a stored kernel of 0 opens nothing (and does not fail).
  void defectKernel_data() {
    QTest::addColumn<bool>("detail");
    QTest::addColumn<int>("minWH");
    QTest::addColumn<int>("value");
    QTest::newRow("settings kernel 3 removes a line") << false << 1 << 0;
    QTest::newRow("ROI kernel 1 keeps it") << true << 1 << 60;
    QTest::newRow("ROI kernel 0 keeps it") << true << 0 << 60;
    QTest::newRow("ROI kernel 3 removes it") << true << 3 << 0;
  }
  void defectKernel() {
    QFETCH(bool, detail);
    QFETCH(int, minWH);
    QFETCH(int, value);
    FrameRig& rig = Rig();
    rig.para.enableDisplayDetail = detail;
    rig.para.minimumSize = 3;
    rig.AddRoi(
        0, RigRoi{RoiFunction::Defect, RoiKind::Rect, cv::Rect(5, 5, 150, 110), minWH, 25, 1000});
    rig.Train(0);
    QCOMPARE(Shoot(Flat({{cv::Rect(20, 50, 60, 1), 200}})).roiValue[0][0], value);
  }

  // The similarity score is the value; below the minimum the ROI is NG; an
  // untrained similarity ROI scores 0.
  void similarity() {
    const cv::Mat tex = Texture(cv::Size(kW, kH), 11, 2.0);
    FrameRig& rig = Rig({kW, kH}, tex);
    rig.para.cntNetEnable = 1;
    rig.AddRoi(0,
               RigRoi{RoiFunction::Similarity, RoiKind::Rect, cv::Rect(20, 20, 100, 80), 0, 0, 0});
    rig.Train(0);
    QVERIFY(rig.engine().surf[0][0].IsValid());
    const int s = Shoot(tex).roiValue[0][0];
    QVERIFY2(s >= 80, qPrintable(QString::number(s)));
    rig.live().sensitivity[0][0] = s;
    QVERIFY(Shoot(tex).isRoiOK[0][0]);
    rig.live().sensitivity[0][0] = s + 1;
    const CameraViewData& v = Shoot(tex);
    QVERIFY(!v.isRoiOK[0][0]);
    QVERIFY(!v.isCamOK);
    QCOMPARE(v.roiValue[0][0], s);
    QCOMPARE(v.defectBox[0][0][0].left, 0);
    const param_roi& p = g_listParamROI.last();
    QCOMPARE(p.algorithmResult, s);
    QCOMPARE(p.algorithmPremin, s + 1);
    QCOMPARE(p.algorithmPremax, -1);

    // An ROI that became Similarity after training has no model: score 0.
    rig.AddRoi(0,
               RigRoi{RoiFunction::Similarity, RoiKind::Rect, cv::Rect(10, 10, 50, 50), 0, 0, 0});
    rig.live().sensitivity[0][0] = 0;
    QVERIFY(Shoot(tex).isRoiOK[0][1]);  // minimum 0
    QCOMPARE(View().roiValue[0][1], 0);
    rig.live().sensitivity[0][1] = 1;
    QVERIFY(!Shoot(tex).isRoiOK[0][1]);
  }

  // No ROIs, or only ignore and position areas: OK, nothing measured,
  // nothing recorded, the difference image cleared.
  void nothingToTest_data() {
    QTest::addColumn<bool>("withRois");
    QTest::newRow("no ROIs") << false;
    QTest::newRow("ignore and position only") << true;
  }
  void nothingToTest() {
    QFETCH(bool, withRois);
    FrameRig& rig = Rig();
    rig.para.cntNetEnable = 1;
    if (withRois) {
      rig.AddRoi(0, RigRoi{RoiFunction::IgnoreArea, RoiKind::Rect, cv::Rect(10, 10, 20, 20)});
      rig.AddRoi(0, RigRoi{RoiFunction::Position, RoiKind::Circle, cv::Rect(50, 30, 60, 60)});
    }
    rig.Train(0);
    CameraViewData& v = View();
    v.isCamOK = false;
    for (int r = 0; r < 2; ++r) {
      v.roiValue[0][r] = 77;
      v.defectBox[0][r][0].left = 3;
    }
    std::memset(v.pDiffImage, 9, size_t(gImageLen));
    Shoot(Flat({{cv::Rect(0, 0, 60, 60), 255}}));
    QVERIFY(v.isCamOK);
    QCOMPARE(NonZero(v), 0);
    QVERIFY(g_listParamROI.isEmpty());
    for (int r = 0; r < 2; ++r) {
      QCOMPARE(v.roiValue[0][r], withRois ? 0 : 77);
      QCOMPARE(v.defectBox[0][r][0].left, withRois ? 0 : 3);
    }
  }

  // An ROI that cannot be tested makes its camera NG, writes the record
  // entry with its code, keeps its flag, value and boxes, sends no param_roi;
  // the other ROIs are still tested.
  void untestableRoi_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("code");
    QTest::newRow("no mask") << "mask" << -1;
    QTest::newRow("detection never trained") << "untrained" << -2;
    QTest::newRow("empty box") << "box" << -3;
    QTest::newRow("model could not be trained") << "template" << -4;
    QTest::newRow("mask of another size") << "size" << -5;
  }
  void untestableRoi() {
    QFETCH(QString, fault);
    QFETCH(int, code);
    TempWorkDir dir;
    QVERIFY(dir.isValid());
    OperationRecord record;
    QVERIFY(record.OpenDatabase());
    OperationRecord::Install(&record);
    QSqlQuery(record.database()).exec(QStringLiteral("DELETE FROM RECORD"));

    FrameRig& rig = Rig();
    rig.para.cntNetEnable = 1;
    rig.view().camIndex = 3;
    const int func = fault == "template" ? RoiFunction::Defect : RoiFunction::WhitePoints;
    rig.AddRoi(0, RigRoi{func, RoiKind::Rect, cv::Rect(10, 10, 40, 40), 3, 150, 0});
    rig.AddRoi(
        0, RigRoi{RoiFunction::WhitePoints, RoiKind::Rect, cv::Rect(60, 10, 40, 40), 0, 150, 100});
    if (fault == "mask") {
      rig.live().kind[0][0] = 3;
      rig.view().liveMask[0][0] = cv::Mat();
    } else if (fault == "box") {
      rig.live().rect[0][0].right = rig.live().rect[0][0].left - 1;
      rig.view().liveMask[0][0] = cv::Mat(1, 1, CV_8UC1, cv::Scalar(255));
    } else if (fault == "template") {
      rig.view().templateCount[0] = 0;
      rig.view().pTemplateValid[0][0] = 0;
    } else if (fault == "size") {
      rig.view().liveMask[0][0] = cv::Mat(39, 40, CV_8UC1, cv::Scalar(255));
    }
    if (fault != "untrained") rig.Train(0);
    CameraViewData& v = View();
    v.roiValue[0][0] = 77;
    v.defectBox[0][0][0].left = 2;
    Shoot(Flat({{cv::Rect(15, 15, 7, 7), 200}, {cv::Rect(65, 15, 7, 7), 200}}));
    QVERIFY(!v.isCamOK);
    QVERIFY(v.isRoiOK[0][0]);
    QCOMPARE(v.roiValue[0][0], 77);
    QCOMPARE(v.defectBox[0][0][0].left, 2);

    QStringList entries;
    QSqlQuery q(record.database());
    QVERIFY(q.exec(QStringLiteral("SELECT remarks FROM RECORD")));
    while (q.next()) entries << q.value(0).toString();
    OperationRecord::Install(nullptr);
    if (fault == "untrained") {  // every ROI that needs a test writes its entry
      QCOMPARE(entries, QStringList({QStringLiteral("REG RUN ERROR = 3, 0, -2"),
                                     QStringLiteral("REG RUN ERROR = 3, 0, -2")}));
      QVERIFY(g_listParamROI.isEmpty());
      return;
    }
    QCOMPARE(entries, QStringList(QStringLiteral("REG RUN ERROR = 3, 0, %1").arg(code)));
    QCOMPARE(v.roiValue[0][1], 45);  // the next ROI is still tested
    QVERIFY(v.isRoiOK[0][1]);
    QCOMPARE(g_listParamROI.size(), 1);
    QCOMPARE(g_listParamROI[0].roiIndex, 1);
    QCOMPARE(g_listParamROI[0].resultOk, 0);  // the camera is already NG
  }

  // Ignore areas and ignore points, as of the last training, take their
  // pixels out of the band and the defect tests.
  void ignoredPixelsAreNotTested_data() {
    QTest::addColumn<int>("func");
    QTest::addColumn<QString>("ignore");
    QTest::addColumn<int>("value");
    for (int f : {int(RoiFunction::WhitePoints), int(RoiFunction::Defect)}) {
      const char* name = f == RoiFunction::Defect ? "defect" : "white";
      QTest::newRow(qPrintable(QStringLiteral("%1, nothing ignored").arg(QLatin1String(name))))
          << f << "none" << 45;
      QTest::newRow(qPrintable(QStringLiteral("%1, ignore area").arg(QLatin1String(name))))
          << f << "area" << 0;
      QTest::newRow(qPrintable(QStringLiteral("%1, ignore points").arg(QLatin1String(name))))
          << f << "points" << 0;
      QTest::newRow(
          qPrintable(QStringLiteral("%1, points after training").arg(QLatin1String(name))))
          << f << "late" << 45;
    }
  }
  void ignoredPixelsAreNotTested() {
    QFETCH(int, func);
    QFETCH(QString, ignore);
    QFETCH(int, value);
    FrameRig& rig = Rig();
    rig.AddRoi(0, RigRoi{func, RoiKind::Rect, cv::Rect(10, 10, 60, 60), 3,
                         func == RoiFunction::Defect ? 25 : 150, 1000});
    const cv::Rect patch(30, 30, 7, 7);
    if (ignore == "area")
      rig.AddRoi(0, RigRoi{RoiFunction::IgnoreArea, RoiKind::Circle, cv::Rect(23, 23, 21, 21)});
    if (ignore == "points") FrameView(View().IgnoreBitmap(0))(patch).setTo(255);
    rig.Train(0);
    if (ignore == "late") FrameView(View().IgnoreBitmap(0))(patch).setTo(255);
    const CameraViewData& v = Shoot(Flat({{patch, 200}}));
    QCOMPARE(v.roiValue[0][0], value);
    QCOMPARE(v.isCamOK, true);
  }

  // 150 blobs: the value sums all of them, 99 boxes in row-scan order.
  void manyBlobs() {
    FrameRig& rig = Rig();
    rig.para.minSpot = 1;
    rig.AddRoi(0, RigRoi{RoiFunction::WhitePoints, RoiKind::Rect, cv::Rect(4, 4, 152, 112), 0, 150,
                         100000});
    rig.Train(0);
    cv::Mat f = Flat();
    for (int j = 0; j < 10; ++j)
      for (int i = 0; i < 15; ++i) f(cv::Rect(10 + 9 * i, 10 + 10 * j, 2, 3)).setTo(255);
    const CameraViewData& v = Shoot(f);
    QCOMPARE(v.roiValue[0][0], 150 * 6);
    QCOMPARE(v.defectBox[0][0][0].left, 99);
    auto box = [&](int k) {
      const DefectBox& b = v.defectBox[0][0][k];
      return cv::Rect(b.left, b.top, b.right - b.left, b.bottom - b.top);
    };
    QCOMPARE(box(1), cv::Rect(10, 10, 2, 3));
    QCOMPARE(box(15), cv::Rect(10 + 9 * 14, 10, 2, 3));
    QCOMPARE(box(99), cv::Rect(10 + 9 * 8, 10 + 10 * 6, 2, 3));  // blob 98: row 6, column 8
  }

  // On a large frame (labelled in parallel stripes) the boxes still follow
  // the row-by-row scan order of each blob's first pixel.
  void boxesFollowTheScanOrder() {
    const cv::Size size(2592, 1944);
    FrameRig& rig = Rig(size);
    rig.para.minSpot = 1;
    rig.AddRoi(
        0, RigRoi{RoiFunction::WhitePoints, RoiKind::Rect, cv::Rect(cv::Point(), size), 0, 150, 0});
    rig.Train(0);
    cv::Mat f = Flat({}, size);
    cv::RNG rng(3);
    for (int i = 0; i < 2000; ++i)
      cv::ellipse(f, cv::Point(rng.uniform(0, size.width), rng.uniform(0, size.height)),
                  cv::Size(rng.uniform(1, 30), rng.uniform(1, 30)), rng.uniform(0, 180), 0, 360,
                  cv::Scalar(255), cv::FILLED);
    const CameraViewData& v = Shoot(f);
    QCOMPARE(v.defectBox[0][0][0].left, 99);
    cv::Mat fg = f > 150;
    int k = 0;
    for (int y = 0; y < size.height && k < 99; ++y) {
      for (int x = 0; x < size.width && k < 99; ++x) {
        if (!fg.at<uchar>(y, x)) continue;
        cv::Rect blob;
        cv::floodFill(fg, cv::Point(x, y), cv::Scalar(0), &blob, cv::Scalar(), cv::Scalar(), 8);
        const DefectBox& b = v.defectBox[0][0][++k];
        QCOMPARE(cv::Rect(b.left, b.top, b.right - b.left, b.bottom - b.top), blob);
      }
    }
    QCOMPARE(k, 99);
  }

  // Records: only for a reported shot with the link on; resultOk is 0 for an
  // NG ROI and the camera's flag so far otherwise.
  void records_data() {
    QTest::addColumn<int>("trig");
    QTest::addColumn<int>("link");
    QTest::addColumn<bool>("firstNg");
    QTest::addColumn<int>("records");
    QTest::newRow("no shot to report") << 0 << 1 << true << 0;
    QTest::newRow("link off") << 1 << 0 << true << 0;
    QTest::newRow("manual capture, first NG") << -1 << 1 << true << 2;
    QTest::newRow("machine input, second NG") << 5 << 1 << false << 2;
  }
  void records() {
    QFETCH(int, trig);
    QFETCH(int, link);
    QFETCH(bool, firstNg);
    QFETCH(int, records);
    trig_ = trig;
    FrameRig& rig = Rig();
    rig.para.cntNetEnable = link;
    rig.view().camIndex = 2;
    rig.SetTemplates(2, {Flat()});
    rig.AddRoi(2, RigRoi{RoiFunction::WhitePoints, RoiKind::Rect, cv::Rect(10, 10, 40, 40), 0, 150,
                         firstNg ? 0 : 100});
    rig.AddRoi(2, RigRoi{RoiFunction::IgnoreArea, RoiKind::Rect, cv::Rect(100, 100, 10, 10)});
    rig.AddRoi(2, RigRoi{RoiFunction::Spot, RoiKind::Circle, cv::Rect(60, 10, 40, 40),
                         Spot(150, 255), 3, firstNg ? 100 : 0});
    rig.Train(2);
    const CameraViewData& v =
        Shoot(Flat({{cv::Rect(15, 15, 7, 7), 200}, {cv::Rect(75, 25, 7, 7), 200}}), 2);
    QVERIFY(!v.isCamOK);
    QCOMPARE(v.isRoiOK[2][0], !firstNg);
    QCOMPARE(v.isRoiOK[2][2], firstNg);
    QCOMPARE(g_listParamROI.size(), records);
    if (!records) return;
    const param_roi& a = g_listParamROI[0];
    const param_roi& b = g_listParamROI[1];
    QCOMPARE(
        QList<int>({a.camIndex, a.detectIndex, a.roiIndex, a.algorithmType, a.algorithmResult,
                    a.algorithmPremin, a.algorithmPremax, a.resultOk}),
        QList<int>({2, 2, 0, RoiFunction::WhitePoints, 45, 0, firstNg ? 0 : 100, firstNg ? 0 : 1}));
    QCOMPARE(QList<int>({b.camIndex, b.detectIndex, b.roiIndex, b.algorithmType, b.algorithmResult,
                         b.algorithmPremin, b.algorithmPremax, b.resultOk}),
             QList<int>({2, 2, 2, RoiFunction::Spot, 45, 3, firstNg ? 100 : 0, 0}));
  }

  // Overlapping boxes: the later ROI's opened image stands inside its box,
  // zeros included.
  void overlapLaterWins() {
    FrameRig& rig = Rig();
    rig.para.minSpot = 1;
    rig.AddRoi(
        0, RigRoi{RoiFunction::WhitePoints, RoiKind::Rect, cv::Rect(10, 10, 40, 40), 0, 150, 1000});
    rig.AddRoi(
        0, RigRoi{RoiFunction::WhitePoints, RoiKind::Rect, cv::Rect(16, 16, 30, 30), 0, 255, 1000});
    rig.Train(0);
    const CameraViewData& v = Shoot(Flat({{cv::Rect(12, 12, 10, 10), 200}}));
    QCOMPARE(v.roiValue[0][0], 100);
    QCOMPARE(v.roiValue[0][1], 0);
    QCOMPARE(NonZero(v), 100 - 36);  // the 6 x 6 corner inside the later box is cleared
  }

  // The preview measures what the test measures, on the shown template, and
  // changes nothing else.
  void previewEqualsTest_data() {
    QTest::addColumn<int>("func");
    QTest::addColumn<int>("minWH");
    QTest::addColumn<int>("sensitivity");
    QTest::newRow("spot") << int(RoiFunction::Spot) << Spot(170, 90) << 0;
    QTest::newRow("black") << int(RoiFunction::BlackPoints) << 0 << 80;
    QTest::newRow("white") << int(RoiFunction::WhitePoints) << 0 << 160;
  }
  void previewEqualsTest() {
    QFETCH(int, func);
    QFETCH(int, minWH);
    QFETCH(int, sensitivity);
    const cv::Mat tex = Texture(cv::Size(kW, kH), 5, 3.0);
    FrameRig& rig = Rig({kW, kH}, Flat());
    rig.SetTemplates(0, {Flat(), tex});
    rig.AddRoi(
        0, RigRoi{func, RoiKind::Circle, cv::Rect(20, 10, 100, 100), minWH, sensitivity, 100000});
    rig.Train(0);
    CameraViewData& v = View();
    const CameraViewData& tested = Shoot(tex);
    const int value = tested.roiValue[0][0];
    QVERIFY2(value > 100, qPrintable(QString::number(value)));
    const cv::Mat diff = FrameView(v.pDiffImage).clone();
    const int boxes = v.defectBox[0][0][0].left;

    rig.OpenAreaPage();
    v.curTemplate = 1;
    v.roiValue[0][0] = -1;
    v.isRoiOK[0][0] = false;
    v.isCamOK = false;
    int repaints = 0;
    v.requestRepaint = [&repaints] { ++repaints; };
    rig.engine().RunTest(0, 0);
    QCOMPARE(v.roiValue[0][0], value);
    QCOMPARE(cv::countNonZero(FrameView(v.pDiffImage) != diff), 0);
    QVERIFY(v.isShowTest);
    QCOMPARE(repaints, 1);
    QVERIFY(!v.isRoiOK[0][0]);
    QVERIFY(!v.isCamOK);
    QCOMPARE(v.defectBox[0][0][0].left, boxes);

    // Moving a slider narrows the band in the edit block only.
    if (func == RoiFunction::Spot) rig.edit().minWH[0][0] = Spot(150, 90);
    else rig.edit().sensitivity[0][0] += func == RoiFunction::BlackPoints ? -20 : 20;
    rig.engine().RunTest(0, 0);
    const int moved = v.roiValue[0][0];
    QVERIFY(moved < value);
    QCOMPARE(Shoot(tex).roiValue[0][0], value);
    rig.live() = rig.edit();
    QCOMPARE(Shoot(tex).roiValue[0][0], moved);
  }

  // What the preview does not measure: functions without a band show 0; an
  // index beyond the count or an untrained detection shows nothing new.
  void previewOfOthers_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("repaint");
    QTest::newRow("defect") << "defect" << true;
    QTest::newRow("similarity") << "similarity" << true;
    QTest::newRow("index beyond the count") << "beyond" << false;
    QTest::newRow("detection not trained") << "untrained" << false;
  }
  void previewOfOthers() {
    QFETCH(QString, what);
    QFETCH(bool, repaint);
    FrameRig& rig = Rig();
    const int func = what == "defect"       ? RoiFunction::Defect
                     : what == "similarity" ? RoiFunction::Similarity
                                            : RoiFunction::WhitePoints;
    rig.AddRoi(0, RigRoi{func, RoiKind::Rect, cv::Rect(10, 10, 40, 40), 3, 150, 100});
    if (what != "untrained") rig.Train(0);
    rig.OpenAreaPage();
    CameraViewData& v = View();
    v.roiValue[0][0] = 77;
    v.defectBox[0][0][0].left = 5;
    std::memset(v.pDiffImage, 9, size_t(gImageLen));
    int repaints = 0;
    v.requestRepaint = [&repaints] { ++repaints; };
    rig.engine().RunTest(0, what == "beyond" ? 1 : 0);
    QCOMPARE(NonZero(v), 0);
    QCOMPARE(repaints, repaint ? 1 : 0);
    QVERIFY(!v.isShowTest);
    const bool zeroed = what == "defect" || what == "similarity";
    QCOMPARE(v.roiValue[0][0], zeroed ? 0 : 77);
    QCOMPARE(v.defectBox[0][0][0].left, zeroed ? 0 : 5);
  }

  // The automatic area between the product template and the empty mould.
  void automaticArea_data() {
    QTest::addColumn<int>("d");
    QTest::addColumn<QList<cv::Rect>>("objects");
    QTest::newRow("one object") << 0 << QList<cv::Rect>{cv::Rect(120, 90, 40, 30)};
    QTest::newRow("two objects, detection 3")
        << 3 << QList<cv::Rect>{cv::Rect(60, 60, 30, 30), cv::Rect(220, 150, 30, 40)};
    QTest::newRow("identical templates") << 0 << QList<cv::Rect>{};
    QTest::newRow("one pixel") << 0 << QList<cv::Rect>{cv::Rect(100, 100, 1, 1)};
  }
  void automaticArea() {
    QFETCH(int, d);
    QFETCH(QList<cv::Rect>, objects);
    const cv::Size size(320, 240);
    const cv::Mat empty = Texture(size, 3, 2.0);
    cv::Mat product = empty.clone();
    for (const cv::Rect& o : objects) product(o).setTo(255);
    FrameRig& rig = Rig(size, product);
    rig.para.minimumSize = 2;
    rig.para.minimumArea = 7;
    rig.SetTemplates(1, {empty});
    CameraViewData& v = View();
    v.selROI = 4;
    const bool made = AutogenerationRegion(v, d);
    const bool expected = !objects.isEmpty() && objects.front().area() > 1;
    QCOMPARE(made, expected);
    if (!expected) {
      QCOMPARE(rig.edit().roiCount[d], 0);
      QCOMPARE(v.selROI, 4);
      return;
    }
    const CammerSingleton& e = rig.edit();
    QCOMPARE(e.roiCount[d], 1);
    for (int other = 0; other < kMaxDetections; ++other)
      if (other != d) QCOMPARE(e.roiCount[other], 0);
    QCOMPARE(e.kind[d][0], qint32(RoiKind::Polygon));
    QCOMPARE(e.func[d][0], qint32(RoiFunction::Defect));
    QVERIFY(e.poly[d][0].IsSelected());
    QCOMPARE(e.minWH[d][0], 2);
    QCOMPARE(e.area[d][0], 7);
    QCOMPARE(v.selROI, 0);  // the selection names the area that carries the flag
    const cv::Rect box = RoiBox(e, d, 0);
    QCOMPARE(v.editMask[d][0].size(), box.size());
    // A convex polygon around the objects grown by the 50 x 50 dilation
    // (less the 10 pixels the simplified outline may cut off).
    std::vector<cv::Point> pts;
    for (int i = 0; i < e.poly[d][0].count; ++i)
      pts.emplace_back(e.poly[d][0].pts[i].x, e.poly[d][0].pts[i].y);
    QVERIFY(cv::isContourConvex(pts));
    cv::Mat mask = cv::Mat::zeros(size, CV_8UC1);
    v.editMask[d][0].copyTo(mask(box));
    cv::Rect all = objects.front();
    for (const cv::Rect& o : objects) {
      all |= o;
      const cv::Rect grown(o.x - 8, o.y - 8, o.width + 16, o.height + 16);
      QCOMPARE(cv::countNonZero(mask(grown)), grown.area());
    }
    const cv::Rect outer(all.x - 35, all.y - 35, all.width + 70, all.height + 70);
    QCOMPARE(cv::countNonZero(mask), cv::countNonZero(mask(outer & cv::Rect(cv::Point(), size))));
    // Sensitivity: a fifth of the mean difference of the differing pixels in
    // the polygon's bounding rectangle.
    cv::Mat diff;
    cv::absdiff(product, empty, diff);
    const cv::Rect r = cv::boundingRect(pts);
    const long long nz = cv::countNonZero(diff(r));
    const long long m = (long long)cv::mean(diff(r))[0];
    const int share = int(0.2 * double(m * r.width * r.height / nz));
    QVERIFY2(share > kAutoAreaMinSensitivity, qPrintable(QString::number(share)));
    QCOMPARE(e.sensitivity[d][0], share);
  }

  // Camera templates differ by noise everywhere: the proposed area then
  // gets the lowest sensitivity and, committed and trained on one product
  // template, passes good parts and finds a 5 x 5 defect on the part.
  void automaticAreaFindsDefects() {
    const cv::Size size(320, 240);
    quality::SceneMaker scene(Texture(size + cv::Size(32, 32), 8, 2.5), size, 16);
    cv::RNG rng(4);
    quality::Nuisance jitter;
    jitter.noise = 3.0;
    const cv::Mat empty = scene.Make(jitter, rng);
    quality::Defect part;
    part.kind = quality::DefectKind::PastedObject;
    part.centre = cv::Point(160, 120);
    part.size = 80;
    part.contrast = 70;
    FrameRig& rig = Rig(size, scene.Make(jitter, rng, {part}));
    rig.para.minimumSize = 3;
    rig.para.minimumArea = RoiDefaults::kArea;
    rig.para.enableDisplayDetail = 0;
    rig.SetTemplates(1, {empty});
    QVERIFY(AutogenerationRegion(View(), 0));
    QCOMPARE(rig.edit().sensitivity[0][0], kAutoAreaMinSensitivity);
    rig.live() = rig.edit();
    View().liveMask[0][0] = View().editMask[0][0];
    rig.Train(0);
    for (int i = 0; i < 5; ++i)
      QVERIFY2(Shoot(scene.Make(jitter, rng, {part})).isCamOK,
               qPrintable(QString::number(View().roiValue[0][0])));
    quality::Defect spot;
    spot.kind = quality::DefectKind::Spot;
    spot.centre = cv::Point(150, 125);
    spot.size = 5;
    spot.contrast = 70;
    QVERIFY(!Shoot(scene.Make(jitter, rng, {part, spot})).isCamOK);
    spot.centre = cv::Point(160, 35);  // beside the part, inside the grown area
    spot.contrast = -70;
    QVERIFY(!Shoot(scene.Make(jitter, rng, {part, spot})).isCamOK);
  }
};

QTEST_GUILESS_MAIN(TestRoiTests)
#include "tst_roitests.moc"
