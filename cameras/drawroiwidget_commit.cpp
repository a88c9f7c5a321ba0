// Committing the area page's edits: the one place where the edit blocks of
// the camera views become live. Every added, deleted or changed area is
// written to the operation record (camera, detection and area order), the
// edit block is copied over the live block with its masks, the camera's
// rows are saved to "PARAM.db", its position models rebuilt when a Position
// area took part, and every camera marked retrainPending is retrained.
// GUI thread only: no detection runs between the copy and the retraining.
#include <QString>
#include <QStringList>

#include <glog/logging.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "cameras/cameraviewhost.h"
#include "cameras/cammerwidget.h"
#include "cameras/detectionnames.h"
#include "cameras/drawroiwidget.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/operatornotice.h"
#include "core/oprecord.h"
#include "core/wizardpara.h"
#include "detection/cammerrecong.h"
#include "detection/cammersingleton.h"
#include "detection/roiblockmemory.h"
#include "detection/roitypes.h"

namespace {

constexpr int kSaveFailedEntry = 1;  // the camera's parameter file could not be written
constexpr int kSaveQuestionEntry = 72;
constexpr int kHeaderEntry = 73;  // "Detection %2 of camera %1 "
constexpr int kRectNameEntry = 74;
constexpr int kCircleNameEntry = 75;
constexpr int kPolygonNameEntry = 76;
constexpr int kSpotAddedEntry = 77;
constexpr int kDefectAddedEntry = 78;
constexpr int kPositionAddedEntry = 79;
constexpr int kAddedEntry = 80;
constexpr int kDeletedEntry = 81;
constexpr int kFunctionFromEntry = 82;
constexpr int kFunctionToEntry = 83;
constexpr int kFunctionIsEntry = 84;
constexpr int kGrayMinChangeEntry = 85;
constexpr int kGrayMaxChangeEntry = 86;
constexpr int kSpotMinAreaChangeEntry = 87;
constexpr int kSpotMaxAreaChangeEntry = 88;
constexpr int kSpotChangedEntry = 89;
constexpr int kAccuracyChangeEntry = 90;
constexpr int kLeastMatchChangeEntry = 91;
constexpr int kSpeedChangeEntry = 92;
constexpr int kPositionChangedEntry = 93;
constexpr int kSensitivityChangeEntry = 94;
constexpr int kAreaChangeEntry = 95;
constexpr int kMinSizeChangeEntry = 96;
constexpr int kDefectChangedEntry = 97;
constexpr int kMovedEntry = 98;
constexpr int kChangedEntry = 99;
constexpr int kIgnoreNameEntry = 17;
constexpr int kSpotNameEntry = 15;
constexpr int kPositionNameEntry = 21;
constexpr int kDefectNameEntry = 25;

QString Num(qint32 v) { return QString::number(v); }

QString ShapeName(qint32 kind) {
  switch (kind) {
    case RoiKind::Rect: return LanStr(kRectNameEntry);
    case RoiKind::Circle: return LanStr(kCircleNameEntry);
    default: return LanStr(kPolygonNameEntry);
  }
}

QString FunctionName(qint32 func) {
  switch (func) {
    case RoiFunction::IgnoreArea: return LanStr(kIgnoreNameEntry);
    case RoiFunction::Position: return LanStr(kPositionNameEntry);
    case RoiFunction::Spot: return LanStr(kSpotNameEntry);
    default: return LanStr(kDefectNameEntry);
  }
}

// The two grey levels a Spot area packs into its first parameter.
qint32 GrayMin(qint32 minWH) { return minWH & 0xFF; }
qint32 GrayMax(qint32 minWH) { return (minWH >> 8) & 0xFF; }

// Entry filled with the old and the new value; empty when they agree.
QString Change(int entry, qint32 before, qint32 after) {
  return before == after ? QString() : LanStr(entry).arg(Num(before), Num(after));
}

// The shape record of kind of slot (d, r) is the same in both blocks (the
// selection mark, the last member of every shape, is not compared).
template <typename Shape>
bool SameShape(const Shape& a, const Shape& b) {
  return std::memcmp(&a, &b, offsetof(Shape, selected)) == 0;
}
bool ShapeUnchanged(const CammerSingleton& was, const CammerSingleton& now, int d, int r) {
  switch (now.kind[d][r]) {
    case RoiKind::Rect: return SameShape(was.rect[d][r], now.rect[d][r]);
    case RoiKind::Circle: return SameShape(was.circle[d][r], now.circle[d][r]);
    default: return SameShape(was.poly[d][r], now.poly[d][r]);
  }
}

// What an added area is, by its function and parameters.
QString AddedDescription(const CammerSingleton& b, int d, int r) {
  const qint32 minWH = b.minWH[d][r];
  const qint32 sens = b.sensitivity[d][r];
  const qint32 area = b.area[d][r];
  switch (b.func[d][r]) {
    case RoiFunction::IgnoreArea: return LanStr(kIgnoreNameEntry);
    case RoiFunction::Position:
      return LanStr(kPositionAddedEntry).arg(Num(sens), Num(area), Num(minWH));
    case RoiFunction::Spot:
      return LanStr(kSpotAddedEntry)
          .arg(Num(GrayMin(minWH)), Num(GrayMax(minWH)), Num(sens), Num(area));
    default: return LanStr(kDefectAddedEntry).arg(Num(sens), Num(minWH), Num(area));
  }
}

// The parameter part of a changed area by its new function: the
// description with its change texts; *changed tells whether a change text
// is non-empty.
QString ChangedDescription(const CammerSingleton& was, const CammerSingleton& now, int d, int r,
                           bool* changed) {
  const qint32 m0 = was.minWH[d][r], m1 = now.minWH[d][r];
  const qint32 s0 = was.sensitivity[d][r], s1 = now.sensitivity[d][r];
  const qint32 a0 = was.area[d][r], a1 = now.area[d][r];
  QStringList texts;
  int entry = 0;
  switch (now.func[d][r]) {
    case RoiFunction::IgnoreArea: *changed = false; return LanStr(kIgnoreNameEntry);
    case RoiFunction::Position:
      entry = kPositionChangedEntry;
      texts << Change(kAccuracyChangeEntry, a0, a1) << Change(kLeastMatchChangeEntry, m0, m1)
            << Change(kSpeedChangeEntry, s0, s1);
      break;
    case RoiFunction::Spot:
      entry = kSpotChangedEntry;
      texts << Change(kGrayMinChangeEntry, GrayMin(m0), GrayMin(m1))
            << Change(kGrayMaxChangeEntry, GrayMax(m0), GrayMax(m1))
            << Change(kSpotMinAreaChangeEntry, s0, s1) << Change(kSpotMaxAreaChangeEntry, a0, a1);
      break;
    default:
      entry = kDefectChangedEntry;
      texts << Change(kSensitivityChangeEntry, s0, s1) << Change(kAreaChangeEntry, a0, a1)
            << Change(kMinSizeChangeEntry, m0, m1);
      break;
  }
  *changed =
      std::any_of(texts.cbegin(), texts.cend(), [](const QString& t) { return !t.isEmpty(); });
  QString text = LanStr(entry);
  for (const QString& t : texts) text = text.arg(t);
  return text;
}

// The ROI count of d as a loop bound.
int Count(const CammerSingleton& b, int d) { return std::clamp(b.roiCount[d], 0, kMaxRois); }

bool Enabled(int d) { return gpWPara && gpWPara->detectEnabled[d] != 0; }

// The edited areas of detection 0 (and 1) stand for the other detections too.
bool SameParamsCopied() {
  if (!gpWPara || !gpWPara->sameParamsBothDetections) return false;
  switch (gpWPara->machineMode) {
    case TwoColor:
    case Turntable: return true;
    case Standard:
    case AutoParts: return gpWPara->detectEnabled[0] != 0;
    default: return false;
  }
}

}  // namespace

void DrawROIWidget::SlotSaveData() {
  if (!host_) return;
  bool differs[kMaxCameras] = {};
  bool any = false;
  for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
    CammerWidget* view = host_->CameraView(c);
    if (!view || !view->pLiveData || !view->pEditData) continue;
    differs[c] = std::memcmp(view->pLiveData, view->pEditData, sizeof(CammerSingleton)) != 0;
    any = any || differs[c];
  }
  if (any) {
    if (OperatorNotice::Ask(LanStr(kSaveQuestionEntry))) {
      QStringList unsaved;
      for (int c = 0; c < numCamera && c < kMaxCameras; ++c)
        if (differs[c] && !CommitCamera(c)) unsaved << QString::number(c + 1);
      if (!unsaved.isEmpty()) {
        LOG(ERROR) << "area page: the areas of camera " << unsaved.join(", ").toStdString()
                   << " are in force but were not saved to PARAM.db";
        OperatorNotice::Warn(LanStr(kSaveFailedEntry));
      }
    }
  }
  // Templates and areas changed on this visit are trained now, also after
  // a no or without a difference.
  for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
    if (!retrainPending[c]) continue;
    retrainPending[c] = false;
    CammerWidget* view = host_->CameraView(c);
    if (!view || !view->pRecong) continue;
    for (int d = 0; d < gDNum && d < kMaxDetections; ++d)
      if (Enabled(d)) view->pRecong->VarTrain(d);
  }
}

bool DrawROIWidget::CommitCamera(int c) {
  CammerWidget* view = host_->CameraView(c);
  CammerSingleton& live = *view->pLiveData;
  const CammerSingleton& edit = *view->pEditData;
  bool position = false;
  for (int d = 0; d < gDNum && d < kMaxDetections; ++d) {
    const QString header = LanStr(kHeaderEntry).arg(Num(c + 1), DetectionName(d));
    const int before = Count(live, d);
    const int after = Count(edit, d);
    for (int r = 0; r < std::max(before, after); ++r) {
      const QString number = Num(r + 1);
      if (r >= after) {
        InsertRecord(header +
                     LanStr(kDeletedEntry)
                         .arg(ShapeName(live.kind[d][r]), number, FunctionName(live.func[d][r])));
        position = position || live.func[d][r] == RoiFunction::Position;
        continue;
      }
      if (r >= before) {
        InsertRecord(header +
                     LanStr(kAddedEntry)
                         .arg(ShapeName(edit.kind[d][r]), number, AddedDescription(edit, d, r)));
        position = position || edit.func[d][r] == RoiFunction::Position;
        continue;
      }
      const qint32 was = live.func[d][r];
      const qint32 now = edit.func[d][r];
      position =
          position || now == RoiFunction::Position || (was == RoiFunction::Position && was != now);
      const bool moved = !ShapeUnchanged(live, edit, d, r);
      bool changed = false;
      const QString description = ChangedDescription(live, edit, d, r, &changed);
      // A change of the function alone is recorded too.
      if (!changed && !moved && was == now) continue;
      const QString function =
          was == now ? LanStr(kFunctionIsEntry)
                     : LanStr(kFunctionFromEntry) + FunctionName(was) + LanStr(kFunctionToEntry);
      InsertRecord(header + LanStr(kChangedEntry)
                                .arg(ShapeName(edit.kind[d][r]), number, function, description,
                                     moved ? LanStr(kMovedEntry) : QString()));
    }
  }
  CopyRoiBlock(live, edit);
  view->RestorMask();
  if (SameParamsCopied()) {
    view->CopyPara();
    CopyRoiBlock(*view->pEditData, live);
    view->BackMask();
  }
  const bool saved = live.SaveDatatoFile();
  retrainPending[c] = true;
  if (position && view->pRecong)
    for (int d = 0; d < gDNum && d < kMaxDetections; ++d)
      if (Enabled(d)) view->pRecong->CreateShape(d);
  return saved;
}
