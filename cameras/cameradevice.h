#pragma once

#include <QString>

#include <string>

#include "cameras/cameratarget.h"
#include "platform/camsdk/mvsdk.h"

class CameraThread;

// The driver of one camera position (0..7): opens the physical camera of the
// position through the SDK in use (gCameraID), configures it with every
// image setting, runs its grab thread and applies the settings. The camera
// view (CammerWidget) is a CameraDevice: it fills `target` with its buffers
// and flags before it calls CameraOpen (a view derives from QWidget first and
// CameraDevice second, so that the driver ends before the view's children).
// Every operation except CameraOpen does nothing while the camera is not open.
//
// The working geometry (gImageW, gImageH, gImageLen, gColorLen, gisColor) is
// fixed before the first device opens and never changes afterwards.
// Thread: every operation on the GUI thread, except GrabOnce (grab thread)
// and MindConnectStateCallBack (an SDK thread).
class CameraDevice {
 public:
  // Registers the device as the driver of position camIndex (CameraDeviceAt).
  explicit CameraDevice(int camIndex);
  // Stops and closes an open camera. The views live as long as the process;
  // tests and tools end their devices.
  virtual ~CameraDevice();
  CameraDevice(const CameraDevice&) = delete;
  CameraDevice& operator=(const CameraDevice&) = delete;

  int cameraIndex() const { return camIndex_; }
  bool isOpen() const { return open_; }

  // Opens and configures the camera of this position and creates its grab
  // thread (not started); sets or clears the open flag.
  void CameraOpen();
  // Starts acquisition and the grab thread: 1 when started, 0 when not open.
  int CameraStart();
  // Stops acquisition and tells the grab thread to end.
  void CameraStop();
  // Marks the camera closed, waits for the grab thread, destroys it and
  // releases the SDK camera. Only after CameraStop.
  void CameraClose();
  // MV: continuous acquisition (trigger mode 0). The argument is not used.
  void CameraChangeTrig(bool);

  // Apply one setting of this position from CameraSettingsRecord().
  void SetAdjustPlus();
  void SetExposeTime();
  void SetContrast();
  void SetSharp();
  void SetGamma();
  void SetWB();
  // Frame speed (WizardPara::captureSpeed): uEye pixel clock, MV frame speed
  // (+1 in colour mode). Part of CameraSetSpeed, between stop and start.
  void ApplyFrameSpeed(int captureSpeed);

  // The serial number the open camera reports: the SDK's return code (0 on
  // success) and the text (empty when the read failed).
  int ReadSerial(std::string* serial) const;

  // One pass of the grab thread: copies a new frame, if there is one, into
  // the grab buffer under pMutex and sets isImageFill of this camera.
  void GrabOnce();

  // MV connection callback (registered with every MV camera, context = the
  // device): state 0 (disconnected) sets target.disconnected; nothing else.
  static void MindConnectStateCallBack(int handle, unsigned state, unsigned parameter,
                                       void* context);

  // --- the view's buffers and flags (see CameraTarget) ---
  CameraTarget target;

  // --- SDK state ---
  int ueyeHandle = 0;            // opened uEye camera
  char* ueyeImageMem = nullptr;  // SDK image memory, gImageW x gImageH, 8 bits; null when freed
  int ueyeColorMode = 0;         // 6: 8-bit mono
  int ueyeBitsPerPixel = 0;      // 8
  int ueyeMemId = 0;
  int ueyePitch = 0;                     // bytes from one row of the image memory to the next
  int mvHandle = 0;                      // MV camera; addressed only while above 0
  unsigned char* mvRawBuffer = nullptr;  // raw buffer of the last MV grab (the SDK's)
  mvsdk::MvFrameHead mvFrameHead{};      // frame head of the last MV grab
  CameraThread* pCamThread = nullptr;    // grab thread, created when the camera opens

 private:
  void setOpen(bool open);
  bool hasBuffers() const;
  bool openUEye();
  bool openMv();
  void configureMv();
  void grabUEye();
  void grabMv();
  void publish(const unsigned char* frame);  // grab copy under pMutex
  void logFrameProblemOnce(const QString& text);

  const int camIndex_;
  bool open_ = false;
  bool frameProblemLogged_ = false;  // grab thread only
};

// The driver registered for position index (0..7), or null.
CameraDevice* CameraDeviceAt(int index);

// Applies the frame speed of the settings in force (gpWPara) to every camera
// below numCamera that is open: stop, frame speed, start.
// Thread: GUI thread.
void CameraSetSpeed();
