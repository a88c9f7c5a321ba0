#include "cameras/drawroiwidget.h"

#include <QSignalBlocker>

#include <algorithm>
#include <cstring>

#include "cameras/cameraviewhost.h"
#include "cameras/cammerwidget.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/windowstates.h"
#include "core/wizardpara.h"
#include "detection/cammersingleton.h"
#include "detection/roiblockmemory.h"
#include "platform/supportlib/pixelconvert.h"
#include "widgets/colorbutton.h"
#include "widgets/combobox.h"
#include "widgets/indexbutton.h"

namespace {
constexpr int kReDetectedEntry = 61;
constexpr int kCameraEntry = 43;           // "Camera %1"
constexpr int kAllCameraEntry = 44;        // "All Camera"
constexpr int kDetectEntry = 46;           // "%1 Detect"
constexpr int kNoDetectEntry = 47;         // "Don't Detect This"
constexpr int kIgnoreAlarmEntry = 54;      // "Ignore Alarm P"
constexpr int kDeleteIgnoredEntry = 56;    // "Delete Ignored P"
constexpr int kDisplayIgnoredEntry = 64;   // "Display Ignored P"
constexpr int kProdEntry = 263;            // "Prod"
constexpr int kMoldEntry = 264;            // "Mold"
constexpr int kLeftProdEntry = 372;        // "Left prod" .. "Right mold"
constexpr int kFirstDetectionEntry = 477;  // "1st" .. "8th"

// Width of the column and height of its buttons by screen class.
int ColumnWidth() { return gShowW < 1025 ? 120 : 230; }
int ButtonHeight() { return gShowW < 1025 ? 45 : 81; }
}  // namespace

DrawROIWidget::DrawROIWidget(QWidget* window, CameraViewHost* host)
    : QWidget(window), pWin(window), host_(host) {
  pReCheckButton = new ColorButton(LanStr(kReDetectedEntry), this, 4);
  pReCheckButton->setGeometry(0, 0, ColumnWidth(), ButtonHeight());
  connect(pReCheckButton, &QPushButton::clicked, this, &DrawROIWidget::SlotReCheck);
  // --- alarm review controls (the column's own construction replaces this block) ---
  int rows = 1;
  auto place = [&](QWidget* control) {
    control->setGeometry(0, rows * ButtonHeight(), ColumnWidth(), ButtonHeight());
    ++rows;
  };
  pCameraCombo = new ComboBox(this);
  for (int c = 0; c < numCamera && c < kMaxCameras; ++c)
    pCameraCombo->addItem(LanStr(kCameraEntry).arg(c + 1), c);
  if (numCamera > 1) pCameraCombo->addItem(LanStr(kAllCameraEntry), numCamera);
  connect(pCameraCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!host_ || index < 0) return;
    const int last = gSource == PictureSource::LiveImage ? numCamera : numCamera - 1;
    host_->ShowCameraFullScreen(std::min(index, last));
    SlotChangeSource(gSource);
  });
  place(pCameraCombo);
  pDetectCombo = new ComboBox(this);
  const int mode = gpWPara ? gpWPara->machineMode : Standard;
  for (int d = 0; d < gDNum && d < kMaxDetections; ++d) {
    int name = kFirstDetectionEntry + d;
    if (mode == Standard || mode == AutoParts) name = d == 0 ? kProdEntry : kMoldEntry;
    else if (mode == TwoColor || mode == Turntable) name = kLeftProdEntry + d;
    pDetectCombo->addItem(LanStr(kDetectEntry).arg(LanStr(name)));
  }
  place(pDetectCombo);
  pNoDetectButton = new ColorButton(LanStr(kNoDetectEntry), this, 4);
  connect(pNoDetectButton, &QPushButton::clicked, this, &DrawROIWidget::SlotNoCheckCur);
  place(pNoDetectButton);
  pShowIgnoredButton = new ColorButton(QString(), this, 4);
  connect(pShowIgnoredButton, &QPushButton::clicked, this, &DrawROIWidget::SlotShowHideAlarmPoint);
  place(pShowIgnoredButton);
  pIgnoreAlarmButton = new ColorButton(LanStr(kIgnoreAlarmEntry), this, 4);
  connect(pIgnoreAlarmButton, &QPushButton::clicked, this, &DrawROIWidget::SlotIgnoreAlarmPoint);
  place(pIgnoreAlarmButton);
  pDeleteIgnoredButton = new ColorButton(LanStr(kDeleteIgnoredEntry), this, 4);
  connect(pDeleteIgnoredButton, &QPushButton::clicked, this, &DrawROIWidget::SlotDeleteIgnorePoint);
  place(pDeleteIgnoredButton);
  // --- end of the alarm review controls ---
  // The column stands at the right screen edge.
  setGeometry(gShowW - ColumnWidth(), 0, ColumnWidth(), ButtonHeight());
  hide();
}

void DrawROIWidget::Reset(bool) {
  if (!host_) {
    show();
    return;
  }
  // Every camera edits a copy of its live ROIs, with the live masks.
  for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
    CammerWidget* view = host_->CameraView(c);
    if (!view || !view->pLiveData || !view->pEditData) continue;
    CopyRoiBlock(*view->pEditData, *view->pLiveData);
    view->BackMask();
  }
  host_->SetEditDetection(host_->CurrentDetection());
  SlotChangeSource(host_->ScreenState() == DisplayState::Alarm ? PictureSource::LiveImage
                                                               : PictureSource::Template);
  show();
  raise();
}

void DrawROIWidget::SlotChangeSource(int source) {
  if (!host_) return;
  gSource = source;
  host_->CopyAreaChoice() = false;
  // "Re-detected" and the review's buttons belong to the live image of an
  // alarm.
  const bool alarmLive =
      source == PictureSource::LiveImage && host_->ScreenState() == DisplayState::Alarm;
  for (QWidget* control :
       {static_cast<QWidget*>(pReCheckButton), static_cast<QWidget*>(pNoDetectButton),
        static_cast<QWidget*>(pShowIgnoredButton), static_cast<QWidget*>(pIgnoreAlarmButton),
        static_cast<QWidget*>(pDeleteIgnoredButton)})
    control->setVisible(alarmLive);
  // The column reaches down to its last control in use.
  resize(width(), alarmLive ? pDeleteIgnoredButton->geometry().bottom() + 1 : ButtonHeight());
  for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
    CammerWidget* view = host_->CameraView(c);
    if (!view) continue;
    view->curTemplate = 0;
    view->DeselectROI();
    view->ShowHideROIPara();
    // The live image of an alarm starts with the blinking defect pixels.
    if (alarmLive) view->blinkState = 0;
  }
  if (alarmLive) pShowIgnoredButton->setText(LanStr(kDisplayIgnoredEntry));
  // The live image may show all cameras; every other source one of them.
  const int shown = host_->ShownCamera();
  const int last = source == PictureSource::LiveImage ? numCamera : numCamera - 1;
  if (shown < 0 || shown > last) host_->ShowCameraFullScreen(0);
  if (pCameraCombo->currentIndex() != host_->ShownCamera()) {
    const QSignalBlocker quiet(pCameraCombo);
    pCameraCombo->setCurrentIndex(host_->ShownCamera());
  }
  if (source != PictureSource::Template) return;
  host_->DrawToolChoice() = DrawTool::None;
  const int camera = host_->ShownCamera();
  CammerWidget* view = camera >= 0 && camera < numCamera ? host_->CameraView(camera) : nullptr;
  if (!view || !view->isComplete()) return;
  const uchar* slot0 = view->TemplateSlot(host_->EditDetection(), 0);
  if (slot0 && view->pViewFrame) {
    std::memcpy(view->pViewFrame, slot0, std::size_t(gColorLen));
    view->ViewFrameChanged();
    if (gisColor && view->pGrayBuf) {
      if (gisGrayHue) RGBA2Gray(view->pGrayBuf, slot0, gImageW, gImageH);
      else RGBA2Hue(view->pGrayBuf, slot0, gImageW, gImageH);
    }
  }
  view->RequestRepaint();
}

void DrawROIWidget::Restart() {
  if (host_) {
    host_->SetScreenState(DisplayState::Live);
    for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
      CammerWidget* view = host_->CameraView(c);
      if (!view) continue;
      view->DeselectROI();
      view->ShowHideROIPara();
    }
    if (IndexButton* panel = host_->SidePanel()) {
      panel->SetShowFlag(true);
      panel->ShowHide(1);
    }
  }
  gSource = PictureSource::None;
  hide();
}

void DrawROIWidget::SlotReturn() {
  if (host_ && host_->IoStatusBar()) host_->IoStatusBar()->show();
  Restart();
}

// Seam of the commit of area edits: the edit blocks are committed by the
// template library's commit; until then the live blocks stay as they are.
void DrawROIWidget::SlotSaveData() {}

void DrawROIWidget::SlotTempDeleteAll() {}
