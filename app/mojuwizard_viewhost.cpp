// The main window as the camera views' host: each operation hands a view
// the window's own field or runs the window's own step.
#include <QTimer>

#include "app/mojuwizard.h"

QWidget* MoJuWizard::ViewParent() { return this; }

bool* MoJuWizard::CameraOpenFlag(int camera) { return &isCameraOpen[camera]; }

std::atomic<bool>* MoJuWizard::CameraDisconnectedFlag() { return &isCameraDisconnected; }

bool MoJuWizard::IsSafetyDoorShot() const { return isSafetyDoorShot != 0; }

int& MoJuWizard::ResultImageState(int camera, int d) { return imageState[camera][d]; }

int MoJuWizard::EditDetection() const { return editDetect; }

void MoJuWizard::RestartDrawHint(int ms) {
  if (pDrawHintTimer) pDrawHintTimer->start(ms);
}

IndexButton* MoJuWizard::SidePanel() { return pIndexButton; }

int MoJuWizard::ScreenState() const { return displayState; }

int MoJuWizard::ShownCamera() const { return showCamera; }

void MoJuWizard::ShowCameraFullScreen(int camera) {
  showCamera = camera;
  ChangeCammer();
}
