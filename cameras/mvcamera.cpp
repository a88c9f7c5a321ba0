// The MV side of CameraDevice: open, configure and grab.

#include "cameras/cameradevice.h"
#include "cameras/cameradiscovery.h"
#include "cameras/cameraidentity.h"
#include "core/globals.h"
#include "core/oprecord.h"
#include "platform/camsdk/camsdk.h"
#include "platform/supportlib/pixelconvert.h"

using namespace mvsdk;

namespace {
constexpr unsigned kGrabWaitMs = 100;
constexpr int kMirrorWidthLimit = 2048;  // sensors narrower than this are mirrored in grey mode
}  // namespace

bool CameraDevice::openMv() {
  int handle = 0;
  const int rc = OpenMvCameraForPosition(camIndex_, &handle);
  if (rc != kMvOk) {
    InsertRecord(QStringLiteral("Mind Fail = %1").arg(rc));
    mvHandle = 0;
    setOpen(false);
    return false;
  }
  mvHandle = handle;
  setOpen(true);
  configureMv();
  return true;
}

void CameraDevice::configureMv() {
  MvSdk& mv = CameraSdks::Mv();
  // Resolution: the preset chosen at discovery, or the centred crop.
  if (gOW == 2592 && gisCut) {
    mv.CameraSetImageResolution(mvHandle, &gImageResolution);
  } else {
    MvImageResolution r{};
    r.index = kMvCustomResolution;
    r.fovOffsetX = (gOW - gImageW) / 2;
    r.fovOffsetY = (gOH - gImageH) / 2;
    r.fovWidth = r.width = gImageW;
    r.fovHeight = r.height = gImageH;
    mv.CameraSetImageResolution(mvHandle, &r);
  }
  // Output format.
  if (gSensorColor) {
    // A 2048-wide sensor greys by monochrome mode after the format, the
    // others by media type before it.
    const unsigned format = gisColor ? kMvIspBgr24 : kMvIspMono8;
    const int grey = gisColor ? 0 : 1;
    mv.CameraSetWbMode(mvHandle, 0);
    if (gOW == 2048) {
      mv.CameraSetIspOutFormat(mvHandle, format);
      mv.CameraSetMonochrome(mvHandle, grey);
    } else {
      mv.CameraSetMediaType(mvHandle, grey);
      mv.CameraSetIspOutFormat(mvHandle, format);
    }
  } else {
    mv.CameraSetIspOutFormat(mvHandle, kMvIspMono8);
    mv.CameraSetMonochrome(mvHandle, 0);
  }
  // Mirror: vertical only for narrow sensors in grey mode.
  mv.CameraSetMirror(mvHandle, kMvMirrorHorizontal, 0);
  mv.CameraSetMirror(mvHandle, kMvMirrorVertical, gOW < kMirrorWidthLimit && !gisColor ? 1 : 0);
  // Speed, connection watch.
  mv.CameraSetFrameSpeed(mvHandle, 0);
  mv.CameraSetConnectionStatusCallback(mvHandle, &CameraDevice::MindConnectStateCallBack, this);
  mv.CameraCommonCall(mvHandle, "set_online_detect_interval(500)", nullptr, 0);
}

void CameraDevice::grabMv() {
  MvSdk& mv = CameraSdks::Mv();
  if (mv.CameraGetImageBuffer(mvHandle, &mvFrameHead, &mvRawBuffer, kGrabWaitMs) != kMvOk) return;
  // The buffers hold exactly one frame of the working size: a frame of any
  // other size (a camera that refused the resolution) is not copied.
  if (mvFrameHead.width != gImageW || mvFrameHead.height != gImageH) {
    logFrameProblemOnce(
        QStringLiteral("delivers %1 x %2 frames instead of %3 x %4; they are dropped")
            .arg(mvFrameHead.width)
            .arg(mvFrameHead.height)
            .arg(gImageW)
            .arg(gImageH));
    mv.CameraReleaseImageBuffer(mvHandle, mvRawBuffer);
    return;
  }
  if (mv.CameraImageProcess(mvHandle, mvRawBuffer, target.ispBuffer, &mvFrameHead) == kMvOk) {
    const bool colourOut = mvFrameHead.mediaType == kMvIspBgr24;
    if (gisColor) {
      // A mono sensor delivers 8-bit output even in colour mode.
      if (colourOut) RGB2RGBA(target.rgbaBuffer, target.ispBuffer, gImageW, gImageH);
      else Gray2RGBA(target.ispBuffer, reinterpret_cast<int*>(target.rgbaBuffer), gImageW, gImageH);
      publish(target.rgbaBuffer);
    } else if (!colourOut) {
      publish(target.ispBuffer);
    } else {
      logFrameProblemOnce(QStringLiteral("delivers colour frames in grey mode; they are dropped"));
    }
  }
  mv.CameraReleaseImageBuffer(mvHandle, mvRawBuffer);
}
