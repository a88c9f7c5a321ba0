// The main window's slots: the inspection cycle's frame take-over, run
// control, the forwards to the operation record and the counters, the view
// layout and page navigation, the rights checks and the serial check.
// Slots marked "seam" are completed with the inspection cycle, the decision,
// the panel devices and the image saver.
#include <QEvent>
#include <QMutexLocker>
#include <QTimer>

#include <glog/logging.h>

#include <cstring>

#include "cameras/cameraidentity.h"
#include "cameras/cammerwidget.h"
#include "cameras/drawroiwidget.h"
#include "cameras/helpwidget.h"
#include "cameras/lostcamera.h"
#include "cameras/newuserwidget.h"
#include "core/alsatools.h"
#include "core/controlport.h"
#include "core/iostatuswidget.h"
#include "core/lanstr.h"
#include "core/mojuwizard.h"
#include "core/prodcounters.h"
#include "core/timerintervals.h"
#include "core/wizardpara.h"
#include "detection/autoarea.h"
#include "detection/cammersingleton.h"
#include "network/network.h"
#include "settings/customionamewidget.h"
#include "settings/widgetchangecamera.h"
#include "settings/wizardparawidget.h"
#include "widgets/colorbutton.h"
#include "widgets/indexbutton.h"
#include "widgets/keypads.h"
#include "widgets/messagebox.h"
#include "widgets/passwordbox.h"

namespace {

constexpr int kRunPeriodMs = 3;
constexpr int kStopDetectionEntry = 127;
constexpr int kStartDetectionEntry = 136;
constexpr int kNoInputEntry = 335;
constexpr int kAutoAreaQuestionEntry = 354;

}  // namespace

// ---- inspection cycle ----------------------------------------------------------------------

void MoJuWizard::Run() {
  // Camera checks, the lost-camera hold, the alarm watch, the re-check and
  // the trigger rules come with the inspection cycle; this pass takes over
  // the cameras' new frames and shows them.
  bool newFrame[kMaxCameras] = {};
  for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
    CammerWidget* view = pCammer[c];
    if (!view || !view->pCurFrame || !pMutex) continue;
    {
      QMutexLocker lock(pMutex);
      if (!isImageFill[view->camIndex]) continue;
      std::memcpy(view->pCurFrame, view->pGrabBuf, std::size_t(gColorLen));
      isImageFill[view->camIndex] = false;
    }
    quint64 sum = 0;
    for (int i = 0; i < gImageLen; ++i) sum += view->pCurFrame[i];
    view->meanGray = gImageLen > 0 ? int(sum / quint64(gImageLen)) : 0;
    newFrame[c] = true;
    ++frameCount[c];
  }
  for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
    if (!newFrame[c] || (gSource != 1 && gSource != -1)) continue;
    std::memcpy(pCammer[c]->pViewFrame, pCammer[c]->pCurFrame, std::size_t(gColorLen));
    pCammer[c]->update();
  }
  if (gpControlIO) gpControlIO->IOFlashOut();
  if (pIOStatusWidget) pIOStatusWidget->update();
  pRunTimer->start(kRunPeriodMs);
}

// Seam: position correction, the tests, NG outputs, counters and the
// recent-NG ring of one camera (or template resampling).
void MoJuWizard::RunAlgorithm(int, int) {}
// Seam: the delay countdown of a detection and its run over every camera.
void MoJuWizard::TimerUp(int) {}
void MoJuWizard::TimerUp0() { TimerUp(0); }
void MoJuWizard::TimerUp1() { TimerUp(1); }
void MoJuWizard::TimerUp2() { TimerUp(2); }
void MoJuWizard::TimerUp3() { TimerUp(3); }
void MoJuWizard::TimerUp4() { TimerUp(4); }
void MoJuWizard::TimerUp5() { TimerUp(5); }
void MoJuWizard::TimerUp6() { TimerUp(6); }
void MoJuWizard::TimerUp7() { TimerUp(7); }
// Seam: the decision of a detection over all cameras (release or alarm).
void MoJuWizard::CheckNG() {}
// Seam: the automatic re-check of an NG detection.
void MoJuWizard::ReCheck() {}
// Seam: accepting the result after area editing.
void MoJuWizard::BackTrain() {}
// Seam: the end of the result display.
void MoJuWizard::TimerShow() {}
// Seam: end of the NG pulse.
void MoJuWizard::OutTimerOutNG() {}
// Seam: end of the clamp window.
void MoJuWizard::OutTimerNotAllowClose() {}
// Seam: end of the ejector window.
void MoJuWizard::OutTimerNotAllowThimble() {}

// ---- run control ---------------------------------------------------------------------------

void MoJuWizard::StartDetect() {
  if (gpControlIO) {
    gpControlIO->IOResetAllOut();
    gpControlIO->IOFlashOut();
  }
  displayState = DisplayState::Live;
  isReCheckPending = 0;
  for (int& left : reCheckLeft) left = 0;
  ResetRun();
  runState = RunState::Detecting;
  if (pIndexButton) pIndexButton->pStartStopButton->setText(LanStr(kStopDetectionEntry));
}

void MoJuWizard::SetStopDetect() {
  if (!gpWPara) return;
  switch (gpWPara->machineMode) {
    case Standard:
    case AutoParts: pendingMask[0] = pendingMask[1] = 0; break;
    case TwoColor:
    case Turntable: pendingMask[(curDetect % 2) == 1 ? 1 : 0] = 0; break;
    default: break;
  }
  for (int j = 0; j < gDNum && j < kMaxDetections; ++j) {
    if (pDelayTimer[j] && pDelayTimer[j]->isActive()) {
      pDelayTimer[j]->stop();
      delayLeft[j] = 0;
    }
  }
  runState = RunState::Stopped;
}

void MoJuWizard::StopDetect() {
  if (gpControlIO) {
    gpControlIO->IOResetAllOut();
    if (gpWPara && gpWPara->stopClampOnStopDetect == 1) gpControlIO->IOSetOut(IoOutput::Clmp, 1);
    gpControlIO->IOFlashOut();
  }
  if (gpWPara && gpWPara->machineMode == MultiDetect) {
    for (int& mask : pendingMask) mask = 0;
    curDetect = gDNum - 1;
  }
  SetStopDetect();
  if (pIndexButton) pIndexButton->pStartStopButton->setText(LanStr(kStartDetectionEntry));
}

void MoJuWizard::ResetRun() {
  for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
    CammerWidget* view = pCammer[c];
    if (!view) continue;
    view->isCamOK = true;
    for (int j = 0; j < gDNum && j < kMaxDetections; ++j) {
      delayLeft[j] = 0;
      for (int r = 0; r < kMaxRois; ++r) {
        view->isRoiOK[j][r] = true;
        view->roiValue[j][r] = 0;
      }
    }
  }
}

void MoJuWizard::InCheck() {
  if (gpControlIO) {
    gpControlIO->IOSetOut(IoOutput::Clmp, 1);
    gpControlIO->IOFlashOut();
  }
  pInCheckTimer->stop();
  InsertRecord(LanStr(kNoInputEntry));
  gpWarnBox->setText(LanStr(kNoInputEntry));
  gpWarnBox->show();
  isNoInputWarn = true;
}

// Seam: start at once, or stop after the rights check and a confirmation.
void MoJuWizard::SlotStartStop() {}
// Seam: template resampling after the rights check and a confirmation.
void MoJuWizard::SlotReTrain() {}
// Seam: a manual capture request (and the demonstration image without cameras).
void MoJuWizard::SlotManualTrig(int) {}
void MoJuWizard::SlotManualTrig0() { SlotManualTrig(0); }
void MoJuWizard::SlotManualTrig1() { SlotManualTrig(1); }
void MoJuWizard::SlotSimulationTrigIn1() { simInput = 0; }
void MoJuWizard::SlotSimulationTrigIn2() { simInput = 1; }
void MoJuWizard::SlotSimulationTrigIn3() { simInput = 2; }
void MoJuWizard::SlotSimulationTrigIn4() { simInput = 3; }
void MoJuWizard::SlotSimulationTrigIn5() { simInput = 4; }
void MoJuWizard::SlotSimulationTrigIn6() { simInput = 5; }
void MoJuWizard::SlotSimulationTrigIn7() { simInput = 6; }
void MoJuWizard::SlotSimulationTrigIn8() { simInput = 7; }

// ---- operation record and counters -----------------------------------------------------------

void MoJuWizard::InsertRecord(QString text) { record.InsertRecord(text); }
void MoJuWizard::ClearRecord() { record.ClearRecord(); }
void MoJuWizard::FLushAll() { OperationRecord::FLushAll(); }
void MoJuWizard::SlotCheckDate() { record.SlotCheckDate(); }
void MoJuWizard::CountRead() { ProductionCounters::CountRead(); }
void MoJuWizard::CountWrite() { ProductionCounters::CountWrite(); }

// ---- panel devices, screen saver, logout -------------------------------------------------------

void MoJuWizard::TimerLogout() {
  pLogoutTimer->stop();
  userLevel = UserLevel::Unlogged;
}

void MoJuWizard::TimerLCD() {
  pLcdTimer->stop();
  LCDOnOff(0);
}

// Seam: the 3 s press with no camera shows the calibration message.
void MoJuWizard::TSClibrate() {}
// Seam: frame rates, the stalled-camera check and the heartbeat lamp.
void MoJuWizard::SlotFPS() {}

void MoJuWizard::LCDOnOff(int on) {
  // The backlight command to the panel device comes with the panel devices.
  isLcdOff = on ? 0 : 1;
}

// Seam: one lamp of the panel device on or off.
void MoJuWizard::LEDOnOff(int, int) {}

bool MoJuWizard::eventFilter(QObject* watched, QEvent* event) {
  // A press beside a keypad closes it; the press goes on.
  if (event->type() == QEvent::MouseButtonPress) {
    if (gpNumPad && gpNumPad->isVisible() && watched != gpNumPad) gpNumPad->hide();
    if (gpNumCharPad && gpNumCharPad->isVisible() && watched != gpNumCharPad) gpNumCharPad->hide();
  }
  return QWidget::eventFilter(watched, event);
}

// ---- view layout and pages ---------------------------------------------------------------------

void MoJuWizard::ChangeCammer() {
  const int W = gShowW;
  const int H = gShowH;
  const int n = std::min(numCamera, kMaxCameras);
  if (n <= 0) return;
  if (n == 1) {
    showCamera = 0;
    pCammer[0]->setGeometry(0, 0, W, H);
    pCammer[0]->show();
    pCammer[0]->update();
    return;
  }
  int cellW = W;
  int cellH = H;
  if (showCamera != n) {
    for (int i = 0; i < n; ++i) {
      pCammer[i]->setGeometry(0, 0, W, H);
      pCammer[i]->setVisible(i == showCamera);
    }
  } else {
    int columns = 2;
    if (n == 2) {
      cellW = W / 2;
      cellH = H;
    } else if (n <= 4) {
      cellW = W / 2;
      cellH = H / 2;
    } else if (n <= 6) {
      columns = 3;
      cellW = W / 3 + 1;
      cellH = H / 2;
    } else {
      columns = 4;
      cellW = W / 4;
      cellH = H / 2;
    }
    for (int i = 0; i < n; ++i) {
      pCammer[i]->setGeometry((i % columns) * cellW, (i / columns) * cellH, cellW, cellH);
      pCammer[i]->show();
    }
  }
  scaleX = float(cellW) / float(gImageW);
  scaleY = float(cellH) / float(gImageH);
  zoomX = float(cellW) / float(W);
  zoomY = float(cellH) / float(H);
  for (int i = 0; i < n; ++i) pCammer[i]->update();
}

void MoJuWizard::SlotReturn() {
  if (pWizardParaWidget->isVisible() || pDrawROIWidget->isVisible()) return;
  if (numCamera > 1) {
    showCamera = numCamera;
    ChangeCammer();
  } else {
    showCamera = 0;
  }
}

void MoJuWizard::SlotHelp() { pHelpWidget->show(); }

void MoJuWizard::SlotNewUser() {
  isNewUserMode = 1;
  pIndexButton->hide();
  pNewUserWidget->pImageWidget->LabelInit();
  int step = 0;
  pNewUserWidget->UpdateState(step);
  pNewUserWidget->show();
}

void MoJuWizard::SlotDrawHint() {
  pDrawHintTimer->stop();
  update();
}

void MoJuWizard::SlotNewUserLastStep() {
  pDrawROIWidget->SlotReturn();
  pNewUserWidget->LastState();
  pNewUserWidget->show();
}

int MoJuWizard::CheckPassword() {
  if (gpWPara && gpWPara->isPswUsed == 0) return UserLevel::Advanced;
  if (userLevel != UserLevel::Unlogged) return userLevel;
  gpPasswordBox->exec();
  return userLevel;
}

bool MoJuWizard::CheckRoot() {
  if (userLevel == UserLevel::Advanced) return true;
  gpPasswordBox->exec();
  return userLevel == UserLevel::Advanced;
}

void MoJuWizard::CheckArea(bool flag) {
  if (pWizardParaWidget->isVisible()) pWizardParaWidget->hide();
  if (CheckPassword() == 0) return;
  displayState = DisplayState::AreaEdit;
  pIndexButton->hide();
  pDrawROIWidget->Reset(isNewUserMode ? flag : false);
  gFromTrain = 1;
}

void MoJuWizard::SlotSystemPara() {
  if (pALSATools->isRunning()) pALSATools->isStop = true;
  if (pWizardParaWidget->isVisible() || pDrawROIWidget->isVisible() ||
      pWidgetChangeCamera->isVisible() || pCustomIONameWidget->isVisible())
    return;
  if (userLevel == UserLevel::Advanced)
    userLevel = gpWPara->isPswUsed ? UserLevel::Primary : UserLevel::Unlogged;
  if (CheckPassword() == 0 || displayState == DisplayState::Alarm) return;
  *gpWParaBak = *gpWPara;
  gpNet->netCardEdit = gpNet->netCard;
  pWizardParaWidget->show();
}

void MoJuWizard::SlotAdjustArea() {
  if (pWizardParaWidget->isVisible() || pDrawROIWidget->isVisible() ||
      displayState == DisplayState::Alarm || pWidgetChangeCamera->isVisible() ||
      pCustomIONameWidget->isVisible())
    return;
  if (CheckPassword() == 0) return;
  displayState = DisplayState::AreaEdit;
  pIndexButton->hide();
  pIOStatusWidget->hide();
  pDrawROIWidget->Reset(false);
  if (showCamera < 0 || showCamera >= numCamera) return;
  CammerWidget* view = pCammer[showCamera];
  if (view->pEditData && view->pEditData->roiCount[editDetect] == 0 && gpWPara->autoGenerateArea) {
    gpChooseBox->setText(LanStr(kAutoAreaQuestionEntry));
    if (gpChooseBox->exec() == 1) {
      if (pWizardParaWidget->isVisible() || displayState == DisplayState::Alarm) return;
      AutogenerationRegion(editDetect);
    }
  }
  if (gpWPara->showCavityNo) {
    view->SetCheckBoxState(1);
    view->ShowHideCheckBox(true);
  }
}

void MoJuWizard::AutogenerationRegion(int detection) {
  if (showCamera < 0 || showCamera >= numCamera || detection < 0 || detection >= kMaxDetections) return;
  if (::AutogenerationRegion(*pCammer[showCamera], detection)) {
    drawTool = DrawTool::None;
    pCammer[showCamera]->update();
  }
}

// ---- camera identity -----------------------------------------------------------------------------

void MoJuWizard::ChecSN() {
  if (--checkSNRounds <= 0) pCheckSNTimer->stop();
  const int exchanged = FindExchangedCamera();
  if (exchanged < 0) return;
  pCheckSNTimer->stop();
  CameraCheck(exchanged);
}
