#pragma once

// The MindVision (MV) camera SDK as the monitor uses it: our own declaration
// of the operations and records the camera code needs, so that the drivers
// are written against one interface whatever side serves it (the vendor
// library wrapped, or the camera simulator). Only the fields named here are
// relied upon; everything else about the vendor's records is left out.
//
// Return codes: kMvOk (0) is success; every other value is a failure whose
// number is only logged. Handles are positive ints; 0 or below addresses
// nothing.
//
// Thread: every operation may be called from any thread; a side serialises
// its own state. CameraGetImageBuffer blocks the calling thread (the grab
// thread) for at most its time-out. The connection callback may run on a
// thread of the SDK.

#include <cstdint>

namespace mvsdk {

constexpr int kMvOk = 0;
constexpr int kMvError = -1;          // generic failure
constexpr int kMvNoDevice = -4;       // the device record names no attached camera
constexpr int kMvBusy = -5;           // the camera is already open
constexpr int kMvBadHandle = -6;      // the handle addresses no open camera
constexpr int kMvBadParameter = -7;   // a value out of range (resolution outside the sensor ...)
constexpr int kMvTimeout = -12;       // no frame within the time-out
constexpr int kMvDisconnected = -37;  // the camera went away; the handle is dead

constexpr int kMvMaxCameras = 12;  // enumeration capacity the monitor uses
constexpr int kMvMaxPresets = 16;  // preset resolutions a capability record carries
constexpr int kMvTextLen = 32;     // bytes of a text field, NUL included

// ISP output formats (CameraSetIspOutFormat) and raw media types.
constexpr unsigned kMvIspMono8 = 0x01080001u;  // 8-bit grey, one byte per pixel
constexpr unsigned kMvIspBgr24 = 0x02180014u;  // 24-bit colour, bytes blue, green, red per pixel

constexpr int kMvMirrorHorizontal = 0;  // CameraSetMirror direction
constexpr int kMvMirrorVertical = 1;
constexpr int kMvCustomResolution = 255;  // MvImageResolution::index of a custom crop

constexpr unsigned kMvStateDisconnected = 0;  // connection callback states
constexpr unsigned kMvStateConnected = 1;

// One attached camera as enumeration lists it.
struct MvDeviceInfo {
  char friendlyName[kMvTextLen];
  char serial[kMvTextLen];  // zero-terminated serial number
  int deviceKey;            // identifies the physical camera to the side that listed it
};

// A resolution: the sensor window (field of view) and the output size.
// Offsets and sizes in sensor pixels. index 255 is a custom window, other
// values name an entry of the capability's preset list.
struct MvImageResolution {
  int index;
  char description[kMvTextLen];
  int fovOffsetX;
  int fovOffsetY;
  int fovWidth;
  int fovHeight;
  int width;   // output width
  int height;  // output height
};

// What an opened camera can do.
struct MvCapability {
  int maxWidth;   // sensor width, pixels
  int maxHeight;  // sensor height, pixels
  int isMono;     // 1: monochrome sensor
  int presetCount;
  MvImageResolution presets[kMvMaxPresets];
};

// Describes the frame behind a raw buffer (CameraGetImageBuffer) and, after
// CameraImageProcess, the processed output.
struct MvFrameHead {
  int width;
  int height;
  unsigned mediaType;     // kMvIspMono8 or kMvIspBgr24 layout of the raw buffer
  int bytes;              // bytes of the raw buffer
  std::uint64_t frameNo;  // counts the camera's frames from 0
};

// Connection callback: state kMvStateDisconnected or kMvStateConnected.
using MvConnectionCallback = void (*)(int handle, unsigned state, unsigned parameter,
                                      void* context);

class MvSdk {
 public:
  virtual ~MvSdk() = default;

  // --- SDK and enumeration ---
  virtual int CameraSdkInit(int language) = 0;
  virtual int CameraUSBDeviceInit() = 0;
  // *count: capacity of list on entry, cameras listed on return.
  virtual int CameraEnumerateDevice(MvDeviceInfo* list, int* count) = 0;
  // paramLoad, team: -1 for the camera's own defaults. *handle > 0 on success.
  virtual int CameraInit(const MvDeviceInfo* device, int paramLoad, int team, int* handle) = 0;
  virtual int CameraUnInit(int handle) = 0;
  virtual int CameraGetCapability(int handle, MvCapability* capability) = 0;
  // Zero-terminated version text of the SDK into buffer (size bytes).
  virtual int CameraGetSdkVersion(char* buffer, int size) = 0;

  // --- image format ---
  virtual int CameraSetImageResolution(int handle, const MvImageResolution* resolution) = 0;
  virtual int CameraSetWbMode(int handle, int automatic) = 0;
  virtual int CameraSetIspOutFormat(int handle, unsigned format) = 0;
  virtual int CameraSetMonochrome(int handle, int enable) = 0;
  virtual int CameraSetMediaType(int handle, int index) = 0;
  virtual int CameraSetMirror(int handle, int direction, int enable) = 0;

  // --- acquisition settings ---
  virtual int CameraSetFrameSpeed(int handle, int speed) = 0;
  virtual int CameraSetTriggerMode(int handle, int mode) = 0;  // 0 continuous
  virtual int CameraSetAnalogGain(int handle, int gain) = 0;
  virtual int CameraGetAnalogGain(int handle, int* gain) = 0;
  virtual int CameraSetAeState(int handle, int automatic) = 0;
  virtual int CameraSetAeTarget(int handle, int target) = 0;
  virtual int CameraSetAeExposureRange(int handle, double minUs, double maxUs) = 0;
  virtual int CameraSetAntiFlick(int handle, int enable) = 0;
  virtual int CameraSetExposureTime(int handle, double microseconds) = 0;
  virtual int CameraGetExposureTime(int handle, double* microseconds) = 0;
  virtual int CameraSetContrast(int handle, int contrast) = 0;
  virtual int CameraSetSharpness(int handle, int sharpness) = 0;
  virtual int CameraSetGamma(int handle, int gamma) = 0;
  virtual int CameraSetOnceWB(int handle) = 0;
  // Text command (e.g. "set_online_detect_interval(500)"); result may be null.
  virtual int CameraCommonCall(int handle, const char* command, char* result, int resultSize) = 0;

  // --- connection ---
  virtual int CameraSetConnectionStatusCallback(int handle, MvConnectionCallback callback,
                                                void* context) = 0;

  // --- grabbing ---
  virtual int CameraPlay(int handle) = 0;
  virtual int CameraStop(int handle) = 0;
  // Waits at most timeoutMs for the next frame. On success *raw points to the
  // SDK's raw buffer (owned by the SDK) until CameraReleaseImageBuffer.
  virtual int CameraGetImageBuffer(int handle, MvFrameHead* head, unsigned char** raw,
                                   unsigned timeoutMs) = 0;
  // Converts a raw frame into the ISP output format (rows without gaps, the
  // resolution's output size) into out, which the caller sizes; head then
  // describes the output.
  virtual int CameraImageProcess(int handle, const unsigned char* raw, unsigned char* out,
                                 MvFrameHead* head) = 0;
  virtual int CameraReleaseImageBuffer(int handle, unsigned char* raw) = 0;

  // --- identity ---
  // Zero-terminated serial number into buffer (kMvTextLen bytes).
  virtual int CameraReadSN(int handle, char* buffer, int level) = 0;
};

}  // namespace mvsdk
