/*
 * Runs one camera position through whichever SDK CurrentCameraSdk() reports, from opening the
 * camera to copying its frames into the view's grab buffer. CameraOpen prepares the camera and its
 * thread and applies the settings, CameraStart sets acquisition and the thread going, and each
 * GrabOnce hands the work to the grab code of the SDK in use. Stopping has two halves: CameraStop
 * only asks the thread to end, and CameraClose waits for it before it releases SDK memory and
 * handles, so the two must run in that order. The grab thread and the readers of a frame share the
 * grab buffer and isImageFill under pMutex.
 */
#include "cameras/cameradevice.h"

#include <QMutexLocker>

#include <cstring>

#include <glog/logging.h>

#include "cameras/camerasdk.h"
#include "cameras/camerasettings.h"
#include "cameras/camerathread.h"
#include "core/globals.h"
#include "core/wizardpara.h"
#include "platform/camsdk/camsdk.h"

namespace {

// Pointers only, the table owns no device. A second device built for the same position replaces
// the first one's entry.
CameraDevice* gDevices[kMaxCameras] = {};

}  // namespace

CameraDevice* CameraDeviceAt(int index) {
  return index >= 0 && index < kMaxCameras ? gDevices[index] : nullptr;
}

CameraDevice::CameraDevice(int camIndex) : camIndex_(camIndex) {
  if (camIndex_ >= 0 && camIndex_ < kMaxCameras) gDevices[camIndex_] = this;
}

// CameraStop has to come first: CameraClose waits for the grab thread without a time limit, and
// only CameraStop clears keepRunning.
CameraDevice::~CameraDevice() {
  if (open_) {
    CameraStop();
    CameraClose();
  }
  delete pCamThread;
  // The entry is cleared only while it still names this device, so a newer device registered for
  // the position stays reachable.
  if (camIndex_ >= 0 && camIndex_ < kMaxCameras && gDevices[camIndex_] == this)
    gDevices[camIndex_] = nullptr;
}

void CameraDevice::setOpen(bool open) {
  open_ = open;
  if (target.openFlag) *target.openFlag = open;
}

// The RGBA buffer counts only in colour mode; a grey target may leave it null.
bool CameraDevice::hasBuffers() const {
  return target.grabBuffer && target.ispBuffer && (!gisColor || target.rgbaBuffer);
}

void CameraDevice::logFrameProblemOnce(const QString& text) {
  if (frameProblemLogged_) return;
  frameProblemLogged_ = true;
  LOG(INFO) << "camera " << camIndex_ + 1 << ": " << text.toStdString();
}

// ---- life cycle -------------------------------------------------------------------

void CameraDevice::CameraOpen() {
  // Positions count from 0, so with gFindCamera at 2 positions 0 and 1 go on and position 2 is
  // marked closed.
  if (camIndex_ >= gFindCamera) {
    setOpen(false);
    return;
  }
  const CameraSdk sdk = CurrentCameraSdk();
  // Without an SDK nothing is grabbed through one, so missing buffers do not keep the position
  // closed; it is simply marked open further down.
  if (sdk != CameraSdk::None && !hasBuffers()) {
    LOG(INFO) << "camera " << camIndex_ + 1 << " has no frame buffers; it stays closed";
    setOpen(false);
    return;
  }
  if (pCamThread) {
    // Left from an earlier open that was not closed: end it first.
    pCamThread->keepRunning = false;
    // The thread object may be deleted only after its run has ended; destroying a running QThread
    // aborts the process.
    pCamThread->wait();
    delete pCamThread;
    pCamThread = nullptr;
  }
  // Reset at a moment when no grab thread exists, since that thread uses the flag without a lock.
  // Each open can therefore log one frame problem again.
  frameProblemLogged_ = false;
  if (sdk == CameraSdk::UEye) {
    if (!openUEye()) return;
  } else if (sdk == CameraSdk::Mv) {
    if (!openMv()) return;
  } else {
    setOpen(true);
  }
  pCamThread = new CameraThread(this, target.threadParent);
  // The calls from here on return at once unless open_ is set, so they must follow the opening.
  // SetAdjustPlus and SetExposeTime each end in SetWB, which is why it is not called here.
  CameraChangeTrig(false);
  SetAdjustPlus();
  SetExposeTime();
  SetContrast();
  SetSharp();
  SetGamma();
}

// The result speaks only of open_: the return codes of the SDK calls are not looked at, and 1
// comes back even when there is no grab thread to start.
int CameraDevice::CameraStart() {
  if (!open_) return 0;
  if (CurrentCameraSdk() == CameraSdk::UEye) {
    CameraSdks::UEye().is_CaptureVideo(ueyeHandle, ueyesdk::kIsWait);
  } else if (CurrentCameraSdk() == CameraSdk::Mv) {
    CameraSdks::Mv().CameraPlay(mvHandle);
  }
  if (!pCamThread) return 1;
  // A thread told to stop may still be in its last pass: it must have ended
  // before it is started again, or it would end after the start and leave
  // the camera without a grab thread.
  if (pCamThread->isRunning() && !pCamThread->keepRunning) pCamThread->wait();
  // Set before start(), so that a new run does not meet the false left by CameraStop. A thread
  // that is already running is left as it is.
  pCamThread->keepRunning = true;
  if (!pCamThread->isRunning()) pCamThread->start(QThread::InheritPriority);
  return 1;
}

void CameraDevice::CameraStop() {
  if (!open_) return;
  if (CurrentCameraSdk() == CameraSdk::UEye) {
    CameraSdks::UEye().is_StopLiveVideo(ueyeHandle, ueyesdk::kIsForceVideoStop);
  } else if (CurrentCameraSdk() == CameraSdk::Mv && mvHandle > 0) {
    CameraSdks::Mv().CameraStop(mvHandle);
  }
  // This does not wait, so the thread may still be in a pass when the call returns. CameraStart
  // and CameraClose do the waiting.
  if (pCamThread) pCamThread->keepRunning = false;
}

void CameraDevice::CameraClose() {
  if (!open_) return;
  // The flag drops before anything is torn down, so code that checks it stops using the camera
  // while its handle is still valid.
  setOpen(false);
  if (pCamThread) {
    // The thread must be gone before the SDK memory below is freed, or its last pass could read a
    // freed image.
    pCamThread->wait();
    delete pCamThread;
    pCamThread = nullptr;
  }
  if (CurrentCameraSdk() == CameraSdk::UEye) {
    ueyesdk::UEyeSdk& ueye = CameraSdks::UEye();
    // The image memory belongs to the open camera, so it is freed while the handle is still valid,
    // before is_ExitCamera.
    ueye.is_FreeImageMem(ueyeHandle, ueyeImageMem, ueyeMemId);
    ueyeImageMem = nullptr;
    ueye.is_ExitCamera(ueyeHandle);
  } else if (CurrentCameraSdk() == CameraSdk::Mv && mvHandle > 0) {
    CameraSdks::Mv().CameraUnInit(mvHandle);
    // Zero marks the handle as unused; CameraStop and CameraClose address an MV camera only above
    // 0.
    mvHandle = 0;
  }
}

void CameraDevice::CameraChangeTrig(bool) {
  if (!open_ || CurrentCameraSdk() != CameraSdk::Mv) return;
  CameraSdks::Mv().CameraSetTriggerMode(mvHandle, 0);
}

// ---- settings ------------------------------------------------------------------------

void CameraDevice::SetAdjustPlus() {
  const WizardPara* p = CameraSettingsRecord();
  if (!open_ || !p) return;
  // On uEye the one gain value goes to the master, red, green and blue gains alike.
  const int g = p->adjustPlus[camIndex_];
  if (CurrentCameraSdk() == CameraSdk::UEye)
    CameraSdks::UEye().is_SetHardwareGain(ueyeHandle, g, g, g, g);
  else if (CurrentCameraSdk() == CameraSdk::Mv) CameraSdks::Mv().CameraSetAnalogGain(mvHandle, g);
  // A changed gain shifts the colours, so the white balance is taken anew; SetWB itself limits
  // this to MV cameras in colour mode.
  SetWB();
}

void CameraDevice::SetExposeTime() {
  const WizardPara* p = CameraSettingsRecord();
  if (!open_ || !p) return;
  // The setting is in milliseconds. uEye takes it as it is, MV wants microseconds: 12.5 ms is
  // passed on as 12500.
  double ms = p->exposeTime[camIndex_];
  if (CurrentCameraSdk() == CameraSdk::UEye) {
    CameraSdks::UEye().is_Exposure(ueyeHandle, ueyesdk::kIsExposureSet, &ms, sizeof ms);
  } else if (CurrentCameraSdk() == CameraSdk::Mv) {
    mvsdk::MvSdk& mv = CameraSdks::Mv();
    if (p->autoExposure) {
      mv.CameraSetAeState(mvHandle, 1);
    } else {
      // Automatic exposure is switched off before the fixed time is written, as it would otherwise
      // go on choosing the time itself.
      mv.CameraSetAeState(mvHandle, 0);
      mv.CameraSetExposureTime(mvHandle, ms * 1000.0);
    }
    // Sent for both values, so that clearing the setting also switches the function off in a
    // camera that had it on.
    mv.CameraCommonCall(mvHandle, p->autoWDR ? "set_awdr_enable(true)" : "set_awdr_enable(false)",
                        nullptr, 0);
  }
  SetWB();
}

void CameraDevice::SetContrast() {
  const WizardPara* p = CameraSettingsRecord();
  if (!open_ || !p || CurrentCameraSdk() != CameraSdk::Mv) return;
  CameraSdks::Mv().CameraSetContrast(mvHandle, p->contrast[camIndex_]);
}

void CameraDevice::SetSharp() {
  const WizardPara* p = CameraSettingsRecord();
  if (!open_ || !p || CurrentCameraSdk() != CameraSdk::Mv) return;
  CameraSdks::Mv().CameraSetSharpness(mvHandle, p->sharp[camIndex_]);
}

void CameraDevice::SetGamma() {
  const WizardPara* p = CameraSettingsRecord();
  if (!open_ || !p || CurrentCameraSdk() != CameraSdk::Mv) return;
  CameraSdks::Mv().CameraSetGamma(mvHandle, p->gamma[camIndex_]);
}

void CameraDevice::SetWB() {
  if (!open_ || CurrentCameraSdk() != CameraSdk::Mv || !gisColor) return;
  CameraSdks::Mv().CameraSetOnceWB(mvHandle);
}

void CameraDevice::ApplyFrameSpeed(int captureSpeed) {
  if (!open_) return;
  if (CurrentCameraSdk() == CameraSdk::UEye) {
    unsigned clock = static_cast<unsigned>(captureSpeed);
    CameraSdks::UEye().is_PixelClock(ueyeHandle, ueyesdk::kIsPixelClockSet, &clock, sizeof clock);
  } else if (CurrentCameraSdk() == CameraSdk::Mv) {
    // A captureSpeed of 1 is sent as 2 in colour mode and as 1 in grey.
    CameraSdks::Mv().CameraSetFrameSpeed(mvHandle, gisColor ? captureSpeed + 1 : captureSpeed);
  }
}

void CameraSetSpeed() {
  if (!gpWPara) return;
  for (int i = 0; i < numCamera && i < kMaxCameras; ++i) {
    CameraDevice* d = CameraDeviceAt(i);
    if (!d || !d->isOpen()) continue;
    // The speed is changed with acquisition stopped. CameraStart then waits for the thread's last
    // pass, so each camera in turn can hold up the GUI thread for that long.
    d->CameraStop();
    d->ApplyFrameSpeed(gpWPara->captureSpeed);
    d->CameraStart();
  }
}

// ---- identity and callback -------------------------------------------------------------

int CameraDevice::ReadSerial(std::string* serial) const {
  // Cleared first, so that a failed uEye read or a missing SDK leaves an empty text and not the
  // caller's old one.
  serial->clear();
  if (CurrentCameraSdk() == CameraSdk::UEye) {
    ueyesdk::UEyeCameraInfo info{};
    const int rc = CameraSdks::UEye().is_GetCameraInfo(ueyeHandle, &info);
    if (rc == ueyesdk::kIsSuccess)
      serial->assign(info.serialNumber, strnlen(info.serialNumber, sizeof info.serialNumber));
    return rc;
  }
  if (CurrentCameraSdk() == CameraSdk::Mv) {
    char buffer[mvsdk::kMvTextLen] = {};
    const int rc = CameraSdks::Mv().CameraReadSN(mvHandle, buffer, 0);
    serial->assign(buffer, strnlen(buffer, sizeof buffer));
    return rc;
  }
  return mvsdk::kMvError;
}

// Runs on an SDK thread, so it does no more than raise the flag; nothing here lowers it again when
// the camera reconnects.
void CameraDevice::MindConnectStateCallBack(int, unsigned state, unsigned, void* context) {
  auto* device = static_cast<CameraDevice*>(context);
  if (state == mvsdk::kMvStateDisconnected && device && device->target.disconnected)
    device->target.disconnected->store(true);
}

// ---- grabbing ----------------------------------------------------------------------------

void CameraDevice::GrabOnce() {
  if (CurrentCameraSdk() == CameraSdk::UEye) grabUEye();
  else if (CurrentCameraSdk() == CameraSdk::Mv) grabMv();
}

// frame must hold at least gColorLen bytes. The flag is set under the same lock as the copy, so a
// reader holding pMutex never sees it with half a frame. A frame nobody fetched is overwritten by
// the next, and without a mutex the frame is dropped.
void CameraDevice::publish(const unsigned char* frame) {
  if (!pMutex) return;
  QMutexLocker lock(pMutex);
  std::memcpy(target.grabBuffer, frame, std::size_t(gColorLen));
  isImageFill[camIndex_] = true;
}
