#pragma once

#include <atomic>

class QObject;

// What a camera driver and its grab thread need of the camera's view. The
// view (CammerWidget) owns everything named here, allocates the buffers once
// at the working resolution before it opens its camera, and keeps them for
// the life of the process; the driver only writes into them.
//
//   grabBuffer   pGrabBuf, gColorLen bytes: the newest frame, written by the
//                grab thread under pMutex together with isImageFill[camIndex]
//   ispBuffer    pIspBuf, 4 * gImageLen bytes: SDK processing output (grab
//                thread only)
//   rgbaBuffer   pRgbaBuf, gColorLen bytes, colour mode only: the 32-bit
//                conversion before the grab copy (grab thread only)
//   openFlag     the window's open flag of the camera (CameraViewHost::
//                CameraOpenFlag): set and cleared by the driver only (GUI
//                thread); may be null
//   disconnected the window's CameraViewHost::CameraDisconnectedFlag: set by
//                the MV connection callback (any thread); may be null
//   threadParent the view: parent object of the grab thread; may be null
struct CameraTarget {
  unsigned char* grabBuffer = nullptr;
  unsigned char* ispBuffer = nullptr;
  unsigned char* rgbaBuffer = nullptr;
  bool* openFlag = nullptr;
  std::atomic<bool>* disconnected = nullptr;
  QObject* threadParent = nullptr;
};
