// The main window's slots: the forwards to the operation record and the
// counters, the view layout and page navigation, the rights checks and the
// serial check. (The inspection cycle, the decision and the run control are
// in mojuwizard_cycle.cpp, mojuwizard_detect.cpp, mojuwizard_decision.cpp and
// mojuwizard_runcontrol.cpp.) Slots marked "seam" are completed elsewhere.
#include <QEvent>
#include <QTimer>

#include <glog/logging.h>

#include "app/iostatuswidget.h"
#include "app/mojuwizard.h"
#include "cameras/cameraidentity.h"
#include "cameras/camerasdk.h"
#include "cameras/cammerwidget.h"
#include "cameras/drawroiwidget.h"
#include "cameras/helpwidget.h"
#include "cameras/lostcamera.h"
#include "cameras/newuserwidget.h"
#include "core/alsatools.h"
#include "core/lanstr.h"
#include "core/panellamps.h"
#include "core/prodcounters.h"
#include "core/timerintervals.h"
#include "core/wizardpara.h"
#include "detection/autoarea.h"
#include "detection/cammersingleton.h"
#include "network/network.h"
#include "settings/customionamewidget.h"
#include "settings/widgetchangecamera.h"
#include "settings/wizardparawidget.h"
#include "widgets/indexbutton.h"
#include "widgets/keypads.h"
#include "widgets/messagebox.h"
#include "widgets/passwordbox.h"

namespace {

constexpr int kAutoAreaQuestionEntry = 354;
constexpr int kStallSecondsAllowed = 5;  // heartbeats in a row without a frame
constexpr int kTsCalibrateEntry = 370;

}  // namespace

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

// A press held 3 s with no camera: the calibration prompt, shown without
// waiting; the release of that touch starts the calibration (MApplication).
void MoJuWizard::TSClibrate() {
  pTsCalibrateTimer->stop();
  if (gCameraID != 0) return;
  gpWarnBox->setText(LanStr(kTsCalibrateEntry));
  gpWarnBox->show();
  isTsCalibrate = 1;
}

// Every second: the heartbeat lamp, each camera's frame rate, and a camera
// without a new frame at six heartbeats in a row goes to the lost-camera
// handling. A stall of a camera that was delivering is logged when it begins
// and when frames come again (not while the cameras are lost, nor before the
// first frame after an opening, nor in the no-camera mode, where no frame
// ever comes).
void MoJuWizard::SlotFPS() {
  // Heartbeat lamp; its phase is kept for the life of the process.
  static HeartbeatLamp heartbeat;
  LEDOnOff(PanelLamps::kHeartbeatLamp, heartbeat.Next(runState == RunState::Stopped));
  const bool watched = !gisLost && CurrentCameraSdk() != CameraSdk::None;
  for (int i = 0; i < numCamera && i < kMaxCameras; ++i) {
    if (gisLost) stallLogged_[i] = false;  // the loss tells the rest
    if (frameCount[i] != lastFrameCount[i]) {
      if (stallLogged_[i])
        LOG(INFO) << "camera " << i + 1 << " delivers frames again after " << stallSeconds[i]
                  << " s without one";
      stallLogged_[i] = false;
      stallSeconds[i] = 0;
    } else {
      ++stallSeconds[i];
      if (stallSeconds[i] == 1 && watched && frameTakenMs[i] != kNoFrameTaken) {
        stallLogged_[i] = true;
        LOG(INFO) << "camera " << i + 1 << " delivered no new frame in the last second";
      }
      if (stallSeconds[i] > kStallSecondsAllowed) {
        if (watched)
          LOG(INFO) << "camera " << i + 1 << " delivered no frame for " << stallSeconds[i]
                    << " s: the cameras are lost";
        CameraCheck(i);
        stallSeconds[i] = 0;
        stallLogged_[i] = false;
      }
    }
    fps[i] = frameCount[i] - lastFrameCount[i];
    lastFrameCount[i] = frameCount[i];
  }
}

void MoJuWizard::LCDOnOff(int on) {
  PanelLamps::Process().SetBacklight(on != 0);
  isLcdOff = on ? 0 : 1;
}

void MoJuWizard::LEDOnOff(int led, int on) { PanelLamps::Process().SetLamp(led, on); }

void MoJuWizard::WakeScreen() {
  if (!isLcdOff) return;
  LCDOnOff(1);
  if (gpWPara && gpWPara->screenSaverTime > 0)
    pLcdTimer->start(TimerIntervals::ScreenSaverMs(gpWPara->screenSaverTime));
}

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
  if (showCamera < 0 || showCamera >= numCamera || detection < 0 || detection >= kMaxDetections)
    return;
  if (::AutogenerationRegion(*pCammer[showCamera], detection)) {
    drawTool = DrawTool::None;
    pCammer[showCamera]->ShowHideROIPara();  // the proposed area is selected
  }
}

// ---- camera identity
// -----------------------------------------------------------------------------

void MoJuWizard::ChecSN() {
  if (--checkSNRounds <= 0) pCheckSNTimer->stop();
  const int exchanged = FindExchangedCamera();
  if (exchanged < 0) return;
  pCheckSNTimer->stop();
  CameraCheck(exchanged);
}
