// The uEye side of CameraDevice: open, configure and grab.
//
// The uEye image memory holds 8-bit frames of gImageW x gImageH whose rows
// are ueyePitch bytes apart. The SDK writes each new frame into it on its own
// thread; a frame is new when its bytes differ from the last copy taken. In
// colour mode the 8-bit frame is expanded into the 32-bit frame layout (grey
// in blue, green and red); only gImageLen bytes of the memory are ever read.

#include <QMutexLocker>

#include <glog/logging.h>

#include "cameras/cameradevice.h"
#include "cameras/cameraidentity.h"
#include "cameras/framecopy.h"
#include "core/globals.h"
#include "platform/camsdk/camsdk.h"
#include "platform/supportlib/pixelconvert.h"

using namespace ueyesdk;

namespace {
constexpr unsigned kPixelClockAtOpen = 15;
}

bool CameraDevice::openUEye() {
  int handle = 0;
  if (!OpenUEyeCameraForPosition(camIndex_, &handle)) {
    setOpen(false);
    return false;
  }
  UEyeSdk& ueye = CameraSdks::UEye();
  ueyeHandle = handle;
  setOpen(true);
  ueye.is_GetColorDepth(ueyeHandle, &ueyeBitsPerPixel, &ueyeColorMode);
  ueyeBitsPerPixel = 8;
  ueyeColorMode = kIsColorModeMono8;
  ueye.is_SetColorMode(ueyeHandle, kIsColorModeMono8);
  ueyeImageMem = nullptr;
  if (ueye.is_AllocImageMem(ueyeHandle, gImageW, gImageH, ueyeBitsPerPixel, &ueyeImageMem,
                            &ueyeMemId) != kIsSuccess ||
      !ueyeImageMem) {
    LOG(INFO) << "camera " << camIndex_ + 1 << ": the uEye SDK has no image memory for " << gImageW
              << " x " << gImageH << " pixels; the camera stays closed";
    ueyeImageMem = nullptr;
    ueye.is_ExitCamera(ueyeHandle);
    setOpen(false);
    return false;
  }
  if (ueye.is_GetImageMemPitch(ueyeHandle, ueyeMemId, &ueyePitch) != kIsSuccess ||
      ueyePitch < gImageW) {
    ueyePitch = gImageW;
  }
  ueye.is_SetImageMem(ueyeHandle, ueyeImageMem, ueyeMemId);
  int size[2] = {gImageW, gImageH};
  ueye.is_AOI(ueyeHandle, kIsAoiImageSetSize, size, sizeof size);
  double scratch1 = 0, scratch2 = 0;
  ueye.is_SetAutoParameter(ueyeHandle, kIsAutoParameterDefault, &scratch1, &scratch2);
  unsigned clock = kPixelClockAtOpen;
  ueye.is_PixelClock(ueyeHandle, kIsPixelClockSet, &clock, sizeof clock);
  return true;
}

void CameraDevice::grabUEye() {
  const auto* mem = reinterpret_cast<const unsigned char*>(ueyeImageMem);
  if (!mem || !pMutex) return;
  const std::size_t pitch = std::size_t(ueyePitch);
  const std::size_t width = std::size_t(gImageW);
  if (gisColor) {
    // The last 8-bit copy is kept in the ISP buffer (unused by uEye).
    if (PlaneRowsEqual(target.ispBuffer, width, mem, pitch, width, gImageH)) return;
    CopyPlaneRows(target.ispBuffer, width, mem, pitch, width, gImageH);
    Gray2RGBA(target.ispBuffer, reinterpret_cast<int*>(target.rgbaBuffer), gImageW, gImageH);
    publish(target.rgbaBuffer);
    return;
  }
  // Only this thread writes the grab buffer: comparing outside the lock is safe.
  if (PlaneRowsEqual(target.grabBuffer, width, mem, pitch, width, gImageH)) return;
  QMutexLocker lock(pMutex);
  CopyPlaneRows(target.grabBuffer, width, mem, pitch, width, gImageH);
  isImageFill[cameraIndex()] = true;
}
