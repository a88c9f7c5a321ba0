// The area page's alarm review: re-detecting the alarm, leaving cameras out
// of this mould, ignoring small alarm points for the future, deleting and
// showing the ignored points, and loading the stored OK and NG result
// pictures for the record sources. Each action tells the inspection cycle
// what comes next through the window's image states, the views' re-check
// flags and the window's re-detection and decision (AlarmReviewHost).
// GUI thread only.
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QSignalBlocker>

#include <glog/logging.h>

#include <algorithm>
#include <cstring>

#include "cameras/alarmreviewhost.h"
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
#include "detection/cammersingleton.h"
#include "widgets/colorbutton.h"
#include "widgets/combobox.h"

namespace {

constexpr int kDisplayIgnoredEntry = 64;    // "Display Ignored P"
constexpr int kAllProdQuestionEntry = 100;  // ignore the product detection for all cameras?
constexpr int kAllProdRecordEntry = 101;
constexpr int kAllMoldQuestionEntry = 102;  // do not detect this mould for all cameras?
constexpr int kAllMoldRecordEntry = 103;
constexpr int kOneQuestionEntry = 105;  // do not detect this mould for camera %1?
constexpr int kOneRecordEntry = 106;
constexpr int kAlarmCameraTipEntry = 107;  // "Tip: Please switch to the alarm camera ..."
constexpr int kHideIgnoredEntry = 112;     // "Hide Ignore P"
constexpr int kIgnoreQuestionEntry = 113;
constexpr int kIgnoreRecordEntry = 114;
constexpr int kIgnoreTooLargeEntry = 115;  // the alarm area is greater than %1
constexpr int kDeleteIgnoredQuestionEntry = 116;
constexpr int kDeleteIgnoredRecordEntry = 117;
constexpr int kOpenDoorEntry = 195;  // "Open the safety door to lift the alarm"

// An NG ROI whose measured value is above this keeps its alarm points.
constexpr int kMaxIgnoredValue = 2000;
// blinkState value of a view that shows its ignored points.
constexpr int kShowIgnored = 2;

// The product detection of the two-detection machines: its re-detection
// goes on to the mould detection.
bool ProductOfTwoDetections(int d) {
  return d == 0 && gpWPara &&
         (gpWPara->machineMode == Standard || gpWPara->machineMode == AutoParts);
}

int RoiCount(const CammerWidget& view, int d) {
  return view.pLiveData ? std::clamp(int(view.pLiveData->roiCount[d]), 0, kMaxRois) : 0;
}

// The detection's state of camera's held result image moves from NgHeld to
// next; any other state stays.
void Release(CameraViewHost& host, int camera, int d, int next) {
  int& state = host.ResultImageState(camera, d);
  if (state == ImageState::NgHeld) state = next;
}

// Sets every defect pixel (non-zero in diff) inside the box, both ends
// included and cut to the image, in mask.
void IgnoreBox(const DefectBox& box, const uchar* diff, uchar* mask) {
  const int x0 = std::max(box.left, 0), x1 = std::min(box.right, gImageW - 1);
  const int y0 = std::max(box.top, 0), y1 = std::min(box.bottom, gImageH - 1);
  for (int y = y0; y <= y1; ++y) {
    const qint64 row = qint64(y) * gImageW;
    for (int x = x0; x <= x1; ++x)
      if (diff[row + x] != 0) mask[row + x] = 255;
  }
}

// The ignore bitmap of detection d of the view, null (logged) when there is
// none to change.
uchar* ReviewedIgnoreBitmap(CammerWidget& view, int d) {
  uchar* mask = d >= 0 && d < kMaxDetections ? view.IgnoreBitmap(d) : nullptr;
  if (!mask)
    LOG(INFO) << "alarm review: camera " << view.camIndex + 1 << ", detection " << d + 1
              << ": no ignore bitmap, the ignored points stay as they are";
  return mask;
}

// A changed ignore bitmap of detection d: the view repaints, the bitmap is
// written over its file and the detection retrained, so the tests of the
// next run follow it.
void StoreIgnoreBitmap(CammerWidget& view, int d) {
  view.RequestRepaint();
  view.SaveIgnorePoint(d);
  if (view.pRecong) view.pRecong->VarTrain(d);
}

}  // namespace

AlarmReviewHost* DrawROIWidget::reviewHost() const { return dynamic_cast<AlarmReviewHost*>(host_); }

bool DrawROIWidget::loginPasses(int required) {
  if (!required) return true;
  AlarmReviewHost* review = reviewHost();
  return review && review->ReviewLogin() > 0;
}

bool DrawROIWidget::doorRulePasses() {
  if (gisSafeDoorOpen || !gpWPara || !gpWPara->doorOpenClearsAlarm) return true;
  OperatorNotice::Warn(LanStr(kOpenDoorEntry));
  return false;
}

CammerWidget* DrawROIWidget::alarmCameraShown() {
  const int shown = host_ ? host_->ShownCamera() : -1;
  CammerWidget* view = shown >= 0 && shown < numCamera ? host_->CameraView(shown) : nullptr;
  if (!view || view->isCamOK) {
    OperatorNotice::Warn(LanStr(kAlarmCameraTipEntry));
    return nullptr;
  }
  if (!view->isComplete() || !view->pLiveData || !view->pDiffImage) {
    LOG(INFO) << "alarm review: camera " << shown + 1
              << " has no detection data; the action is skipped";
    return nullptr;
  }
  return view;
}

void DrawROIWidget::showReviewCamera(int camera) {
  host_->ShowCameraFullScreen(camera);
  if (pCameraCombo && pCameraCombo->currentIndex() != host_->ShownCamera()) {
    const QSignalBlocker quiet(pCameraCombo);
    pCameraCombo->setCurrentIndex(host_->ShownCamera());
  }
}

void DrawROIWidget::SlotReCheck() {
  // While a camera is lost no frame of it can be judged: nothing that the
  // re-detection would release may be released (the cycle keeps clamping
  // forbidden until the cameras are back).
  if (gisLost) {
    LOG(INFO) << "alarm review: re-detection refused, a camera is lost; the machine stays held";
    return;
  }
  SlotSaveData();
  emit reCheckRequested();
  // The window may have moved on to the next NG camera.
  if (host_ && host_->ScreenState() == DisplayState::Alarm) {
    const int shown = host_->ShownCamera();
    if (pCameraCombo && shown >= 0 && shown < pCameraCombo->count() &&
        pCameraCombo->currentIndex() != shown) {
      const QSignalBlocker quiet(pCameraCombo);
      pCameraCombo->setCurrentIndex(shown);
    }
  }
}

void DrawROIWidget::SlotNoCheckCur() {
  if (!host_ || !gpWPara) return;
  if (gisLost) {
    LOG(INFO) << "alarm review: \"Don't Detect This\" refused, a camera is lost; the machine "
                 "stays held";
    return;
  }
  if (!loginPasses(gpWPara->pswForNoDetect) || !doorRulePasses()) return;
  const int d = host_->CurrentDetection();
  if (d < 0 || d >= kMaxDetections) return;
  const int cameras = std::min(numCamera, kMaxCameras);

  if (host_->ShownCamera() == numCamera) {
    if (ProductOfTwoDetections(d)) {
      // The product alarm is dropped; the re-detection goes on to the mould.
      if (!OperatorNotice::Ask(LanStr(kAllProdQuestionEntry))) return;
      for (int c = 0; c < cameras; ++c) Release(*host_, c, 0, ImageState::ReleasedNoDetect);
      InsertRecord(LanStr(kAllProdRecordEntry));
      SlotReCheck();
      return;
    }
    if (!OperatorNotice::Ask(LanStr(kAllMoldQuestionEntry))) return;
    SlotSaveData();
    gSource = PictureSource::None;
    if (AlarmReviewHost* review = reviewHost()) {
      review->ResetRunResults();
      for (int c = 0; c < cameras; ++c) Release(*host_, c, d, ImageState::ReleasedNoDetect);
      review->DecideDetection();
    }
    InsertRecord(LanStr(kAllMoldRecordEntry));
    return;
  }

  CammerWidget* view = alarmCameraShown();
  if (!view) return;
  const int camera = view->camIndex;
  if (!OperatorNotice::Ask(LanStr(kOneQuestionEntry).arg(camera + 1))) return;
  view->isSkipReCheck[d] = true;
  Release(*host_, camera, d, ImageState::ReleasedNoDetect);
  InsertRecord(LanStr(kOneRecordEntry).arg(camera + 1));
  if (!ProductOfTwoDetections(d)) {
    SlotReCheck();
    return;
  }
  // Product detection: the operator goes on with the next NG camera; the
  // re-detection runs once none is left.
  view->isCamOK = true;
  for (int step = 1; step < numCamera; ++step) {
    const int next = (camera + step) % numCamera;
    CammerWidget* other = host_->CameraView(next);
    // A view without its detection data is never handed the alarm.
    if (other && other->isComplete() && !other->isCamOK) {
      showReviewCamera(next);
      return;
    }
  }
  SlotReCheck();
}

void DrawROIWidget::SlotIgnoreAlarmPoint() {
  if (!host_ || !gpWPara) return;
  CammerWidget* view = alarmCameraShown();
  if (!view || !loginPasses(gpWPara->pswForIgnoreAlarm)) return;
  if (!OperatorNotice::Ask(LanStr(kIgnoreQuestionEntry))) return;
  const int camera = view->camIndex;
  InsertRecord(LanStr(kIgnoreRecordEntry).arg(camera + 1));
  const int d = host_->CurrentDetection();
  uchar* mask = ReviewedIgnoreBitmap(*view, d);
  if (!mask) return;
  for (int r = 0; r < RoiCount(*view, d); ++r) {
    if (view->isRoiOK[d][r]) continue;
    if (view->roiValue[d][r] > kMaxIgnoredValue) {
      OperatorNotice::Warn(LanStr(kIgnoreTooLargeEntry).arg(kMaxIgnoredValue));
      continue;
    }
    const DefectBox* boxes = view->defectBox[d][r];
    const int count = std::clamp(int(boxes[0].left), 0, kDefectBoxes - 1);
    for (int b = 1; b <= count; ++b) IgnoreBox(boxes[b], view->pDiffImage, mask);
  }
  StoreIgnoreBitmap(*view, d);
}

void DrawROIWidget::SlotDeleteIgnorePoint() {
  if (!host_) return;
  CammerWidget* view = alarmCameraShown();
  if (!view) return;
  if (!OperatorNotice::Ask(LanStr(kDeleteIgnoredQuestionEntry))) return;
  const int camera = view->camIndex;
  InsertRecord(LanStr(kDeleteIgnoredRecordEntry).arg(camera + 1));
  const int d = host_->CurrentDetection();
  uchar* mask = ReviewedIgnoreBitmap(*view, d);
  if (!mask) return;
  std::memset(mask, 0, std::size_t(gImageLen));
  StoreIgnoreBitmap(*view, d);
}

void DrawROIWidget::SlotShowHideAlarmPoint() {
  if (!host_) return;
  CammerWidget* view = alarmCameraShown();
  if (!view) return;
  const bool show = view->blinkState != kShowIgnored;
  view->blinkState = show ? kShowIgnored : 0;
  if (pShowIgnoredButton)
    pShowIgnoredButton->setText(LanStr(show ? kHideIgnoredEntry : kDisplayIgnoredEntry));
  view->RequestRepaint();
}

void DrawROIWidget::LoadPic() {
  recordCamera = pCameraCombo ? pCameraCombo->currentIndex() : 0;
  recordDetect = pDetectCombo ? pDetectCombo->currentIndex() : 0;
  if (recordCamera < 0 || recordCamera >= numCamera) recordCamera = 0;
  if (recordDetect < 0 || recordDetect >= gDNum) recordDetect = 0;
  AlarmReviewHost* review = reviewHost();
  QDir folder = review ? review->ResultFolder(recordCamera, recordDetect, recordIsOk != 0) : QDir();
  // Pictures only: a folder (even one named "*.jpg") is never a picture.
  QFileInfoList entries;
  if (review && !folder.path().isEmpty() && folder.exists()) {
    const QFileInfoList listed =
        folder.entryInfoList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Time);
    for (const QFileInfo& entry : listed) {
      QImageReader probe(entry.absoluteFilePath());
      if (probe.canRead()) {
        entries << entry;
        continue;
      }
      LOG(INFO) << "stored result picture " << entry.absoluteFilePath().toStdString()
                << " is not a picture (" << probe.errorString().toStdString()
                << "); left out of the list";
    }
  }
  // A picture whose header reads but whose data does not decode is left out
  // when it is reached.
  while (!entries.isEmpty()) {
    recordIndex = std::clamp(recordIndex, 0, int(entries.size()) - 1);
    const QFileInfo& entry = entries.at(recordIndex);
    QImageReader reader(entry.absoluteFilePath());
    QImage picture = reader.read();
    if (!picture.isNull()) {
      recordCount = int(entries.size());
      recordName = entry.completeBaseName();
      recordImage = picture;
      return;
    }
    LOG(INFO) << "stored result picture " << entry.absoluteFilePath().toStdString()
              << " does not decode (" << reader.errorString().toStdString()
              << "); left out of the list";
    entries.removeAt(recordIndex);
  }
  // No picture: nothing is shown.
  recordCount = 0;
  recordIndex = 0;
  recordName.clear();
  recordImage = QImage();
}
