#pragma once

#include <atomic>

class IndexButton;
class QWidget;

// What a camera view (CammerWidget) needs of the window that holds it; the
// main window implements it. The views keep the host for their lifetime, so
// it outlives them; every flag and state handed out is the window's own
// field, not a copy. GUI thread only, except the two flags given to the
// camera's driver (see cameras/cameratarget.h).
class CameraViewHost {
 public:
  virtual ~CameraViewHost() = default;

  // The widget the views are children of.
  virtual QWidget* ViewParent() = 0;
  // The open flag of camera index, set and cleared by its driver.
  virtual bool* CameraOpenFlag(int camera) = 0;
  // Set by the MV connection callback when a camera drops (an SDK thread).
  virtual std::atomic<bool>* CameraDisconnectedFlag() = 0;
  // The shot being shown was fired by the safety door.
  virtual bool IsSafetyDoorShot() const = 0;
  // The fate of camera's result image of detection d (ImageState), moved on
  // by the view when it captions the held image.
  virtual int& ResultImageState(int camera, int d) = 0;
  // The detection whose ROI block the area page edits.
  virtual int EditDetection() const = 0;
  // Restarts the area page's drawing hint (after a slider change) for ms.
  virtual void RestartDrawHint(int ms) = 0;
  // The side button panel, null before it is built.
  virtual IndexButton* SidePanel() = 0;
  // What the screen shows (DisplayState).
  virtual int ScreenState() const = 0;
  // The camera shown full screen, numCamera while the grid is shown; and
  // showing one camera full screen (the views are laid out again).
  virtual int ShownCamera() const = 0;
  virtual void ShowCameraFullScreen(int camera) = 0;
};
