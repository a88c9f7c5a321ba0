#include "cameras/lostcamera.h"

#include <glog/logging.h>

// Seam until the lost-camera recovery is built: the request is logged.
void CameraCheck(int camera) {
  LOG(INFO) << "camera " << camera + 1 << " reported lost (lost-camera handling not built yet)";
}

// Seam until the lost-camera recovery is built.
void CameraRestart() {}
