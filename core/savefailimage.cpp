/*
 * Hands result images to a background thread through one memory slot and one flag per camera,
 * detection and kind (0 NG, 1 OK). QueueFailImage raises the flag; Sweep copies the slot and
 * clears the flag under pMutexSaveFail, then prunes the folder and writes the file outside the
 * lock, so a slow disk does not block queueing. Allocating and releasing the slots take no lock,
 * so they must not overlap a sweep. gImageLen has to be set before allocation, since the slot size
 * comes from it.
 */
#include "core/savefailimage.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <glog/logging.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/atomicfile.h"
#include "core/platformlink.h"

unsigned char* gpFailImage[kMaxCameras][kMaxDetections][2] = {};
bool gisSaveFail[kMaxCameras][kMaxDetections][2] = {};
bool gisAnnounceSaved = false;
SaveFialImageThread* gpSaveFialImageThread = nullptr;

namespace {

constexpr int kPairPauseMs = 1000;  // after the NG image of an NG-and-OK pair
constexpr int kImagePauseMs = 200;  // after any other image
constexpr int kSweepSleepMs = 100;  // after each full sweep

// Four bytes per pixel, matching Format_RGB32. The cast comes before the multiplication to avoid
// int overflow, and a length of 0 or less gives 0, which disables both allocation and copying.
std::size_t SlotBytes() { return gImageLen > 0 ? std::size_t(gImageLen) * 4 : 0; }

const char* KindText(int kind) { return kind ? "OK" : "NG"; }

}  // namespace

void ReleaseFailImageSlots() {
  for (auto& camera : gpFailImage)
    for (auto& detection : camera)
      for (unsigned char*& slot : detection) {
        std::free(slot);
        // Cleared so that a second release, such as the one at the start of each allocation, frees
        // nothing twice.
        slot = nullptr;
      }
  // A flag left up would make the next sweep look for an image in a slot that is gone.
  for (auto& camera : gisSaveFail)
    for (auto& detection : camera) detection[0] = detection[1] = false;
}

void QueueFailImage(int camera, int detection, int kind) {
  if (camera < 0 || camera >= kMaxCameras || detection < 0 || detection >= kMaxDetections ||
      kind < 0 || kind > 1)
    return;
  const bool announce = PlatformLink::MaySend(true);
  QMutexLocker lock(pMutexSaveFail);
  // One flag per slot, so queueing the same slot twice before a sweep yields one file. The
  // announce flag is shared by all slots: the latest call decides for every image still waiting.
  gisSaveFail[camera][detection][kind] = true;
  gisAnnounceSaved = announce;
}

bool AllocateFailImageSlots(int cameras) {
  ReleaseFailImageSlots();
  const std::size_t bytes = SlotBytes();
  const int count = std::clamp(cameras, 0, kMaxCameras);
  bool ok = true;
  for (int c = 0; c < count; ++c) {
    for (int d = 0; d < kMaxDetections; ++d) {
      for (int kind = 0; kind < 2; ++kind) {
        gpFailImage[c][d][kind] =
            bytes ? static_cast<unsigned char*>(std::calloc(bytes, 1)) : nullptr;
        // A failed slot stays null and the loop goes on, so the other slots still work; Sweep
        // later drops images queued for the null one.
        if (!gpFailImage[c][d][kind]) {
          LOG(INFO) << "camera " << c + 1 << ": no memory for the " << KindText(kind)
                    << " result image of detection " << d + 1 << " (" << bytes
                    << " bytes); its images are not saved";
          ok = false;
        }
      }
    }
  }
  return ok;
}

QString AlarmFolderPath(int camera, int detection, int kind) {
  // Camera 0, detection 2, kind 0 gives "./alarmimage//camera1//detect3//NG".
  return QStringLiteral("%1//camera%2//detect%3//%4")
      .arg(QStringLiteral("./alarmimage"))
      .arg(camera + 1)
      .arg(detection + 1)
      .arg(kind ? QStringLiteral("OK") : QStringLiteral("NG"));
}

QString ResultImagePath(const QDir& folder, const QDateTime& when) {
  const QString base = folder.absolutePath() + QLatin1Char('/') +
                       when.toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss"));
  QString path = base + QStringLiteral(".jpg");
  // A second image within the same second gets "_2", the next "_3", so no existing file is
  // overwritten.
  for (int n = 2; QFileInfo::exists(path); ++n) path = QStringLiteral("%1_%2.jpg").arg(base).arg(n);
  return path;
}

// Decides what pruning may delete: a .jpg with any other form of name stays in the folder and does
// not count towards the limit.
bool IsResultImageName(const QString& fileName) {
  static const QRegularExpression pattern(
      QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{2}\\.\\d{2}\\.\\d{2}(_\\d+)?\\.jpg$"));
  return pattern.match(fileName).hasMatch();
}

int PruneResultFolder(const QDir& folder, int limit) {
  if (!folder.exists() || !QFileInfo(folder.absolutePath()).isReadable()) {
    LOG(INFO) << "result images: cannot list " << folder.absolutePath().toStdString();
    return -1;
  }
  QFileInfoList images;
  for (const QFileInfo& info :
       folder.entryInfoList({QStringLiteral("*.jpg")}, QDir::Files | QDir::Hidden | QDir::System))
    if (IsResultImageName(info.fileName())) images.append(info);
  // Newest first; within one modification time the later name first (the
  // suffixed one was written after its base name).
  std::stable_sort(images.begin(), images.end(), [](const QFileInfo& a, const QFileInfo& b) {
    const QDateTime ta = a.lastModified(), tb = b.lastModified();
    if (ta != tb) return ta > tb;
    // '_' sorts after '.', so the "_2" file ranks as newer than its base name.
    return a.fileName() > b.fileName();
  });
  // Leaves room for the image about to be written: with limit 5 and 7 images, the newest 4 stay
  // and indexes 4 to 6 are removed. Limit 1 removes them all.
  const int keep = std::max(limit - 1, 0);
  int removed = 0;
  for (int i = keep; i < images.size(); ++i) {
    if (QFile::remove(images[i].absoluteFilePath())) ++removed;
    else LOG(INFO) << "result images: cannot remove " << images[i].absoluteFilePath().toStdString();
  }
  return removed;
}

QString WriteResultImage(const QImage& image, int camera, int detection, int folderKind, int limit,
                         bool announce) {
  const QDir folder(AlarmFolderPath(camera, detection, folderKind));
  // Returns before pruning, so a limit of 0 leaves the images already in the folder alone.
  if (limit < 1) {
    LOG(INFO) << "camera " << camera + 1 << ", detection " << detection + 1 << ": "
              << KindText(folderKind) << " images are not kept (limit " << limit
              << "); the image is not saved";
    return QString();
  }
  PruneResultFolder(folder, limit);
  const QString path = ResultImagePath(folder, QDateTime::currentDateTime());
  if (!WriteImageAtomically(path, image, "JPG")) {
    LOG(INFO) << "result image not written, not announced: " << path.toStdString();
    return QString();
  }
  // The link is looked up again because it may have gone since the image was queued.
  if (announce && PlatformLink::Current()) PlatformLink::Current()->CNT_SendAlarmPic(path);
  return path;
}

void SaveFialImageThread::Sweep(QImage* work, const std::function<void(int ms)>& pause) {
  const std::size_t bytes = SlotBytes();
  // The copy below takes the full slot size, so the work image must be at least that large.
  const bool canCopy =
      work && !work->isNull() && std::size_t(work->sizeInBytes()) >= bytes && bytes > 0;
  for (int c = 0; c < kMaxCameras; ++c) {
    for (int d = 0; d < kMaxDetections && d < gDNum; ++d) {
      bool ngFlag = false, okFlag = false;
      {
        QMutexLocker lock(pMutexSaveFail);
        // Both flags are noted before the NG pass clears its own; the OK pass still needs to know
        // that an NG image was queued with it.
        ngFlag = gisSaveFail[c][d][0];
        okFlag = gisSaveFail[c][d][1];
      }
      for (int kind = 0; kind < 2; ++kind) {
        bool taken = false;
        bool announce = false;
        {
          QMutexLocker lock(pMutexSaveFail);
          // Read again under the lock, as the flag may have been raised since the first look.
          if (!gisSaveFail[c][d][kind]) continue;
          announce = gisAnnounceSaved;
          const unsigned char* slot = gpFailImage[c][d][kind];
          if (slot && canCopy) {
            std::memcpy(work->bits(), slot, bytes);
            taken = true;
          }
          // Cleared under the same lock as the copy, so an image queued afterwards raises it anew.
          // It is cleared without a copy too, or the message below would repeat at every sweep.
          gisSaveFail[c][d][kind] = false;
        }
        if (!taken) {
          LOG(INFO) << "camera " << c + 1 << ", detection " << d + 1 << ": the " << KindText(kind)
                    << " result image has no " << (canCopy ? "slot" : "work image")
                    << "; it is not saved";
          continue;
        }
        // An OK image queued together with an NG one goes to the NG folder under the NG limit;
        // alone it goes to the OK folder.
        const bool toNg = kind == 0 || ngFlag;
        WriteResultImage(*work, c, d, toNg ? 0 : 1, toNg ? gPicNumNG : gPicNumOK, announce);
        // File names resolve to one second, so the 1000 ms pause gives the pair's second image a
        // later time in its name.
        pause(kind == 0 && ngFlag && okFlag ? kPairPauseMs : kImagePauseMs);
      }
    }
  }
}

void SaveFialImageThread::run() {
  QImage work(gImageW, gImageH, QImage::Format_RGB32);
  if (work.isNull())
    LOG(INFO) << "result images: no work image of " << gImageW << " x " << gImageH
              << "; queued images are dropped";
  // Once a stop is requested the pauses are skipped, so the final sweep is not held up by waiting.
  const auto pause = [this](int ms) {
    if (!isInterruptionRequested()) msleep(ms);
  };
  while (!isInterruptionRequested()) {
    Sweep(&work, pause);
    msleep(kSweepSleepMs);
  }
  // Images queued before the stop (the last cycle's) are still written.
  Sweep(&work, pause);
}
