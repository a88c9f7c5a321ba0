#pragma once

// Lost-camera handling: a camera that stops delivering frames, reports a
// disconnection or comes back as another camera makes the monitor declare
// all cameras lost (CameraCheck); the inspection cycle then holds the
// machine with clamping forbidden and tries every 3 s to bring every camera
// back (CameraRestart), after which detection resumes by itself.
//
// State: gisLost (set only by CameraCheck, cleared only by CameraRestart),
// gLost (loss events since the counters were reset), and what the window
// holding the views keeps for them (LostCameraHost): the open and
// disconnect flags, the stall counts, the time each frame was taken over and
// the serial check.
// Thread: GUI thread only; nothing here runs a nested event loop.

#include "cameras/cameraviewhost.h"

class CammerWidget;

// What the lost-camera handling needs of the window that holds the camera
// views; the main window implements it and installs itself with
// SetLostCameraHost at start-up. GUI thread only.
class LostCameraHost : public CameraViewHost {
 public:
  // Detection was stopped by the operator (the outputs are left alone).
  virtual bool DetectionStopped() const = 0;
  // The view of camera index (0-based), null when there is none.
  virtual CammerWidget* LostCameraView(int camera) = 0;
  // No frame of camera index counts as taken over any more.
  virtual void ForgetFrameTaken(int camera) = 0;
  // The seconds without a new frame of camera index count from now.
  virtual void RestartStallCount(int camera) = 0;
  // Starts the serial check: rounds checks, one every intervalMs; and stops it.
  virtual void StartSerialCheck(int rounds, int intervalMs) = 0;
  virtual void StopSerialCheck() = 0;
};

// The host of the lost-camera handling; null (the default) makes both
// operations below do nothing beyond the loss bookkeeping.
void SetLostCameraHost(LostCameraHost* host);

// Declares the cameras lost because of camera `camera` (0-based). Nothing
// while gisLost is already set or no camera SDK is in use. Otherwise:
// gisLost set, gLost + 1, the operation record "The %1th Camera Lost, %2"
// (entry 332: gLost, camera + 1), the file log; clamping forbidden and
// published unless detection is stopped; the warning (entry 39) in the
// lost-camera box when WizardPara::lostCameraWarn is on (the side panel
// repainted first), else in the plain warning box, shown without waiting;
// every view in use shows NG and its camera stops and closes (its grab
// thread ends), the frames left in the grab buffers no longer count as new
// and no view's frame counts as taken; a running serial check stops.
void CameraCheck(int camera);

// One recovery attempt (the cycle calls it on every pass while gisLost is
// set). The SDK must list at least numCamera cameras (uEye: the camera
// count; MV: after every network interface of "/proc/net/dev" under the
// system root whose name does not contain "lo" was flushed, taken down and
// up again through the host-actions layer, a new enumeration into gCList);
// otherwise the attempt ends and the cameras stay lost. Then gisLost is
// cleared, the plain warning box hidden, every view in use opens (by its
// bound serial) and starts its camera, "Camera Restart" is recorded and,
// with the MV SDK, the serial check runs 5 rounds at 1 s. A camera that did
// not open makes the cameras lost again (CameraCheck of the highest such
// view); when all opened, isCameraDisconnected is cleared, the stall counts
// start over and the frame speed is applied (CameraSetSpeed).
void CameraRestart();
