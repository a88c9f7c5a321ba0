/*
 * Decides at start-up which SDK the program works with, how many camera positions count as found
 * and the one image size they share. CheckCameraID first lets camera addresses be repaired, then
 * tries uEye, then MV, and settles for a fixed size without an SDK when neither answers. Either
 * search opens a single camera just to read its sensor and releases it again, so that the camera
 * can be opened later for real work. The results are left in globals, which CameraDevice and the
 * views rely on from then on.
 */
#include "cameras/cameradiscovery.h"

#include <QThread>

#include <cstdio>

#include <glog/logging.h>

#include "cameras/cameraiprepair.h"
#include "cameras/camerasdk.h"
#include "core/globals.h"
#include "platform/camsdk/camsdk.h"

using namespace mvsdk;

int gOW = 0;
int gOH = 0;
int gSensorColor = 0;
MvImageResolution gImageResolution{};
MvDeviceInfo gCList[kMvMaxCameras] = {};

namespace {

constexpr int kIpRepairSettleMs = 6000;
constexpr int kUEyeSettleMs = 3000;
// Counted from 0, so this is the eleventh preset.
constexpr int kPresetFor2592 = 10;
constexpr int kNoCameraWidth = 1920;
constexpr int kNoCameraHeight = 1080;

// The count of 2 lets positions 0 and 1 pass the check in CameraOpen and be marked open although
// no SDK is in use.
void NoCamera() {
  gCameraID = static_cast<int>(CameraSdk::None);
  gFindCamera = 2;
  gImageW = kNoCameraWidth;
  gImageH = kNoCameraHeight;
}

// uEye first: true when a uEye camera answered and the uEye SDK is chosen.
bool DiscoverUEye() {
  ueyesdk::UEyeSdk& ueye = CameraSdks::UEye();
  int count = 0;
  int handle = ueyesdk::kIsUseDeviceId;
  // Until the sensor has been read no global is touched, so each early return leaves the way clear
  // for DiscoverMv.
  if (ueye.is_GetNumberOfCameras(&count) != ueyesdk::kIsSuccess || count <= 0) return false;
  if (ueye.is_InitCamera(&handle, nullptr) != ueyesdk::kIsSuccess) return false;
  ueyesdk::UEyeSensorInfo info{};
  if (ueye.is_GetSensorInfo(handle, &info) != ueyesdk::kIsSuccess) {
    ueye.is_ExitCamera(handle);
    return false;
  }
  gCameraID = static_cast<int>(CameraSdk::UEye);
  gImageW = static_cast<int>(info.maxWidth);
  gImageH = static_cast<int>(info.maxHeight);
  QThread::msleep(kUEyeSettleMs);
  // Cameras are counted again after the pause, and this count is the one that stands. Zeroing
  // first keeps the earlier number from surviving a failed call.
  count = 0;
  ueye.is_GetNumberOfCameras(&count);
  gFindCamera = count;
  ueye.is_ExitCamera(handle);
  return true;
}

void DiscoverMv() {
  MvSdk& mv = CameraSdks::Mv();
  // In: the room in gCList; out: the number of cameras found.
  int count = kMvMaxCameras;
  mv.CameraEnumerateDevice(gCList, &count);
  int handle = 0;
  if (count <= 0 || mv.CameraInit(&gCList[0], -1, -1, &handle) != kMvOk) {
    NoCamera();
    return;
  }
  MvCapability cap{};
  mv.CameraGetCapability(handle, &cap);
  gOH = cap.maxHeight;
  gOW = cap.maxWidth;
  gSensorColor = cap.isMono ? 0 : 1;
  // Only the first camera is asked, and its size then holds for every position.
  const MvWorkingSize size = ChooseMvWorkingSize(cap, gisCut != 0);
  gImageW = size.width;
  gImageH = size.height;
  gImageResolution = size.preset;
  gCameraID = static_cast<int>(CameraSdk::Mv);
  gFindCamera = count;
  mv.CameraUnInit(handle);
  // The list is read again now that the camera is released; gFindCamera keeps the count of the
  // first reading.
  int again = kMvMaxCameras;
  mv.CameraEnumerateDevice(gCList, &again);
}

}  // namespace

MvWorkingSize ChooseMvWorkingSize(const MvCapability& cap, bool cut) {
  MvWorkingSize s;
  s.width = cap.maxWidth;
  s.height = cap.maxHeight;
  // The record a 2592-wide sensor gets without its preset: the whole sensor.
  s.preset.index = kMvCustomResolution;
  std::snprintf(s.preset.description, sizeof s.preset.description, "%dx%d", cap.maxWidth,
                cap.maxHeight);
  s.preset.fovWidth = s.preset.width = cap.maxWidth;
  s.preset.fovHeight = s.preset.height = cap.maxHeight;
  // Without cropping the size and the preset record both stay at the whole sensor.
  if (!cut) return s;
  // The width alone picks the case: a 2048 x 1536 sensor works at 1600 x 1200, a 1920 x 1080 one
  // stays at full size.
  switch (cap.maxWidth) {
    case 1280:
      s.width = 1120;
      s.height = 840;
      break;
    case 2048:
      s.width = 1600;
      s.height = 1200;
      break;
    case 2592:
      // Index 10 is read, so at least 11 presets are needed; a camera with 10 has only 0 to 9.
      if (cap.presetCount > kPresetFor2592) {
        s.usePreset = true;
        s.preset = cap.presets[kPresetFor2592];
        s.width = s.preset.width;
        s.height = s.preset.height;
      } else {
        LOG(INFO) << "camera discovery: the 2592-wide camera offers " << cap.presetCount
                  << " preset resolutions, not the eleventh; it works at its full " << cap.maxWidth
                  << " x " << cap.maxHeight;
      }
      break;
    case 3088:
      s.width = 2592;
      s.height = 1944;
      break;
    default: break;
  }
  return s;
}

void CheckCameraID() {
  // Cleared first, so these stay zero when a uEye camera or none is found.
  gOW = gOH = gSensorColor = 0;
  gImageResolution = MvImageResolution{};
  // The pause is spent only when the repair reports a count above zero, and it comes before the
  // searches so that repaired cameras can answer them.
  if (RepairAllCameraIP() > 0) QThread::msleep(kIpRepairSettleMs);
  MvSdk& mv = CameraSdks::Mv();
  mv.CameraSdkInit(0);
  mv.CameraUSBDeviceInit();
  if (!DiscoverUEye()) DiscoverMv();
  LOG(INFO) << "camera discovery: SDK " << gCameraID << ", " << gFindCamera << " camera(s), "
            << gImageW << " x " << gImageH;
}

QString CameraSdkVersionText() {
  if (CurrentCameraSdk() != CameraSdk::Mv) return QString();
  char text[64] = {};
  if (CameraSdks::Mv().CameraGetSdkVersion(text, sizeof text) != kMvOk) return QString();
  return QString::fromLatin1(text);
}
