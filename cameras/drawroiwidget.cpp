/*
 * Runs the button column beside the camera view, with which the operator picks a picture source,
 * camera and detection and draws, copies or deletes ROIs. Reset opens it on fresh copies of the
 * live ROIs; SlotReturn saves and Restart closes it. Camera and detection changes end in
 * SlotChangeSource, which loads the picture and then has SlotChangePage show the controls that fit
 * gSource, page and the screen state. The chosen tool lives in the host, where the view's touch
 * handlers read it. Notices and the login can let other events run, so the slots check their
 * conditions again afterwards.
 */
#include "cameras/drawroiwidget.h"

#include <glog/logging.h>
#include <QFont>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "cameras/cameraviewhost.h"
#include "cameras/cammerwidget.h"
#include "cameras/helpwidget.h"
#include "core/controlport.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/operatornotice.h"
#include "core/windowstates.h"
#include "core/wizardpara.h"
#include "detection/cammersingleton.h"
#include "detection/roiblockmemory.h"
#include "platform/supportlib/pixelconvert.h"
#include "widgets/colorbutton.h"
#include "widgets/combobox.h"
#include "widgets/indexbutton.h"
#include "widgets/keypads.h"

namespace {
// Entries of the string table.
constexpr int kCameraEntry = 43;  // "Camera %1"
constexpr int kAllCameraEntry = 44;
constexpr int kDetectEntry = 46;  // "%1 Detect"
constexpr int kProdEntry = 263;
constexpr int kMoldEntry = 264;
constexpr int kLeftProdEntry = 372;      // then left mold, right prod, right mold
constexpr int kFirstOrdinalEntry = 477;  // "1st" .. "8th"
constexpr int kChangeAreaEntry = 50;
constexpr int kViewTemplateEntry = 52;
constexpr int kDrawPolygonEntry = 53;
constexpr int kEndPolygonEntry = 33;
constexpr int kDisplayIgnoredEntry = 64;
constexpr int kProdDisabledEntry = 118;
constexpr int kSameParamsEntry = 119;
constexpr int kSameParamsSidedEntry = 371;
constexpr int kAutoAreaEntry = 354;
constexpr int kNoSelectionEntry = 65;
constexpr int kDeleteAreaEntry = 66;
constexpr int kDeleteAllEntry = 67;
// The source combo's items, index = PictureSource.
constexpr int kSourceEntries[] = {223, 224, 60, 207, 208};
constexpr int kAlarmBlinkMs = 1000;
constexpr int kHelpAreaPage = 6;  // the area page's help page, when the help has it

// A screen up to 1024 pixels wide gets the narrow column and small font.
bool Small() { return gShowW < 1025; }

// In these modes detections 0 to 3 are two prod/mold pairs: the low bit tells prod (0) from mold
// (1), and adding or subtracting 2 changes the side.
bool Sided(int mode) { return mode == MachineMode::TwoColor || mode == MachineMode::Turntable; }

// simplified() folds line breaks and runs of blanks, so the text takes one line in the log; the
// operator sees it as stored.
void Warn(int entry) {
  LOG(INFO) << "area page: " << LanStr(entry, 1).simplified().toStdString();
  OperatorNotice::Warn(LanStr(entry));
}

bool Ask(int entry) { return OperatorNotice::Ask(LanStr(entry)); }
}  // namespace

int DrawROIWidget::ColumnWidth() { return Small() ? 120 : 230; }
int DrawROIWidget::ControlHeight() { return Small() ? 45 : 81; }

// The combo boxes are filled before their signals are connected, because adding the first item
// changes the current index and would run the slots on a half-built column.
DrawROIWidget::DrawROIWidget(QWidget* window, CameraViewHost* host) : QWidget(window), host_(host) {
  const int w = ColumnWidth();
  const int h = ControlHeight();
  // A negative entry makes a button without text, for a label that is set later.
  auto button = [&](int entry, void (DrawROIWidget::*slot)()) {
    auto* b = new ColorButton(entry >= 0 ? LanStr(entry) : QString(), this, 4);
    b->setFixedSize(w, h);
    connect(b, &QPushButton::clicked, this, slot);
    return b;
  };
  auto combo = [&]() {
    auto* c = new ComboBox(this);
    c->setFixedSize(w, h);
    c->setFont(QFont(QStringLiteral("wqy-microhei"), Small() ? 16 : 33));
    c->setItemHeight(h);
    return c;
  };
  // The controls in field order.
  pCameraCombo = combo();
  for (int c = 0; c < numCamera && c < kMaxCameras; ++c)
    pCameraCombo->addItem(LanStr(kCameraEntry).arg(c + 1), c);
  // This item's index equals numCamera, the value by which the host means the grid of all cameras.
  if (numCamera > 1) pCameraCombo->addItem(LanStr(kAllCameraEntry), int(numCamera));
  connect(pCameraCombo, &QComboBox::currentIndexChanged, this, &DrawROIWidget::SlotChangeCamera);
  pReCheckButton = button(61, &DrawROIWidget::SlotReCheck);
  pSwitchSideButton = button(41, &DrawROIWidget::SlotShowHide);
  pReturnButton = button(42, &DrawROIWidget::SlotReturn);
  pSourceCombo = combo();
  for (int entry : kSourceEntries) pSourceCombo->addItem(LanStr(entry));
  connect(pSourceCombo, &QComboBox::currentIndexChanged, this, &DrawROIWidget::SlotChangeSource);
  pDetectCombo = combo();
  fillDetectCombo();
  connect(pDetectCombo, &QComboBox::currentIndexChanged, this, &DrawROIWidget::SlotChangeDetect);
  pPreStepButton = new ColorButton(LanStr(339), this, 4);
  pPreStepButton->setFixedSize(w, h);
  connect(pPreStepButton, &QPushButton::clicked, this, [this] {
    if (host_) host_->NewUserLastStep();
  });
  pPageButton = button(kChangeAreaEntry, &DrawROIWidget::SlotChangeOp);
  pRectButton = button(49, &DrawROIWidget::SlotDrawRect);
  pCircleButton = button(51, &DrawROIWidget::SlotDrawCircle);
  pPolygonButton = button(kDrawPolygonEntry, &DrawROIWidget::SlotDrawPloygn);
  pCopyAreaButton = button(9, &DrawROIWidget::SlotCopyArea);
  pDrawHandButton = button(104, &DrawROIWidget::SlotDrawHand);
  pDeleteAreaButton = button(55, &DrawROIWidget::SlotDeleteROI);
  pDeleteAllAreasButton = button(57, &DrawROIWidget::SlotDeleteAllROI);
  pPrevPictureButton = button(59, &DrawROIWidget::SlotTempLast);
  pNextPictureButton = button(62, &DrawROIWidget::SlotTempNext);
  pDeleteTemplateButton = button(63, &DrawROIWidget::SlotTempDeleteCur);
  pNoDetectButton = button(47, &DrawROIWidget::SlotNoCheckCur);
  pAddTemplateButton = button(48, &DrawROIWidget::SlotAddTemp);
  // Starts blank; SlotChangeSource sets its text when the live image is opened in an alarm, the
  // one case in which SlotChangePage shows it.
  pShowIgnoredButton = button(-1, &DrawROIWidget::SlotShowHideAlarmPoint);
  pIgnoreAlarmButton = button(54, &DrawROIWidget::SlotIgnoreAlarmPoint);
  pDeleteIgnoredButton = button(56, &DrawROIWidget::SlotDeleteIgnorePoint);
  pHelpButton = button(111, &DrawROIWidget::SlotHelp);
  pLiveTemplateButton = button(212, &DrawROIWidget::SlotAutoChange);

  // The column, top to bottom.
  pLayout = new QVBoxLayout(this);
  pLayout->setSpacing(1);
  pLayout->setContentsMargins(0, 0, 0, 0);
  // The column takes the size of its visible controls, so hiding some closes the gaps and shrinks
  // the widget instead of leaving empty space over the picture.
  pLayout->setSizeConstraint(QLayout::SetFixedSize);
  // The order here is the order on screen. Hidden controls take no room, so a page's controls
  // close up without a layout of their own.
  QWidget* const column[] = {
      pSwitchSideButton,     pSourceCombo,          pCameraCombo,       pDetectCombo,
      pReturnButton,         pPreStepButton,        pPageButton,        pRectButton,
      pCircleButton,         pPolygonButton,        pDrawHandButton,    pCopyAreaButton,
      pDeleteAreaButton,     pDeleteAllAreasButton, pPrevPictureButton, pNextPictureButton,
      pDeleteTemplateButton, pNoDetectButton,       pAddTemplateButton, pShowIgnoredButton,
      pIgnoreAlarmButton,    pDeleteIgnoredButton,  pHelpButton,        pLiveTemplateButton,
      pReCheckButton};
  for (QWidget* control : column) pLayout->addWidget(control);
  move(gShowW - w, 0);
  hide();
}

// ---- combo boxes ---------------------------------------------------------------------------

void DrawROIWidget::showIndex(ComboBox* combo, int index) {
  // With signals blocked the box shows the index without running its slot. Use this when the state
  // already matches, or when a refused choice has to be taken back.
  const QSignalBlocker quiet(combo);
  combo->setCurrentIndex(index);
}

void DrawROIWidget::fillDetectCombo() {
  const int mode = gpWPara ? gpWPara->machineMode : MachineMode::Standard;
  if (mode == MachineMode::MultiDetect) {
    // Here gpWPara can't be null, since without it the mode above is Standard.
    ChangeDetectNum(gpWPara->customDetectNum);
    return;
  }
  const QSignalBlocker quiet(pDetectCombo);
  pDetectCombo->clear();
  // Four items whose index is the detection number: entries 372 to 375, in the order left prod,
  // left mold, right prod, right mold.
  if (Sided(mode)) {
    for (int i = 0; i < 4; ++i)
      pDetectCombo->addItem(LanStr(kDetectEntry).arg(LanStr(kLeftProdEntry + i)));
  } else {
    pDetectCombo->addItem(LanStr(kDetectEntry).arg(LanStr(kProdEntry)));
    pDetectCombo->addItem(LanStr(kDetectEntry).arg(LanStr(kMoldEntry)));
  }
}

// Rebuilds the list for n detections, with n forced into 1..kMaxDetections. The edited detection
// stays shown if it is still in the list, else item 0 is: with n = 4, detection 3 stays and
// detection 5 shows item 0. Signals are blocked, so the host's edited detection is not changed
// here.
void DrawROIWidget::ChangeDetectNum(int n) {
  n = std::clamp(n, 1, kMaxDetections);
  const QSignalBlocker quiet(pDetectCombo);
  pDetectCombo->clear();
  for (int i = 0; i < n; ++i)
    pDetectCombo->addItem(LanStr(kDetectEntry).arg(LanStr(kFirstOrdinalEntry + i)));
  const int d = host_ ? host_->EditDetection() : 0;
  pDetectCombo->setCurrentIndex(d >= 0 && d < n ? d : 0);
}

// ---- which controls show -------------------------------------------------------------------

void DrawROIWidget::SlotChangePage() {
  // Everything is hidden first and the wanted controls are collected in a list, so a control left
  // out of the cases below stays hidden. The side switch is spared and remains in reach on each
  // page. The cast skips children that are no widgets, such as the layout.
  for (QObject* child : children())
    if (auto* control = qobject_cast<QWidget*>(child); control && control != pSwitchSideButton)
      control->hide();
  const bool alarm = host_ && host_->ScreenState() == DisplayState::Alarm;
  const bool beginner = host_ && host_->NewUserModeOn();
  QList<QWidget*> shown;
  if (numCamera >= 2) shown << pCameraCombo;
  switch (gSource) {
    case PictureSource::Template:
      // In the beginner mode the wizard's step-back button takes the place of the source combo, so
      // the operator can't leave the template source from here.
      shown << pDetectCombo << pReturnButton
            << (beginner ? static_cast<QWidget*>(pPreStepButton)
                         : static_cast<QWidget*>(pSourceCombo))
            << pPageButton;
      if (page == DrawRoiPage::Template) {
        pPageButton->setText(LanStr(kChangeAreaEntry));
        shown << pPrevPictureButton << pNextPictureButton << pDeleteTemplateButton;
        if (alarm) shown << pLiveTemplateButton;
      } else {
        pPageButton->setText(LanStr(kViewTemplateEntry));
        shown << pRectButton << pCircleButton << pPolygonButton << pDrawHandButton
              << pCopyAreaButton << pDeleteAreaButton << pDeleteAllAreasButton;
      }
      break;
    case PictureSource::LiveImage:
      shown << pSourceCombo;
      // In an alarm the live image offers the alarm tools and no return button; outside one there
      // is just the way back.
      if (alarm)
        shown << pAddTemplateButton << pShowIgnoredButton << pNoDetectButton << pIgnoreAlarmButton
              << pDeleteIgnoredButton << pHelpButton << pLiveTemplateButton << pReCheckButton;
      else shown << pReturnButton;
      break;
    case PictureSource::RecentNg:
    case PictureSource::OkRecord:
    case PictureSource::NgRecord:
      shown << pSourceCombo << pDetectCombo << pReturnButton << pPrevPictureButton
            << pNextPictureButton;
      if (gSource == PictureSource::RecentNg) shown << pAddTemplateButton;
      break;
    default: break;
  }
  for (QWidget* control : shown) control->show();
  // Lays the column out now, so it has its new size before it is moved.
  pLayout->activate();
  move(isColumnLeft ? 0 : gShowW - ColumnWidth(), 0);
  update();
}

void DrawROIWidget::SlotChangeOp() {
  page = page == DrawRoiPage::Template ? DrawRoiPage::Area : DrawRoiPage::Template;
  SlotChangePage();
}

// Moves the column to the other screen edge, to uncover the picture beneath it. The choice lasts
// until the next source change, which puts it back on the right.
void DrawROIWidget::SlotShowHide() {
  isColumnLeft = !isColumnLeft;
  SlotChangePage();
}

// ---- opening -------------------------------------------------------------------------------

void DrawROIWidget::Reset(bool toAreaPage) {
  isColumnLeft = false;
  // Makes the first visit to the template source copy the live ROIs once more. In an alarm the
  // page opens on the live image, so that visit may come much later, when the live ROIs can differ
  // from those copied below.
  isEditStale = true;
  page = DrawRoiPage::Template;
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
  // The edited detection: the one the cycle evaluated last, outside an alarm
  // the one the machine mode edits.
  const bool alarm = host_->ScreenState() == DisplayState::Alarm;
  int d = host_->CurrentDetection();
  // In an alarm d stays the detection evaluated last, even if the settings below would choose
  // another.
  if (!alarm && gpWPara) {
    const WizardPara& p = *gpWPara;
    switch (p.machineMode) {
      case MachineMode::TwoColor:
      case MachineMode::Turntable:
        // On the left side, a machine set to the right mold goes to detection 2, whether d was 0
        // or 1.
        if (d < 2) {
          if (p.mouldSide == MouldSide::RightMold) d = 2;
        } else if (!p.sameParamsBothDetections) {
          // With separate parameters the detection stays on its side unless the left mold is set:
          // then 3 becomes 1 and 2 becomes 0.
          if (p.mouldSide == MouldSide::LeftMold) d -= 2;
        } else {
          // With shared parameters the right side is edited through the left: 3 becomes 1. If the
          // right mold is set, that 1 then becomes 2.
          d -= 2;
          if (p.mouldSide == MouldSide::LeftMold && d > 1) d -= 2;
          else if (p.mouldSide == MouldSide::RightMold && d < 2) d = 2;
        }
        // An even d is a prod detection; with that switched off its mold neighbour is edited, so 2
        // becomes 3. The range check comes after it because this step can push d past gDNum.
        if (d % 2 == 0 && !p.detectEnabled[0]) d += 1;
        if (d < 0 || d >= gDNum) d = 0;
        break;
      case MachineMode::MultiDetect:
        if (d == 0 && !p.detectEnabled[0]) d = 1;
        break;
      default:  // Standard, AutoParts
        // Without the first detection only the second is left to edit. With shared parameters the
        // first stands for both; otherwise the detection evaluated last is kept.
        if (!p.detectEnabled[0]) d = 1;
        else if (p.sameParamsBothDetections) d = 0;
        break;
    }
  }
  // The host is told first, so a slot run by the combo's index change already finds the new
  // detection.
  host_->SetEditDetection(d);
  pDetectCombo->setCurrentIndex(d);
  const int source = alarm ? PictureSource::LiveImage : PictureSource::Template;
  // Setting an index that is already current sends no signal, so the slot is then called directly;
  // without that, reopening on the same source would load nothing.
  if (pSourceCombo->currentIndex() == source) SlotChangeSource(source);
  else pSourceCombo->setCurrentIndex(source);
  if (toAreaPage) {
    // The source change has left page at Template, as set at the top, so this turns to the area
    // page; the controls then have to be chosen again.
    page = 1 - page;
    SlotChangePage();
  }
  show();
  raise();
}

// ---- sources, cameras, detections ----------------------------------------------------------

void DrawROIWidget::endEditingOnAllViews() {
  // Puts each view back on its first template with no ROI selected. The parameter panel is updated
  // after the deselection, so it follows the new state.
  for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
    CammerWidget* view = host_->CameraView(c);
    if (!view) continue;
    view->curTemplate = 0;
    view->DeselectROI();
    view->ShowHideROIPara();
  }
}

// The hub of the page: it also runs again for an unchanged source when the camera or detection
// changes, to load the matching picture. An index outside the sources, such as the -1 of an empty
// combo, is ignored. From the login on, the order matters: gSource is set once access is granted,
// and the controls are chosen last.
void DrawROIWidget::SlotChangeSource(int source) {
  if (!host_ || source < PictureSource::Template || source > PictureSource::NgRecord) return;
  const bool alarm = host_->ScreenState() == DisplayState::Alarm;
  // During an alarm the templates open only after a login; AskLogin returning 0 counts as refused.
  if (alarm && source == PictureSource::Template && host_->AskLogin() == 0) {
    // Refused: the previous source stays, shown again without running it.
    showIndex(pSourceCombo, gSource >= 0 ? int(gSource) : int(PictureSource::LiveImage));
    return;
  }
  gSource = source;
  isColumnLeft = false;
  host_->CopyAreaChoice() = false;
  // The login's event loop may have ended the alarm meanwhile.
  if (host_->ScreenState() == DisplayState::Alarm && source != PictureSource::LiveImage &&
      gpControlIO) {
    // Turning from the live image to other pictures during an alarm drops the alarm output. Going
    // back to the live image does not raise it here.
    gpControlIO->IOSetOut(IoOutput::Alrm, 0);
    gpControlIO->IOFlashOut();
  }
  endEditingOnAllViews();
  // The live image may show all cameras; every other source one of them.
  const int last = source == PictureSource::LiveImage ? numCamera : numCamera - 1;
  // With 4 cameras the grid is number 4: the live image accepts it, but for the other sources the
  // last valid number is 3, so camera 0 is shown instead.
  if (host_->ShownCamera() < 0 || host_->ShownCamera() > last) host_->ShowCameraFullScreen(0);
  showIndex(pCameraCombo, host_->ShownCamera());
  const bool cavities = gpWPara && gpWPara->showCavityNo;
  for (int c = 0; c < numCamera && c < kMaxCameras; ++c)
    if (CammerWidget* view = host_->CameraView(c); view && cavities)
      view->ShowHideCheckBox(source == PictureSource::Template);
  if (QWidget* bar = host_->IoStatusBar()) bar->setVisible(source != PictureSource::Template);

  // Read again, since the camera may just have been switched. In the grid view stays null, and the
  // cases below have to allow for that.
  const int camera = host_->ShownCamera();
  CammerWidget* view = camera >= 0 && camera < numCamera ? host_->CameraView(camera) : nullptr;
  const int d = host_->EditDetection();
  switch (source) {
    case PictureSource::Template: {
      setPolygonButtonDrawing(false);
      host_->DrawToolChoice() = DrawTool::None;
      // Done once per opening. Later visits to the template source skip the copy, so ROIs edited
      // meanwhile are not overwritten by the live ones.
      if (isEditStale) {
        isEditStale = false;
        for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
          CammerWidget* v = host_->CameraView(c);
          if (!v || !v->pLiveData || !v->pEditData) continue;
          CopyRoiBlock(*v->pEditData, *v->pLiveData);
          v->BackMask();
        }
      }
      // Leaves only the switch; the controls are still chosen at the end.
      if (!view || !view->isComplete()) break;
      const uchar* slot0 = view->TemplateSlot(d, 0);
      if (slot0 && view->pViewFrame) {
        // Slot 0 matches the curTemplate of 0 set by endEditingOnAllViews. Both buffers must hold
        // gColorLen bytes.
        std::memcpy(view->pViewFrame, slot0, std::size_t(gColorLen));
        view->ViewFrameChanged();
        GetTempTIme(camera, d, 0);
        // The single-channel buffer is rebuilt from the same template, as gray values or as hue
        // depending on gisGrayHue, so it agrees with the picture on view.
        if (gisColor && view->pGrayBuf) {
          if (gisGrayHue) RGBA2Gray(view->pGrayBuf, slot0, gImageW, gImageH);
          else RGBA2Hue(view->pGrayBuf, slot0, gImageW, gImageH);
        }
      }
      view->RequestRepaint();
      break;
    }
    case PictureSource::LiveImage:
      if (host_->ScreenState() == DisplayState::Alarm) {
        for (int c = 0; c < numCamera && c < kMaxCameras; ++c)
          if (CammerWidget* v = host_->CameraView(c)) v->blinkState = 0;
        pShowIgnoredButton->setText(LanStr(kDisplayIgnoredEntry));
      }
      break;
    case PictureSource::RecentNg:
      if (!view || !view->isComplete()) break;
      // Starts at frame 0 of the edited detection. If there is none, the view keeps the picture it
      // had.
      view->recentNgIndex = 0;
      if (const uchar* first = view->RecentNgFrame(d, 0); first && view->pViewFrame) {
        std::memcpy(view->pViewFrame, first, std::size_t(gColorLen));
        view->ViewFrameChanged();
      }
      view->RequestRepaint();
      break;
    default:  // the stored OK or NG pictures
      // LoadPic takes no arguments, so the position and the kind of record are set before it is
      // called.
      recordIndex = 0;
      recordIsOk = source == PictureSource::OkRecord ? 1 : 0;
      LoadPic();
      if (view) view->RequestRepaint();
      break;
  }
  SlotChangePage();
}

// Shows the chosen camera, then runs the current source again to load that camera's picture. This
// also deselects ROIs and returns to the first picture.
void DrawROIWidget::SlotChangeCamera(int index) {
  if (!host_ || index < 0) return;
  // The all-cameras item holds for the live image alone. Elsewhere it becomes the last camera:
  // with 4 cameras, 4 turns into 3.
  if (index >= numCamera) index = gSource == PictureSource::LiveImage ? numCamera : numCamera - 1;
  if (host_->ScreenState() == DisplayState::AreaEdit && gpWPara && gpWPara->showCavityNo)
    if (CammerWidget* view = index < numCamera ? host_->CameraView(index) : nullptr)
      view->ShowHideCheckBox(true);
  host_->ShowCameraFullScreen(index);
  if (gSource >= PictureSource::Template) SlotChangeSource(gSource);
}

// True for one camera on view, false for the grid. It also proves that the host and the view
// exist, which is why callers use CameraView's result without a null check.
bool DrawROIWidget::singleCameraShown() const {
  const int camera = host_ ? host_->ShownCamera() : -1;
  return camera >= 0 && camera < numCamera && host_->CameraView(camera);
}

// Switches the edited detection on the picture sources; the live image has none to switch.
// allowed() is asked again after each notice, as the page may have been closed or the source
// changed while it was up.
void DrawROIWidget::SlotChangeDetect(int index) {
  const auto allowed = [this] {
    return singleCameraShown() && gSource >= PictureSource::Template &&
           gSource != PictureSource::LiveImage;
  };
  if (index < 0 || index >= kMaxDetections || !gpWPara || !allowed()) return;
  const WizardPara& p = *gpWPara;
  host_->CopyAreaChoice() = false;
  const bool sided = Sided(p.machineMode);
  // k is 0 for a prod detection on either side: index 2 gives 0 and index 3 gives 1. In the other
  // modes k is the index itself.
  const int k = sided ? (index & 1) : index;
  if (k == 0 && !p.enableProductDetect) {
    Warn(kProdDisabledEntry);
    // Choosing item 1 runs this slot again through the combo's signal, and that run makes the
    // change, so this one ends here.
    if (allowed()) pDetectCombo->setCurrentIndex(1);
    return;
  }
  static int sisShowWarn = 1;  // the same-parameters note, once per process
  if (sisShowWarn && p.sameParamsBothDetections && gSource == PictureSource::Template) {
    const bool standard =
        p.machineMode == MachineMode::Standard || p.machineMode == MachineMode::AutoParts;
    if (standard && k != 0 && p.detectEnabled[0]) {
      // Cleared before the notice opens, so a run of this slot while it is up can't show it twice.
      sisShowWarn = 0;
      Warn(kSameParamsEntry);
    } else if (sided && index >= 2) {
      sisShowWarn = 0;
      Warn(kSameParamsSidedEntry);
    }
    if (!allowed()) return;
  }
  CammerWidget* view = host_->CameraView(host_->ShownCamera());
  view->DeselectROI();
  // Has to come before the source is run again, which loads the picture of the host's edited
  // detection.
  host_->SetEditDetection(index);
  SlotChangeSource(gSource);
  if (!allowed()) return;
  // Fetched again because the source change may have asked for a login or moved to another camera.
  view = host_->CameraView(host_->ShownCamera());
  // The question is put only if the detection has no ROI and automatic areas are switched on. The
  // last check covers what happened while the operator was answering.
  if (view->pEditData && view->pEditData->roiCount[index] == 0 && p.autoGenerateArea &&
      Ask(kAutoAreaEntry) && allowed())
    host_->GenerateArea(index);
  if (host_->ScreenState() == DisplayState::AreaEdit) view->SetCheckBoxState(1);
}

// ---- drawing tools -------------------------------------------------------------------------

void DrawROIWidget::setPolygonButtonDrawing(bool drawing) {
  pPolygonButton->setText(LanStr(drawing ? kEndPolygonEntry : kDrawPolygonEntry));
}

// Arms a tool for the next touch, which then draws without looking for an ROI under the finger.
// hand = false leaves the freehand choice as it was; the touch code reads that for polygons only.
void DrawROIWidget::chooseTool(int tool, bool hand) {
  if (!singleCameraShown() || gSource != PictureSource::Template) return;
  if (hand) host_->DrawHandChoice() = true;
  host_->CopyAreaChoice() = false;
  CammerWidget* view = host_->CameraView(host_->ShownCamera());
  view->DeselectROI();
  view->ShowHideROIPara();
  host_->DrawToolChoice() = tool;
  setPolygonButtonDrawing(false);
}

void DrawROIWidget::SlotDrawRect() { chooseTool(DrawTool::Rect, false); }

void DrawROIWidget::SlotDrawCircle() { chooseTool(DrawTool::Circle, false); }

// Freehand is the polygon tool with points added on each move. Lifting the finger ends the stroke,
// so the polygon button keeps its normal text and needs no second press.
void DrawROIWidget::SlotDrawHand() { chooseTool(DrawTool::Polygon, true); }

void DrawROIWidget::SlotDrawPloygn() {
  if (!singleCameraShown() || gSource != PictureSource::Template) return;
  // Points now come from single taps, so the view can't tell when the outline is done. The first
  // press starts drawing and a second one, with the tool still armed, saves.
  host_->DrawHandChoice() = false;
  host_->CopyAreaChoice() = false;
  CammerWidget* view = host_->CameraView(host_->ShownCamera());
  if (host_->DrawToolChoice() == DrawTool::Polygon) {
    view->SavePolygon();
    // If saving leaves the tool armed, the drawing goes on and the button keeps its end text.
    if (host_->DrawToolChoice() == DrawTool::None) setPolygonButtonDrawing(false);
    view->RequestRepaint();
    return;
  }
  view->DeselectROI();
  view->ShowHideROIPara();
  host_->DrawToolChoice() = DrawTool::Polygon;
  setPolygonButtonDrawing(true);
}

// Only arms the copy; the next press on the view places it and disarms the tool. Unlike the
// drawing tools, this leaves the selected ROI selected.
void DrawROIWidget::SlotCopyArea() {
  if (!singleCameraShown() || gSource != PictureSource::Template) return;
  host_->CopyAreaChoice() = true;
  host_->DrawToolChoice() = DrawTool::None;
  setPolygonButtonDrawing(false);
}

void DrawROIWidget::SlotDeleteROI() {
  if (!singleCameraShown() || gSource != PictureSource::Template) return;
  host_->CopyAreaChoice() = false;
  CammerWidget* view = host_->CameraView(host_->ShownCamera());
  if (view->selROI == -1) {
    Warn(kNoSelectionEntry);
  } else if (Ask(kDeleteAreaEntry) && singleCameraShown() && gSource >= PictureSource::Template &&
             gSource != PictureSource::LiveImage) {
    // The view is fetched again after the question, and the ROI deleted is the one selected there
    // now.
    view = host_->CameraView(host_->ShownCamera());
    view->DeleteROI(view->selROI);
    // The old index no longer names the deleted ROI, so it must not stay selected.
    view->selROI = -1;
    view->ShowHideROIPara();
  }
  if (QWidget* window = parentWidget()) window->update();
}

void DrawROIWidget::SlotDeleteAllROI() {
  if (!singleCameraShown() || gSource != PictureSource::Template) return;
  host_->CopyAreaChoice() = false;
  // The conditions are tested again after the answer, and the view and detection are read only
  // then, so the deletion applies to what is on screen at that moment.
  if (Ask(kDeleteAllEntry) && singleCameraShown() && gSource == PictureSource::Template) {
    CammerWidget* view = host_->CameraView(host_->ShownCamera());
    const int d = host_->EditDetection();
    if (view->pEditData && d >= 0 && d < kMaxDetections) {
      // A count of 0 empties the detection; the stored shapes beyond the count no longer matter.
      view->pEditData->roiCount[d] = 0;
      view->selROI = -1;
      view->ShowHideROIPara();
      // The ignored points go with the areas, on disk at once.
      view->ClearIgnoreBitmap(d);
      view->SaveIgnorePoint(d);
    }
  }
  if (QWidget* window = parentWidget()) window->update();
}

// ---- other buttons -------------------------------------------------------------------------

void DrawROIWidget::SlotAutoChange() {
  // Switches between live image and templates during an alarm. It goes through the combo, so the
  // usual source change runs, including the login, and a refusal leaves the live image in place.
  if (!host_ || host_->ScreenState() != DisplayState::Alarm || !singleCameraShown()) return;
  if (gSource == PictureSource::LiveImage) {
    pSourceCombo->setCurrentIndex(PictureSource::Template);
  } else if (gSource == PictureSource::Template) {
    pSourceCombo->setCurrentIndex(PictureSource::LiveImage);
    for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
      CammerWidget* view = host_->CameraView(c);
      // Back on the live image, the cameras whose result is not OK get their alarm timer started
      // again.
      if (view && !view->isCamOK && view->pAlarmTimer) view->pAlarmTimer->start(kAlarmBlinkMs);
    }
  }
}

void DrawROIWidget::SlotHelp() {
  HelpWidget* help = host_ ? host_->HelpPages() : nullptr;
  // Index 6 exists only if the help has at least 7 pages, hence the strict comparison below.
  if (!help) return;
  // The area page's own help page when the help has it, else where the
  // operator left the help.
  if (help->pageCount > kHelpAreaPage) gHelpC = kHelpAreaPage;
  help->show();
  help->raise();
}

void DrawROIWidget::SlotTimerAutoC() {}

// ---- leaving -------------------------------------------------------------------------------

void DrawROIWidget::SlotReturn() {
  if (gpNumPad) gpNumPad->HideUpdate();
  if (gpNumCharPad) gpNumCharPad->HideUpdate();
  if (!host_) {
    Restart();
    return;
  }
  const bool cavities = gpWPara && gpWPara->showCavityNo;
  endEditingOnAllViews();
  for (int c = 0; c < numCamera && c < kMaxCameras; ++c)
    if (CammerWidget* view = host_->CameraView(c); view && cavities) view->ShowHideCheckBox(false);
  if (QWidget* bar = host_->IoStatusBar()) bar->show();
  // In an alarm, return saves and goes back to the live image; the column stays open and the
  // screen state is kept.
  if (host_->ScreenState() == DisplayState::Alarm) {
    SlotSaveData();
    pSourceCombo->setCurrentIndex(PictureSource::LiveImage);
    return;
  }
  isColumnLeft = false;
  host_->CopyAreaChoice() = false;
  gSource = PictureSource::None;
  // Saving comes before Restart, which sets the screen to Live and hides the column.
  SlotSaveData();
  Restart();
  if (gFromTrain) {
    // Cleared before detection resumes, so a later return does not resume it a second time.
    gFromTrain = 0;
    host_->ResumeDetection();
  }
}

// Closes the page without saving. It also works without a host, when it just clears the source and
// hides the column.
void DrawROIWidget::Restart() {
  if (host_) {
    host_->SetScreenState(DisplayState::Live);
    for (int c = 0; c < numCamera && c < kMaxCameras; ++c)
      if (CammerWidget* view = host_->CameraView(c)) view->DeselectROI();
    // The beginner mode goes back to its wizard with the side panel hidden. Otherwise the panel
    // opens with its flag set, so the next touch on the running screen is not spent on calling it
    // up.
    if (host_->NewUserModeOn()) {
      if (QWidget* wizard = host_->NewUserWizard()) wizard->show();
      if (IndexButton* panel = host_->SidePanel()) panel->hide();
    } else if (IndexButton* panel = host_->SidePanel()) {
      panel->SetShowFlag(true);
      panel->ShowHide(1);
    }
  }
  gSource = PictureSource::None;
  hide();
  if (!host_) return;
  // Done last, so the parameter panels and pictures are refreshed with the source cleared and the
  // screen Live.
  for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
    CammerWidget* view = host_->CameraView(c);
    if (!view) continue;
    view->ShowHideROIPara();
    view->RequestRepaint();
  }
}
