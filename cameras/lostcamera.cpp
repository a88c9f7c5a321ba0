#include "cameras/lostcamera.h"

#include <QFile>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include <glog/logging.h>

#include "cameras/cameradiscovery.h"
#include "cameras/camerasdk.h"
#include "cameras/cammerwidget.h"
#include "cameras/netdevlist.h"
#include "core/controlport.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/oprecord.h"
#include "core/wizardpara.h"
#include "platform/camsdk/camsdk.h"
#include "platform/hostactions/hostactions.h"
#include "widgets/indexbutton.h"
#include "widgets/messagebox.h"

namespace {

constexpr int kCameraLostEntry = 332;        // "The %1th Camera Lost, %2"
constexpr int kCameraUnavailableEntry = 39;  // "Warning: The camera is unavailable, ..."
constexpr int kInterfacePauseMs = 1000;      // after the flush and after the interface is up
constexpr int kSerialCheckRounds = 5;
constexpr int kSerialCheckMs = 1000;
constexpr const char* kNetDevFile = "/proc/net/dev";

// The loss event (gLost) whose short enumeration was logged: every attempt
// repeats every 3 s, the log tells it once per event.
int gShortListLogged = -1;

LostCameraHost* gHost = nullptr;

int CamerasInUse() { return std::min(numCamera, kMaxCameras); }

// MV: every interface of the kernel's table whose name does not contain
// "lo" is flushed, taken down and brought up again, one after the other,
// with the pauses of the reset. Blocks the GUI thread about 2 s per
// interface; the commands' results are not examined.
QStringList CycleNetworkInterfaces() {
  QFile table(HostActions::SystemPath(QLatin1String(kNetDevFile)));
  if (!table.open(QIODevice::ReadOnly)) return {};
  const QStringList names = NetDevInterfacesToCycle(QString::fromLocal8Bit(table.readAll()));
  for (const QString& name : names) {
    HostActions::run(QStringLiteral("ip"), {QStringLiteral("addr"), QStringLiteral("flush"),
                                            QStringLiteral("dev"), name});
    QThread::msleep(kInterfacePauseMs);
    HostActions::run(QStringLiteral("ifdown"), {name});
    HostActions::run(QStringLiteral("ifup"), {name});
    QThread::msleep(kInterfacePauseMs);
  }
  return names;
}

// The cameras the SDK lists now (MV: gCList is enumerated again; records
// beyond the count are cleared so that no camera opens from an old entry).
int ListedCameras(QStringList* cycled) {
  if (CurrentCameraSdk() == CameraSdk::UEye) {
    int count = 0;
    if (CameraSdks::UEye().is_GetNumberOfCameras(&count) != ueyesdk::kIsSuccess) return 0;
    return count;
  }
  *cycled = CycleNetworkInterfaces();
  int count = mvsdk::kMvMaxCameras;
  if (CameraSdks::Mv().CameraEnumerateDevice(gCList, &count) != mvsdk::kMvOk) count = 0;
  count = std::clamp(count, 0, mvsdk::kMvMaxCameras);
  for (int i = count; i < mvsdk::kMvMaxCameras; ++i) gCList[i] = mvsdk::MvDeviceInfo{};
  return count;
}

}  // namespace

void SetLostCameraHost(LostCameraHost* host) { gHost = host; }

void CameraCheck(int camera) {
  if (gisLost || CurrentCameraSdk() == CameraSdk::None) return;
  LostCameraHost* win = gHost;
  gisLost = 1;
  ++gLost;
  LOG(INFO) << "camera " << camera + 1 << " lost (loss " << gLost
            << " since the counters were reset): every camera closes and clamping stays forbidden"
               " until all are back";
  InsertRecord(LanStr(kCameraLostEntry).arg(gLost).arg(camera + 1));
  if (win && !win->DetectionStopped() && gpControlIO) {
    gpControlIO->IOSetOut(IoOutput::Clmp, 1);
    gpControlIO->IOFlashOut();
  }
  const bool lostBox = gpWPara && gpWPara->lostCameraWarn;
  // The box is only shown here; it paints when the event loop next runs, so
  // nothing else runs before the cameras are closed.
  if (lostBox && gpLostCameraWarnBox) {
    if (IndexButton* panel = win ? win->SidePanel() : nullptr) panel->update();
    gpLostCameraWarnBox->setText(LanStr(kCameraUnavailableEntry));
    gpLostCameraWarnBox->show();
  }
  if (win) {
    win->StopSerialCheck();  // nothing open to check
    for (int i = 0; i < CamerasInUse(); ++i) {
      CammerWidget* view = win->LostCameraView(i);
      win->ForgetFrameTaken(i);
      if (!view) continue;
      view->isCamOK = false;
      view->CameraStop();
      view->CameraClose();
      view->update();
    }
  }
  // The grab threads have ended: a frame they left is from before the loss.
  if (pMutex) {
    QMutexLocker lock(pMutex);
    for (bool& fill : isImageFill) fill = false;
  }
  if (!lostBox && gpWarnBox) {
    gpWarnBox->setText(LanStr(kCameraUnavailableEntry));
    gpWarnBox->show();
  }
}

void CameraRestart() {
  LostCameraHost* win = gHost;
  if (!win || CurrentCameraSdk() == CameraSdk::None) return;
  const int inUse = CamerasInUse();
  // The SDK must list every camera in use (more may be attached: a
  // camera that never opened at start-up is listed too).
  QStringList cycled;
  const int listed = ListedCameras(&cycled);
  if (listed < inUse) {
    if (gShortListLogged != gLost) {
      gShortListLogged = gLost;
      LOG(INFO) << "camera restart: " << listed << " of " << inUse
                << " cameras listed; the cameras stay lost (tried every 3 s)"
                << (cycled.isEmpty() ? std::string()
                                     : "; network interfaces reset each time: " +
                                           cycled.join(QStringLiteral(", ")).toStdString());
    }
    return;
  }
  // Reopen.
  gisLost = 0;
  if (gpWarnBox) gpWarnBox->hide();
  for (int i = 0; i < inUse; ++i) {
    CammerWidget* view = win->LostCameraView(i);
    if (!view) continue;
    view->CameraOpen();
    view->CameraStart();
  }
  InsertRecord(QStringLiteral("Camera Restart"));
  if (CurrentCameraSdk() == CameraSdk::Mv)
    win->StartSerialCheck(kSerialCheckRounds, kSerialCheckMs);
  // Final check: every camera in use must be open.
  for (int i = inUse - 1; i >= 0; --i) {
    if (*win->CameraOpenFlag(i)) continue;
    LOG(INFO) << "camera restart: camera " << i + 1 << " did not open again";
    CameraCheck(i);
    return;
  }
  *win->CameraDisconnectedFlag() = false;
  // The seconds without a frame count from now: the cycle takes the first
  // frames only at its next pass.
  for (int i = 0; i < inUse; ++i) win->RestartStallCount(i);
  CameraSetSpeed();
  LOG(INFO) << "camera restart: all " << inUse << " cameras open again";
}
