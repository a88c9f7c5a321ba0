// The area page's template library: browsing the templates, the recent NG
// frames and the stored result pictures of the shown camera, adding the
// shown frame as a template, deleting one template and, for resampling,
// every template but the first. The library's buffers and flags belong to
// the camera views; the bitmaps are "./cammer%1%2/template%3.bmp" of the
// working directory. Changed templates are trained at the next commit
// (retrainPending), an alarm frame at once. GUI thread only.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <glog/logging.h>

#include <algorithm>
#include <cstring>

#include "cameras/cameraviewhost.h"
#include "cameras/cammerwidget.h"
#include "cameras/drawroiwidget.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/operatornotice.h"
#include "core/oprecord.h"
#include "core/windowstates.h"
#include "core/wizardpara.h"
#include "detection/cammerrecong.h"
#include "network/network.h"
#include "platform/supportlib/pixelconvert.h"

namespace {

constexpr int kFirstTemplateEntry = 68;   // deleting slot 0 is refused: "Resample"
constexpr int kDeleteTemplateEntry = 69;  // "Be sure to delete the current template?"
constexpr int kDeletedRecordEntry = 70;   // "Camera %1 has deleted the %2 template "
constexpr int kDeletedAllEntry = 71;      // "Delete all templates"
constexpr int kAlarmCameraEntry = 107;    // switch to the alarm camera first
constexpr int kAddTemplateEntry = 108;    // "Be sure to add to the template library?"
constexpr int kAddedRecordEntry = 109;    // "Camerar %1 added a template"
constexpr int kOpenDoorEntry = 195;       // "Open the safety door to lift the alarm"
constexpr int kOneTemplateEntry = 258;    // the library holds one template only
constexpr char kTimeFormat[] = "yyyy-MM-dd hh.mm.ss";

// The slot a file name stands for: exactly "template" + the decimal number
// as written for a slot (no sign, no leading zero) + ".bmp"; -1 for any
// other name.
int SlotOfName(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("^template(0|[1-9][0-9]{0,8})\\.bmp$"));
  const QRegularExpressionMatch match = pattern.match(name);
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The template bitmaps of folder that stand for a slot: regular files with
// the name of a slot, ordered by sort (QDir sort flags).
QFileInfoList SlotFiles(const QString& folder, QDir::SortFlags sort) {
  QFileInfoList files;
  const QFileInfoList entries = QDir(folder).entryInfoList({QStringLiteral("template*.bmp")},
                                                           QDir::Files | QDir::Hidden, sort);
  for (const QFileInfo& entry : entries)
    if (entry.isFile() && !entry.isSymLink() && SlotOfName(entry.fileName()) >= 0)
      files.append(entry);
  return files;
}

// A deleted template file goes to the platform while the link is up.
void AnnounceDeleted(int camera, int d, const QString& name) {
  if (CNT_Net::MaySend(true)) gpNet->CNT_SendDelTempPic(camera + 1, d + 1, name);
}

// Deletes a template file; false (logged) when it stays.
bool RemoveTemplateFile(const QString& path) {
  QFile file(path);
  if (file.remove()) return true;
  LOG(WARNING) << "template library: " << path.toStdString()
               << " not deleted: " << file.errorString().toStdString();
  return false;
}

// The slot a new template of camera c, detection d goes into (view's
// library); *fresh tells that it is a free slot, to be marked once its file
// is written. A full library overwrites the slot of its oldest file, never
// slot 0; the oldest file of a slot beyond the library is deleted (the
// platform told) and the last slot taken; without any usable file the last
// slot is taken.
int ChooseSlot(CammerWidget* view, int c, int d, bool* fresh) {
  *fresh = false;
  const qint32* flags = view->pTemplateValid[d];
  if (flags && view->templateCount[d] < gTempNum) {
    for (int s = 0; s < gTempNum; ++s) {
      if (flags[s] == 0) {
        *fresh = true;
        return s;
      }
    }
  }
  const QFileInfoList oldestFirst =
      SlotFiles(CammerWidget::TemplateFolder(c, d), QDir::Time | QDir::Reversed);
  for (const QFileInfo& file : oldestFirst) {
    const int slot = SlotOfName(file.fileName());
    if (slot == 0) continue;
    if (slot < gTempNum) return slot;
    // A file left from a larger library.
    if (RemoveTemplateFile(file.filePath()))
      AnnounceDeleted(c, d, QStringLiteral("template%1").arg(slot));
    return gTempNum - 1;
  }
  LOG(INFO) << "template library: camera " << c + 1 << " detection " << d + 1
            << " is full without an older file; the last slot is overwritten";
  return gTempNum - 1;
}

// The shown view frame becomes a copy of frame; in colour mode the grey or
// hue plane follows it.
void ShowFrame(CammerWidget* view, const uchar* frame) {
  if (!frame || !view->pViewFrame) return;
  std::memcpy(view->pViewFrame, frame, std::size_t(gColorLen));
  view->ViewFrameChanged();
  if (gisColor && view->pGrayBuf) {
    if (gisGrayHue) RGBA2Gray(view->pGrayBuf, frame, gImageW, gImageH);
    else RGBA2Hue(view->pGrayBuf, frame, gImageW, gImageH);
  }
}

}  // namespace

void DrawROIWidget::GetTempTIme(int c, int d, int n) {
  const QFileInfo file(CammerWidget::TemplateFile(c, d, n));
  gTempTime =
      file.exists() ? file.lastModified().toString(QString::fromLatin1(kTimeFormat)) : QString();
}

void DrawROIWidget::SlotTempLast() { StepPicture(-1); }

void DrawROIWidget::SlotTempNext() { StepPicture(1); }

void DrawROIWidget::StepPicture(int step) {
  if (!host_) return;
  const int c = host_->ShownCamera();
  const int d = host_->EditDetection();
  if (c < 0 || c >= numCamera || d < 0 || d >= gDNum || d >= kMaxDetections) return;
  CammerWidget* view = host_->CameraView(c);
  if (!view || !view->isComplete() || view->curTemplate < 0 || view->curTemplate >= gTempNum)
    return;
  switch (gSource) {
    case PictureSource::Template: {
      const qint32* flags = view->pTemplateValid[d];
      if (!flags) return;
      // Slot 0 always holds a template: the search ends within one round.
      int slot = view->curTemplate;
      for (int i = 0; i < gTempNum; ++i) {
        slot = (slot + step + gTempNum) % gTempNum;
        if (flags[slot] == 1) break;
      }
      view->curTemplate = slot;
      ShowFrame(view, view->TemplateSlot(d, slot));
      GetTempTIme(c, d, slot);
      break;
    }
    case PictureSource::RecentNg: {
      const int n = std::min(view->recentNgCount[d], kRecentNgFrames);
      int pos = view->recentNgIndex;
      if (n <= 0) pos = 0;
      else if (pos < 0 || pos >= n) pos = step < 0 ? n - 1 : 0;
      else pos = (pos + step + n) % n;
      view->recentNgIndex = pos;
      ShowFrame(view, view->pRecentNg[d][pos]);
      break;
    }
    case PictureSource::OkRecord:
    case PictureSource::NgRecord:
      if (recordCount <= 0) return;
      recordIndex += step;
      if (recordIndex < 0) recordIndex = recordCount - 1;
      if (recordIndex >= recordCount) recordIndex = 0;
      LoadPic();
      break;
    default: break;  // the live image only repaints
  }
  view->RequestRepaint();
}

void DrawROIWidget::SlotAddTemp() {
  if (!host_ || !gpWPara) return;
  const bool alarmFrame =
      host_->ScreenState() == DisplayState::Alarm && gSource == PictureSource::LiveImage;
  if (alarmFrame) {
    const int shown = host_->ShownCamera();
    CammerWidget* view = shown >= 0 && shown < numCamera ? host_->CameraView(shown) : nullptr;
    if (!view || view->isCamOK) {
      OperatorNotice::Warn(LanStr(kAlarmCameraEntry));
      return;
    }
    if (!gisSafeDoorOpen && gpWPara->doorOpenClearsAlarm) {
      OperatorNotice::Warn(LanStr(kOpenDoorEntry));
      return;
    }
  }
  if (gTempNum < 2) {
    OperatorNotice::Warn(LanStr(kOneTemplateEntry));
    return;
  }
  if (gpWPara->pswForAddTemplate && host_->AskLogin() <= UserLevel::Unlogged) return;
  const int d = alarmFrame ? host_->CurrentDetection() : host_->EditDetection();
  if (!OperatorNotice::Ask(LanStr(kAddTemplateEntry))) return;

  // The page may have moved on while the question waited.
  const int c = host_->ShownCamera();
  if (c < 0 || c >= numCamera || d < 0 || d >= gDNum || d >= kMaxDetections) return;
  const int state = host_->ScreenState();
  if (state == DisplayState::Alarm && gSource != PictureSource::LiveImage &&
      gSource != PictureSource::RecentNg)
    return;
  if (state == DisplayState::AreaEdit && gSource != PictureSource::RecentNg) return;
  CammerWidget* view = host_->CameraView(c);
  if (!view || !view->isComplete()) return;
  if (alarmFrame && view->pRecong) view->pRecong->CompleteDetectFrame();
  const uchar* picture =
      alarmFrame ? view->pDetectFrame
                 : view->pRecentNg[d][std::clamp(view->recentNgIndex, 0, kRecentNgFrames - 1)];
  if (!picture) {
    LOG(WARNING) << "template library: camera " << c + 1 << " has no frame to add";
    return;
  }
  bool fresh = false;
  const int slot = ChooseSlot(view, c, d, &fresh);
  const QString path = CammerWidget::TemplateFile(c, d, slot);
  QDir().mkpath(CammerWidget::TemplateFolder(c, d));
  // The file first: a template that is not on disk takes no slot, is not
  // announced nor recorded, and a full library's slot keeps its old picture.
  if (!CammerWidget::SaveFrame(picture, gisColor != 0, path)) {
    LOG(ERROR) << "template library: camera " << c + 1 << " detection " << d + 1 << " slot " << slot
               << " not added, the file could not be written";
    return;
  }
  InsertRecord(LanStr(kAddedRecordEntry).arg(c + 1));
  uchar* buffer = view->TemplateSlot(d, slot);
  if (buffer) std::memcpy(buffer, picture, std::size_t(gColorLen));
  if (fresh && view->pTemplateValid[d]) {
    view->pTemplateValid[d][slot] = 1;
    ++view->templateCount[d];
  }

  if (!alarmFrame) {
    retrainPending[c] = true;
    view->RequestRepaint();
    return;
  }
  // The alarm frame is trained at once; the camera sits out the coming
  // re-detection and its held image is released as added.
  const int cur = host_->CurrentDetection();
  if (view->pRecong) view->pRecong->VarTrain(cur);
  view->isSkipReCheck[d] = true;
  int& imageState = host_->ResultImageState(c, d);
  if (imageState == ImageState::NgHeld) imageState = ImageState::ReleasedAddTemplate;
  const int mode = gpWPara->machineMode;
  if (cur != 0 || (mode != Standard && mode != AutoParts)) {
    SlotReCheck();
    return;
  }
  // Product detection: the next alarm camera is handled next, or the
  // detection is re-run when none is left.
  view->isCamOK = true;
  for (int k = 1; k < numCamera; ++k) {
    const int next = (c + k) % numCamera;
    CammerWidget* other = host_->CameraView(next);
    if (!other || other->isCamOK) continue;
    SlotSaveData();
    host_->ShowCameraFullScreen(next);
    showIndex(pCameraCombo, next);
    return;
  }
  SlotReCheck();
}

void DrawROIWidget::SlotTempDeleteCur() {
  if (!host_) return;
  int c = host_->ShownCamera();
  if (c < 0 || c >= numCamera) return;
  CammerWidget* view = host_->CameraView(c);
  if (!view) return;
  if (view->curTemplate == 0) {
    OperatorNotice::Warn(LanStr(kFirstTemplateEntry));
    return;
  }
  if (!OperatorNotice::Ask(LanStr(kDeleteTemplateEntry))) return;
  c = host_->ShownCamera();
  const int d = host_->EditDetection();
  if (c < 0 || c >= numCamera || d < 0 || d >= gDNum || d >= kMaxDetections) return;
  view = host_->CameraView(c);
  if (!view || !view->isComplete()) return;
  const int slot = view->curTemplate;
  qint32* flags = view->pTemplateValid[d];
  if (slot <= 0 || slot >= gTempNum || !flags) return;
  if (flags[slot] == 1) {
    flags[slot] = 0;
    --view->templateCount[d];
  }
  retrainPending[c] = true;
  const QString path = CammerWidget::TemplateFile(c, d, slot);
  if (QFileInfo::exists(path) && RemoveTemplateFile(path))
    AnnounceDeleted(c, d, QStringLiteral("template%1.bmp").arg(slot));
  SlotTempNext();
  InsertRecord(LanStr(kDeletedRecordEntry).arg(c + 1).arg(slot + 1));
}

void DrawROIWidget::SlotTempDeleteAll() {
  if (!host_) return;
  for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
    CammerWidget* view = host_->CameraView(c);
    if (!view || !view->isComplete()) continue;
    view->curTemplate = 0;
    retrainPending[c] = true;
    for (int d = 0; d < gDNum && d < kMaxDetections; ++d) {
      view->templateCount[d] = 1;
      if (qint32* flags = view->pTemplateValid[d])
        for (int s = 1; s < gTempNum; ++s) flags[s] = 0;
      // Every file of a slot above 0, of this library size or a larger
      // one, so that no freed template comes back at the next start.
      for (const QFileInfo& file : SlotFiles(CammerWidget::TemplateFolder(c, d), QDir::Name)) {
        if (SlotOfName(file.fileName()) == 0) continue;
        if (RemoveTemplateFile(file.filePath())) AnnounceDeleted(c, d, file.fileName());
      }
    }
  }
  InsertRecord(LanStr(kDeletedAllEntry));
}
