#include "cameras/lostcamera.h"

#include <glog/logging.h>

#include "core/globals.h"

// Seam until the lost-camera recovery is built. The inspection cycle reports
// a disconnected camera on every pass (every 3 ms) while nothing clears the
// report: each camera is logged once, not on every pass.
void CameraCheck(int camera) {
  static bool logged[kMaxCameras] = {};
  if (camera >= 0 && camera < kMaxCameras) {
    if (logged[camera]) return;
    logged[camera] = true;
  }
  LOG(INFO) << "camera " << camera + 1 << " reported lost (lost-camera handling not built yet)";
}

// Seam until the lost-camera recovery is built.
void CameraRestart() {}
