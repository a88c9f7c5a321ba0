// The ROI parameter panel of the camera views on the running monitor
// without cameras (two views of 1920 x 1080 images) on the screen class the
// test runs with. The area page is opened as the side panel's "Area
// Settings" opens it, areas are drawn and selected by touch on the shown
// view; results are read from the panel's widgets, the edit block and
// screenshots of the main window.
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <cstring>

#include "app/mojuwizard.h"
#include "cameras/cammerwidget.h"
#include "cameras/drawroiwidget.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/wizardpara.h"
#include "detection/cammersingleton.h"
#include "detection/roitypes.h"
#include "tests/mainwindow/startupfixture.h"
#include "widgets/checkbox.h"
#include "widgets/colorbutton.h"
#include "widgets/combobox.h"
#include "widgets/messagebox.h"
#include "widgets/slider.h"

namespace {

// Red, green and blue without alpha. A pixel read from a grabbed picture has its alpha bits set,
// so it must be masked with 0xFFFFFF before it is compared with this.
constexpr QRgb kCyan = 0x00FFFF;

// Picks between the two layouts the expected geometry is written for; a screen 1024 pixels wide
// still counts as small.
bool Small() { return gShowW < 1025; }
// A point given in pixels of the 1920 x 1080 screen, on this screen.
QPoint At(int x, int y) { return QPoint(x * gShowW / 1920, y * gShowH / 1080); }
// An image pixel on the view shown alone.
QPoint OnView(QPoint image) {
  // The product is cut off, not rounded, as in the expected positions of placement(). With a scale
  // of 0.5, image pixel (401, 300) gives view point (200, 150).
  return QPoint(int(float(image.x()) * gShowAW), int(float(image.y()) * gShowAH));
}

}  // namespace

// All tests share one window and one edit block, so what a test leaves behind reaches the next one
// unless init() resets it. Areas are addressed as [detection][ROI], and the tests work on ROI 0 of
// the view of camera 0.
class TestRoiPanel : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();

  void fixedGeometry();
  void noSelectionHidesThePanel();
  void contentsByFunction_data();
  void contentsByFunction();
  void functionButtonNeedsTwoSwitches_data();
  void functionButtonNeedsTwoSwitches();
  void groupBoxOnlyForProductWithThimblePulse_data();
  void groupBoxOnlyForProductWithThimblePulse();
  void placement_data();
  void placement();
  void spotNextParamChangesOnlyByteOne();
  void defectMinSizeIsStoredClamped();
  void changeFuncAlternatesWithDefaults();
  void moveModeCycles();
  void cavityBoxStoresRowOne();
  void sliderRestartsTheDrawHint();
  void whitePointsPreviewIsCyan();
  void ngCameraBlinksUntilItPasses();

 private:
  CammerWidget* view() const { return win->pCammer[0]; }
  CammerSingleton& edit() const { return *view()->pEditData; }
  // Read again at each use, because SlotChangeDetect() and SetEditDetection() move the page to
  // another detection.
  int det() const { return win->editDetect; }
  // A rectangle drawn with the rectangle tool between the view points a and
  // b: the new ROI 0, selected.
  void drawRect(QPoint a, QPoint b);
  // ROI 0 with function func and parameters, selected again.
  void setRoi(int func, int minWH, int sensitivity, int area);

  StartupFixture* f = nullptr;  // never freed, like the monitor's own objects
  MoJuWizard* win = nullptr;
};

// Runs once. The grey mode set here matters later: the white points test fills the template with
// one byte per pixel.
void TestRoiPanel::initTestCase() {
  f = new StartupFixture;
  QVERIFY(f->wd.isValid());
  win = f->startForAreaPage();
  QVERIFY(win);
  QCOMPARE(numCamera, 2);
  gpWPara->showRoiRealtime = 0;
  gisColor = 0;
}

// Runs before every test and every data row. It sets the switches first, then brings the page back
// to detection 0 with no areas, so that the next rectangle drawn becomes ROI 0.
void TestRoiPanel::init() {
  gpWPara->enableDisplayDetail = 1;
  gpWPara->enableDefectDetect = 1;
  gpWPara->enableSpotDetect = 1;
  // With these off and the two above on, Defect and Spot are the functions switched on, which
  // changeFuncAlternatesWithDefaults() needs to get back to Defect after two clicks.
  gpWPara->enableIgnoreArea = gpWPara->enableManualEdit = 0;
  gpWPara->blackPointsCheck = gpWPara->whitePointsCheck = gpWPara->similarityCheck = 0;
  gpWPara->thimblePulseOnNgNoAlarm = 0;
  win->curDetect = 0;
  // The page stays open from one test to the next, so it is opened only if it is hidden.
  if (win->pDrawROIWidget->isHidden()) win->SlotAdjustArea();
  QVERIFY(win->pDrawROIWidget->isVisible());
  QCOMPARE(gSource, int(PictureSource::Template));
  QCOMPARE(win->showCamera, 0);
  // A test may have left the page on detection 1.
  win->SetEditDetection(0);
  // The selection is dropped before the counts are set to 0, so it never points at an area that is
  // no longer counted.
  view()->DeselectROI();
  view()->ShowHideROIPara();
  edit().roiCount[0] = edit().roiCount[1] = 0;
  view()->moveMode = 0;
  view()->editPart = 0;
}

// The count of the edited detection must be 0 beforehand, or the new area is not ROI 0. Both
// points are in window coordinates, which serve as view coordinates too.
void TestRoiPanel::drawRect(QPoint a, QPoint b) {
  view()->DeselectROI();
  win->drawTool = DrawTool::Rect;
  QTest::mousePress(win->windowHandle(), Qt::LeftButton, {}, a);
  // Multiplying before dividing makes the last move land exactly on b. From (300, 300) to (700,
  // 500) the moves go to (400, 350), (500, 400), (600, 450) and (700, 500).
  for (int i = 1; i <= 4; ++i) QTest::mouseMove(win->windowHandle(), a + (b - a) * i / 4);
  QTest::mouseRelease(win->windowHandle(), Qt::LeftButton, {}, b);
}

// Writes straight into the edit block, past the sliders, and then lets the panel load the values.
// ROI 0 must already be selected. Loading can itself change a stored value, as
// defectMinSizeIsStoredClamped() shows.
void TestRoiPanel::setRoi(int func, int minWH, int sensitivity, int area) {
  const int d = det();
  edit().func[d][0] = func;
  edit().minWH[d][0] = minWH;
  edit().sensitivity[d][0] = sensitivity;
  edit().area[d][0] = area;
  view()->ShowHideROIPara();
}

void TestRoiPanel::fixedGeometry() {
  CammerWidget* v = view();
  ColorButton* moves[] = {v->pMoveUpButton, v->pMoveDownButton, v->pMoveLeftButton,
                          v->pMoveRightButton};
  for (int i = 0; i < 4; ++i) {
    // The small layout puts the buttons at x = 380, 435, 490 and 545, the large one at 300, 510,
    // 720 and 930. The last one ends at 595 or 1130, just before the move mode button at 600 or
    // 1140.
    const QRect want = Small() ? QRect(380 + 55 * i, gShowH - 35, 50, 30)
                               : QRect(300 + 210 * i, gShowH - 80, 200, 75);
    QCOMPARE(moves[i]->geometry(), want);
    QCOMPARE(moves[i]->text(), LanStr(5 + i));
    QVERIFY(moves[i]->autoRepeat());
  }
  QCOMPARE(v->pMoveModeButton->geometry(),
           Small() ? QRect(600, gShowH - 35, 70, 30) : QRect(1140, gShowH - 80, 220, 75));
  for (int i = 0; i < 8; ++i)
    QCOMPARE(v->pCavityBox[i]->geometry(), Small() ? QRect(600 + 55 * i, gShowH - 35, 50, 30)
                                                   : QRect(450 + 155 * i, 35, 120, 75));
  QCOMPARE(v->pCavityBox[2]->text(), LanStr(462));
  QVERIFY(v->pAdd10Button->autoRepeat());
  // A held move or step button repeats its step, while a held function button must change the
  // function once only.
  QVERIFY(!v->pFuncButton->autoRepeat());
}

void TestRoiPanel::noSelectionHidesThePanel() {
  drawRect(At(300, 300), At(700, 500));
  QCOMPARE(view()->selROI, 0);
  QVERIFY(view()->pSliderB->isVisible());
  QVERIFY(view()->pMoveUpButton->isVisible());
  // Leaves mode 0 first, so that the return to 0 checked below is a real change.
  QTest::mouseClick(view()->pMoveModeButton, Qt::LeftButton);
  QCOMPARE(view()->moveMode, 1);
  view()->DeselectROI();
  // Deselecting is followed by this refresh, which hides the widgets and resets the move mode and
  // the edited part.
  view()->ShowHideROIPara();
  // isHidden() asks for the widget's own hidden state; !isVisible() would also hold if just a
  // parent were hidden.
  for (QWidget* w : std::initializer_list<QWidget*>{
           view()->pSliderA, view()->pSliderB, view()->pSliderC, view()->pFuncLabel,
           view()->pFuncButton, view()->pNextParamButton, view()->pNextAreaButton,
           view()->pPartButton, view()->pAdd1Button, view()->pMoveUpButton, view()->pMoveModeButton,
           view()->pGroupCombo})
    QVERIFY(w->isHidden());
  QCOMPARE(view()->moveMode, 0);
  QCOMPARE(view()->editPart, 0);
  QCOMPARE(view()->pMoveModeButton->text(), LanStr(12));
}

void TestRoiPanel::contentsByFunction_data() {
  QTest::addColumn<int>("func");
  QTest::addColumn<bool>("detail");
  // Caption entries of the sliders A, B, C (-1: hidden), their maxima and
  // whether Next Param shows.
  QTest::addColumn<QList<int>>("captions");
  QTest::addColumn<QList<int>>("maxima");
  QTest::addColumn<bool>("nextParam");
  QTest::addColumn<int>("name");
  QTest::newRow("defect") << 0 << true << QList<int>{22, 23, 24} << QList<int>{10, 255, 1000}
                          << false << 25;
  // Without detail only slider B stays. The maxima of hidden sliders are not compared, so their
  // entries in this row have no effect.
  QTest::newRow("defect, no detail")
      << 0 << false << QList<int>{-1, 23, -1} << QList<int>{10, 255, 1000} << false << 25;
  QTest::newRow("spot") << 1 << true << QList<int>{10, 13, 14} << QList<int>{255, 50000, 50000}
                        << true << 15;
  QTest::newRow("ignore area") << 2 << true << QList<int>{16, 16, 16} << QList<int>{255, 255, 255}
                               << false << 17;
  QTest::newRow("position") << 3 << true << QList<int>{20, 16, 16} << QList<int>{100, 32, 100}
                            << false << 21;
  QTest::newRow("black points") << 4 << true << QList<int>{-1, 11, 24} << QList<int>{-1, 255, 50000}
                                << false << 392;
  QTest::newRow("white points") << 5 << true << QList<int>{-1, 10, 24} << QList<int>{-1, 255, 50000}
                                << false << 393;
  QTest::newRow("similarity") << 6 << true << QList<int>{-1, 362, -1} << QList<int>{-1, 100, -1}
                              << false << 398;
  // A function number outside the known range gets the same panel as Defect.
  QTest::newRow("out of range: defect")
      << 9 << true << QList<int>{22, 23, 24} << QList<int>{10, 255, 1000} << false << 25;
}

void TestRoiPanel::contentsByFunction() {
  QFETCH(int, func);
  QFETCH(bool, detail);
  QFETCH(QList<int>, captions);
  QFETCH(QList<int>, maxima);
  QFETCH(bool, nextParam);
  QFETCH(int, name);
  gpWPara->enableDisplayDetail = detail ? 1 : 0;
  drawRect(At(300, 300), At(700, 500));
  // 5, 7 and 9 lie below the smallest maxima of the shown sliders A, B and C (10, 32 and 100), so
  // no row has its values clamped.
  setRoi(func, 5, 7, 9);
  Slider* sliders[] = {view()->pSliderA, view()->pSliderB, view()->pSliderC};
  for (int i = 0; i < 3; ++i) {
    QCOMPARE(sliders[i]->isVisible(), captions[i] >= 0);
    if (captions[i] < 0) continue;
    // The slider's caption is held in its object name.
    QCOMPARE(sliders[i]->objectName(), LanStr(captions[i]));
    QCOMPARE(sliders[i]->maximum(), maxima[i]);
  }
  if (maxima[1] >= 0) QCOMPARE(view()->pSliderB->value(), 7);
  QCOMPARE(view()->pNextParamButton->isVisible(), nextParam);
  QCOMPARE(view()->pFuncButton->text(), LanStr(name));
  QVERIFY(view()->pNextAreaButton->isVisible());
  QCOMPARE(view()->pPartButton->text(), LanStr(30));  // a rectangle's top-left point
  // While a corner of a rectangle is the edited part, this button carries a coordinate step in
  // spite of its name.
  QCOMPARE(view()->pAdd10Button->text(), QStringLiteral("Y -1"));
}

void TestRoiPanel::functionButtonNeedsTwoSwitches_data() {
  QTest::addColumn<int>("switches");  // bit f: function f switched on
  QTest::addColumn<bool>("shown");
  QTest::newRow("defect only") << 0x01 << false;
  QTest::newRow("similarity only") << 0x40 << false;
  QTest::newRow("defect and spot") << 0x03 << true;
  // Neither switch belongs to the Defect area used in the test: the number of switches decides,
  // not the function of the area.
  QTest::newRow("black and white points") << 0x30 << true;
}

void TestRoiPanel::functionButtonNeedsTwoSwitches() {
  QFETCH(int, switches);
  QFETCH(bool, shown);
  WizardPara& p = *gpWPara;
  // The order must follow the function numbers, since bit i of the mask sets entry i. For 0x30
  // entries 4 and 5 become 1 and the other five 0, whatever init() had set.
  int* flags[] = {&p.enableDefectDetect, &p.enableSpotDetect, &p.enableIgnoreArea,
                  &p.enableManualEdit,   &p.blackPointsCheck, &p.whitePointsCheck,
                  &p.similarityCheck};
  for (int i = 0; i < 7; ++i) *flags[i] = (switches >> i) & 1;
  drawRect(At(300, 300), At(700, 500));
  setRoi(RoiFunction::Defect, 5, 7, 9);
  QCOMPARE(view()->pFuncButton->isVisible(), shown);
  QCOMPARE(view()->pFuncLabel->isVisible(), shown);
}

void TestRoiPanel::groupBoxOnlyForProductWithThimblePulse_data() {
  QTest::addColumn<int>("detection");
  QTest::addColumn<int>("thimblePulse");
  QTest::addColumn<bool>("shown");
  QTest::newRow("product, pulse") << 0 << 1 << true;
  QTest::newRow("product, no pulse") << 0 << 0 << false;
  // The pulse switch alone is not enough: detection 1 has no group box.
  QTest::newRow("mould, pulse") << 1 << 1 << false;
}

void TestRoiPanel::groupBoxOnlyForProductWithThimblePulse() {
  QFETCH(int, detection);
  QFETCH(int, thimblePulse);
  QFETCH(bool, shown);
  gpWPara->thimblePulseOnNgNoAlarm = thimblePulse;
  win->pDrawROIWidget->SlotChangeDetect(detection);
  QCOMPARE(det(), detection);
  // The count is cleared for the detection just chosen, so that the rectangle becomes its ROI 0.
  edit().roiCount[detection] = 0;
  drawRect(At(300, 300), At(700, 500));
  QCOMPARE(view()->selROI, 0);
  edit().outN[0] = 2;  // a stored group: shown without being stored again
  view()->ShowHideROIPara();
  QCOMPARE(view()->pGroupCombo->isVisible(), shown);
  if (!shown) return;
  QCOMPARE(view()->pGroupCombo->currentIndex(), 2);
  // The index is the group number itself, without an offset. Going from 2 to 3 is a real change,
  // so the box reports it and the new group is stored.
  view()->pGroupCombo->setCurrentIndex(3);
  QCOMPARE(edit().outN[0], 3);
}

void TestRoiPanel::placement_data() {
  // The ROI in image pixels; where the panel's first row must start.
  QTest::addColumn<QRect>("roi");
  QTest::addColumn<QString>("where");
  QTest::newRow("below") << QRect(200, 200, 300, 150) << "below";
  // The area ends at image row 999. At a scale of 1 on a screen 1080 high, a panel of 102 pixels
  // below it would pass the limit of 1010, so it goes above and starts at 800 - 102 = 698.
  QTest::newRow("above") << QRect(200, 800, 300, 200) << "above";
  // There is no room below the last row or above row 0, so the panel is set against the bottom
  // limit and covers part of the area.
  QTest::newRow("whole image: bottom limit") << QRect(0, 0, 1700, 1080) << "bottom";
  QTest::newRow("right edge") << QRect(960, 200, 300, 150) << "below";
}

void TestRoiPanel::placement() {
  QFETCH(QRect, roi);
  QFETCH(QString, where);
  // Leaves slider B as the only slider, so the panel is one slider row and one button row: 2 * 45
  // + 12 = 102 pixels, or 92 on a small screen.
  gpWPara->enableDisplayDetail = 0;
  const int rowH = Small() ? 40 : 45;
  const int panelH = 2 * rowH + 12;
  const int limit = gShowH - (Small() ? 50 : 70);
  drawRect(At(300, 300), At(700, 500));
  ClustomRect& r = edit().rect[det()][0];
  // The area holds its corners and its edges separately, so both sets are written and must agree.
  r.x1 = r.left = roi.left();
  r.y1 = r.top = roi.top();
  r.x2 = r.right = roi.right();
  r.y2 = r.bottom = roi.bottom();
  view()->ShowHideROIPara();
  const QRect slider = view()->pSliderB->geometry();
  // bottom() is the last row inside the rectangle, hence the 1: top 200 and height 150 give bottom
  // 349 and an edge at 350.
  const int below = int(float(roi.bottom() + 1) * gShowAH);
  const int above = int(float(roi.top()) * gShowAH);
  if (where == "below") QCOMPARE(slider.top(), below + 5);
  else if (where == "above") QCOMPARE(slider.top(), above - panelH);
  else QCOMPARE(slider.top(), limit - panelH);
  QCOMPARE(slider.height(), rowH);
  // The button row under the slider.
  QCOMPARE(view()->pNextAreaButton->y(), slider.top() + rowH + 5);
  if (Small()) {
    const int left = int(float(roi.left()) * gShowAW);
    QCOMPARE(slider.width(), 600);
    // The slider follows the area's left edge but must leave 160 pixels free at the right. On a
    // 1024 pixel screen it can start at 264 at most, so an area at view pixel 500 gets 264.
    QCOMPARE(slider.left(), left + 600 >= gShowW - 160 ? gShowW - 160 - 600 : left);
    if (roi.left() == 960) QCOMPARE(slider.right() + 1, gShowW - 160);  // 500 view pixels
  } else {
    // On the large layout the slider's place across the screen does not depend on the area.
    QCOMPARE(slider.left(), 400);
    QCOMPARE(slider.width(), gShowW / 2 + 25);
  }
}

void TestRoiPanel::spotNextParamChangesOnlyByteOne() {
  drawRect(At(300, 300), At(700, 500));
  setRoi(RoiFunction::Spot, 0x05321E, 80, 500);  // byte 2 0x05, grayMax 50, grayMin 30
  QCOMPARE(view()->pSliderA->objectName(), LanStr(10));
  QCOMPARE(view()->pSliderA->value(), 30);
  QTest::mouseClick(view()->pNextParamButton, Qt::LeftButton);
  QCOMPARE(view()->pSliderA->objectName(), LanStr(11));
  QCOMPARE(view()->pSliderA->value(), 50);
  view()->pSliderA->setValue(70);
  // 70 is 0x46 and replaces the middle byte; the low byte 0x1E and the high byte 0x05 stay. Below,
  // 31 is 0x1F and replaces the low byte alone.
  QCOMPARE(edit().minWH[det()][0], 0x05461E);
  QTest::mouseClick(view()->pNextParamButton, Qt::LeftButton);
  // Switching back reloads the slider from the low byte, which the change to 70 must have left at
  // 30.
  QCOMPARE(view()->pSliderA->value(), 30);
  view()->pSliderA->setValue(31);
  QCOMPARE(edit().minWH[det()][0], 0x05461F);
}

void TestRoiPanel::defectMinSizeIsStoredClamped() {
  drawRect(At(300, 300), At(700, 500));
  view()->pSliderA->setValue(10);  // the slider holds 10 already: no change to report
  setRoi(RoiFunction::Defect, 25, 30, 40);
  QCOMPARE(view()->pSliderA->value(), 10);
  // As the slider did not move, its change signal cannot have stored the 10; loading the panel has
  // to write the clamped value itself.
  QCOMPARE(edit().minWH[det()][0], 10);
  setRoi(RoiFunction::Defect, 25, 30, 40);
  // Now the slider stands at 3 and does move to 10 on loading. The stored result must be the same
  // either way.
  view()->pSliderA->setValue(3);
  setRoi(RoiFunction::Defect, 25, 30, 40);
  QCOMPARE(edit().minWH[det()][0], 10);
}

void TestRoiPanel::changeFuncAlternatesWithDefaults() {
  // The size and area Defect gets on a change of function come from these two settings. init()
  // does not reset them, so a test that relies on them has to set them.
  gpWPara->minimumSize = 4;
  gpWPara->minimumArea = 300;
  drawRect(At(300, 300), At(700, 500));
  // Starts from values that differ from every default checked below, so a parameter left unchanged
  // would show.
  setRoi(RoiFunction::Defect, 3, 3, 3);
  QVERIFY(view()->pFuncButton->isVisible());
  QTest::mouseClick(view()->pFuncButton, Qt::LeftButton);
  const int d = det();
  QCOMPARE(edit().func[d][0], int(RoiFunction::Spot));
  // Packed as in the Spot test above: grayMax 50 in byte 1 and grayMin 0 in byte 0, 12800 in all.
  QCOMPARE(edit().minWH[d][0], 50 << 8);
  QCOMPARE(edit().sensitivity[d][0], 80);
  QCOMPARE(edit().area[d][0], 500);
  QCOMPARE(view()->pFuncButton->text(), LanStr(15));
  QTest::mouseClick(view()->pFuncButton, Qt::LeftButton);
  QCOMPARE(edit().func[d][0], int(RoiFunction::Defect));
  QCOMPARE(edit().minWH[d][0], 4);
  QCOMPARE(edit().sensitivity[d][0], 25);
  QCOMPARE(edit().area[d][0], 300);
  // No switch on: the ROI keeps its function and parameters.
  gpWPara->enableDefectDetect = gpWPara->enableSpotDetect = 0;
  // Calls the slot directly, so the case does not depend on whether the button is shown.
  view()->SlotChangeFunc();
  QCOMPARE(edit().func[d][0], int(RoiFunction::Defect));
  QCOMPARE(edit().sensitivity[d][0], 25);
}

void TestRoiPanel::moveModeCycles() {
  drawRect(At(300, 300), At(700, 500));
  const int entries[] = {32, 34, 12};
  for (int i = 0; i < 3; ++i) {
    QTest::mouseClick(view()->pMoveModeButton, Qt::LeftButton);
    // The clicks give modes 1, 2 and 0 with captions 32, 34 and 12. The sliders are there in mode
    // 0 only, while the move buttons stay in all three.
    QCOMPARE(view()->moveMode, (i + 1) % 3);
    QCOMPARE(view()->pMoveModeButton->text(), LanStr(entries[i]));
    QCOMPARE(view()->pSliderB->isVisible(), view()->moveMode == 0);
    QVERIFY(view()->pMoveUpButton->isVisible());
  }
}

void TestRoiPanel::cavityBoxStoresRowOne() {
  win->pDrawROIWidget->SlotChangeDetect(0);
  QCOMPARE(det(), 0);
  edit().cavity[1][2] = 0;
  // Row 0 is cleared as well, to show that a click leaves it alone although detection 0 is being
  // edited.
  edit().cavity[0][2] = 0;
  view()->ShowHideCheckBox(true);
  QTest::mouseClick(view()->pCavityBox[2], Qt::LeftButton);
  // A checked box is stored as 2 and an unchecked one as 0. The 2 is not the box number: box 5
  // below is checked by a 2 as well.
  QCOMPARE(edit().cavity[1][2], 2);
  QCOMPARE(edit().cavity[0][2], 0);
  QTest::mouseClick(view()->pCavityBox[2], Qt::LeftButton);
  QCOMPARE(edit().cavity[1][2], 0);
  edit().cavity[1][5] = 2;
  view()->SetCheckBoxState(1);
  QVERIFY(view()->pCavityBox[5]->isChecked());
  QVERIFY(!view()->pCavityBox[2]->isChecked());
  view()->ShowHideCheckBox(false);
}

void TestRoiPanel::sliderRestartsTheDrawHint() {
  drawRect(At(300, 300), At(700, 500));
  // Drawing may have started the timer already; stopped here, it can only be running again because
  // of the slider.
  win->pDrawHintTimer->stop();
  // One step more is always a new value as long as the slider is below its maximum; a slider that
  // does not move reports nothing.
  view()->pSliderB->setValue(view()->pSliderB->value() + 1);
  QVERIFY(win->pDrawHintTimer->isActive());
  QCOMPARE(win->pDrawHintTimer->interval(), 3000);
  win->pDrawHintTimer->stop();
  view()->pSliderC->setValue(view()->pSliderC->value() + 1);
  QVERIFY(win->pDrawHintTimer->isActive());
}

void TestRoiPanel::whitePointsPreviewIsCyan() {
  gpWPara->whitePointsCheck = 1;
  const int d = det();
  // A template with a bright square on grey.
  uchar* slot0 = view()->TemplateSlot(d, 0);
  QVERIFY(slot0);
  std::memset(slot0, 100, std::size_t(gImageLen));
  const QRect bright(500, 400, 60, 60);
  for (int y = bright.top(); y <= bright.bottom(); ++y)
    std::memset(slot0 + y * gImageW + bright.left(), 250, std::size_t(bright.width()));
  // Chosen again after the bytes are written, so that the view shows the new template.
  win->pDrawROIWidget->SlotChangeSource(PictureSource::Template);
  drawRect(OnView(QPoint(400, 300)), OnView(QPoint(700, 600)));
  QCOMPARE(view()->selROI, 0);
  // Level 255 marks nothing, since no byte is above it, and so gives the unmarked picture to
  // compare with.
  setRoi(RoiFunction::WhitePoints, 0, 255, 100);
  const QPoint centre = OnView(bright.center());
  // Takes a new picture of the window at each call, so every check sees the latest preview.
  auto pixel = [&] { return win->grab().toImage().pixel(centre) & 0xFFFFFFu; };
  QVERIFY(pixel() != kCyan);
  // 200 lies between the grey of 100 and the square's 250, so only the square is above the level.
  view()->pSliderB->setValue(200);  // the level: pixels above it are white points
  QCOMPARE(edit().sensitivity[d][0], 200);
  QVERIFY(view()->roiValue[d][0] > 0);
  QCOMPARE(pixel(), kCyan);
  // Outside the bright square nothing is marked.
  QVERIFY((win->grab().toImage().pixel(OnView(QPoint(420, 320))) & 0xFFFFFFu) != kCyan);
  // Raising the level again has to take the marks away, not just stop adding new ones.
  view()->pSliderB->setValue(255);
  QVERIFY(pixel() != kCyan);
  view()->ClearIgnoreBitmap(d);
}

void TestRoiPanel::ngCameraBlinksUntilItPasses() {
  CammerWidget* v = view();
  v->isCamOK = false;
  v->blinkState = 0;
  v->pAlarmTimer->start(1000);
  // The timer ticks once a second and each tick flips the state while the camera is not OK; 3000
  // ms leaves room for late ticks.
  QTRY_COMPARE_WITH_TIMEOUT(v->blinkState, 1, 3000);
  QTRY_COMPARE_WITH_TIMEOUT(v->blinkState, 0, 3000);
  // The timer is not stopped here: its own next tick finds the camera OK, stops it and must leave
  // the state at 0.
  v->isCamOK = true;
  QTRY_VERIFY_WITH_TIMEOUT(!v->pAlarmTimer->isActive(), 3000);
  QCOMPARE(v->blinkState, 0);
}

QTEST_MAIN(TestRoiPanel)
#include "tst_roipanel.moc"
