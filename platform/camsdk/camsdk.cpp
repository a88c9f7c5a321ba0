/*
 * Holds the process-wide pointers to the MV and uEye sides and hands out references to them. If
 * either is null on use, both are set to one simulator built from the environment, so the two
 * families share its state. The pointers have no lock, so they must be settled before other
 * threads use them.
 */
#include "platform/camsdk/camsdk.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <glog/logging.h>

#include "platform/camsdk/camerasim.h"

namespace CameraSdks {

namespace {

mvsdk::MvSdk* gMv = nullptr;
ueyesdk::UEyeSdk* gUEye = nullptr;
// The side made from the environment; kept for the life of the process.
std::unique_ptr<CameraSimulator> gOwnedSimulator;

void EnsureSide() {
  // One null pointer is enough to replace both, even a side that Install had set.
  if (!gMv || !gUEye) InstallFromEnvironment();
}

}  // namespace

mvsdk::MvSdk& Mv() {
  EnsureSide();
  return *gMv;
}

ueyesdk::UEyeSdk& UEye() {
  EnsureSide();
  return *gUEye;
}

void InstallFromEnvironment() {
  const char* side = std::getenv("MOULD_CAMERA_SDK");
  if (side && *side && std::strcmp(side, "simulated") != 0) {
    LOG(INFO) << "camera SDK side \"" << side
              << "\" is not part of this build; the camera simulator serves the cameras";
  }
  auto sim = std::make_unique<CameraSimulator>();
  const char* config = std::getenv("MOULD_CAMERA_SIM");
  if (config && *config) {
    std::string error;
    if (!sim->loadConfigFile(config, &error)) {
      LOG(INFO) << "camera simulator: " << error << "; no camera is attached";
    } else {
      sim->startCommandFile();
    }
  }
  // Destroys any earlier simulator, so references to it must no longer be in use.
  gOwnedSimulator = std::move(sim);
  gMv = gOwnedSimulator.get();
  gUEye = gOwnedSimulator.get();
}

void Install(mvsdk::MvSdk* mv, ueyesdk::UEyeSdk* ueye) {
  gMv = mv;
  gUEye = ueye;
}

void Reset() {
  gMv = nullptr;
  gUEye = nullptr;
}

}  // namespace CameraSdks
