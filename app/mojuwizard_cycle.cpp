// The inspection cycle's pass (MoJuWizard::Run) and the trigger rules of the
// machine modes: camera checks, frame take-over, the alarm-input watch, the
// pending re-check, the safety-door shot, manual shots, and the input scan
// that starts machine cycles, re-arms the mould detection, chains the
// multi-detection mode with its cut outputs and starts each detection's
// delay. GUI thread only; the grab buffers are read under pMutex.
#include <QDateTime>
#include <QMutexLocker>
#include <QTimer>

#include <cstring>
#include <utility>

#include <glog/logging.h>

#include "app/iostatuswidget.h"
#include "app/mojuwizard.h"
#include "app/mojuwizard_modes.h"
#include "cameras/camerasdk.h"
#include "cameras/cammerwidget.h"
#include "cameras/drawroiwidget.h"
#include "cameras/lostcamera.h"
#include "core/framewrite.h"
#include "core/timerintervals.h"
#include "platform/supportlib/pixelconvert.h"
#include "widgets/colorbutton.h"
#include "widgets/messagebox.h"

using namespace CycleModes;

namespace {

constexpr int kRunPeriodMs = 3;        // the pass re-arms itself this often
constexpr int kLostPeriodMs = 3000;    // while a camera is lost
constexpr int kWhiteBalancePass = 50;  // passes after start-up (or a restart) to the white balance
constexpr int kDelayTickMs = 100;      // delay countdown tick
constexpr int kEitherMouldInput = 255;

}  // namespace

void MoJuWizard::Run() {
  static int tR = 0;  // passes since start-up or the last lost-camera pass (counted up to 50)
  const WizardPara& p = *gpWPara;
  const bool offGrid = std::exchange(passOffGrid_, false);

  // Camera checks.
  if (isCameraDisconnected && p.lostCameraWarn)
    for (int c = 0; c < numCamera && c < kMaxCameras; ++c) CameraCheck(c);
  if (tR < kWhiteBalancePass && ++tR == kWhiteBalancePass)
    for (int c = 0; c < numCamera && c < kMaxCameras; ++c) pCammer[c]->SetWB();

  // A lost camera holds the cycle with clamping forbidden, and with the
  // ejector forbidden where product detection guards it: no part leaves the
  // mould unseen (in the OK/NG pulse mode the ejector output is the OK pulse
  // and stays as it is).
  if (gisLost) {
    tR = 0;
    SetOut(IoOutput::Clmp, 1);
    if (!Multi() && p.detectEnabled[0] && !p.okNgOutputPulse && EjectorInterlocked(p))
      SetOut(IoOutput::Thim, 1);
    FlashOut();
    CameraRestart();
    pInCheckTimer->stop();
    pRunTimer->start(kLostPeriodMs);
    passPaced_ = false;
    return;
  }

  // The cameras' newest frames.
  TakeFrames();
  if (numCamera > 0 && gisLost) {
    pRunTimer->start(kRunPeriodMs);
    passPaced_ = true;
    return;
  }

  // State dispatch.
  if (displayState == DisplayState::Alarm) {
    // Only the inputs that end the alarm count; the others keep their edge
    // memory current.
    pInCheckTimer->stop();
    InTrigger(IoInput::Open);
    InTrigger(IoInput::Spare);
    const int door = InTrigger(IoInput::Safety);
    const int back = InTrigger(IoInput::Back);
    if (door || (back && p.semiAuto)) {
      for (int c = 0; c < numCamera && c < kMaxCameras; ++c)
        for (int j = 0; j < gDNum && j < kMaxDetections; ++j) pCammer[c]->isSkipReCheck[j] = false;
      pDrawROIWidget->pReCheckButton->click();
    }
  } else if (isReCheckPending) {
    pInCheckTimer->stop();
    const int k = MaskIndex(curDetect);
    if (reCheckLeft[k] > 0) {
      --reCheckLeft[k];
      ReCheck();
    }
  } else {
    ScanInputs();
  }

  // End of pass: new frames go to the views, which repaint at the
  // screen's rate; the status bar repaints when what it shows changed.
  for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
    if (!newFrame_[c] || (gSource != 1 && gSource != -1)) continue;
    // Only what differs (a detection of this pass copied the frame already).
    CopyChangedBlocks(pCammer[c]->pViewFrame, pCammer[c]->pCurFrame, std::size_t(gColorLen));
    pCammer[c]->ViewFrameChanged();
    pCammer[c]->RequestRepaint();
  }
  FlashOut();
  if (pIOStatusWidget) pIOStatusWidget->Refresh();
  pRunTimer->start(NextPassWaitMs(offGrid));
  passPaced_ = true;
}

int MoJuWizard::NextPassWaitMs(bool offGrid) {
  // The passes keep a 3 ms grid, as the delay ticks do: the timer's whole
  // milliseconds and the pass's own time would otherwise add up to one pass
  // every 3.5-4 ms. A pass that ended more than a period late (a detection,
  // a box) starts a new grid instead of catching up with passes back to back.
  // A pass an input change started between two due times is not one of the
  // grid's: the next one stays due when it was.
  constexpr qint64 kPeriodNs = qint64(kRunPeriodMs) * 1000000;
  const qint64 now = MonotonicNs();
  constexpr int kTicksPerGrid = 1000000;  // about 50 minutes of passes, far from the count's end
  if (passGrid_.startNs() == 0 || passGrid_.ticks() >= kTicksPerGrid ||
      now - passGrid_.DueNs(passGrid_.ticks() + 1) > kPeriodNs) {
    passGrid_.Start(now, kPeriodNs);
    return kRunPeriodMs;
  }
  return offGrid ? passGrid_.WaitMs(now) : passGrid_.NextWaitMs(now);
}

void MoJuWizard::InputsArrived() {
  // Only the wait between the cycle's own passes is cut short: the start-up's
  // first wait and the lost-camera wait keep their pace.
  if (!pRunTimer->isActive() || !passPaced_ || isReCheckPending) return;
  pRunTimer->stop();
  passOffGrid_ = true;
  Run();
}

void MoJuWizard::TakeFrames() {
  for (int c = 0; c < kMaxCameras; ++c) newFrame_[c] = false;
  for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
    CammerWidget* view = pCammer[c];
    if (!view || !view->pCurFrame || !pMutex) continue;
    {
      QMutexLocker lock(pMutex);
      if (!isImageFill[view->camIndex]) continue;
    }
    {
      QMutexLocker lock(pMutex);
      std::memcpy(view->pCurFrame, view->pGrabBuf, std::size_t(gColorLen));
      isImageFill[view->camIndex] = false;
    }
    // Mean grey of the first gImageLen bytes as 8-bit samples, truncated.
    view->meanGray = MeanGray(view->pCurFrame, gImageLen);
    newFrame_[c] = true;
    ++frameCount[c];
    frameTakenMs[c] = MonotonicMs();
  }
}

void MoJuWizard::DeclareStaleCamerasLost(int mask, int detection) {
  if (CurrentCameraSdk() == CameraSdk::None || gisLost) return;
  const qint64 now = MonotonicMs();
  for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
    if (!(mask & (1 << c)) || frameTakenMs[c] == kNoFrameTaken) continue;
    const qint64 age = now - frameTakenMs[c];
    if (age <= kFreshFrameMs) continue;
    LOG(INFO) << "camera " << c + 1 << ": the newest frame is " << age << " ms old when detection "
              << detection + 1 << " would judge it; the cameras are lost and the detection is NG";
    CameraCheck(c);
    return;
  }
}

bool MoJuWizard::FrameJudgeable(int camera, int detection) {
  if (CurrentCameraSdk() == CameraSdk::None) return true;
  if (!gisLost && frameTakenMs[camera] != kNoFrameTaken) {
    DeclareStaleCamerasLost(1 << camera, detection);
    if (!gisLost) return true;
  }
  LogUnjudged(camera, detection);
  return false;
}

void MoJuWizard::LogUnjudged(int camera, int detection) const {
  LOG(INFO) << "camera " << camera + 1 << ": detection " << detection + 1
            << " is NG without judging ("
            << (gisLost ? "the cameras are lost" : "no frame was taken since the camera opened")
            << ")";
}

void MoJuWizard::TakeTriggerTime() {
  const int t = TrigTimeTenths(QDateTime::currentMSecsSinceEpoch());
  cycleTime = int(quint32(t) - quint32(lastTrigTime));  // wraps as the 32-bit times do
  lastTrigTime = t;
}

bool MoJuWizard::AnyDelayRunning() const {
  for (int j = 0; j < gDNum && j < kMaxDetections; ++j)
    if (pDelayTimer[j]->isActive()) return true;
  return false;
}

// The trigger part of a pass, while no alarm and no re-check is pending.
void MoJuWizard::ScanInputs() {
  const WizardPara& p = *gpWPara;
  // Safety-door detection: before the stopped and busy tests.
  if (p.safetyDoorTrigger && runState != RunState::Stopped &&
      (InTrigger(IoInput::Safety) || simInput == IoInput::Safety)) {
    for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
      pCammer[c]->isSkipReCheck[1] = false;
      imageState[c][1] = ImageState::Pending;
      if (Sided()) {
        pCammer[c]->isSkipReCheck[3] = false;
        imageState[c][3] = ImageState::Pending;
      }
    }
    isSafetyDoorShot = 1;
    TimerUp(1);
    isSafetyDoorShot = 0;
  }

  // Stopped: only the side selection of the two-colour mode.
  if (runState == RunState::Stopped) {
    pInCheckTimer->stop();
    InTrigger(IoInput::Open);
    InTrigger(IoInput::Safety);
    const int left = InTrigger(IoInput::Back);
    const int right = InTrigger(IoInput::Spare);
    if (p.machineMode == TwoColor) {
      if (left && p.mouldSide != RightMold) isLeftMould = 1;
      if (right && p.mouldSide != LeftMold) isLeftMould = 0;
    }
    return;
  }

  // Manual shot.
  if (manualTrig != gDNum) {
    const int d = manualTrig;
    trigSource = -(d + 1);
    isManualShot = true;
    TakeTriggerTime();
    manualTrig = gDNum;
    const bool enabled =
        d >= 0 && d < kMaxDetections &&
        (p.detectEnabled[d] || (Sided() && d + 2 < kMaxDetections && p.detectEnabled[d + 2]));
    if (enabled) {
      if (d == 0)
        for (bool& g : isAreaGroupAlarm) g = false;
      reCheckLeft[0] = reCheckLeft[1] = 0;
      TimerUp(d);
      if (displayState == DisplayState::Alarm) {
        if (!p.okNgOutputPulse) {
          SetOut(IoOutput::Clmp, 1);
          if (d == 0 && EjectorInterlocked(p)) SetOut(IoOutput::Thim, 1);
        }
        FlashOut();
      }
    }
    return;
  }

  // Busy: no input is read while a delay counts.
  if (AnyDelayRunning()) {
    simInput = -1;
    return;
  }

  // Input scan: every input is asked, so every edge is consumed. Once a
  // detection run at once has raised the alarm no further rule applies, but
  // the inputs behind it are still asked: the alarm passes then see only the
  // edges that come after the alarm, never a door closed all along (whose
  // first reading is a closing) as the door round that releases the part.
  bool stopped = false;
  for (int i = 0; i < kIoPoints; ++i) {
    const bool rose = InTrigger(i) != 0;
    if (stopped || (!rose && nextInput != i && simInput != i)) continue;
    simInput = -1;
    trigSource = i + 1;
    ApplyModeRule(i);
    stopped = runState == RunState::Stopped;
  }
}

void MoJuWizard::ApplyModeRule(int i) {
  const WizardPara& p = *gpWPara;
  bool start = false;
  switch (p.machineMode) {
    case Turntable:
      start = (i == 0 && p.mouldSide != RightMold) || (i == 3 && p.mouldSide != LeftMold);
      break;
    case MultiDetect: start = i == 0 && nextInput == -1 && pendingMask[gDNum - 1] == 0; break;
    default:  // Standard, AutoParts, TwoColor
      start = i == 0;
      break;
  }
  if (start) StartCycle(i);
  if (Multi()) ChainStep(i);
  else MouldCheck(i);
}

void MoJuWizard::StartCycle(int i) {
  const WizardPara& p = *gpWPara;
  // Cycle time and the no-input time-out.
  TakeTriggerTime();
  if (isNoInputWarn) {
    gpWarnBox->hide();
    isNoInputWarn = false;
  } else if (p.inputTimeoutLen > 0) {
    pInCheckTimer->start(TimerIntervals::InputTimeoutMs(p.inputTimeoutLen));
  }
  // Masks and re-checks.
  for (int j = 0; j < gDNum && j < kMaxDetections; ++j) pendingMask[j] = 0;
  gisSafeDoorOpen = false;
  for (bool& g : isAreaGroupAlarm) g = false;
  reCheckLeft[0] = 0;
  reCheckLeft[1] = p.okNgOutputPulse ? 0 : p.reCheckCount;
  if (Multi())
    for (int& left : reCheckLeft) left = 0;
  // Every camera pending for every enabled detection.
  for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
    for (int j = 0; j < gDNum && j < kMaxDetections; ++j) {
      if (p.detectEnabled[j]) pendingMask[Multi() ? j : (j & 1)] |= 1 << c;
      pCammer[c]->isSkipReCheck[j] = false;
      imageState[c][j] = ImageState::Pending;
    }
    isCountAll[c] = isCountFail[c] = true;
  }
  // Interlocks.
  if (!p.okNgOutputPulse && !Multi()) {
    if (p.preCut == 0) SetOut(IoOutput::Clmp, 1);
    if (pendingMask[0] != 0) {
      if (p.thimblePulseOnNgNoAlarm) {
        SetOut(IoOutput::Thim, 0);
        for (int o = IoOutput::AreaGroup1; o <= IoOutput::AreaGroup4; ++o) SetOut(o, 0);
      } else if (!p.noThimbleControlInProd) {
        SetOut(IoOutput::Thim, 1);
      }
    }
    FlashOut();
  }
  // The turntable's side follows the starting input.
  if (p.machineMode == Turntable) isLeftMould = i == 0 ? 1 : 0;
}

// Modes 0 to 3: an event while the mould detection is pending may re-arm it
// and starts the delays of the detections triggered by this input.
void MoJuWizard::MouldCheck(int i) {
  const WizardPara& p = *gpWPara;
  if (pendingMask[1] == 0) return;
  bool rearm = false;
  switch (p.machineMode) {
    case TwoColor:
      if (i == 2 && p.mouldSide != RightMold) {
        isLeftMould = 1;
        rearm = true;
      } else if (i == 3 && p.mouldSide != LeftMold) {
        isLeftMould = 0;
        rearm = true;
      }
      break;
    case Turntable: rearm = i == 2; break;
    default:  // Standard, AutoParts
      rearm = i == 2 && p.semiAuto;
      break;
  }
  if (rearm) {
    pendingMask[1] = 0;
    const bool mouldOn = p.detectEnabled[1] || (Sided() && p.detectEnabled[3]);
    for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
      for (int j = 0; j < gDNum && j < kMaxDetections; ++j) pCammer[c]->isSkipReCheck[j] = false;
      if (mouldOn) pendingMask[1] |= 1 << c;
    }
    if (!p.okNgOutputPulse) {
      if (p.preCut == 0) SetOut(IoOutput::Clmp, 1);
      FlashOut();
    }
    if (pendingMask[1] == 0) return;
  }
  StartDelays(i);
}

void MoJuWizard::StartDelays(int i) {
  const WizardPara& p = *gpWPara;
  const int n = Sided() ? 2 : gDNum.load();
  for (int t = 0; t < n && t < kMaxDetections; ++t) {
    const int e = (Sided() && !isLeftMould) ? t + 2 : t;
    if (!p.detectEnabled[e] || pDelayTimer[t]->isActive()) continue;
    const int trig = p.detectTrigger[t];
    bool match = trig == i;
    if (p.machineMode == TwoColor)
      match = match || (trig == kEitherMouldInput && (i == 2 || i == 3));
    if (p.machineMode == Turntable)
      match = match || (trig == kEitherMouldInput && (i == 0 || i == 3));
    if (!match) continue;
    lastDelay_ = t == 0                  ? p.trigInDelay[0]
                 : p.enableProductDetect ? lastDelay_ + p.trigInDelay[t]
                                         : p.trigInDelay[t];
    StartDetection(t);
    // A detection run at once that raised the alarm ends the event: the
    // alarm has stopped detection, so nothing further may run or release.
    if (runState == RunState::Stopped) break;
  }
  nextInput = -1;
}

// Starts detection t with lastDelay_: at once when its own delay is 0, else
// the 100 ms countdown.
void MoJuWizard::StartDetection(int t) {
  if (gpWPara->trigInDelay[t] == 0) {
    for (bool& f : newFrame_) f = false;  // the views keep the result image
    delayLeft[t] = 0;
    TimerUp(t);
    return;
  }
  delayLeft[t] = float(lastDelay_) / 10.0f;
  delayGrid_[t].Start(MonotonicNs(), qint64(kDelayTickMs) * 1000000);
  pDelayTimer[t]->start(kDelayTickMs);
  ArmPreWake(t);
}

// Multi-detection mode: the next detection of the chain on input i.
void MoJuWizard::ChainStep(int i) {
  const WizardPara& p = *gpWPara;
  const int n = gDNum;
  bool counts = false;
  for (int s = 0; s < n && s < kMaxDetections; ++s)
    if (p.detectTrigger[s] == i && pendingMask[s] != 0) counts = true;
  if (!counts || i > n) return;
  CutChain(i);
  for (int t = 0; t < n && t < kMaxDetections; ++t) {
    if (!p.detectEnabled[t] || pDelayTimer[t]->isActive() || p.detectTrigger[t] != i ||
        pendingMask[t] == 0)
      continue;
    lastDelay_ = p.trigInDelay[t];
    StartDetection(t);
    break;  // one detection per event
  }
  nextInput = -1;
}

// Forbids the outputs of the detections from the next one of the chain to
// the last when the chain moves to another trigger row (or starts over on
// input 0 after the last detection).
void MoJuWizard::CutChain(int i) {
  const WizardPara& p = *gpWPara;
  const int n = gDNum;
  const int c = curDetect;
  int m = 0;
  for (int x = c + 1; x < n && x < kMaxDetections; ++x) {
    if (p.customDetectSourceCopy[x] != -1) {
      m = x;
      break;
    }
  }
  auto row = [&p](int x) {
    return x >= 0 && x < kMaxDetections ? p.customDetectSourceCopy[x] : -1;
  };
  const int rowM = row(m);
  if (rowM == -1) return;  // no trigger row ahead: nothing to cut
  if (!(rowM != row(c) || (i == 0 && c == n - 1))) return;
  const bool cutAll = p.customCutMode[rowM] == CutAll;
  for (int w = m; w < n && w < kMaxDetections; ++w) {
    if (row(w) == -1 || (!cutAll && row(w) != rowM)) continue;
    if (w == 0 && !p.enableProductDetect) continue;
    SetOut(ChainOutput(w), 1);
  }
}
