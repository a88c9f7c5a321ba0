#include "cameras/drawroiwidget.h"

#include <cstring>

#include "cameras/cameraviewhost.h"
#include "cameras/cammerwidget.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/windowstates.h"
#include "detection/cammersingleton.h"
#include "detection/roiblockmemory.h"
#include "platform/supportlib/pixelconvert.h"
#include "widgets/colorbutton.h"
#include "widgets/indexbutton.h"

namespace {
constexpr int kReDetectedEntry = 61;

// Width of the column and height of its buttons by screen class.
int ColumnWidth() { return gShowW < 1025 ? 120 : 230; }
int ButtonHeight() { return gShowW < 1025 ? 45 : 81; }
}  // namespace

DrawROIWidget::DrawROIWidget(QWidget* window, CameraViewHost* host)
    : QWidget(window), pWin(window), host_(host) {
  pReCheckButton = new ColorButton(LanStr(kReDetectedEntry), this, 4);
  pReCheckButton->setGeometry(0, 0, ColumnWidth(), ButtonHeight());
  connect(pReCheckButton, &QPushButton::clicked, this, &DrawROIWidget::SlotReCheck);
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
  // "Re-detected" belongs to the live image of an alarm.
  pReCheckButton->setVisible(source == PictureSource::LiveImage &&
                             host_->ScreenState() == DisplayState::Alarm);
  for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
    CammerWidget* view = host_->CameraView(c);
    if (!view) continue;
    view->curTemplate = 0;
    view->DeselectROI();
    view->ShowHideROIPara();
  }
  // The live image may show all cameras; every other source one of them.
  const int shown = host_->ShownCamera();
  const int last = source == PictureSource::LiveImage ? numCamera : numCamera - 1;
  if (shown < 0 || shown > last) host_->ShowCameraFullScreen(0);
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

void DrawROIWidget::SlotReCheck() { emit reCheckRequested(); }

void DrawROIWidget::SlotTempDeleteAll() {}
