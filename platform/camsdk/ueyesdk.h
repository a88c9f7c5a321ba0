#pragma once

// The IDS uEye camera SDK as the monitor uses it: our own declaration of the
// operations and records the camera code needs (see mvsdk.h for the idea).
//
// Return codes: kIsSuccess (0) is success, every other value a failure.
// Handles: positive ints returned by is_InitCamera.
//
// Image memory: allocated by the SDK (is_AllocImageMem) and owned by it until
// is_FreeImageMem. Rows are kIsPitchAlign-aligned: a row occupies
// is_GetImageMemPitch bytes, which may exceed width * bits / 8. Once capture
// runs the SDK writes every new frame into the active memory on a thread of
// its own, while the application may be reading it.
//
// Thread: every operation may be called from any thread.

namespace ueyesdk {

constexpr int kIsSuccess = 0;
constexpr int kIsNoSuccess = -1;
constexpr int kIsInvalidHandle = 1;
constexpr int kIsOutOfMemory = 2;
constexpr int kIsInvalidParameter = 125;
constexpr int kIsNotConnected = 3;  // the camera went away

constexpr int kIsUseDeviceId = 0x8000;  // is_InitCamera: the handle names a device id (1-based)
constexpr int kIsColorModeMono8 = 6;    // 8 bits per pixel grey
constexpr int kIsAoiImageSetSize = 5;   // is_AOI: param is int[2] width, height
constexpr int kIsPixelClockSet = 6;     // is_PixelClock: param is one unsigned (MHz)
constexpr int kIsExposureSet = 12;      // is_Exposure: param is one double (ms)
constexpr int kIsAutoParameterDefault = 0x8024;  // is_SetAutoParameter: leave the SDK's automatics
constexpr int kIsWait = 1;                       // is_CaptureVideo: wait for the first frame
constexpr int kIsForceVideoStop = 0x4000;        // is_StopLiveVideo
constexpr int kIsPitchAlign = 4;                 // bytes a memory row is aligned to
constexpr int kIsTextLen = 32;

struct UEyeSensorInfo {
  char sensorName[kIsTextLen];
  int isColor;        // 1: colour sensor
  unsigned maxWidth;  // pixels
  unsigned maxHeight;
};

struct UEyeCameraInfo {
  char serialNumber[kIsTextLen];  // zero-terminated
  char id[kIsTextLen];
};

class UEyeSdk {
 public:
  virtual ~UEyeSdk() = default;

  virtual int is_GetNumberOfCameras(int* count) = 0;
  // *handle: 0 (first free camera) or device id | kIsUseDeviceId on entry;
  // the opened camera's handle on return. window: unused, may be null.
  virtual int is_InitCamera(int* handle, void* window) = 0;
  virtual int is_ExitCamera(int handle) = 0;
  virtual int is_GetSensorInfo(int handle, UEyeSensorInfo* info) = 0;
  virtual int is_GetCameraInfo(int handle, UEyeCameraInfo* info) = 0;

  virtual int is_GetColorDepth(int handle, int* bitsPerPixel, int* colorMode) = 0;
  virtual int is_SetColorMode(int handle, int mode) = 0;

  virtual int is_AllocImageMem(int handle, int width, int height, int bitsPerPixel, char** memory,
                               int* memId) = 0;
  virtual int is_GetImageMemPitch(int handle, int memId, int* pitch) = 0;
  virtual int is_SetImageMem(int handle, char* memory, int memId) = 0;
  virtual int is_FreeImageMem(int handle, char* memory, int memId) = 0;

  // Area of interest; kIsAoiImageSetSize takes int[2] {width, height}.
  virtual int is_AOI(int handle, unsigned command, void* param, unsigned paramBytes) = 0;
  virtual int is_SetAutoParameter(int handle, int parameter, double* value1, double* value2) = 0;
  virtual int is_PixelClock(int handle, unsigned command, void* param, unsigned paramBytes) = 0;
  virtual int is_Exposure(int handle, unsigned command, void* param, unsigned paramBytes) = 0;
  virtual int is_SetHardwareGain(int handle, int master, int red, int green, int blue) = 0;

  virtual int is_CaptureVideo(int handle, int wait) = 0;
  virtual int is_StopLiveVideo(int handle, int wait) = 0;
};

}  // namespace ueyesdk
