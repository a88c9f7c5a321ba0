// Run control of the main window: start, stop and reset of detection, the
// start/stop and resample buttons of the side panel, the no-input time-out,
// the manual triggers (with the demonstration images when no camera is
// connected) and the simulated inputs. A manual trigger or simulated input
// is only a request that the next pass of Run performs. GUI thread only.
#include <QImage>
#include <QTimer>

#include <algorithm>
#include <cstring>

#include "app/mojuwizard.h"
#include "app/mojuwizard_modes.h"
#include "cameras/cameraidentity.h"
#include "cameras/camerasdk.h"
#include "cameras/cammerwidget.h"
#include "cameras/drawroiwidget.h"
#include "core/lanstr.h"
#include "network/network.h"
#include "settings/customionamewidget.h"
#include "settings/widgetchangecamera.h"
#include "settings/wizardparawidget.h"
#include "widgets/colorbutton.h"
#include "widgets/indexbutton.h"
#include "widgets/messagebox.h"

using namespace CycleModes;

namespace {

// Starting, stopping and resampling move runState between Stopped, Detecting and Resampling, and
// the output board and side panel follow. StartDetect and StopDetect do the switch itself, while
// SlotStartStop and SlotReTrain wrap it in guards: no settings or area page open, the password
// where needed, and a confirmed question. Because a question runs its own event loop, the page
// guards are tested again after it. The trigger slots leave a number in manualTrig or simInput.
constexpr int kStopDetectionEntry = 127;   // "Stop Detection"
constexpr int kStartDetectionEntry = 136;  // "Start Detection"
constexpr int kResampleQuestionEntry = 137;
constexpr int kResamplingEntry = 139;
constexpr int kStopQuestionEntry = 140;
constexpr int kStoppedManuallyEntry = 141;
constexpr int kStartedManuallyEntry = 142;
constexpr int kProdNotEnabledEntry = 145;
constexpr int kNoInputEntry = 335;
constexpr int kRunLamp = 4;
constexpr int kDemoImages = 5;  // "cammer11/template0.bmp" .. "template4.bmp"

}  // namespace

// clampForbidden raises Clmp as part of the same output change as the reset. The set comes after
// IOResetAllOut so that the reset cannot undo it, and IOFlashOut comes last.
void MoJuWizard::StartDetect(bool clampForbidden) {
  if (gpControlIO) {
    gpControlIO->IOResetAllOut();
    if (clampForbidden) gpControlIO->IOSetOut(IoOutput::Clmp, 1);
    gpControlIO->IOFlashOut();
  }
  displayState = DisplayState::Live;
  // Re-checks left over from the previous run are dropped, so they cannot carry into the new one.
  isReCheckPending = 0;
  for (int& left : reCheckLeft) left = 0;
  ResetRun();
  runState = RunState::Detecting;
  if (pIndexButton) pIndexButton->pStartStopButton->setText(LanStr(kStopDetectionEntry));
}

// Sets no outputs and leaves the button caption alone; StopDetect adds those around it.
void MoJuWizard::SetStopDetect() {
  switch (gpWPara->machineMode) {
    case Standard:
    case AutoParts: pendingMask[0] = pendingMask[1] = 0; break;
    case TwoColor:
    // Only the mask chosen by the parity of curDetect is cleared: with curDetect 3, 3 % 2 is 1, so
    // pendingMask[1] becomes 0 and pendingMask[0] keeps its bits.
    case Turntable: pendingMask[(curDetect % 2) != 0 ? 1 : 0] = 0; break;
    default:  // the multi-detection chain keeps its masks
      break;
  }
  for (int j = 0; j < gDNum && j < kMaxDetections; ++j) {
    // A delay still running would otherwise time out after the stop.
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
    // Set after the reset, which would otherwise clear it again.
    if (gpWPara->stopClampOnStopDetect == 1) gpControlIO->IOSetOut(IoOutput::Clmp, 1);
    gpControlIO->IOFlashOut();
  }
  if (Multi()) {
    // The next event starts a new chain.
    for (int& mask : pendingMask) mask = 0;
    // Puts the chain at its last detection; with gDNum 4, curDetect becomes 3.
    curDetect = gDNum - 1;
  }
  SetStopDetect();
  if (pIndexButton) pIndexButton->pStartStopButton->setText(LanStr(kStartDetectionEntry));
}

// Puts the results back to OK and the measured values to 0 for the views in use. It stops no timer
// and leaves runState alone, so the caller sets the state.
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
  SetOut(IoOutput::Clmp, 1);
  FlashOut();
  // Stopped here so that one time-out gives one record and one warning.
  pInCheckTimer->stop();
  InsertRecord(LanStr(kNoInputEntry));
  gpWarnBox->setText(LanStr(kNoInputEntry));
  gpWarnBox->show();  // without waiting
  isNoInputWarn = true;
}

// Starting asks nothing, but stopping needs a login and the answer 1. Any state other than Stopped
// takes the stop branch, so pressing the button while resampling stops too.
void MoJuWizard::SlotStartStop() {
  if (pWizardParaWidget->isVisible() || pDrawROIWidget->isVisible()) return;
  if (runState == RunState::Stopped) {
    StartDetect();
    InsertRecord(LanStr(kStartedManuallyEntry));
    LEDOnOff(kRunLamp, 1);
  } else {
    if (CheckPassword() == 0) return;
    gpChooseBox->setText(LanStr(kStopQuestionEntry));
    if (gpChooseBox->exec() != 1) return;
    // The question waited in a nested event loop: a dialog may have opened.
    if (pWizardParaWidget->isVisible() || pDrawROIWidget->isVisible()) return;
    StopDetect();
    InsertRecord(LanStr(kStoppedManuallyEntry));
    LEDOnOff(kRunLamp, 0);
  }
  update();
  // Reached after a start as well as a stop; a refused password or question has already returned.
  if (CNT_Net::MaySend(true)) {
    gpNet->CNT_SendManualStop();
    gpNet->CNT_SendStatistics();
  }
}

void MoJuWizard::SlotReTrain() {
  if (pWizardParaWidget->isVisible() || pDrawROIWidget->isVisible() ||
      pWidgetChangeCamera->isVisible() || pCustomIONameWidget->isVisible())
    return;
  if (CheckPassword() == 0) return;
  gpChooseBox->setText(LanStr(kResampleQuestionEntry));
  if (gpChooseBox->exec() != 1) return;
  // The alarm state is tested only here, after the question, because the next step puts the
  // display back to Live and would wipe out an alarm raised meanwhile.
  if (pWizardParaWidget->isVisible() || pDrawROIWidget->isVisible() ||
      displayState == DisplayState::Alarm)
    return;
  displayState = DisplayState::Live;
  for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
    pCammer[c]->isCamOK = true;
    for (int j = 0; j < gDNum && j < kMaxDetections; ++j)
      for (int r = 0; r < kMaxRois; ++r) pCammer[c]->isRoiOK[j][r] = true;
  }
  if (runState == RunState::Stopped) {
    StartDetect();
    LEDOnOff(kRunLamp, 1);
  }
  // Must follow StartDetect, which sets runState to Detecting and would overwrite Resampling.
  runState = RunState::Resampling;
  pDrawROIWidget->SlotTempDeleteAll();
  for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
    CammerWidget* view = pCammer[c];
    for (int j = 0; j < gDNum && j < kMaxDetections; ++j) {
      // Only enabled detections are marked for a new sample, yet the ignore bitmap is cleared and
      // saved for disabled ones too. With gDNum 3 and detection 1 disabled, 0 and 2 become pending
      // while all three bitmaps are cleared.
      if (gpWPara->detectEnabled[j]) view->isResamplePending[j] = true;
      view->ClearIgnoreBitmap(j);
      view->SaveIgnorePoint(j);
    }
  }
  InsertRecord(LanStr(kResamplingEntry));
  SaveSN(0);
  update();
}

// d is the detection asked for; 0 is refused with a modal warning unless product detection is
// enabled. manualTrig holds one value, so a second press before it is consumed replaces the first.
void MoJuWizard::SlotManualTrig(int d) {
  static int index = 0;  // next demonstration image
  if (pWizardParaWidget->isVisible() || pDrawROIWidget->isVisible()) return;
  if (d == 0 && !gpWPara->enableProductDetect) {
    gpWarnBox->setText(LanStr(kProdNotEnabledEntry));
    gpWarnBox->exec();
    return;
  }
  manualTrig = d;
  for (int c = 0; c < numCamera && c < kMaxCameras; ++c)
    for (int j = 0; j < gDNum && j < kMaxDetections; ++j) pCammer[c]->isSkipReCheck[j] = false;
  // With a camera connected the request is complete here, and the frame buffer is left alone.
  if (gCameraID != static_cast<int>(CameraSdk::None)) return;
  // No camera: a stored template stands in for the shown view's frame.
  const int v = (showCamera >= 0 && showCamera < numCamera) ? showCamera : 0;
  const QImage image(QStringLiteral("cammer11/template%1.bmp").arg(index));
  // An image that is missing or not exactly gImageW by gImageH leaves the current frame unchanged.
  if (!image.isNull() && image.width() == gImageW && image.height() == gImageH && pCammer[v] &&
      pCammer[v]->pCurFrame) {
    // The smaller of the two sizes, so the copy neither reads past the image nor writes more than
    // gColorLen bytes.
    const std::size_t bytes =
        std::min<std::size_t>(std::size_t(gColorLen), std::size_t(image.sizeInBytes()));
    std::memcpy(pCammer[v]->pCurFrame, image.constBits(), bytes);
  }
  // Advances even when the image was not used, so one missing file does not block the rest; after
  // 4 comes 0.
  index = (index + 1) % kDemoImages;
}

void MoJuWizard::SlotManualTrig0() { SlotManualTrig(0); }
void MoJuWizard::SlotManualTrig1() { SlotManualTrig(1); }
// simInput counts from 0, so the button labelled "Input 1" stores 0 and "Input 8" stores 7.
void MoJuWizard::SlotSimulationTrigIn1() { simInput = 0; }
void MoJuWizard::SlotSimulationTrigIn2() { simInput = 1; }
void MoJuWizard::SlotSimulationTrigIn3() { simInput = 2; }
void MoJuWizard::SlotSimulationTrigIn4() { simInput = 3; }
void MoJuWizard::SlotSimulationTrigIn5() { simInput = 4; }
void MoJuWizard::SlotSimulationTrigIn6() { simInput = 5; }
void MoJuWizard::SlotSimulationTrigIn7() { simInput = 6; }
void MoJuWizard::SlotSimulationTrigIn8() { simInput = 7; }
