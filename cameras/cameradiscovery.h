#pragma once

#include <QString>

#include "platform/camsdk/mvsdk.h"

// Camera discovery at start-up: which SDK has cameras, how many, and the
// working resolution gImageW x gImageH shared by all cameras. Sets
// gCameraID, gFindCamera, gImageW, gImageH and, for MV cameras, the globals
// below. Without a camera: CameraSdk::None, gFindCamera 2, 1920 x 1080.
// Thread: GUI thread, once, after the settings are loaded (it reads gisCut)
// and before any camera view exists.
void CheckCameraID();

// MV discovery results (zero until an MV camera is found).
extern int gOW;                                           // sensor width of the first MV camera
extern int gOH;                                           // sensor height of the first MV camera
extern int gSensorColor;                                  // the first MV camera has a colour sensor
extern mvsdk::MvImageResolution gImageResolution;         // resolution passed to 2592-wide sensors
extern mvsdk::MvDeviceInfo gCList[mvsdk::kMvMaxCameras];  // MV cameras in enumeration order

// Working resolution of an MV sensor. With cropping allowed (cut): 1280 wide
// gives 1120 x 840, 2048 gives 1600 x 1200, 2592 the camera's preset number
// 10 (usePreset; when the camera offers fewer presets, the whole sensor),
// 3088 gives 2592 x 1944, any other width the sensor size; without cropping
// always the sensor size.
struct MvWorkingSize {
  int width = 0;
  int height = 0;
  bool usePreset = false;
  mvsdk::MvImageResolution preset{};
};
MvWorkingSize ChooseMvWorkingSize(const mvsdk::MvCapability& capability, bool cut);

// The MV SDK's version text, empty when the MV SDK is not in use (the main
// window writes it to the operation record at start-up).
QString CameraSdkVersionText();
