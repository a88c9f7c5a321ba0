#include <QTest>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <memory>
#include <vector>

#include "benchmarks/detection/framerig.h"
#include "core/globals.h"
#include "core/paramroi.h"
#include "core/workerpool.h"
#include "detection/cameraviewdata.h"
#include "detection/cammerrecong.h"
#include "detection/cammersingleton.h"
#include "detection/engineeffects.h"
#include "detection/enginethreads.h"
#include "detection/roiframes.h"
#include "tests/detection/runoutcome.h"
#include "tests/detection/testtexture.h"
#include "tests/support/logcapture.h"

using quality::FrameRig;
using quality::RigRoi;

namespace {

constexpr int kW = 320;
constexpr int kH = 240;
constexpr int kCameras = 4;
constexpr int kD = 1;  // the detection tested

using Outcome = RunOutcome;

Outcome Take(FrameRig& rig, const std::vector<param_roi>& shots) {
  return TakeOutcome(rig, kD, shots);
}

}  // namespace

// Several cameras' engines run side by side, as the cycle runs them on its
// camera workers: each gives what it gives run alone, and what a run leaves
// outside its camera (log lines, records, shot results) waits in its
// effects until they are applied.
class TestEngineConcurrency : public QObject {
  Q_OBJECT
 private:
  std::vector<std::unique_ptr<FrameRig>> rigs_;
  std::vector<cv::Mat> frames_;

  // Camera c: position correction on a texture of its own, a defect area,
  // black points, a similarity area and an area without a shape (not
  // testable: a record); its frame moved by c + 2 pixels with a dark spot
  // in the defect area of cameras 1 and 3.
  void MakeCameras(int rotation) {
    rigs_.clear();
    frames_.clear();
    for (int c = 0; c < kCameras; ++c) {
      rigs_.push_back(std::make_unique<FrameRig>(cv::Size(kW, kH), 2));
      FrameRig& rig = *rigs_.back();
      rig.para.motionCorrection = 0;
      rig.para.rotationCorrection = rotation;
      rig.para.maxOffset = 20;
      rig.para.cntNetEnable = 1;
      rig.para.detectEnabled[kD] = 1;
      const cv::Mat tex = Texture(cv::Size(kW, kH), 20 + unsigned(c), 2.5);
      rig.SetTemplates(kD, {tex});
      const int pos =
          rig.AddRoi(kD, RigRoi{RoiFunction::Position, RoiKind::Rect, cv::Rect(100, 70, 120, 100)});
      rig.live().minWH[kD][pos] = 30;
      rig.AddRoi(kD,
                 RigRoi{RoiFunction::Defect, RoiKind::Rect, cv::Rect(30, 30, 120, 90), 3, 25, 20});
      rig.AddRoi(kD, RigRoi{RoiFunction::BlackPoints, RoiKind::Circle, cv::Rect(180, 120, 80, 80),
                            3, 15, 50});
      rig.AddRoi(
          kD, RigRoi{RoiFunction::Similarity, RoiKind::Rect, cv::Rect(170, 30, 100, 70), 0, 10, 0});
      const int bad = rig.AddRoi(
          kD, RigRoi{RoiFunction::WhitePoints, RoiKind::Rect, cv::Rect(10, 180, 40, 40)});
      rig.live().kind[kD][bad] = 3;  // no such shape: no mask
      rig.view().liveMask[kD][bad] = cv::Mat();
      rig.Train(kD);
      QVERIFY(rig.engine().findShape[kD].IsValid());
      cv::Mat frame;
      const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, c + 2, 0, 1, -(c + 1));
      cv::warpAffine(tex, frame, shift, tex.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
      if (c % 2 == 1) cv::circle(frame, cv::Point(80, 70), 6, cv::Scalar(5), cv::FILLED);
      frames_.push_back(frame);
    }
  }

  // One camera's run as the cycle's workers do it.
  void RunCamera(int c, EngineEffects& effects) {
    FrameRig& rig = *rigs_[size_t(c)];
    std::memcpy(rig.view().pCurFrame, frames_[size_t(c)].data, size_t(gImageLen));
    rig.engine().ShapeMatch(kD, effects);
    rig.engine().Run(kD, true, effects);
  }

 private slots:
  // OpenCV's threads as the monitor sets them for several cameras.
  void initTestCase() {
    UseOpenCvThreadsFor(kCameras);
    QCOMPARE(cv::getNumThreads(), 1);
  }

  // OpenCV's threads per call: two with one camera (one on one core), one
  // beside each camera's own thread with several.
  void openCvThreads_data() {
    QTest::addColumn<int>("cameras");
    QTest::addColumn<int>("cores");
    QTest::addColumn<int>("threads");
    QTest::newRow("one camera") << 1 << 15 << 2;
    QTest::newRow("one camera, one core") << 1 << 1 << 1;
    QTest::newRow("two cameras") << 2 << 15 << 1;
    QTest::newRow("eight cameras, four cores") << 8 << 4 << 1;
  }
  void openCvThreads() {
    QFETCH(int, cameras);
    QFETCH(int, cores);
    QFETCH(int, threads);
    QCOMPARE(OpenCvThreadsFor(cameras, cores), threads);
  }
  void cleanup() {
    rigs_.clear();
    frames_.clear();
    g_listParamROI.clear();
  }

  // Four cameras side by side, again and again, give each what it gives
  // alone: results, boxes, difference image, corrected frame, position,
  // and the same shot results in the same order.
  void camerasSideBySideGiveTheirOwnResults_data() {
    QTest::addColumn<int>("rotation");
    QTest::newRow("shift") << 0;
    QTest::newRow("30 degrees") << 30;
  }
  void camerasSideBySideGiveTheirOwnResults() {
    QFETCH(int, rotation);
    MakeCameras(rotation);
    std::vector<Outcome> alone;
    for (int c = 0; c < kCameras; ++c) {
      EngineEffects effects;
      RunCamera(c, effects);
      alone.push_back(Take(*rigs_[size_t(c)], ShotsOf(effects)));
      QVERIFY(alone.back().shape.corrected);
      QCOMPARE(alone.back().camOk, false);  // the area without a shape
    }
    QVERIFY(alone[0].roiOk[1] && !alone[1].roiOk[1]);  // the spot in camera 1's defect area
    WorkerPool pool(kCameras - 1, "test worker");
    for (int round = 0; round < 10; ++round) {
      for (auto& rig : rigs_) {
        std::memset(rig->view().pDetectFrame, 0, size_t(gImageLen));
        std::memset(rig->view().pDiffImage, 7, size_t(gImageLen));
      }
      EngineEffects effects[kCameras];
      std::vector<WorkerPool::Job> jobs;
      for (int c = 0; c < kCameras; ++c)
        jobs.push_back([this, c, &effects] { RunCamera(c, effects[c]); });
      for (const std::string& f : pool.RunBatch(jobs)) QVERIFY2(f.empty(), f.c_str());
      for (int c = 0; c < kCameras; ++c) {
        const QString what =
            OutcomeDiffers(Take(*rigs_[size_t(c)], ShotsOf(effects[c])), alone[size_t(c)]);
        QVERIFY2(what.isEmpty(),
                 qPrintable(QStringLiteral("round %1, camera %2: %3").arg(round).arg(c).arg(what)));
      }
    }
  }

  // A run with effects writes nothing outside its camera: the record of
  // the untestable area and the shot results wait until applied, then
  // arrive in the order the run made them; Run without effects writes them
  // at once, the same.
  void effectsWaitUntilApplied() {
    MakeCameras(0);
    LogCapture log;
    const QString record = QStringLiteral("REG RUN ERROR = 0, 1, -1");
    g_listParamROI.clear();
    EngineEffects effects;
    RunCamera(0, effects);
    QVERIFY(!effects.empty());
    QVERIFY(g_listParamROI.isEmpty());
    QVERIFY(!log.logged({record}));
    effects.Apply();
    QVERIFY(effects.empty());
    QVERIFY(log.logged({record}));  // no operation record installed: the entry goes to the file log
    const QList<param_roi> applied = g_listParamROI;
    QCOMPARE(applied.size(), 3);  // defect, black points, similarity; not the untestable area
    QCOMPARE(applied[0].roiIndex, 1);
    QCOMPARE(applied[1].roiIndex, 2);
    QCOMPARE(applied[2].roiIndex, 3);
    // The same run written at once.
    g_listParamROI.clear();
    CammerRecong::currentTrigSource() = [] { return 1; };
    std::memcpy(rigs_[0]->view().pCurFrame, frames_[0].data, size_t(gImageLen));
    rigs_[0]->engine().ShapeMatch(kD);
    rigs_[0]->engine().Run(kD);
    CammerRecong::currentTrigSource() = nullptr;
    QCOMPARE(g_listParamROI.size(), applied.size());
    for (int i = 0; i < applied.size(); ++i)
      QVERIFY(std::memcmp(&g_listParamROI[i], &applied[i], sizeof(param_roi)) == 0);
  }

  // A shot that is not reported collects no results.
  void unreportedShotCollectsNoResults() {
    MakeCameras(0);
    EngineEffects effects;
    FrameRig& rig = *rigs_[0];
    std::memcpy(rig.view().pCurFrame, frames_[0].data, size_t(gImageLen));
    rig.engine().ShapeMatch(kD, effects);
    rig.engine().Run(kD, false, effects);
    QCOMPARE(effects.size(), size_t(1));  // the record only
    QVERIFY(ShotsOf(effects).empty());
  }
};

QTEST_GUILESS_MAIN(TestEngineConcurrency)
#include "tst_engineconcurrency.moc"
