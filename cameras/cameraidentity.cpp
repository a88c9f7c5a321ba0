/*
 * Ties logical camera positions to physical cameras through the serial numbers held in gSerialNB.
 * The two open functions choose by the length of a slot's text between a search for that serial
 * and a plain open by index or device id. SaveSN refills the slots from the cameras now in use and
 * copies them to the database; FindExchangedCamera later reads the cameras again and compares them
 * with the slots.
 */
#include "cameras/cameraidentity.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <cstring>
#include <string>

#include <glog/logging.h>

#include "cameras/cameradevice.h"
#include "cameras/cameradiscovery.h"
#include "cameras/camerasdk.h"
#include "core/globals.h"
#include "core/oprecord.h"
#include "platform/camsdk/camsdk.h"

namespace {

constexpr int kMvUnboundMaxLen = 8;  // MV: a serial of at most 8 characters binds nothing
constexpr int kUEyeMinLen = 9;       // uEye: a bound serial has 9 to 19 characters
constexpr int kUEyeMaxLen = 19;
constexpr const char* kSnConnection = "dbT";

// The length is bounded by the slot's size, so a slot filled to its last byte without a terminator
// is still read within its limits.
std::size_t SlotLength(int p) { return strnlen(gSerialNB[p], sizeof gSerialNB[p]); }

std::string SlotText(int p) { return std::string(gSerialNB[p], SlotLength(p)); }

void SetSlot(int k, const std::string& text) {
  // Text longer than the slot is cut so that the last byte stays free for the terminator.
  const std::size_t n = std::min(text.size(), sizeof gSerialNB[k] - 1);
  std::memcpy(gSerialNB[k], text.data(), n);
  gSerialNB[k][n] = '\0';
}

}  // namespace

int OpenMvCameraForPosition(int p, int* handle) {
  mvsdk::MvSdk& mv = CameraSdks::Mv();
  if (p < 0 || p >= kMaxCameras) return -1;
  if (SlotLength(p) <= kMvUnboundMaxLen) return mv.CameraInit(&gCList[p], -1, -1, handle);
  const std::string bound = SlotText(p);
  const int listed = std::min(gFindCamera, mvsdk::kMvMaxCameras);
  for (int i = 0; i < listed; ++i) {
    // Lengths are compared before the bytes, so a serial that merely begins with the bound one
    // does not match: with "123456789" bound, a camera "1234567890" is passed over.
    if (strnlen(gCList[i].serial, sizeof gCList[i].serial) == bound.size() &&
        std::memcmp(gCList[i].serial, bound.data(), bound.size()) == 0) {
      InsertRecord(
          QStringLiteral("Mind Open %1 = %2").arg(p + 1).arg(QString::fromStdString(bound)));
      return mv.CameraInit(&gCList[i], -1, -1, handle);
    }
  }
  return -1;
}

bool OpenUEyeCameraForPosition(int p, int* handle) {
  ueyesdk::UEyeSdk& ueye = CameraSdks::UEye();
  const std::size_t len = SlotLength(p);
  // The handle goes in as a device id marked by the flag and comes back from the SDK as the camera
  // handle; position 0 asks for device id 1.
  if (len < kUEyeMinLen || len > kUEyeMaxLen) {
    *handle = (p + 1) | ueyesdk::kIsUseDeviceId;
    return ueye.is_InitCamera(handle, nullptr) == ueyesdk::kIsSuccess;
  }
  const std::string bound = SlotText(p);
  int n = 0;
  ueye.is_GetNumberOfCameras(&n);
  for (int id = 1; id <= n; ++id) {
    int h = id | ueyesdk::kIsUseDeviceId;
    // A camera that cannot be opened is passed over, and the search goes on with the next id.
    if (ueye.is_InitCamera(&h, nullptr) != ueyesdk::kIsSuccess) continue;
    ueyesdk::UEyeCameraInfo info{};
    if (ueye.is_GetCameraInfo(h, &info) == ueyesdk::kIsSuccess &&
        bound ==
            std::string(info.serialNumber, strnlen(info.serialNumber, sizeof info.serialNumber))) {
      *handle = h;
      return true;
    }
    // Another camera was opened just to read its serial; it is released so that its own position
    // can open it later.
    ueye.is_ExitCamera(h);
  }
  return false;
}

void SaveSN(int clear) {
  // Clearing first drops the serials of positions that no camera fills below; "0" is one character
  // long, so such a slot binds nothing.
  for (int k = 0; k < kMaxCameras; ++k) SetSlot(k, "0");
  if (clear == 0) {
    for (int i = 0; i < numCamera && i < kMaxCameras; ++i) {
      std::string serial;
      // Without a device the serial stays empty, and an empty slot is as unbound as "0".
      if (CameraDevice* d = CameraDeviceAt(i)) d->ReadSerial(&serial);
      const int slot = gCamNO[i];
      if (slot < 0 || slot >= kMaxCameras) {
        LOG(INFO) << "camera order names position " << slot << " for camera " << i + 1
                  << "; its serial is not stored";
        continue;
      }
      SetSlot(slot, serial);
    }
  }
  // The second argument keeps Qt from opening a closed connection here.
  QSqlDatabase db = QSqlDatabase::database(QLatin1String(kSnConnection), false);
  if (!db.isOpen()) LOG(INFO) << "SN.db is not open; the camera serials are not stored";
  // The loop runs even with the database closed: the slots in memory have already changed and are
  // still recorded, and just the UPDATE is left out.
  for (int k = 0; k < kMaxCameras; ++k) {
    const QString text = QString::fromLatin1(gSerialNB[k]);
    if (db.isOpen()) {
      QSqlQuery q(db);
      q.prepare(QStringLiteral("UPDATE sysparam SET value = ? WHERE name = ?"));
      q.addBindValue(text);
      q.addBindValue(QStringLiteral("serialNB%1").arg(k));
      if (!q.exec())
        LOG(INFO) << "SN.db: serialNB" << k
                  << " not stored: " << q.lastError().text().toStdString();
    }
    if (k < numCamera) InsertRecord(QStringLiteral("Save SN %1: %2").arg(k + 1).arg(text));
  }
}

int FindExchangedCamera() {
  if (CurrentCameraSdk() != CameraSdk::Mv || numCamera < 1) return -1;
  int found = -1;
  for (int i = 0; i < numCamera && i < kMaxCameras; ++i) {
    if (SlotLength(i) <= kMvUnboundMaxLen) continue;
    std::string serial;
    CameraDevice* d = CameraDeviceAt(i);
    // A view without a device counts as a failed read, so its bound slot is reported too.
    const int rc = d ? d->ReadSerial(&serial) : mvsdk::kMvBadHandle;
    const std::string stored = SlotText(i);
    if (rc != mvsdk::kMvOk || serial != stored) {
      InsertRecord(QStringLiteral("Mind = %1, Exchange %2 - %3")
                       .arg(rc)
                       .arg(QString::fromStdString(stored), QString::fromStdString(serial)));
      // Later views overwrite earlier ones: when views 1 and 4 differ, both are recorded and 4 is
      // returned.
      found = i;
    }
  }
  return found;
}
