// The main window as the camera views' host and the lost-camera handling's
// host: each operation hands out the window's own field or runs the window's
// own step.
#include <QTimer>

#include "app/iostatuswidget.h"
#include "app/mojuwizard.h"

// Camera views and the lost-camera handling reach the window's state through these operations.
// Those returning a pointer or reference let the caller change the window's field directly, while
// those returning a plain value give only its present state. Several steps feed the timers and
// counters that SlotFPS, SlotDrawHint and ChecSN work on.
QWidget* MoJuWizard::ViewParent() { return this; }

// The index is not checked here: camera must lie between 0 and kMaxCameras - 1.
bool* MoJuWizard::CameraOpenFlag(int camera) { return &isCameraOpen[camera]; }

std::atomic<bool>* MoJuWizard::CameraDisconnectedFlag() { return &isCameraDisconnected; }

bool MoJuWizard::IsSafetyDoorShot() const { return isSafetyDoorShot != 0; }

int& MoJuWizard::ResultImageState(int camera, int d) { return imageState[camera][d]; }

int MoJuWizard::EditDetection() const { return editDetect; }

void MoJuWizard::RestartDrawHint(int ms) {
  // Starting a running timer begins its interval anew; SlotDrawHint stops it at the time-out and
  // repaints.
  if (pDrawHintTimer) pDrawHintTimer->start(ms);
}

IndexButton* MoJuWizard::SidePanel() { return pIndexButton; }

int MoJuWizard::ScreenState() const { return displayState; }

int MoJuWizard::ShownCamera() const { return showCamera; }

void MoJuWizard::ShowCameraFullScreen(int camera) {
  // Set first, because ChangeCammer lays out the views from showCamera.
  showCamera = camera;
  ChangeCammer();
}

int& MoJuWizard::DrawToolChoice() { return drawTool; }

bool& MoJuWizard::DrawHandChoice() { return isDrawHand; }

bool& MoJuWizard::CopyAreaChoice() { return isCopyArea; }

int MoJuWizard::RunStateNow() const { return runState; }

int MoJuWizard::CurrentDetection() const { return curDetect; }

bool MoJuWizard::NewUserModeOn() const { return isNewUserMode != 0; }

// ChangeCammer computes these; two views side by side on an 800 wide area give zoomX 400 / 800 =
// 0.5 and zoomY 1.
ViewScales MoJuWizard::Scales() const { return ViewScales{scaleX, scaleY, zoomX, zoomY}; }

// The lowest-numbered detection with a running delay wins.
float MoJuWizard::DelayLeft() const {
  for (int j = 0; j < gDNum && j < kMaxDetections; ++j)
    if (pDelayTimer[j] && pDelayTimer[j]->isActive()) return delayLeft[j];
  return 0.0f;
}

int MoJuWizard::FramesPerSecond(int camera) const {
  return camera >= 0 && camera < kMaxCameras ? fps[camera] : 0;
}

DrawROIWidget* MoJuWizard::AreaPage() { return pDrawROIWidget; }

CammerWidget* MoJuWizard::CameraView(int camera) {
  return camera >= 0 && camera < kMaxCameras ? pCammer[camera] : nullptr;
}

void MoJuWizard::SetEditDetection(int d) { editDetect = d; }

void MoJuWizard::SetScreenState(int state) { displayState = state; }

QWidget* MoJuWizard::IoStatusBar() { return pIOStatusWidget; }

bool MoJuWizard::DetectionStopped() const { return runState == RunState::Stopped; }

CammerWidget* MoJuWizard::LostCameraView(int camera) {
  return camera >= 0 && camera < kMaxCameras ? pCammer[camera] : nullptr;
}

// Without a frame time, SlotFPS does not log a stall until a frame has arrived again.
void MoJuWizard::ForgetFrameTaken(int camera) { frameTakenMs[camera] = kNoFrameTaken; }

// Levelling both counts makes SlotFPS wait for a newer frame; six heartbeats without one then call
// CameraCheck.
void MoJuWizard::RestartStallCount(int camera) {
  stallSeconds[camera] = 0;
  lastFrameCount[camera] = frameCount[camera];
}

// ChecSN counts rounds down: 3 allows three checks, fewer if it finds an exchanged camera.
void MoJuWizard::StartSerialCheck(int rounds, int intervalMs) {
  if (!pCheckSNTimer) return;
  checkSNRounds = rounds;
  pCheckSNTimer->start(intervalMs);
}

void MoJuWizard::StopSerialCheck() {
  if (pCheckSNTimer) pCheckSNTimer->stop();
}
