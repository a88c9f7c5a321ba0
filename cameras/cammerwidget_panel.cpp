// The camera view's ROI parameter panel: the sliders, function and editing
// buttons that float beside the selected ROI, the move buttons at the bottom
// of the screen and the cavity boxes. Every slider change goes into the edit
// block at once and is previewed (SlotMinWH, SlotSensitivity, SlotArea in
// cammerwidget.cpp). GUI thread only.
#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>

#include "cameras/cameraviewhost.h"
#include "cameras/cammerwidget.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/wizardpara.h"
#include "detection/cammersingleton.h"
#include "detection/roitypes.h"
#include "widgets/checkbox.h"
#include "widgets/colorbutton.h"
#include "widgets/combobox.h"
#include "widgets/slider.h"

namespace {
// Small screens are those up to 1024 pixels wide.
bool Small() { return gShowW < 1025; }

// Entries of the string table.
constexpr int kFuncEntry = 2, kNextParamEntry = 3, kNextAreaEntry = 4, kMoveUpEntry = 5;
constexpr int kMinGrayEntry = 10, kMaxGrayEntry = 11, kHideSetEntry = 12, kReservedEntry = 16;
// Caption blocks are read by offset: the cavity boxes take kFirstCavityEntry + i, so 460 to 467
// must stay consecutive, just as the four move buttons take 5 to 8 from kMoveUpEntry.
constexpr int kAllMoveEntry = 32, kSingleEntry = 34, kFirstCavityEntry = 460;

// Caption, range and default of one slider row per function.
struct SliderSpec {
  // With false, ShowHideROIPara leaves the slider's range, value and caption as they are and
  // stores nothing, so the zeros beside it are placeholders and not a real range.
  bool reset;
  int min, max, entry;
};
// The rows a, b and c drive pSliderA, pSliderB and pSliderC, which edit minWH, sensitivity and
// area of the selected ROI. The row order must follow the RoiFunction values, because the table is
// indexed with them.
struct FunctionSpec {
  SliderSpec a, b, c;
  int nameEntry;
};
// Index RoiFunction 0..6.
constexpr FunctionSpec kFunctions[] = {
    {{true, 1, 10, 22}, {true, 0, 255, 23}, {true, 0, 1000, 24}, 25},      // Defect
    {{true, 0, 255, 10}, {true, 0, 50000, 13}, {true, 0, 50000, 14}, 15},  // Spot
    {{true, 0, 255, 16}, {true, 0, 255, 16}, {true, 0, 255, 16}, 17},      // IgnoreArea
    {{true, 1, 100, 20}, {true, 1, 32, 16}, {true, 1, 100, 16}, 21},       // Position
    {{false, 0, 0, 0}, {true, 0, 255, 11}, {true, 0, 50000, 24}, 392},     // BlackPoints
    {{false, 0, 0, 0}, {true, 0, 255, 10}, {true, 0, 50000, 24}, 393},     // WhitePoints
    {{false, 0, 0, 0}, {true, 0, 100, 362}, {false, 0, 0, 0}, 398},        // Similarity
};
constexpr int kFunctionCount = 7;

// A function number outside 0..6, say 9 from a damaged block, gets the Defect row. The stored
// number itself is not corrected here.
const FunctionSpec& SpecOf(int func) {
  return kFunctions[func >= 0 && func < kFunctionCount ? func : RoiFunction::Defect];
}

// The function switches of the settings, index RoiFunction.
bool FunctionOn(const WizardPara& p, int func) {
  switch (func) {
    case RoiFunction::Defect: return p.enableDefectDetect != 0;
    case RoiFunction::Spot: return p.enableSpotDetect != 0;
    case RoiFunction::IgnoreArea: return p.enableIgnoreArea != 0;
    case RoiFunction::Position: return p.enableManualEdit != 0;
    case RoiFunction::BlackPoints: return p.blackPointsCheck != 0;
    case RoiFunction::WhitePoints: return p.whitePointsCheck != 0;
    case RoiFunction::Similarity: return p.similarityCheck != 0;
    default: return false;
  }
}

// A spot ROI packs two gray limits into minWH: the low byte is the minimum, the next byte the
// maximum. 50 << 8 = 12800 gives GrayMin 0 and GrayMax 50. The unsigned cast keeps a negative
// value from shifting in sign bits.
int GrayMin(qint32 minWH) { return int(quint32(minWH) & 0xFFu); }
int GrayMax(qint32 minWH) { return int((quint32(minWH) >> 8) & 0xFFu); }
}  // namespace

// Builds the child widgets once and leaves the whole panel hidden. ShowHideROIPara takes a
// non-null pSliderA as the sign that the panel exists, so that function must not find the sliders
// created and the buttons still missing. The bottom row and the cavity boxes get their final place
// here; the floating widgets are placed again at each ShowHideROIPara.
void CammerWidget::createPanel() {
  const bool small = Small();
  const int hint = 0;
  pSliderA = new Slider(0, 255, 1, hint, this, QString());
  pSliderB = new Slider(0, 255, 1, hint, this, QString());
  pSliderC = new Slider(0, 255, 1, hint, this, QString());
  // These connections stay live while ShowHideROIPara resets the sliders, so a reset that changes
  // the value also runs the storing slot.
  connect(pSliderA, &QAbstractSlider::valueChanged, this, &CammerWidget::SlotMinWH);
  connect(pSliderB, &QAbstractSlider::valueChanged, this, &CammerWidget::SlotSensitivity);
  connect(pSliderC, &QAbstractSlider::valueChanged, this, &CammerWidget::SlotArea);
  pFuncLabel = new QLabel(LanStr(kFuncEntry), this);
  pFuncLabel->setFont(QFont(QStringLiteral("wqy-microhei"), small ? 16 : 30));
  pFuncLabel->setStyleSheet(QStringLiteral("color: rgb(0, 255, 0);"));
  pFuncButton = new ColorButton(QString(), this, 3);
  connect(pFuncButton, &QPushButton::clicked, this, &CammerWidget::SlotChangeFunc);
  pNextParamButton = new ColorButton(LanStr(kNextParamEntry), this, 3);
  connect(pNextParamButton, &QPushButton::clicked, this, &CammerWidget::SlotChangeParaSow);
  pGroupCombo = new ComboBox(this);
  pGroupCombo->setFont(QFont(QStringLiteral("wqy-microhei"), small ? 12 : 20));
  pGroupCombo->setItemHeight(50);
  for (int n = 1; n <= 4; ++n) pGroupCombo->addItem(QStringLiteral("N%1").arg(n), n - 1);
  // Connected after the four entries are in: adding the first item to an empty combo box moves the
  // current index from -1 to 0, which would otherwise run SlotOutN during construction.
  connect(pGroupCombo, &QComboBox::currentIndexChanged, this, &CammerWidget::SlotOutN);
  pNextAreaButton = new ColorButton(LanStr(kNextAreaEntry), this, 3);
  connect(pNextAreaButton, &QPushButton::clicked, this, &CammerWidget::SlotNextROI);
  pPartButton = new ColorButton(QString(), this, 3);
  connect(pPartButton, &QPushButton::clicked, this, &CammerWidget::SlotChangeObject);
  // The order is part of the contract with SlotSize: position i here runs SlotSize(i), and the
  // label arrays in ShowHideROIPara use the same positions.
  ColorButton** nudges[] = {&pAdd10Button, &pAdd1Button, &pSub1Button, &pSub10Button};
  void (CammerWidget::*nudgeSlots[])() = {&CammerWidget::SlotAdd10, &CammerWidget::SlotAdd1,
                                          &CammerWidget::SlotSub1, &CammerWidget::SlotSub10};
  for (int i = 0; i < 4; ++i) {
    *nudges[i] = new ColorButton(QString(), this, 3);
    (*nudges[i])->SetRepeat();
    connect(*nudges[i], &QPushButton::clicked, this, nudgeSlots[i]);
  }
  // The move buttons and the move-mode button at the bottom of the screen.
  ColorButton** moves[] = {&pMoveUpButton, &pMoveDownButton, &pMoveLeftButton, &pMoveRightButton};
  // Up, down, left, right, in step with the button array above and with string entries 5 to 8;
  // changing one order means changing all three.
  void (CammerWidget::*moveSlots[])() = {&CammerWidget::SlotMoveT, &CammerWidget::SlotMoveB,
                                         &CammerWidget::SlotMoveL, &CammerWidget::SlotMoveR};
  for (int i = 0; i < 4; ++i) {
    *moves[i] = new ColorButton(LanStr(kMoveUpEntry + i), this, 4);
    (*moves[i])->SetRepeat();
    connect(*moves[i], &QPushButton::clicked, this, moveSlots[i]);
    // On a large screen the buttons start at x 300, 510, 720 and 930 with 10 pixels between them,
    // so the last ends at 1130 and the move-mode button follows at 1140. On a small one they end
    // at 595 and it follows at 600.
    if (small) (*moves[i])->setGeometry(380 + 55 * i, gShowH - 35, 50, 30);
    else (*moves[i])->setGeometry(300 + 210 * i, gShowH - 80, 200, 75);
  }
  // The first caption has to match moveMode 0, for which SlotMoveAll uses the same entry.
  pMoveModeButton = new ColorButton(LanStr(kHideSetEntry), this, 4);
  connect(pMoveModeButton, &QPushButton::clicked, this, &CammerWidget::SlotMoveAll);
  if (small) pMoveModeButton->setGeometry(600, gShowH - 35, 70, 30);
  else pMoveModeButton->setGeometry(1140, gShowH - 80, 220, 75);
  // The cavity boxes of the mould detection.
  void (CammerWidget::*cavitySlots[])() = {
      &CammerWidget::SlotClickCheckBox0, &CammerWidget::SlotClickCheckBox1,
      &CammerWidget::SlotClickCheckBox2, &CammerWidget::SlotClickCheckBox3,
      &CammerWidget::SlotClickCheckBox4, &CammerWidget::SlotClickCheckBox5,
      &CammerWidget::SlotClickCheckBox6, &CammerWidget::SlotClickCheckBox7};
  for (int i = 0; i < 8; ++i) {
    pCavityBox[i] = new CheckBox(this, LanStr(kFirstCavityEntry + i));
    connect(pCavityBox[i], &QAbstractButton::clicked, this, cavitySlots[i]);
    if (small) pCavityBox[i]->setGeometry(600 + 55 * i, gShowH - 35, 50, 30);
    else pCavityBox[i]->setGeometry(450 + 155 * i, 35, 120, 75);
    pCavityBox[i]->hide();
  }
  setPanelVisible(false);
  // setPanelVisible leaves out these five buttons, because they stay on screen in the move modes
  // while the floating widgets disappear; they need their own hide.
  for (ColorButton* b :
       {pMoveUpButton, pMoveDownButton, pMoveLeftButton, pMoveRightButton, pMoveModeButton})
    b->hide();
}

void CammerWidget::setPanelVisible(bool visible) {
  for (QWidget* w : std::initializer_list<QWidget*>{
           pSliderA, pSliderB, pSliderC, pFuncLabel, pFuncButton, pNextParamButton, pGroupCombo,
           pNextAreaButton, pPartButton, pAdd10Button, pAdd1Button, pSub1Button, pSub10Button})
    if (w) w->setVisible(visible);
}

// Lays out and fills the panel afresh from selROI, moveMode, editPart and the edit block, so
// callers change that state first and then call this. It is not a pure display function: resetting
// a slider can write a clamped value into the edit block.
void CammerWidget::ShowHideROIPara() {
  isShowTest = false;
  const int d = editDetection();
  const bool hasPanel = pSliderA != nullptr;
  if (!hasPanel || !validEditRoi(d, selROI) || !gpWPara) {
    if (hasPanel) {
      setPanelVisible(false);
      for (ColorButton* b :
           {pMoveUpButton, pMoveDownButton, pMoveLeftButton, pMoveRightButton, pMoveModeButton})
        b->hide();
      // The caption goes back together with moveMode below; otherwise the button would still name
      // the old mode when the next ROI is selected.
      pMoveModeButton->setText(LanStr(kHideSetEntry));
    }
    moveMode = 0;
    editPart = 0;
    repaintEdit();
    return;
  }
  const WizardPara& p = *gpWPara;
  const int r = selROI;
  CammerSingleton& e = *pEditData;
  const bool small = Small();
  const bool detail = p.enableDisplayDetail != 0;

  // Placement: below the ROI, else above it, else at the bottom limit.
  const QRect box = RoiImageRect(e, d, r);
  // An ROI without a usable rectangle counts as lying at the image origin, which puts the panel
  // near the top of the screen.
  const int x1 = box.isValid() ? box.left() : 0;
  const int y1 = box.isValid() ? box.top() : 0;
  const int y2 = box.isValid() ? box.bottom() : 0;
  const int rowH = small ? 40 : 45;
  // Height of four rows in the detailed display (three sliders and the buttons), else of two,
  // including the gaps: 4 * 45 + 24 = 204 on a large screen, 102 without detail.
  const int panelH = detail ? 4 * rowH + 24 : 2 * rowH + 12;
  const int limit = gShowH - (small ? 50 : 70);
  // Image rows become view rows by gShowAH; y2 + 1 because bottom() is the last row inside. With
  // gShowH 1080, detail and scale 0.5, the limit is 1010. An ROI ending at row 1599 gives below
  // 800 and top 805. Ending at 1699 it gives 850 + 204 >= 1010, so the panel goes above: starting
  // at row 1000, top is 500 - 204 = 296. Starting at row 300, only 150 pixels are free above, and
  // top becomes 1010 - 204 = 806.
  const int below = int(float(y2 + 1) * gShowAH);
  const int above = int(float(y1) * gShowAH);
  int top = below + 5;
  if (below + panelH >= limit) top = above - panelH;
  if (below + panelH >= limit && panelH >= above) top = limit - panelH;
  int left = 400;
  int width = gShowW / 2 + 25;
  if (small) {
    width = 600;
    left = int(float(x1) * gShowAW);
    // Keeps 160 pixels free at the right edge: with gShowW 1024 an ROI at view x 300 would need
    // 900, more than 864, so left becomes 264.
    if (left + 600 >= gShowW - 160) left = gShowW - 160 - 600;
  }
  int row = 0;
  // Each call uses up one row, so the order of the calls is the order on screen: B, then C and A
  // in the detailed display, then the buttons.
  auto nextRow = [&] { return top + (row++) * (rowH + 5); };
  pSliderB->setGeometry(left, nextRow(), width, rowH);
  if (detail) {
    pSliderC->setGeometry(left, nextRow(), width, rowH);
    pSliderA->setGeometry(left, nextRow(), width, rowH);
  }
  const int buttonY = nextRow();
  struct Cell {
    QWidget* w;
    int xSmall, wSmall, xLarge, wLarge;
  };
  const Cell cells[] = {{pFuncLabel, 0, 40, 0, 80},
                        {pFuncButton, 43, 70, 83, 120},
                        {pNextParamButton, 116, 70, 206, 120},
                        {pGroupCombo, 189, 44, 329, 55},
                        {pNextAreaButton, 236, 70, 387, 120},
                        {pPartButton, 309, 56, 510, 93},
                        {pAdd10Button, 368, 56, 606, 93},
                        {pAdd1Button, 427, 56, 702, 93},
                        {pSub1Button, 486, 56, 798, 93},
                        {pSub10Button, 545, 56, 894, 93}};
  for (const Cell& c : cells)
    c.w->setGeometry(left + (small ? c.xSmall : c.xLarge), buttonY, small ? c.wSmall : c.wLarge,
                     rowH);

  // Contents by function; a reset slider stores its clamped value.
  isParaShow = false;
  // With isParaShow just cleared, slider A of a spot ROI starts on the lower gray limit;
  // SlotChangeParaSow switches it to the upper one.
  const int func = e.func[d][r];
  const FunctionSpec& spec = SpecOf(func);
  const bool spot = func == RoiFunction::Spot;
  // A slider that already showed the clamped value does not report it:
  // the value is stored through its slot then.
  if (spec.a.reset) {
    const int held = spot ? GrayMin(e.minWH[d][r]) : e.minWH[d][r];
    pSliderA->Reset(spec.a.min, spec.a.max, 1, held, LanStr(spec.a.entry));
    // The block is read again instead of using held, since Reset may already have stored a new
    // value through SlotMinWH. For a spot ROI only the low byte may be compared; the slider never
    // shows the packed number.
    if (pSliderA->value() != (spot ? GrayMin(e.minWH[d][r]) : e.minWH[d][r]))
      SlotMinWH(pSliderA->value());
  }
  if (spec.b.reset) {
    pSliderB->Reset(spec.b.min, spec.b.max, 1, e.sensitivity[d][r], LanStr(spec.b.entry));
    if (pSliderB->value() != e.sensitivity[d][r]) SlotSensitivity(pSliderB->value());
  }
  if (spec.c.reset) {
    pSliderC->Reset(spec.c.min, spec.c.max, 1, e.area[d][r], LanStr(spec.c.entry));
    // Example: a Position ROI allows an area of 1..100. If 500 is stored and the slider already
    // stood at 100, the reset emits no signal, and this call is what brings the block to 100.
    if (pSliderC->value() != e.area[d][r]) SlotArea(pSliderC->value());
  }
  pFuncButton->setText(LanStr(spec.nameEntry));

  // Visibility.
  for (ColorButton* b :
       {pMoveUpButton, pMoveDownButton, pMoveLeftButton, pMoveRightButton, pMoveModeButton})
    b->show();
  // Everything is hidden first and then shown piece by piece, so a widget not named below stays
  // hidden, including the group box left over from another detection.
  setPanelVisible(false);
  pNextParamButton->setVisible(spot);
  if (moveMode == 0) {
    // These three functions have no slider A row in kFunctions, so the slider would show the
    // values of an earlier ROI.
    const bool sixOrAbove = func >= RoiFunction::BlackPoints && func <= RoiFunction::Similarity;
    pSliderA->setVisible(detail && !sixOrAbove);
    pSliderC->setVisible(detail && func != RoiFunction::Similarity);
    int switchesOn = 0;
    // Choosing a function makes sense only with at least two switched on; with one or none the
    // label and button stay hidden.
    for (int f = 0; f < kFunctionCount; ++f) switchesOn += FunctionOn(p, f) ? 1 : 0;
    pFuncLabel->setVisible(switchesOn > 1);
    pFuncButton->setVisible(switchesOn > 1);
    for (QWidget* w :
         std::initializer_list<QWidget*>{pSliderB, pPartButton, pAdd10Button, pAdd1Button,
                                         pSub1Button, pSub10Button, pNextAreaButton})
      w->show();
    if (d == 0 && p.thimblePulseOnNgNoAlarm) {
      {
        const QSignalBlocker quiet(pGroupCombo);  // showing the group stores nothing
        // A stored group outside 0..3, say 7, is shown as N4 while the block keeps 7, because the
        // blocked signal stores nothing.
        pGroupCombo->setCurrentIndex(std::clamp(int(e.outN[r]), 0, 3));
      }
      pGroupCombo->show();
    }
  } else {
    pNextParamButton->hide();
  }

  // Nudge labels and the edited part.
  const int kind = e.kind[d][r];
  // Circle parts 0 and 1 are the inner and outer radius. Part 2 is the centre, which moves by
  // coordinates like rectangle corners and polygon points and so takes the X/Y labels. The labels
  // must match the step tables in SlotSize.
  const bool radii = kind == RoiKind::Circle && (editPart == 0 || editPart == 1);
  const char* const radiusLabels[] = {"+10", "+1", "-1", "-10"};
  const char* const pointLabels[] = {"Y -1", "X -1", "Y +1", "X +1"};
  ColorButton* const nudgeButtons[] = {pAdd10Button, pAdd1Button, pSub1Button, pSub10Button};
  for (int i = 0; i < 4; ++i)
    nudgeButtons[i]->setText(QString::fromLatin1(radii ? radiusLabels[i] : pointLabels[i]));
  QString part;
  if (kind == RoiKind::Rect) part = LanStr(editPart == 1 ? 29 : 30);
  else if (kind == RoiKind::Circle) part = LanStr(editPart == 1 ? 26 : editPart == 2 ? 27 : 28);
  else if (kind == RoiKind::Polygon) part = LanStr(31).arg(editPart + 1);
  pPartButton->setText(part);
  repaintEdit();
}

// Moves the ROI to the next function that is switched on and replaces its parameters with that
// function's defaults. With functions 1 and 6 on and 1 current, the search runs 2, 3, 4, 5 and
// stops at 6. The seventh step comes back to the current function, so if it is the only one on, it
// just gets its defaults again. With none on, nothing changes.
void CammerWidget::SlotChangeFunc() {
  const int d = editDetection();
  if (!validEditRoi(d, selROI) || !gpWPara) return;
  const WizardPara& p = *gpWPara;
  CammerSingleton& e = *pEditData;
  const int r = selROI;
  const int current = e.func[d][r];
  const int start = current >= 0 && current < kFunctionCount ? current + 1 : 0;
  for (int step = 0; step < kFunctionCount; ++step) {
    const int f = (start + step) % kFunctionCount;
    if (!FunctionOn(p, f)) continue;
    e.func[d][r] = f;
    switch (f) {
      case RoiFunction::Defect:
      case RoiFunction::IgnoreArea:
        e.minWH[d][r] = p.minimumSize;
        e.sensitivity[d][r] = 25;
        e.area[d][r] = p.minimumArea;
        break;
      case RoiFunction::Spot:
        e.minWH[d][r] = 0 | (50 << 8);  // grayMin 0, grayMax 50
        e.sensitivity[d][r] = 80;
        e.area[d][r] = 500;
        break;
      case RoiFunction::Position: e.minWH[d][r] = e.sensitivity[d][r] = e.area[d][r] = 10; break;
      // minWH is left alone here and in the next two cases, as these functions have no slider A;
      // Similarity also leaves the area.
      case RoiFunction::BlackPoints:
        e.sensitivity[d][r] = 50;
        e.area[d][r] = 100;
        break;
      case RoiFunction::WhitePoints:
        e.sensitivity[d][r] = 200;
        e.area[d][r] = 100;
        break;
      default:  // Similarity
        e.sensitivity[d][r] = 80;
        break;
    }
    // Leaves the search loop, not the switch, so only the first match is applied.
    break;
  }
  // Also brings the new defaults into the slider ranges: a p.minimumSize of 12 is stored as 10 for
  // a defect area, whose slider A runs from 1 to 10.
  ShowHideROIPara();
  isParaShow = false;
}

// Switches slider A of a spot ROI between the two gray limits. minWH is copied before Reset,
// because Reset can run SlotMinWH. For 12800 the slider shows 50 when the flag is on and 0 when it
// is off.
void CammerWidget::SlotChangeParaSow() {
  isParaShow = !isParaShow;
  const int d = editDetection();
  if (pSliderA && validEditRoi(d, selROI) && pEditData->func[d][selROI] == RoiFunction::Spot) {
    const qint32 minWH = pEditData->minWH[d][selROI];
    if (isParaShow) pSliderA->Reset(0, 255, 1, GrayMax(minWH), LanStr(kMaxGrayEntry));
    else pSliderA->Reset(0, 255, 1, GrayMin(minWH), LanStr(kMinGrayEntry));
  }
  repaintEdit();
}

// Steps moveMode 0, 1, 2 and back to 0. Modes 1 and 2 hide the floating panel; in mode 2 SlotMove
// shifts all ROIs of the detection, otherwise the selected one. Without a valid ROI,
// ShowHideROIPara puts the mode back to 0.
void CammerWidget::SlotMoveAll() {
  if (pMoveModeButton && validEditRoi(editDetection(), selROI)) {
    moveMode = (moveMode + 1) % 3;
    const int entries[] = {kHideSetEntry, kAllMoveEntry, kSingleEntry};
    pMoveModeButton->setText(LanStr(entries[moveMode]));
  }
  ShowHideROIPara();
}

// Writes to row 1 of the cavity table whichever detection is being edited. The value is the Qt
// check state, so a ticked box stores 2, not 1, and an empty one 0.
void CammerWidget::storeCavity(int i) {
  if (!pEditData || !pCavityBox[i]) return;
  pEditData->cavity[1][i] = int(pCavityBox[i]->checkState());
}

void CammerWidget::SlotClickCheckBox0() { storeCavity(0); }
void CammerWidget::SlotClickCheckBox1() { storeCavity(1); }
void CammerWidget::SlotClickCheckBox2() { storeCavity(2); }
void CammerWidget::SlotClickCheckBox3() { storeCavity(3); }
void CammerWidget::SlotClickCheckBox4() { storeCavity(4); }
void CammerWidget::SlotClickCheckBox5() { storeCavity(5); }
void CammerWidget::SlotClickCheckBox6() { storeCavity(6); }
void CammerWidget::SlotClickCheckBox7() { storeCavity(7); }
