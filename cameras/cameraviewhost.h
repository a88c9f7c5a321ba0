#pragma once

#include <atomic>

class CammerWidget;
class DrawROIWidget;
class IndexButton;
class QWidget;

// Scales of the views' layout: view pixels per image pixel of a layout cell
// (scaleX, scaleY) and the cell size divided by the screen size (zoomX,
// zoomY; 1 when a view is shown alone).
struct ViewScales {
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  float zoomX = 1.0f;
  float zoomY = 1.0f;
};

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

  // --- what the painter, the touch editor and the area page read and set ---
  // The drawing tool chosen on the area page (DrawTool), freehand drawing
  // with the polygon tool, and the copy tool armed.
  virtual int& DrawToolChoice() = 0;
  virtual bool& DrawHandChoice() = 0;
  virtual bool& CopyAreaChoice() = 0;
  // The run state (RunState), the detection the cycle evaluated last, and
  // whether the beginner wizard runs.
  virtual int RunStateNow() const = 0;
  virtual int CurrentDetection() const = 0;
  virtual bool NewUserModeOn() const = 0;
  virtual ViewScales Scales() const = 0;
  // Seconds left of the first detection below gDNum whose delay timer
  // runs; 0 when none runs.
  virtual float DelayLeft() const = 0;
  // Frames taken over from camera in the last second.
  virtual int FramesPerSecond(int camera) const = 0;
  // The area page, null before it is built.
  virtual DrawROIWidget* AreaPage() = 0;
  // The view of camera 0..7, null out of range or before it is built.
  virtual CammerWidget* CameraView(int camera) = 0;
  // The detection whose ROI block the area page edits, set; the screen
  // state set; the IO status bar (null before it is built).
  virtual void SetEditDetection(int d) = 0;
  virtual void SetScreenState(int state) = 0;
  virtual QWidget* IoStatusBar() = 0;
};
