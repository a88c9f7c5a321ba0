// A started detection's delay countdown (MoJuWizard::TimerUp) and the run of
// the cameras for one detection (MoJuWizard::RunCameras, RunAlgorithm):
// position correction, the ROI tests, the NG outputs of the machine mode,
// the counters, the area-group flags, the ring of recent NG frames, the test
// image capture and template resampling. GUI thread; the engines of the
// cameras run on the camera workers while it waits.
#include <QImage>
#include <QRect>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/mojuwizard.h"
#include "app/mojuwizard_modes.h"
#include "cameras/camerasdk.h"
#include "cameras/cammerwidget.h"
#include "cameras/newuserwidget.h"
#include "core/atomicfile.h"
#include "core/lanstr.h"
#include "core/workerpool.h"
#include "detection/cammerrecong.h"
#include "detection/cammersingleton.h"
#include "detection/engineeffects.h"

using namespace CycleModes;

namespace {

constexpr int kShowMs = 2000;           // result display of the beginner wizard
constexpr int kMaxTestImages = 200;     // test images saved per run of the program
constexpr int kCameraAlarmEntry = 151;  // "Camera %1 "
constexpr int kAlarmEntry = 152;        // "Alarm"
constexpr int kAreaGroups = 4;

}  // namespace

void MoJuWizard::TimerUp0() { DelayTick(0); }
void MoJuWizard::TimerUp1() { DelayTick(1); }
void MoJuWizard::TimerUp2() { DelayTick(2); }
void MoJuWizard::TimerUp3() { DelayTick(3); }
void MoJuWizard::TimerUp4() { DelayTick(4); }
void MoJuWizard::TimerUp5() { DelayTick(5); }
void MoJuWizard::TimerUp6() { DelayTick(6); }
void MoJuWizard::TimerUp7() { DelayTick(7); }

// The countdown's ticks are due at its start + n x 100 ms: after each tick
// the timer waits for the next one's due time (at once when a long run on
// the GUI thread made it late), so a delay of n x 100 ms ends at the n-th
// tick, n x 100 ms after its start, whatever the timer's lateness.
void MoJuWizard::DelayTick(int j) {
  const qint64 started = delayGrid_[j].startNs();
  TimerUp(j);
  // Still counting the same countdown (neither fired nor stopped, nor
  // started afresh meanwhile): on to the next tick.
  if (pDelayTimer[j]->isActive() && delayGrid_[j].startNs() == started) {
    pDelayTimer[j]->start(delayGrid_[j].NextWaitMs(MonotonicNs()));
    ArmPreWake(j);
  }
}

void MoJuWizard::ArmPreWake(int j) {
  // The tick after a countdown's value has reached its last 100 ms runs
  // the detection (TimerUp).
  if (!cameraWorkers_ || numCamera < 2 || double(delayLeft[j]) > 0.11) return;
  const qint64 due = delayGrid_[j].DueNs(delayGrid_[j].ticks() + 1);
  const qint64 waitNs = due - qint64(kPreWakeLeadMs) * 1000000 - MonotonicNs();
  // Whole ms rounded down: the wake comes at least the lead before the run.
  const int waitMs = waitNs > 0 ? int(waitNs / 1000000) : 0;
  QTimer::singleShot(waitMs, Qt::PreciseTimer, this, &MoJuWizard::PreWakeCameraWorkers);
}

void MoJuWizard::PreWakeCameraWorkers() {
  if (!cameraWorkers_ || numCamera < 2) return;
  ++preWakes_;
  lastPreWakeNs_ = MonotonicNs();
  // One worker for every camera: one more than the batch's jobs besides
  // this thread's, since this thread may share its processor with one of
  // them, which then polls only when this thread waits.
  cameraWorkers_->PreWake(std::size_t(std::min(numCamera, kMaxCameras)) + 1,
                          qint64(kPreWakePollMs) * 1000000);
}

void MoJuWizard::TimerUp(int j) {
  if (j < 0 || j >= kMaxDetections) return;
  const WizardPara& p = *gpWPara;
  const int last = LastDetection();
  // Pre-cut: clamping is forbidden preCut x 100 ms before the last detection fires.
  if (j == last && p.preCut >= 1 && p.preCut <= 99 && float(p.preCut) >= 10.0f * delayLeft[j] &&
      !p.okNgOutputPulse) {
    SetOut(IoOutput::Clmp, 1);
    FlashOut();
  }
  // Countdown: a delay of n x 100 ms fires at the n-th tick.
  if (double(delayLeft[j]) > 0.11) {
    delayLeft[j] = delayLeft[j] - 0.1f;
    const QRect text = gShowW < 1024 ? QRect(int(270 * zoomX), int(5 * zoomY), 40, 18)
                                     : QRect(int(520 * zoomX), int(5 * zoomY), 80, 36);
    for (int c = 0; c < numCamera && c < kMaxCameras; ++c) pCammer[c]->update(text);
    return;
  }
  pDelayTimer[j]->stop();
  const bool wasAlarm = displayState == DisplayState::Alarm;
  DeclareStaleCamerasLost(AllCameras(), j);
  RunCameras(AllCameras(), j);

  if (isNewUserMode) {
    bool ng = false;
    for (int c = 0; c < numCamera && c < kMaxCameras; ++c) ng = ng || !pCammer[c]->isCamOK;
    displayState = ng ? DisplayState::Alarm : DisplayState::Result;
    pShowTimer->start(kShowMs);
    update();
    return;
  }

  CheckNG();

  if (displayState == DisplayState::Alarm) {
    if (!wasAlarm) RecordAlarm();
    return;
  }
  if (j == last && !isReCheckPending && p.templateAutoUpdate && p.machineMode == AutoParts) {
    // The mould frame of an OK cycle becomes template 0 of the mould
    // detection (the shape model is rebuilt at the next result display);
    // a frame any camera found NG never does.
    bool allOk = true;
    for (int c = 0; c < numCamera && c < kMaxCameras; ++c) allOk = allOk && pCammer[c]->isCamOK;
    if (allOk) {
      gisReShape = true;
      for (int c = 0; c < numCamera && c < kMaxCameras; ++c) pCammer[c]->SaveReTrainImage(1);
    }
  }
}

// One operation-record entry naming the NG cameras: English
// "Camera 1 Camera 3Alarm", Chinese "1号相机、3号相机 报警".
void MoJuWizard::RecordAlarm() {
  QString text;
  for (int c = 0; c < numCamera && c < kMaxCameras; ++c)
    if (!pCammer[c]->isCamOK) text += LanStr(kCameraAlarmEntry).arg(c + 1);
  text.chop(1);
  text += LanStr(kAlarmEntry);
  InsertRecord(text);
}

void MoJuWizard::RunAlgorithm(int camera, int j) {
  if (camera < 0 || camera >= numCamera || camera >= kMaxCameras) return;
  RunCameras(1 << camera, j);
}

void MoJuWizard::RunCameras(int cameraMask, int j) {
  if (j < 0 || j >= kMaxDetections) return;
  // The real detection of the side in use.
  int d = j;
  if (Sided()) d = (j >= 2 ? j - 2 : j) + (isLeftMould ? 0 : 2);
  const int k = MaskIndex(d);
  const int cameras = std::clamp(numCamera, 0, kMaxCameras);
  bool inBatch[kMaxCameras] = {};
  for (int c = 0; c < cameras; ++c) {
    CammerWidget* view = pCammer[c];
    inBatch[c] = (cameraMask & (1 << c)) && view && view->isComplete() && view->pRecong;
  }

  // The part before the engine, camera after camera.
  RunStep steps[kMaxCameras] = {};
  for (int c = 0; c < cameras; ++c)
    if (inBatch[c]) steps[c] = BeginRun(c, d, k);
  // A camera lost meanwhile (a frame turned too old) leaves no frame of the
  // batch to judge.
  if (gisLost && CurrentCameraSdk() != CameraSdk::None) {
    for (int c = 0; c < cameras; ++c) {
      if (steps[c] != RunStep::Engine) continue;
      LogUnjudged(c, d);
      steps[c] = RunStep::Refused;
    }
  }

  // Position correction and tests side by side, one camera each, on the
  // camera workers and this thread. A job touches only its own camera's
  // engine, view data and effects; the rest waits until all have ended.
  const bool reportShot = trigSource != TrigSource::None;
  EngineEffects effects[kMaxCameras];
  std::vector<WorkerPool::Job> jobs;
  int jobCamera[kMaxCameras] = {};
  for (int c = 0; c < cameras; ++c) {
    if (steps[c] != RunStep::Engine) continue;
    jobCamera[jobs.size()] = c;
    CammerWidget* view = pCammer[c];
    CammerRecong* engine = view->pRecong;
    EngineEffects* out = &effects[c];
    jobs.push_back([view, engine, out, d, reportShot] {
      // The view frame mostly holds this frame already (the cycle's pass
      // copied it when it was taken): only what differs is written, in the
      // same pass as the detection frame's plain copy.
      engine->ShapeMatch(d, *out, view->pViewFrame);
      engine->Run(d, reportShot, *out);
    });
  }
  std::vector<std::string> failures;
  if (!jobs.empty()) {
    // Once the workers have ended the jobs run here, one after the other.
    failures = cameraWorkers_ ? cameraWorkers_->RunBatch(jobs) : WorkerPool::RunHere(jobs);
  }
  for (std::size_t i = 0; i < failures.size(); ++i) {
    if (failures[i].empty()) continue;
    const int c = jobCamera[i];
    effects[c].Log("camera " + std::to_string(c + 1) + ": detection " + std::to_string(d + 1) +
                   " failed in the engine (" + failures[i] + "); the camera is NG");
    pCammer[c]->isCamOK = false;
  }

  // The results, camera after camera.
  for (int c = 0; c < cameras; ++c) {
    switch (steps[c]) {
      case RunStep::Nothing: continue;
      case RunStep::Refused: RefuseRun(c, d, k); break;
      case RunStep::Engine:
        pCammer[c]->ViewFrameChanged();
        effects[c].Apply();
        FinishRun(c, d, k);
        break;
      case RunStep::Repaint: break;
    }
    // The view shows the tested frame unless the area page shows another
    // picture source.
    if (gSource == 1 || gSource == -1) pCammer[c]->RequestRepaint();
  }
}

// The part of a camera's run before the engine: the pending mask, the
// frame's age, the test image and, while resampling, the template.
MoJuWizard::RunStep MoJuWizard::BeginRun(int camera, int d, int k) {
  static int saveIndex = 0;  // test images saved since start-up
  CammerWidget* view = pCammer[camera];
  const WizardPara& p = *gpWPara;
  curDetect = d;
  pendingMask[k] &= ~(1 << camera);

  // A frame that may not be judged (the cameras lost, or a frame too old)
  // makes the camera NG.
  if (!FrameJudgeable(camera, d)) return RunStep::Refused;

  // Test image.
  if (isSaveTestImages && saveIndex < kMaxTestImages) {
    QImage image;
    if (gisColor) {
      image = QImage(view->pCurFrame, gImageW, gImageH, 4 * gImageW, QImage::Format_RGB32);
    } else {
      image = QImage(view->pCurFrame, gImageW, gImageH, gImageW, QImage::Format_Indexed8);
      image.setColorTable(*pGrayTable);
    }
    WriteImageAtomically(QStringLiteral("./originalimage//cammer%1%2//template%3.bmp")
                             .arg(camera + 1)
                             .arg(d + 1)
                             .arg(saveIndex),
                         image);  // a failure is logged; the image counts all the same
    ++saveIndex;
  }

  if (runState != RunState::Resampling) return RunStep::Engine;
  // Resampling: the frame becomes template 0 instead of being tested.
  if (view->isResamplePending[d]) {
    if (p.detectEnabled[d]) view->SaveReTrainImage(d);
    view->isResamplePending[d] = false;
    view->isCamOK = true;
    bool left = false;
    for (int c = 0; c < numCamera && c < kMaxCameras; ++c)
      for (int t = 0; t < gDNum && t < kMaxDetections; ++t)
        left = left || (p.detectEnabled[t] && pCammer[c]->isResamplePending[t]);
    if (!left) {
      // Detection starts again with clamping forbidden until the area page
      // is left: the cleared outputs and the forbidden clamping go out as
      // one word, never clamping allowed in between.
      StartDetect(!p.okNgOutputPulse);
      runState = RunState::Resampling;
      if (isNewUserMode) pNewUserWidget->NextState();
      CheckArea(false);
      return RunStep::Nothing;  // the area page opens; no repaint
    }
  }
  return RunStep::Repaint;
}

// A frame that may not be judged: the camera is NG, no image is kept or
// stored from it, nothing it guards is released and it is not counted; a
// held NG image stays held.
void MoJuWizard::RefuseRun(int camera, int d, int k) {
  pCammer[camera]->isCamOK = false;
  int& state = imageState[camera][d];
  if (state == ImageState::Pending) state = ImageState::None;
  else if (state == ImageState::ReChecking) state = ImageState::NgHeld;
  if (!gpWPara->okNgOutputPulse) SetNgOutputs(camera, k);
  FlashOut();
}

// The part of a camera's run after the engine: NG outputs, counters, area
// groups and the recent NG frames.
void MoJuWizard::FinishRun(int camera, int d, int k) {
  CammerWidget* view = pCammer[camera];
  const WizardPara& p = *gpWPara;
  if (!view->isCamOK) {
    if (!p.okNgOutputPulse) SetNgOutputs(camera, k);
    if (isCountFail[camera] && reCheckLeft[k] == 0) {
      ++gFailNum[camera];
      isCountFail[camera] = false;
    }
    if (p.thimblePulseOnNgNoAlarm && k == 0) FlagAreaGroups(camera, d);
    if (imageState[camera][d] == ImageState::Pending && reCheckLeft[k] == 0) {
      uchar* ring = view->RecentNgFrame(d, view->recentNgCount[d] % kRecentNgFrames);
      if (view->pRecong) view->pRecong->CompleteDetectFrame();
      if (ring) std::memcpy(ring, view->pDetectFrame, std::size_t(gColorLen));  // else logged
      ++view->recentNgCount[d];
    }
  }
  if (isCountAll[camera]) {
    ++gAllNum[camera];
    isCountAll[camera] = false;
  }
  FlashOut();
}

// NG outputs of a camera's failed run, by machine mode (not in the OK/NG
// pulse mode). Outputs are compared by their logical state.
void MoJuWizard::SetNgOutputs(int camera, int k) {
  const WizardPara& p = *gpWPara;
  if (Multi()) {
    SetOut(IoOutput::Alrm, 1);
    return;
  }
  if (k == 0) {
    if (EjectorInterlocked(p)) {
      SetOut(IoOutput::Thim, 1);
      if (p.preCut == 0) SetOut(IoOutput::Clmp, 1);
    }
    if (!p.thimblePulseOnNgNoAlarm && reCheckLeft[0] == 0) SetOut(IoOutput::Alrm, 1);
  } else if (k == 1) {
    // Clamping still allowed: forbid it, unless pre-cut is in use while
    // re-checks are left (the pre-cut then decides).
    if (gpControlIO && gpControlIO->IOOutState(IoOutput::Clmp) == 0 &&
        (p.preCut == 0 || reCheckLeft[1] == 0))
      SetOut(IoOutput::Clmp, 1);
    if (reCheckLeft[1] == 0) SetOut(IoOutput::Alrm, 1);
  }
}

// Ejector-pulse mode, product NG: the area groups (outputs 4..7) of the
// failed ROIs of the detection that was tested (the side in use).
void MoJuWizard::FlagAreaGroups(int camera, int d) {
  const CammerWidget* view = pCammer[camera];
  const CammerSingleton* live = view->pLiveData;
  if (!live) return;
  const int count = std::min(int(live->roiCount[d]), kMaxRois);
  for (int r = 0; r < count; ++r) {
    if (view->isRoiOK[d][r]) continue;
    const int g = live->outN[r];
    if (g >= 0 && g < kAreaGroups) isAreaGroupAlarm[g] = true;
  }
}
