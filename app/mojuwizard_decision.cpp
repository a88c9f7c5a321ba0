// The decision of a detection over all cameras (MoJuWizard::CheckNG):
// release, automatic re-check, NG alarm or the NG pulses, the platform
// reports, the alarm sound, the result display and lamps, the release
// windows, the fate of the result images and their queueing to the saver
// thread; the automatic re-check (ReCheck), the area page's re-detection
// (AreaReCheck), resuming after area editing (BackTrain), the end of the
// result display (TimerShow) and the timers that end the windows and pulses.
// GUI thread only; images go to the saver through QueueFailImage.
#include <QDateTime>
#include <QTimer>

#include <algorithm>

#include "app/mojuwizard.h"
#include "app/mojuwizard_modes.h"
#include "cameras/cammerwidget.h"
#include "cameras/drawroiwidget.h"
#include "cameras/helpwidget.h"
#include "core/alsatools.h"
#include "core/paramroi.h"
#include "core/savefailimage.h"
#include "core/timerintervals.h"
#include "detection/cammerrecong.h"
#include "detection/cammersingleton.h"
#include "network/network.h"
#include "settings/wizardparawidget.h"
#include "widgets/indexbutton.h"

using namespace CycleModes;

namespace {

constexpr int kAlarmBlinkMs = 1000;
constexpr int kShowMs = 2000;
constexpr int kResultLampOk = 6;  // lamp bits of the result display
constexpr int kResultLampNg = 7;

int RoiCountOf(const CammerWidget* view, int d) {
  return view->pLiveData ? std::clamp(int(view->pLiveData->roiCount[d]), 0, kMaxRois) : 0;
}

// The end of a clamp or ejector window (timer one-shot): in the OK/NG pulse
// mode the end of the pulse, both interlocks released; otherwise the
// window's interlock output forbids again, unless detection is stopped.
void EndWindow(QTimer* timer, int interlock, bool stopped) {
  timer->stop();
  if (gpWPara->okNgOutputPulse) {
    SetOut(IoOutput::Clmp, 0);
    SetOut(IoOutput::Thim, 0);
    FlashOut();
  } else if (!stopped) {
    SetOut(interlock, 1);
    FlashOut();
  }
}

}  // namespace

void MoJuWizard::CheckNG() {
  if (gFromTrain) return;  // ROIs are being edited
  const WizardPara& p = *gpWPara;
  // Which cameras failed.
  bool ng = false;
  for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
    if (pCammer[c]->isCamOK) continue;
    if (pCammer[c]->pAlarmTimer) pCammer[c]->pAlarmTimer->start(kAlarmBlinkMs);
    ng = true;
  }
  const int k = MaskIndex(curDetect);
  const bool final = reCheckLeft[k] == 0;
  // The shot report, once the result is final.
  if (final && trigSource != TrigSource::None) {
    if (CNT_Net::MaySend(true)) gpNet->CNT_SendStatistics_Once(g_listParamROI, ng, trigSource);
    trigSource = TrigSource::None;
    g_listParamROI.clear();
  }

  bool showResult = true;
  if (!ng) {
    // Every camera OK.
    if (p.okNgOutputPulse) {
      SetOut(IoOutput::Clmp, 0);
      SetOut(IoOutput::Thim, 1);
      FlashOut();
      if (p.moldPulse > 0) pNotAllowCloseTimer->start(TimerIntervals::PulseMs(p.moldPulse));
    } else {
      if (Multi()) {
        SetOut(ChainOutput(curDetect), 0);
        if (isManualShot) {
          isManualShot = false;
        } else {
          // A next detection on the same input follows without a new edge.
          nextInput = -1;
          for (int x = curDetect + 1; x < kMaxDetections; ++x) {
            if (p.detectTrigger[x] == -1) continue;
            if (p.detectTrigger[x] == p.detectTrigger[curDetect]) nextInput = p.detectTrigger[x];
            break;
          }
        }
      } else if (k == 0) {
        if (EjectorInterlocked(p)) SetOut(IoOutput::Thim, 0);
      } else if (k == 1) {
        if (!gisReTrain) SetOut(IoOutput::Clmp, 0);
      }
      isReCheckPending = 0;
      FlashOut();
      if (displayState == DisplayState::Alarm && !(p.thimblePulseOnNgNoAlarm && k == 0))
        LeaveAlarm(k);
    }
  } else {
    // Some camera NG.
    if (final) FinalNgReport(k);
    if (p.okNgOutputPulse) {
      SetOut(IoOutput::Clmp, 1);
      SetOut(IoOutput::Thim, 0);
      FlashOut();
      if (p.moldPulse > 0) pNotAllowCloseTimer->start(TimerIntervals::PulseMs(p.moldPulse));
    } else if (p.thimblePulseOnNgNoAlarm && k == 0) {
      // no alarm: the ejector pulse follows
    } else if (displayState == DisplayState::Alarm) {
      showResult = false;
    } else {
      if (final) RaiseAlarm();
      else if (!Multi())
        isReCheckPending = 1;  // the next pass re-checks; the NG outputs are set already
      alarmStartMs = QDateTime::currentMSecsSinceEpoch();
      showResult = false;
    }
  }
  if (showResult) ShowResult(ng);
  StartReleaseWindows(k, ng);
  SettleResultImages(k);
  if (!ng || p.okNgOutputPulse) {
    QueueResultImages();
    if (k == LastDetection()) CountWrite();  // the end of the cycle
  }
  if (p.cntNetEnable) g_listParamROI.clear();
}

// A re-check during the alarm came out OK: the area page closes, the
// interlocks are released and the platform learns the alarm's duration.
void MoJuWizard::LeaveAlarm(int k) {
  const WizardPara& p = *gpWPara;
  pDrawROIWidget->Restart();
  if ((Sided() && k == 0) || Multi()) {
    SetOut(IoOutput::Alrm, 0);
    if (!Multi()) SetOut(IoOutput::Thim, 0);
    FlashOut();
    displayState = DisplayState::Live;
    ResetRun();
    runState = RunState::Detecting;
  } else {
    StartDetect();
  }
  if (CNT_Net::MaySend(false)) {
    gpNet->CNT_AddNgTimes(int(QDateTime::currentMSecsSinceEpoch() - alarmStartMs));
    if (CNT_Net::MaySend(true) && p.cntNgVideo && p.videoType != NoVideo)
      gpNet->CNT_SendSaveNgVideo(1, 0);
    gpNet->CNT_SendCancle();
  }
  if (p.enableScreenAlert) {
    if (pALSATools->isRunning()) pALSATools->isStop = true;
    pALSATools->quit();
  }
}

// A final NG: NG video, the technician's notice and the statistics to the
// platform, and the alarm sound.
void MoJuWizard::FinalNgReport(int k) {
  const WizardPara& p = *gpWPara;
  if (CNT_Net::MaySend(false)) {
    if (CNT_Net::MaySend(true) && p.cntNgVideo && p.videoType != NoVideo)
      gpNet->CNT_SendSaveNgVideo(1, 1);
    if (CNT_Net::MaySend(true) && p.cntMsgEnable) {
      // Failed ROIs of the detection that was tested (the side in use).
      int count = 0;
      for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
        if (pCammer[c]->isCamOK) continue;
        for (int r = 0; r < RoiCountOf(pCammer[c], curDetect); ++r)
          count += pCammer[c]->isRoiOK[curDetect][r] ? 0 : 1;
      }
      gpNet->CNT_SendTelInfo(k, count);
    }
    if (CNT_Net::MaySend(true)) {
      for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
        if (pCammer[c]->isCamOK) continue;
        for (int r = 0; r < RoiCountOf(pCammer[c], curDetect); ++r)
          if (!pCammer[c]->isRoiOK[curDetect][r]) gpNet->ChkandAddStaticticsItem(c, curDetect, r);
      }
      gpNet->CNT_SendStatistics();
    }
  }
  if (p.enableScreenAlert) {
    pALSATools->isStop = false;
    pALSATools->isLoop = !p.okNgOutputPulse;
    pALSATools->RunAudio(QStringLiteral("alarm.wav"));
  }
}

// The NG alarm: the screen wakes, detection stops, all cameras are shown in
// the grid and the area page opens on the alarm.
void MoJuWizard::RaiseAlarm() {
  WakeScreen();
  SetStopDetect();
  displayState = DisplayState::Alarm;
  showCamera = numCamera;
  ChangeCammer();
  pHelpWidget->hide();
  pWizardParaWidget->hide();
  pIndexButton->hide();
  pDrawROIWidget->Reset(false);
  isReCheckPending = 0;
  LEDOnOff(kResultLampOk, 0);
  LEDOnOff(kResultLampNg, 1);
}

void MoJuWizard::ShowResult(bool ng) {
  if (displayState == DisplayState::Alarm || displayState == DisplayState::AreaEdit ||
      pWizardParaWidget->isVisible())
    return;
  displayState = DisplayState::Result;
  pShowTimer->start(kShowMs);
  update();
  const bool ngLamp = gpWPara->okNgOutputPulse && ng;
  LEDOnOff(kResultLampOk, ngLamp ? 0 : 1);
  LEDOnOff(kResultLampNg, ngLamp ? 1 : 0);
}

// The ejector forbidden again when clamping is allowed, the ejector pulse of
// the area groups, and the clamp and ejector windows after an OK.
void MoJuWizard::StartReleaseWindows(int k, bool ng) {
  const WizardPara& p = *gpWPara;
  if (k == 1 && !ng && p.detectEnabled[0] && p.cutThimbleOnClamp && EjectorInterlocked(p)) {
    SetOut(IoOutput::Thim, 1);
    FlashOut();
  }
  if (p.thimblePulseOnNgNoAlarm && k == 0) {
    if (ng) {
      for (int g = 0; g < 4; ++g)
        if (isAreaGroupAlarm[g]) SetOut(IoOutput::AreaGroup1 + g, 1);
      if (!p.noThimbleControlInProd) SetOut(IoOutput::Thim, 1);
      FlashOut();
      if (p.thimblePulse > 0) pOutNgTimer->start(TimerIntervals::PulseMs(p.thimblePulse));
    } else if (p.cutThimbleAfterProdOk && p.thimblePulse > 0) {
      pNotAllowThimbleTimer->start(TimerIntervals::PulseMs(p.thimblePulse));
    }
  } else if (!ng) {
    if (p.cutClampAfterMoldOk && k == 1 && p.moldPulse > 0)
      pNotAllowCloseTimer->start(TimerIntervals::PulseMs(p.moldPulse));
    if (p.cutThimbleAfterProdOk && k == 0 && p.thimblePulse > 0)
      pNotAllowThimbleTimer->start(TimerIntervals::PulseMs(p.thimblePulse));
  }
}

// Which result images of the decided detection are rendered, held or captioned.
void MoJuWizard::SettleResultImages(int k) {
  const WizardPara& p = *gpWPara;
  const int d = curDetect;
  const bool pulse = p.okNgOutputPulse || (p.thimblePulseOnNgNoAlarm && k == 0);
  for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
    CammerWidget* view = pCammer[c];
    int& state = imageState[c][d];
    switch (state) {
      case ImageState::Pending:
        if (view->isCamOK) {
          if (gPicNumOK <= 0 || (k == 0 && !p.saveOkRecord)) {
            state = ImageState::None;
          } else {
            state = ImageState::SaveOk;
            view->SaveFailImage(d, 1);
          }
        } else if (gPicNumNG <= 0) {
          state = ImageState::None;
        } else if (reCheckLeft[k] == 0) {
          view->SaveFailImage(d, 0);
          state = pulse ? ImageState::SaveNg : ImageState::NgHeld;
        }
        break;
      case ImageState::ReleasedNoDetect:
      case ImageState::ReleasedAddTemplate:
      case ImageState::ReleasedToMould: view->UpdateFailImage(d, 0); break;
      case ImageState::ReChecking:
        if (view->isCamOK) {
          view->UpdateFailImage(d, 0);  // the held NG image: "Re-detected"
          view->SaveFailImage(d, 1);
          view->UpdateFailImage(d, 1);  // the OK image: "OK Image Re-detect"
        } else {
          state = ImageState::NgHeld;
        }
        break;
      default: break;
    }
  }
}

// Flags every finished result image for the saver thread.
void MoJuWizard::QueueResultImages() {
  for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
    for (int d = 0; d < gDNum && d < kMaxDetections; ++d) {
      int& state = imageState[c][d];
      const bool ngImage = state == ImageState::SaveNg || state == ImageState::SaveNgAndOk;
      const bool okImage = state == ImageState::SaveOk || state == ImageState::SaveNgAndOk;
      if (!ngImage && !okImage) continue;
      if (ngImage) QueueFailImage(c, d, 0);
      if (okImage) QueueFailImage(c, d, 1);
      state = ImageState::None;
    }
  }
}

void MoJuWizard::ReCheck() {
  const WizardPara& p = *gpWPara;
  const int k = MaskIndex(curDetect);
  pendingMask[k] = 0;
  if (k == LastDetection() && (p.preCut == 0 || reCheckLeft[k] == 0)) SetOut(IoOutput::Clmp, 1);
  FlashOut();
  const bool wasAlarm = displayState == DisplayState::Alarm;
  const int d = curDetect;
  if (d >= 0 && d < kMaxDetections && p.detectEnabled[d]) {
    for (int c = 0; c < numCamera && c < kMaxCameras; ++c) pendingMask[k] |= 1 << c;
    DeclareStaleCamerasLost(AllCameras(), d);
    RunCameras(AllCameras(), d);
  }
  CheckNG();
  // An alarm reached through the re-checks is recorded like any other.
  if (!wasAlarm && displayState == DisplayState::Alarm) RecordAlarm();
}

void MoJuWizard::AreaReCheck() {
  const WizardPara& p = *gpWPara;
  const int shown = showCamera;
  ResetRun();
  // The product alarm of the two-detection machines is re-detected on the
  // mould detection: the ejector is allowed, the product images are captioned.
  if (curDetect == 0 && (p.machineMode == Standard || p.machineMode == AutoParts)) {
    if (EjectorInterlocked(p)) SetOut(IoOutput::Thim, 0);
    FlashOut();
    for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
      int& state = imageState[c][0];
      if (state == ImageState::NgHeld) state = ImageState::ReleasedToMould;
      if (state == ImageState::ReleasedToMould || state == ImageState::ReleasedNoDetect ||
          state == ImageState::ReleasedAddTemplate)
        pCammer[c]->UpdateFailImage(0, 0);
    }
    curDetect = 1;
    reCheckLeft[1] = 0;
  }
  const int d = curDetect;
  const int k = MaskIndex(d);
  pendingMask[k] = 0;
  if (k == LastDetection()) {
    SetOut(IoOutput::Clmp, 1);
  } else if (k == 0 && EjectorInterlocked(p)) {
    SetOut(IoOutput::Thim, 1);
  }
  FlashOut();
  if (d >= 0 && d < kMaxDetections && p.detectEnabled[d]) {
    bool takesPart[kMaxCameras] = {};
    for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
      if (pCammer[c]->isSkipReCheck[d]) continue;
      takesPart[c] = true;
      pendingMask[k] |= 1 << c;
      if (imageState[c][d] == ImageState::NgHeld) imageState[c][d] = ImageState::ReChecking;
    }
    int mask = 0;
    for (int c = 0; c < numCamera && c < kMaxCameras; ++c) mask |= takesPart[c] ? 1 << c : 0;
    DeclareStaleCamerasLost(mask, d);
    RunCameras(mask, d);
  }
  CheckNG();
  if (displayState != DisplayState::Alarm) {
    gSource = -1;
  } else if (shown >= 0 && shown < numCamera && gSource == 1 && pCammer[shown]->isCamOK) {
    // The view moves on to the next camera still NG (wrapping; back to the
    // shown one when none is left).
    int next = shown;
    for (int step = 1; step < numCamera; ++step) {
      const int c = (shown + step) % numCamera;
      if (!pCammer[c]->isCamOK) {
        next = c;
        break;
      }
    }
    showCamera = next;
    ChangeCammer();
  }
}

void MoJuWizard::BackTrain() {
  const WizardPara& p = *gpWPara;
  if (!p.okNgOutputPulse) {
    SetOut(IoOutput::Clmp, 0);
    if (p.cutThimbleOnClamp && p.detectEnabled[0] && EjectorInterlocked(p) &&
        (p.machineMode == Standard || p.machineMode == AutoParts))
      SetOut(IoOutput::Thim, 1);
    FlashOut();
  }
  runState = RunState::Detecting;
  CheckNG();
  gisReTrain = true;
}

void MoJuWizard::TimerShow() {
  pShowTimer->stop();
  LEDOnOff(kResultLampOk, 1);
  LEDOnOff(kResultLampNg, 1);
  if (displayState == DisplayState::Result ||
      (displayState == DisplayState::Alarm && isNewUserMode)) {
    displayState = DisplayState::Live;
    update();
  }
  if (gisReTrain) {
    gisReTrain = false;
    for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
      CammerRecong* engine = pCammer[c]->pRecong;
      if (!engine) continue;
      for (int j = 0; j < gDNum && j < kMaxDetections; ++j) {
        if (!gpWPara->detectEnabled[j]) continue;
        engine->CreateShape(j);
        engine->VarTrain(j);
      }
    }
  } else if (gisReShape) {
    gisReShape = false;
    for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
      CammerRecong* engine = pCammer[c]->pRecong;
      if (!engine) continue;
      engine->CreateShape(1);
      engine->VarTrain(1);
    }
  }
}

void MoJuWizard::OutTimerOutNG() {
  pOutNgTimer->stop();
  if (!gpWPara->noThimbleControlInProd) SetOut(IoOutput::Thim, 0);
  for (int o = IoOutput::AreaGroup1; o <= IoOutput::AreaGroup4; ++o) SetOut(o, 0);
  FlashOut();
}

void MoJuWizard::OutTimerNotAllowClose() {
  EndWindow(pNotAllowCloseTimer, IoOutput::Clmp, runState == RunState::Stopped);
}

void MoJuWizard::OutTimerNotAllowThimble() {
  EndWindow(pNotAllowThimbleTimer, IoOutput::Thim, runState == RunState::Stopped);
}
