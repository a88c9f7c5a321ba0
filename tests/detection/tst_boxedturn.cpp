#include <QTest>

#include <opencv2/imgproc.hpp>

#include <cstring>
#include <vector>

#include "benchmarks/detection/framerig.h"
#include "cameras/resultimage.h"
#include "core/globals.h"
#include "core/paramroi.h"
#include "detection/cameraviewdata.h"
#include "detection/cammerrecong.h"
#include "detection/cammersingleton.h"
#include "detection/engineeffects.h"
#include "detection/roiframes.h"
#include "platform/supportlib/imagemove.h"
#include "tests/detection/runoutcome.h"
#include "tests/detection/testtexture.h"

using quality::FrameRig;
using quality::RigRoi;

namespace {

constexpr int kW = 400;
constexpr int kH = 300;
constexpr int kD = 0;
constexpr uchar kUntouched = 99;  // what the detection frame held before the shot

// frame turned whole by the correction the last ShapeMatch of kD found;
// empty when the turn fails.
cv::Mat WholeTurn(const CammerRecong& e, const cv::Mat& frame) {
  const CammerRecong::ShapeOutcome& s = e.lastShape[kD];
  cv::Mat whole(frame.size(), CV_8UC1);
  if (!TransformImage(frame, whole, cv::Point(s.dx, s.dy), cv::Point(e.refX[kD], e.refY[kD]),
                      s.angle))
    return cv::Mat();
  return whole;
}

}  // namespace

// With a rotation range the cycle's position correction turns only the
// boxes the tests read; the tests then decide exactly as on a frame turned
// whole, and the rest of the frame, turned when someone needs it, completes
// the whole-frame turn.
class TestBoxedTurn : public QObject {
  Q_OBJECT
 private:
  // A camera taught on a texture: a position ROI, two defect areas (one a
  // circle), black points, white points, a spot band, a similarity area and
  // an ignore area overlapping the first defect area.
  void MakeCamera(FrameRig& rig, unsigned seed) {
    rig.para.motionCorrection = 0;
    rig.para.rotationCorrection = 30;
    rig.para.maxOffset = 30;
    rig.para.cntNetEnable = 1;
    rig.para.detectEnabled[kD] = 1;
    taught_ = Texture(cv::Size(kW, kH), seed, 2.5);
    rig.SetTemplates(kD, {taught_});
    const int pos =
        rig.AddRoi(kD, RigRoi{RoiFunction::Position, RoiKind::Rect, cv::Rect(110, 80, 180, 140)});
    rig.live().minWH[kD][pos] = 30;
    rig.AddRoi(kD,
               RigRoi{RoiFunction::Defect, RoiKind::Rect, cv::Rect(30, 30, 110, 90), 3, 25, 20});
    rig.AddRoi(
        kD, RigRoi{RoiFunction::Defect, RoiKind::Circle, cv::Rect(250, 40, 100, 100), 3, 25, 20});
    rig.AddRoi(
        kD, RigRoi{RoiFunction::BlackPoints, RoiKind::Rect, cv::Rect(40, 170, 90, 80), 3, 30, 150});
    rig.AddRoi(kD, RigRoi{RoiFunction::WhitePoints, RoiKind::Polygon, cv::Rect(150, 200, 90, 70), 3,
                          200, 30});
    rig.AddRoi(kD, RigRoi{RoiFunction::Spot, RoiKind::Rect, cv::Rect(260, 180, 100, 80),
                          0 | (90 << 8), 0, kW * kH});
    rig.AddRoi(kD,
               RigRoi{RoiFunction::Similarity, RoiKind::Rect, cv::Rect(150, 20, 80, 60), 0, 40, 0});
    rig.AddRoi(kD, RigRoi{RoiFunction::IgnoreArea, RoiKind::Rect, cv::Rect(60, 50, 30, 30)});
    rig.Train(kD);
    QVERIFY(rig.engine().findShape[kD].IsValid());
  }

  // The part moved by (dx, dy) and turned by angle about the reference
  // point; with a defect, a dark and a bright spot inside the defect areas
  // and a scratch across the black-point area.
  cv::Mat Frame(FrameRig& rig, int dx, int dy, double angle, bool defects) {
    cv::Mat part = taught_.clone();
    if (defects) {
      cv::circle(part, cv::Point(70, 95), 7, cv::Scalar(5), cv::FILLED);
      cv::circle(part, cv::Point(300, 90), 6, cv::Scalar(250), cv::FILLED);
      cv::line(part, cv::Point(45, 200), cv::Point(120, 230), cv::Scalar(0), 3);
    }
    const CammerRecong& e = rig.engine();
    cv::Mat m =
        cv::getRotationMatrix2D(cv::Point2f(float(e.refX[kD]), float(e.refY[kD])), angle, 1.0);
    m.at<double>(0, 2) += dx;
    m.at<double>(1, 2) += dy;
    cv::Mat frame;
    cv::warpAffine(part, frame, m, part.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    return frame;
  }

  cv::Mat taught_;

 private slots:
  void cleanup() { g_listParamROI.clear(); }

  void testsDecideAsOnTheWholeTurn_data() {
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<double>("angle");
    QTest::addColumn<bool>("defects");
    QTest::newRow("in place") << 31u << 0 << 0 << 0.0 << false;
    QTest::newRow("turned, good") << 32u << 7 << -5 << 3.5 << false;
    QTest::newRow("turned, defects") << 33u << -9 << 4 << -6.0 << true;
    QTest::newRow("far turned, defects") << 34u << 12 << 11 << 14.0 << true;
    QTest::newRow("shifted only, defects") << 35u << -13 << -8 << 0.0 << true;
  }
  void testsDecideAsOnTheWholeTurn() {
    QFETCH(unsigned, seed);
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(double, angle);
    QFETCH(bool, defects);
    FrameRig rig(cv::Size(kW, kH), 1);
    MakeCamera(rig, seed);
    CameraViewData& v = rig.view();
    CammerRecong& e = rig.engine();
    const cv::Mat frame = Frame(rig, dx, dy, angle, defects);

    // The cycle's form: only the tested boxes are turned.
    std::memcpy(v.pCurFrame, frame.data, size_t(gImageLen));
    std::memset(v.pDetectFrame, kUntouched, size_t(gImageLen));
    EngineEffects boxedEffects;
    e.ShapeMatch(kD, boxedEffects);
    QVERIFY(e.lastShape[kD].corrected);
    QVERIFY(e.DetectFrameWaiting());
    e.Run(kD, true, boxedEffects);
    const cv::Mat boxedFrame = FrameView(v.pDetectFrame).clone();
    const RunOutcome boxed = TakeOutcome(rig, kD, ShotsOf(boxedEffects));  // the rest turned too

    // The same shot on the frame turned whole.
    const cv::Mat whole = WholeTurn(e, frame);
    QVERIFY(!whole.empty());
    std::memcpy(v.pDetectFrame, whole.data, size_t(gImageLen));
    EngineEffects wholeEffects;
    e.Run(kD, true, wholeEffects);
    const RunOutcome reference = TakeOutcome(rig, kD, ShotsOf(wholeEffects));

    const QString what = OutcomeDiffers(boxed, reference);
    QVERIFY2(what.isEmpty(), qPrintable(what));
    QCOMPARE(boxed.shots.size(), size_t(6));  // every tested area reported
    if (defects) {
      QVERIFY(!boxed.camOk);
      QVERIFY(!boxed.roiOk[1] && !boxed.roiOk[2] && !boxed.roiOk[3]);
    } else {
      QString values;
      for (size_t r = 0; r < boxed.values.size(); ++r)
        values +=
            QStringLiteral(" %1:%2%3").arg(r).arg(boxed.values[r]).arg(boxed.roiOk[r] ? "" : "!");
      QVERIFY2(boxed.camOk, qPrintable(values));
    }

    // Inside the tested boxes the whole turn's pixels; outside, nothing yet.
    cv::Mat tested = cv::Mat::zeros(kH, kW, CV_8UC1);
    for (int r = 0; r < rig.live().roiCount[kD]; ++r) {
      const int f = rig.live().func[kD][r];
      if (f != RoiFunction::IgnoreArea && f != RoiFunction::Position)
        tested(RoiBox(rig.live(), kD, r)).setTo(255);
    }
    QCOMPARE(cv::countNonZero((boxedFrame != whole) & tested), 0);
    QCOMPARE(cv::countNonZero((boxedFrame != kUntouched) & ~tested), 0);
  }

  // The rest, turned on demand, completes the whole-frame turn of the frame
  // ShapeMatch saw, even when the current frame has changed since (and
  // whatever an earlier shot left where the engine keeps its part of it).
  void theRestCompletesTheWholeTurn_data() {
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<double>("angle");
    QTest::newRow("small turn") << 6 << -4 << 5.0;
    QTest::newRow("turned back, far") << -14 << 12 << -12.0;
    QTest::newRow("far turned") << 13 << 9 << 24.0;
  }
  void theRestCompletesTheWholeTurn() {
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(double, angle);
    FrameRig rig(cv::Size(kW, kH), 1);
    MakeCamera(rig, 41);
    CameraViewData& v = rig.view();
    CammerRecong& e = rig.engine();
    EngineEffects effects;
    const cv::Mat before = Frame(rig, -dx, -dy, -angle, false);
    std::memcpy(v.pCurFrame, before.data, size_t(gImageLen));
    e.ShapeMatch(kD, effects);
    QVERIFY(e.DetectFrameWaiting());
    const cv::Mat frame = Frame(rig, dx, dy, angle, true);
    std::memcpy(v.pCurFrame, frame.data, size_t(gImageLen));
    e.ShapeMatch(kD, effects);
    QVERIFY(e.lastShape[kD].corrected);
    const cv::Mat whole = WholeTurn(e, frame);
    QVERIFY(!whole.empty());
    QVERIFY(cv::countNonZero(FrameView(v.pDetectFrame) != whole) > 0);
    std::memset(v.pCurFrame, 0, size_t(gImageLen));  // the next grab
    e.CompleteDetectFrame();
    QVERIFY(!e.DetectFrameWaiting());
    QCOMPARE(cv::countNonZero(FrameView(v.pDetectFrame) != whole), 0);
    // Nothing waits any more: a second completion changes nothing.
    std::memset(v.pDetectFrame, kUntouched, size_t(gImageLen));
    e.CompleteDetectFrame();
    QCOMPARE(cv::countNonZero(FrameView(v.pDetectFrame) != kUntouched), 0);
  }

  // The result image, drawn after the decision, shows the whole turned
  // frame: it turns the rest first.
  void resultImageShowsTheWholeTurn() {
    gShowW = 1920;
    gShowH = 1080;
    FrameRig rig(cv::Size(kW, kH), 1);
    MakeCamera(rig, 43);
    CameraViewData& v = rig.view();
    CammerRecong& e = rig.engine();
    const cv::Mat frame = Frame(rig, 8, -6, 4.0, false);
    std::memcpy(v.pCurFrame, frame.data, size_t(gImageLen));
    std::memset(v.pDetectFrame, kUntouched, size_t(gImageLen));
    EngineEffects effects;
    e.ShapeMatch(kD, effects);
    e.Run(kD, false, effects);
    QVERIFY(e.DetectFrameWaiting());
    const cv::Mat whole = WholeTurn(e, frame);
    QVERIFY(!whole.empty());
    std::vector<uchar> display(size_t(gImageLen) * 4);
    QVERIFY(RenderResultImage(v, kD, v.isCamOK, false, display.data()));
    QVERIFY(!e.DetectFrameWaiting());
    // Grey pixels are the frame's; the overlays (outlines, labels, verdict)
    // are coloured or cover little of it.
    int grey = 0, other = 0;
    for (int i = 0; i < gImageLen; ++i) {
      const uchar* p = &display[size_t(i) * 4];
      if (p[0] != p[1] || p[1] != p[2]) continue;
      ++grey;
      if (p[0] != whole.data[i]) ++other;
    }
    QVERIFY2(grey > gImageLen / 2, qPrintable(QString::number(grey)));
    QVERIFY2(other < gImageLen / 50, qPrintable(QString::number(other)));
  }

  // The forms without effects, a plain copy and a shift leave nothing waiting.
  void otherFormsWriteTheWholeFrame() {
    FrameRig rig(cv::Size(kW, kH), 1);
    MakeCamera(rig, 42);
    CameraViewData& v = rig.view();
    CammerRecong& e = rig.engine();
    const cv::Mat frame = Frame(rig, -5, 3, -4.0, false);
    std::memcpy(v.pCurFrame, frame.data, size_t(gImageLen));
    e.ShapeMatch(kD);
    QVERIFY(!e.DetectFrameWaiting());
    const cv::Mat whole = WholeTurn(e, frame);
    QVERIFY(!whole.empty());
    QCOMPARE(cv::countNonZero(FrameView(v.pDetectFrame) != whole), 0);

    // A waiting turn is dropped by the next ShapeMatch, whatever it does.
    EngineEffects effects;
    e.ShapeMatch(kD, effects);
    QVERIFY(e.DetectFrameWaiting());
    rig.para.motionCorrection = -1;
    e.ShapeMatch(kD, effects);
    QVERIFY(!e.DetectFrameWaiting());
    QCOMPARE(std::memcmp(v.pCurFrame, v.pDetectFrame, size_t(gImageLen)), 0);
    rig.para.motionCorrection = 0;
    rig.para.rotationCorrection = 0;
    e.ShapeMatch(kD, effects);
    QVERIFY(e.lastShape[kD].corrected);
    QVERIFY(!e.DetectFrameWaiting());
  }

  // The cycle's form with the view frame as follower: the follower holds the
  // current frame afterwards, whatever it held, and the detection frame is
  // what the form without one writes, corrected or a plain copy.
  void theFollowerHoldsTheCurrentFrame_data() {
    QTest::addColumn<int>("motionCorrection");
    QTest::addColumn<int>("rotation");
    QTest::newRow("plain copy") << -1 << 0;
    QTest::newRow("shifted") << 0 << 0;
    QTest::newRow("turned") << 0 << 30;
  }
  void theFollowerHoldsTheCurrentFrame() {
    QFETCH(int, motionCorrection);
    QFETCH(int, rotation);
    FrameRig rig(cv::Size(kW, kH), 1);
    MakeCamera(rig, 43);
    rig.para.motionCorrection = motionCorrection;
    rig.para.rotationCorrection = rotation;
    CameraViewData& v = rig.view();
    CammerRecong& e = rig.engine();
    const cv::Mat frame = Frame(rig, 6, -4, rotation ? 3.0 : 0.0, true);
    std::memcpy(v.pCurFrame, frame.data, size_t(gImageLen));
    EngineEffects effects;
    e.ShapeMatch(kD, effects);
    e.CompleteDetectFrame();
    const cv::Mat without = FrameView(v.pDetectFrame).clone();
    QCOMPARE(e.lastShape[kD].corrected, motionCorrection != -1);

    std::vector<uchar> follower(size_t(gImageLen), kUntouched);
    follower[size_t(gImageLen) / 2] = 0;
    std::memset(v.pDetectFrame, kUntouched, size_t(gImageLen));
    e.ShapeMatch(kD, effects, follower.data());
    QCOMPARE(std::memcmp(follower.data(), v.pCurFrame, size_t(gImageLen)), 0);
    e.CompleteDetectFrame();
    QCOMPARE(cv::countNonZero(FrameView(v.pDetectFrame) != without), 0);
  }
};

QTEST_MAIN(TestBoxedTurn)
#include "tst_boxedturn.moc"
