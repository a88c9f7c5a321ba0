// The area page's column on the running monitor with the IO board on a
// pseudo-terminal: MM_CAMERAS simulated cameras (0: the no-camera mode with
// its two views) on the screen class the test runs with. The page is opened
// as the side panel's "Area Settings" opens it, modal boxes are answered by
// the fixture's answerer, and results are read from the widgets' geometry,
// the board's output frames and the files of the working directory.
#include <QFile>
#include <QTest>

#include <algorithm>
#include <cstring>

#include "app/mojuwizard.h"
#include "cameras/cammerwidget.h"
#include "cameras/drawroiwidget.h"
#include "cameras/helpwidget.h"
#include "core/controlport.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/wizardpara.h"
#include "detection/cammersingleton.h"
#include "detection/roiblockmemory.h"
#include "detection/roitypes.h"
#include "tests/mainwindow/cyclerig.h"
#include "widgets/colorbutton.h"
#include "widgets/combobox.h"

namespace {

// 0 stands for the no-camera mode, in which initTestCase still expects numCamera to be 2. The
// cases therefore ask kCameras whether an alarm can be raised, and numCamera how many views there
// are.
constexpr int kCameras = MM_CAMERAS;
// The same rectangle is given to the rig as camera 1's area and painted into bad.png, so picture
// and area stay matched when it is moved.
const QRect kArea(60, 60, 100, 100);  // camera 1, product detection: a black square alarms
constexpr int kEjectorBack = 1 << IoInput::Back;

// A width of 1024 still counts as small, 1025 does not. columnGeometry picks its expected control
// size and font size by this.
bool Small() { return gShowW < 1025; }

}  // namespace

// All cases share one window, started once in initTestCase. init opens the area page for each case
// and cleanup closes it and puts settings and inputs back, so a case may write the globals and the
// edit copies directly. The alarm cases first leave the page through raiseAlarm and let the alarm
// open it again.
class TestAreaColumn : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void columnGeometry();
  void controlsBySourceAndPage_data();
  void controlsBySourceAndPage();
  void cameraCombo();
  void displaySwitchingMovesTheColumn();
  void polygonButtonTexts();
  void productDetectionOffSelectsMould();
  void sameParametersNoteOnce();
  void automaticAreaOffer();
  void refillNeverRunsTheSlotWithMinusOne();
  void deleteAreaWithoutAndWithSelection();
  void deleteAllClearsTheIgnoreFileAtOnce();
  void helpOpensWhereItWasLeft();
  void editedDetectionByMachineMode_data();
  void editedDetectionByMachineMode();
  void reopeningDiscardsTheEditCopy();

  void alarmOpensOnTheLiveImage();
  void alarmTemplateNeedsALogin();
  void alarmRecentNgSwitchesTheAlarmOff();
  void alarmReturnKeepsThePageOpen();
  void alarmLiveTemplateSwitch();

 private:
  // Opens the area page as the side panel's "Area Settings" does.
  void openAreaPage() {
    // In standard mode the page may take its edited detection from curDetect, so this makes it
    // open on detection 0 whatever the previous case evaluated last.
    win->curDetect = 0;
    if (win->pDrawROIWidget->isHidden()) win->SlotAdjustArea();
  }
  // Raises an NG alarm of camera 1 and waits for the page to show it.
  bool raiseAlarm();
  // Every camera's edit copy becomes its live block again, so that leaving
  // the page commits nothing a case edited (the alarms need the start's area).
  void dropEdits() {
    // Bounded by kMaxCameras as well as numCamera, and views without either block are skipped.
    for (int c = 0; c < numCamera && c < kMaxCameras; ++c)
      if (CammerWidget* v = win->pCammer[c]; v && v->pEditData && v->pLiveData) {
        // The destination comes first: the live block overwrites the edit copy. Swapped arguments
        // would push a case's edits into the live areas.
        CopyRoiBlock(*v->pEditData, *v->pLiveData);
        v->BackMask();
      }
  }
  // Names of the column's visible controls.
  QStringList visibleControls() const;
  // showCamera equals numCamera while the grid is shown and may be negative. Both fall back to the
  // first view: with 4 cameras, 4 % 4 = 0, and -1 is raised to 0.
  CammerWidget* view() const { return win->pCammer[std::max(0, win->showCamera) % numCamera]; }
  DrawROIWidget* page() const { return win->pDrawROIWidget; }
  QStringList questions() const { return rig->fixture.questions(); }
  // Counts the boxes that contain the first 12 characters of the text, so later placeholders or
  // line breaks don't matter. The count covers the questions of earlier cases too, which is why
  // most cases compare it with a value taken just before the action.
  int seen(int entry) const { return questions().filter(LanStr(entry).left(12)).size(); }

  CycleRig* rig = nullptr;  // never freed, like the monitor's own objects
  // Snapshot taken once in initTestCase and handed to the rig after every case.
  WizardPara settings;
  MoJuWizard* win = nullptr;
};

void TestAreaColumn::initTestCase() {
  rig = new CycleRig;
  QList<CycleRig::Roi> rois;
  // Without cameras nothing can alarm, so no area is set up.
  if (kCameras > 0) rois << CycleRig::Roi{0, 0, kArea, 0};
  win = rig->start(
      kCameras,
      [](WizardPara& p) {
        p.machineMode = Standard;
        p.enableProductDetect = 1;
        p.trigInDelay[0] = 0;
        p.trigInDelay[1] = 0;
        // Left on, picking a detection without areas would bring up the automatic-area question in
        // cases that empty the area count. automaticAreaOffer switches it on for itself.
        p.autoGenerateArea = 0;
        p.showCavityNo = 0;
        // Must be off until sameParametersNoteOnce runs: that case counts the note from zero, and
        // the note comes once per process.
        p.sameParamsBothDetections = 0;
      },
      rois);
  QVERIFY(win);
  // The no-camera mode has two views, so the camera box and the "All Camera" entry are tested
  // there as well.
  QCOMPARE(numCamera, kCameras == 0 ? 2 : kCameras);
  win->show();
  // Several cases send mouse events to win->windowHandle(), which exists only once the window has
  // been created natively.
  QVERIFY(QTest::qWaitForWindowExposed(win));
  StartupFixture::keepOperatorLoggedIn(win);
  // Copied after the start has applied the overrides above, so each case goes back to those values
  // and not to the defaults.
  settings = *gpWPara;
  if (kCameras > 0) QVERIFY(!rig->writePicture(QStringLiteral("bad.png"), {kArea}).isEmpty());
  // The resting inputs, the same word cleanup returns to. Waiting until they are seen keeps the
  // first case from starting on an older input state.
  rig->setInputs(kDoorClosed | kEjectorBack);
  QVERIFY(rig->inputsSeen());
}

void TestAreaColumn::init() {
  // alarmTemplateNeedsALogin leaves the user logged out, so the level is set again before each
  // case.
  win->userLevel = UserLevel::Advanced;
  openAreaPage();
  QVERIFY(page()->isVisible());
  // The cases count on starting from the template source. Those that need the live image or the
  // records switch to it themselves.
  QCOMPARE(gSource, int(PictureSource::Template));
}

void TestAreaColumn::cleanup() {
  // During an alarm the Return slot doesn't close the page, as alarmReturnKeepsThePageOpen shows,
  // so that state is left to the rig's restore. Otherwise the edits are dropped first, so that
  // leaving has nothing to commit.
  if (win->displayState != DisplayState::Alarm && page()->isVisible()) {
    dropEdits();
    page()->SlotReturn();
  }
  // Cases such as editedDetectionByMachineMode and alarmTemplateNeedsALogin leave *gpWPara changed
  // and rely on this step.
  QVERIFY(rig->restore(settings, kDoorClosed | kEjectorBack));
  QTRY_VERIFY(page()->isHidden());
  // A failed comparison returns from the case at once, so controlsBySourceAndPage may not have
  // reached its own reset of the beginner mode.
  win->isNewUserMode = 0;
}

// Expects the page open, as init leaves it. False without cameras or when a step times out. On
// success the page is open again and the state is Alarm.
bool TestAreaColumn::raiseAlarm() {
  if (kCameras == 0) return false;
  dropEdits();
  // The page has to be closed before the cycle. Otherwise the wait for it at the end would succeed
  // at once and prove nothing.
  page()->SlotReturn();
  // The bad picture must be in place before the Open edge, since that edge starts the detection
  // that is to fail.
  if (!rig->show(0, QStringLiteral("bad.png"))) return false;
  const qint64 t0 = rig->raise(IoInput::Open);
  if (!rig->waitOutputs(AlarmOn, t0)) return false;
  // Lowered after the alarm output has been seen, so the edge has done its work and a later raise
  // is a new edge.
  rig->lower(IoInput::Open);
  return QTest::qWaitFor([&] { return page()->isVisible(); }, 10000) &&
         win->displayState == DisplayState::Alarm;
}

// The names are this test's own labels and must match those in controlsBySourceAndPage_data.
// isVisible() is also false for a child of a hidden parent, so with the page closed the list is
// empty.
QStringList TestAreaColumn::visibleControls() const {
  const DrawROIWidget* p = page();
  const QList<QPair<QWidget*, QString>> all = {{p->pCameraCombo, "camera"},
                                               {p->pReCheckButton, "recheck"},
                                               {p->pSwitchSideButton, "switch"},
                                               {p->pReturnButton, "return"},
                                               {p->pSourceCombo, "source"},
                                               {p->pDetectCombo, "detect"},
                                               {p->pPreStepButton, "prestep"},
                                               {p->pPageButton, "page"},
                                               {p->pRectButton, "rect"},
                                               {p->pCircleButton, "circle"},
                                               {p->pPolygonButton, "polygon"},
                                               {p->pCopyAreaButton, "copy"},
                                               {p->pDrawHandButton, "hand"},
                                               {p->pDeleteAreaButton, "delete"},
                                               {p->pDeleteAllAreasButton, "deleteall"},
                                               {p->pPrevPictureButton, "prev"},
                                               {p->pNextPictureButton, "next"},
                                               {p->pDeleteTemplateButton, "deletetemp"},
                                               {p->pNoDetectButton, "nodetect"},
                                               {p->pAddTemplateButton, "addtemp"},
                                               {p->pShowIgnoredButton, "showignored"},
                                               {p->pIgnoreAlarmButton, "ignorealarm"},
                                               {p->pDeleteIgnoredButton, "deleteignored"},
                                               {p->pHelpButton, "help"},
                                               {p->pLiveTemplateButton, "livetemp"}};
  QStringList out;
  for (const auto& [w, name] : all)
    if (w->isVisible()) out << name;
  return out;
}

void TestAreaColumn::columnGeometry() {
  const int w = Small() ? 120 : 230;
  const int h = Small() ? 45 : 81;
  // Polled because the column may still be settling after it was opened; the later checks read the
  // geometry directly.
  QTRY_COMPARE(page()->width(), w);
  QCOMPARE(page()->pos(), QPoint(gShowW - w, 0));
  // Every visible control fills the column's width, one under the other
  // 1 pixel apart from the top.
  QList<QWidget*> shown;
  // Direct children only: the inner widgets of a combo box are no rows of the column.
  for (QWidget* c : page()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (c->isVisible()) shown << c;
  QVERIFY(shown.size() >= 6);
  // Child order follows creation, not position, so the rows are sorted from top to bottom before
  // being compared with their index.
  std::sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
  for (int i = 0; i < shown.size(); ++i) {
    // Row i starts at i * (h + 1): with h = 81 the rows are at 0, 82, 164 and so on. A gap left by
    // a hidden control would shift all rows below it and fail here.
    QCOMPARE(shown[i]->geometry(), QRect(0, i * (h + 1), w, h));
  }
  // No gap follows the last row: six controls of 81 pixels give 6 * 82 - 1 = 491.
  QCOMPARE(page()->height(), shown.size() * (h + 1) - 1);
  QCOMPARE(page()->pSourceCombo->font().pointSize(), Small() ? 16 : 33);
  QCOMPARE(page()->pSwitchSideButton->y(), 0);  // "Display Switching" on top
}

void TestAreaColumn::controlsBySourceAndPage_data() {
  QTest::addColumn<int>("source");
  QTest::addColumn<int>("pageNo");
  QTest::addColumn<int>("state");
  QTest::addColumn<bool>("beginner");
  QTest::addColumn<QStringList>("expected");
  const int edit = DisplayState::AreaEdit, alarm = DisplayState::Alarm;
  // Qt Test runs initTestCase before the data functions, so numCamera already has its running
  // value. With a single view the camera box is not expected in any row.
  const QStringList cam = numCamera >= 2 ? QStringList{"camera"} : QStringList{};
  // Shared by the rows of source 0. Each row adds its own controls, and the alarm adds "livetemp".
  const QStringList tmpl = QStringList{"switch", "detect", "return"} + cam;
  QTest::newRow("template page") << 0 << 0 << edit << false
                                 << tmpl +
                                        QStringList{"source", "page", "prev", "next", "deletetemp"};
  QTest::newRow("template page, alarm")
      << 0 << 0 << alarm << false
      << tmpl + QStringList{"source", "page", "prev", "next", "deletetemp", "livetemp"};
  // The beginner mode shows "prestep" in the place of "source".
  QTest::newRow("template page, beginner")
      << 0 << 0 << edit << true
      << tmpl + QStringList{"prestep", "page", "prev", "next", "deletetemp"};
  QTest::newRow("area-edit page") << 0 << 1 << edit << false
                                  << tmpl + QStringList{"source", "page",    "rect",
                                                        "circle", "polygon", "hand",
                                                        "copy",   "delete",  "deleteall"};
  // The one set of rows without "return": the live image during an alarm offers the review actions
  // and "recheck" instead.
  QTest::newRow("live image, alarm")
      << 1 << 0 << alarm << false
      << QStringList{"switch",      "source",        "addtemp", "showignored", "nodetect",
                     "ignorealarm", "deleteignored", "help",    "livetemp",    "recheck"} +
             cam;
  QTest::newRow("live image") << 1 << 0 << edit << false
                              << QStringList{"switch", "source", "return"} + cam;
  // The three record sources share one set of controls, except that source 2 also offers
  // "addtemp".
  for (int s = 2; s <= 4; ++s) {
    QStringList e = QStringList{"switch", "source", "detect", "return", "prev", "next"} + cam;
    if (s == 2) e << "addtemp";
    QTest::newRow(qPrintable(QStringLiteral("record source %1").arg(s)))
        << s << 0 << edit << false << e;
  }
}

void TestAreaColumn::controlsBySourceAndPage() {
  QFETCH(int, source);
  QFETCH(int, pageNo);
  QFETCH(int, state);
  QFETCH(bool, beginner);
  QFETCH(QStringList, expected);
  // The state is written directly, with no real alarm behind it. SlotChangePage then works out the
  // visible controls from state, mode, source and page, so all four have to be set before it is
  // called.
  win->displayState = state;
  win->isNewUserMode = beginner ? 1 : 0;
  gSource = source;
  page()->page = pageNo;
  page()->SlotChangePage();
  QStringList shown = visibleControls();
  // Both lists are sorted because the order of the controls isn't part of this check;
  // columnGeometry looks at positions.
  shown.sort();
  expected.sort();
  QCOMPARE(shown, expected);
  // The button's text depends on the page shown: entry 50 on page 0, entry 52 on page 1.
  if (source == 0) QCOMPARE(page()->pPageButton->text(), LanStr(pageNo == 0 ? 50 : 52));
  // The state has to leave Alarm before cleanup, which would otherwise skip the Return that closes
  // the page.
  win->displayState = DisplayState::AreaEdit;
  win->isNewUserMode = 0;
  page()->page = 0;
  gSource = PictureSource::Template;
}

void TestAreaColumn::cameraCombo() {
  ComboBox* combo = page()->pCameraCombo;
  if (numCamera == 1) {
    QCOMPARE(combo->count(), 1);
    QCOMPARE(combo->itemText(0), LanStr(43).arg(1));
    // Never shown, whatever the source.
    for (int s = 0; s <= 4; ++s) {
      page()->pSourceCombo->setCurrentIndex(s);
      QVERIFY(combo->isHidden());
    }
    return;
  }
  // One entry per camera plus "All Camera" at the end, whose index and data both equal numCamera.
  QCOMPARE(combo->count(), numCamera + 1);
  for (int c = 0; c < numCamera; ++c) {
    QCOMPARE(combo->itemText(c), LanStr(43).arg(c + 1));
    QCOMPARE(combo->itemData(c).toInt(), c);
  }
  QCOMPARE(combo->itemText(numCamera), LanStr(44));
  QCOMPARE(combo->itemData(numCamera).toInt(), numCamera);
  // Checked against literal English as well, since the comparisons with LanStr would also pass on
  // a wrong text table.
  if (gLan == 1) {
    QCOMPARE(combo->itemText(1), QStringLiteral("Camera 2"));
    QCOMPARE(combo->itemText(numCamera), QStringLiteral("All Camera"));
  }
  QVERIFY(combo->isVisible());
  // "All Camera" on the template source is the last camera; on the live
  // image the grid.
  combo->setCurrentIndex(numCamera);
  // With four cameras, choosing entry 4 gives showCamera 3, and the box itself moves back to entry
  // 3.
  QCOMPARE(win->showCamera, numCamera - 1);
  QCOMPARE(combo->currentIndex(), numCamera - 1);
  page()->pSourceCombo->setCurrentIndex(PictureSource::LiveImage);
  combo->setCurrentIndex(numCamera);
  QCOMPARE(win->showCamera, numCamera);
  // In the grid a view takes half the screen's width, also with just two cameras.
  QCOMPARE(win->pCammer[0]->width(), gShowW / 2);
  combo->setCurrentIndex(0);
  QCOMPARE(win->showCamera, 0);
  QCOMPARE(win->pCammer[0]->geometry(), QRect(0, 0, gShowW, gShowH));
}

void TestAreaColumn::displaySwitchingMovesTheColumn() {
  const int w = DrawROIWidget::ColumnWidth();
  QCOMPARE(page()->x(), gShowW - w);
  // Each click swaps the side: left, then right again. The third click leaves the column at the
  // left, so that the change of source has something to undo.
  QTest::mouseClick(page()->pSwitchSideButton, Qt::LeftButton);
  QCOMPARE(page()->pos(), QPoint(0, 0));
  QTest::mouseClick(page()->pSwitchSideButton, Qt::LeftButton);
  QCOMPARE(page()->pos(), QPoint(gShowW - w, 0));
  // A new source puts it back at the right.
  QTest::mouseClick(page()->pSwitchSideButton, Qt::LeftButton);
  page()->pSourceCombo->setCurrentIndex(PictureSource::LiveImage);
  QCOMPARE(page()->pos(), QPoint(gShowW - w, 0));
}

void TestAreaColumn::polygonButtonTexts() {
  // The drawing tools are on the area-edit page; the page opens on the template page.
  QTest::mouseClick(page()->pPageButton, Qt::LeftButton);
  QVERIFY(page()->pPolygonButton->isVisible());
  QCOMPARE(page()->pPolygonButton->text(), LanStr(53));
  CammerWidget* v = view();
  // Emptied so that the finished polygon is area 0 and the count ends at exactly 1.
  v->pEditData->roiCount[win->editDetect] = 0;
  QTest::mouseClick(page()->pPolygonButton, Qt::LeftButton);
  QCOMPARE(win->drawTool, int(DrawTool::Polygon));
  QCOMPARE(page()->pPolygonButton->text(), LanStr(33));
  // Three taps on the view, then the button ends the polygon.
  for (QPoint p : {QPoint(300, 300), QPoint(500, 300), QPoint(400, 500)}) {
    // The points are given for a screen 1920 wide and scaled to the real one: at 1024, (300, 300)
    // becomes (160, 160). Sent to the window rather than the view, so Qt finds the widget under
    // the point as for a real tap.
    QTest::mousePress(win->windowHandle(), Qt::LeftButton, {}, p * gShowW / 1920);
    QTest::mouseRelease(win->windowHandle(), Qt::LeftButton, {}, p * gShowW / 1920);
  }
  // The corners are held apart from the areas until the button is pressed again; that second press
  // turns them into an area.
  QCOMPARE(v->polyCount, 3);
  QTest::mouseClick(page()->pPolygonButton, Qt::LeftButton);
  QCOMPARE(win->drawTool, int(DrawTool::None));
  QCOMPARE(page()->pPolygonButton->text(), LanStr(53));
  QCOMPARE(v->pEditData->roiCount[win->editDetect], 1);
  QCOMPARE(v->pEditData->kind[win->editDetect][0], int(RoiKind::Polygon));
  // The rectangle tool also resets the text.
  QTest::mouseClick(page()->pPolygonButton, Qt::LeftButton);
  QCOMPARE(page()->pPolygonButton->text(), LanStr(33));
  // Here a polygon has been started without any corner; changing the tool must still bring back
  // the button's first text.
  QTest::mouseClick(page()->pRectButton, Qt::LeftButton);
  QCOMPARE(win->drawTool, int(DrawTool::Rect));
  QCOMPARE(page()->pPolygonButton->text(), LanStr(53));
}

void TestAreaColumn::productDetectionOffSelectsMould() {
  gpWPara->enableProductDetect = 0;
  // Moves away from entry 0 first: QComboBox reports no change when the current index is set
  // again, so the refusal below would not be triggered.
  page()->pDetectCombo->setCurrentIndex(1);
  QCOMPARE(win->editDetect, 1);
  const int before = seen(118);
  page()->pDetectCombo->setCurrentIndex(0);
  QTRY_COMPARE(seen(118), before + 1);
  // The refused choice is undone in the box as well, so box and editDetect stay in step.
  QCOMPARE(page()->pDetectCombo->currentIndex(), 1);
  QCOMPARE(win->editDetect, 1);
  gpWPara->enableProductDetect = 1;
  page()->pDetectCombo->setCurrentIndex(0);
  QCOMPARE(win->editDetect, 0);
  // With the product detection on again the same choice goes through and no further box appears.
  QCOMPARE(seen(118), before + 1);
}

void TestAreaColumn::sameParametersNoteOnce() {
  gpWPara->sameParamsBothDetections = 1;
  gpWPara->detectEnabled[0] = 1;
  page()->pDetectCombo->setCurrentIndex(0);
  // An absolute count, unlike in the other cases: an earlier case that brought up the note would
  // break it. The case order in the class matters here.
  QCOMPARE(seen(119), 0);  // not for the product detection
  page()->pDetectCombo->setCurrentIndex(1);
  QCOMPARE(seen(119), 1);
  QCOMPARE(win->editDetect, 1);
  // Leaves the mould detection and returns to it, which is the change that would show the note
  // again.
  page()->pDetectCombo->setCurrentIndex(0);
  page()->pDetectCombo->setCurrentIndex(1);
  QCOMPARE(seen(119), 1);  // once per process
  gpWPara->sameParamsBothDetections = 0;
}

void TestAreaColumn::automaticAreaOffer() {
  gpWPara->autoGenerateArea = 1;
  page()->pDetectCombo->setCurrentIndex(0);
  // The offer depends on the chosen detection having no areas in the edit copy.
  view()->pEditData->roiCount[1] = 0;
  const int before = seen(354);
  // Queued before the change because the box is modal: setCurrentIndex returns only after it has
  // been answered.
  rig->fixture.queueAnswer(0);  // no automatic area
  page()->pDetectCombo->setCurrentIndex(1);
  QCOMPARE(seen(354), before + 1);
  QCOMPARE(view()->pEditData->roiCount[1], 0);
  // A detection that has areas is not offered one.
  view()->pEditData->roiCount[0] = 1;
  // A count and a kind are enough to make the detection look as if it had areas.
  view()->pEditData->kind[0][0] = RoiKind::Rect;
  page()->pDetectCombo->setCurrentIndex(0);
  QCOMPARE(seen(354), before + 1);
  gpWPara->autoGenerateArea = 0;
}

void TestAreaColumn::refillNeverRunsTheSlotWithMinusOne() {
  page()->pDetectCombo->setCurrentIndex(1);
  QCOMPARE(win->editDetect, 1);
  // Refilling a QComboBox passes through index -1 when it is cleared and 0 at the first insertion.
  // Were these taken for choices, editDetect would leave 1 and the checks below would fail.
  page()->ChangeDetectNum(3);
  QCOMPARE(page()->pDetectCombo->count(), 3);
  QCOMPARE(page()->pDetectCombo->currentIndex(), 1);
  QCOMPARE(win->editDetect, 1);
  QVERIFY(win->showCamera >= 0);
  QCOMPARE(gSource, int(PictureSource::Template));
  if (gLan == 1) QCOMPARE(page()->pDetectCombo->itemText(2), QStringLiteral("3rd Detect"));
  // Back to the machine mode's names.
  page()->ChangeDetectNum(2);
  QCOMPARE(win->editDetect, 1);
}

void TestAreaColumn::deleteAreaWithoutAndWithSelection() {
  QTest::mouseClick(page()->pPageButton, Qt::LeftButton);
  CammerWidget* v = view();
  // The drawn area goes to the detection being edited, so its index is read once and used for all
  // the counts.
  const int d = win->editDetect;
  v->pEditData->roiCount[d] = 0;
  QTest::mouseClick(page()->pRectButton, Qt::LeftButton);
  const QPoint a = QPoint(200, 200) * gShowW / 1920, b = QPoint(600, 500) * gShowW / 1920;
  QTest::mousePress(win->windowHandle(), Qt::LeftButton, {}, a);
  // Moves in quarters, so the last step lands on b: at 1920 wide through (300, 275), (400, 350)
  // and (500, 425) to (600, 500).
  for (int i = 1; i <= 4; ++i) QTest::mouseMove(win->windowHandle(), a + (b - a) * i / 4);
  QTest::mouseRelease(win->windowHandle(), Qt::LeftButton, {}, b);
  QCOMPARE(v->pEditData->roiCount[d], 1);
  // Makes sure nothing is selected, so the delete button has to warn and leave the area alone.
  v->DeselectROI();
  const int warned = seen(65);
  QTest::mouseClick(page()->pDeleteAreaButton, Qt::LeftButton);
  QCOMPARE(seen(65), warned + 1);
  QCOMPARE(v->pEditData->roiCount[d], 1);
  // Selected: the question, answered yes, deletes it.
  QTest::mousePress(win->windowHandle(), Qt::LeftButton, {}, (a + b) / 2);
  QTest::mouseRelease(win->windowHandle(), Qt::LeftButton, {}, (a + b) / 2);
  QCOMPARE(v->selROI, 0);
  const int asked = seen(66);
  QTest::mouseClick(page()->pDeleteAreaButton, Qt::LeftButton);
  QCOMPARE(seen(66), asked + 1);
  QCOMPARE(v->pEditData->roiCount[d], 0);
  // -1 means no selection; the index of a deleted area must not stay behind.
  QCOMPARE(v->selROI, -1);
}

void TestAreaColumn::deleteAllClearsTheIgnoreFileAtOnce() {
  QTest::mouseClick(page()->pPageButton, Qt::LeftButton);
  CammerWidget* v = view();
  const int d = win->editDetect;
  uchar* mask = v->IgnoreBitmap(d);
  QVERIFY(mask);
  // The mask has one byte per pixel, so this marks the whole of row 10, gImageW pixels.
  std::memset(mask + gImageW * 10, 255, std::size_t(gImageW));
  v->SaveIgnorePoint(d);
  const QString file = rig->fixture.wd.filePath(CammerWidget::IgnorePointFile(v->camIndex, d));
  // Reads the file anew at each call, so the checks see what is on disk and not the mask in
  // memory. An unreadable file gives -1 and can't pass for a cleared one.
  auto ignoredPixels = [&] {
    QImage image(file);
    if (image.isNull()) return -1;
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) != 0;
    return n;
  };
  QCOMPARE(ignoredPixels(), gImageW);
  v->pEditData->roiCount[d] = 2;
  QTest::mouseClick(page()->pDeleteAllAreasButton, Qt::LeftButton);
  QCOMPARE(seen(67) > 0, true);
  QCOMPARE(v->pEditData->roiCount[d], 0);
  // Read before the page is left: the file is cleared by the button itself, not by the commit on
  // return.
  QCOMPARE(ignoredPixels(), 0);
  // Leaving without a commit keeps the cleared file.
  rig->fixture.queueAnswer(0);
  page()->SlotReturn();
  QCOMPARE(ignoredPixels(), 0);
}

void TestAreaColumn::helpOpensWhereItWasLeft() {
  HelpWidget* help = win->pHelpWidget;
  gHelpC = 3;
  page()->SlotHelp();
  // Relies on the help widget having no pages at this point, which the end of the case sets up
  // again.
  QCOMPARE(gHelpC, 3);  // no help pages: the page last viewed
  QVERIFY(help->isVisible());
  help->hide();
  help->pageCount = 7;
  page()->SlotHelp();
  // With seven pages the index goes from 3 to the last one, 7 - 1 = 6.
  QCOMPARE(gHelpC, 6);
  help->hide();
  help->pageCount = 0;
}

void TestAreaColumn::editedDetectionByMachineMode_data() {
  QTest::addColumn<int>("mode");
  QTest::addColumn<int>("productOn");  // element 0 of detectEnabled
  QTest::addColumn<int>("sameParams");
  QTest::addColumn<int>("current");
  QTest::addColumn<int>("edited");
  QTest::newRow("standard, product off") << int(Standard) << 0 << 0 << 0 << 1;
  // Shared parameters win over the detection evaluated last: current is 1, yet 0 is edited.
  QTest::newRow("standard, same parameters") << int(Standard) << 1 << 1 << 1 << 0;
  QTest::newRow("standard, mould evaluated last") << int(Standard) << 1 << 0 << 1 << 1;
  QTest::newRow("standard, product evaluated last") << int(Standard) << 1 << 0 << 0 << 0;
  // The product detection being off wins over shared parameters, so 1 is edited.
  QTest::newRow("auto parts, product off") << int(AutoParts) << 0 << 1 << 0 << 1;
  QTest::newRow("multi, first off") << int(MultiDetect) << 0 << 0 << 0 << 1;
  QTest::newRow("multi, first on") << int(MultiDetect) << 1 << 0 << 0 << 0;
}

void TestAreaColumn::editedDetectionByMachineMode() {
  QFETCH(int, mode);
  QFETCH(int, productOn);
  QFETCH(int, sameParams);
  QFETCH(int, current);
  QFETCH(int, edited);
  // init has already opened the page with the usual settings; it must be closed for the choice to
  // be made again with this row's values.
  page()->SlotReturn();
  gpWPara->machineMode = mode;
  gpWPara->detectEnabled[0] = productOn;
  gpWPara->sameParamsBothDetections = sameParams;
  win->curDetect = current;
  // Called directly, since openAreaPage would set curDetect to 0 and spoil the rows where current
  // is 1.
  win->SlotAdjustArea();
  QVERIFY(page()->isVisible());
  QCOMPARE(win->editDetect, edited);
  QCOMPARE(page()->pDetectCombo->currentIndex(), edited);
  QCOMPARE(gSource, int(PictureSource::Template));
  QCOMPARE(page()->page, int(DrawRoiPage::Template));
}

void TestAreaColumn::reopeningDiscardsTheEditCopy() {
  CammerWidget* v = view();
  const int d = win->editDetect;
  const int live = v->pLiveData->roiCount[d];
  // Both the area count and a parameter are made to differ from the live block, so a copy that
  // refreshes just one of them is noticed.
  v->pEditData->roiCount[d] = live + 1;
  v->pEditData->sensitivity[d][0] = v->pLiveData->sensitivity[d][0] + 7;
  rig->fixture.queueAnswer(0);  // not saved
  page()->SlotReturn();
  openAreaPage();
  QCOMPARE(v->pEditData->roiCount[d], live);
  QCOMPARE(v->pEditData->sensitivity[d][0], v->pLiveData->sensitivity[d][0]);
}

void TestAreaColumn::alarmOpensOnTheLiveImage() {
  if (kCameras == 0) QSKIP("no alarm without cameras");
  QVERIFY(raiseAlarm());
  QCOMPARE(gSource, int(PictureSource::LiveImage));
  QVERIFY(page()->pReCheckButton->isVisible());
  QVERIFY(page()->pAddTemplateButton->isVisible());
  // On the live image an alarm can't be left by "Return"; alarmReturnKeepsThePageOpen covers the
  // other sources.
  QVERIFY(page()->pReturnButton->isHidden());
  QCOMPARE(page()->pShowIgnoredButton->text(), LanStr(64));
}

void TestAreaColumn::alarmTemplateNeedsALogin() {
  if (kCameras == 0) QSKIP("no alarm without cameras");
  QVERIFY(raiseAlarm());
  // Set after the alarm is up, so the missing login concerns the change of source alone.
  gpWPara->isPswUsed = 1;
  win->userLevel = UserLevel::Unlogged;
  const int boxes = questions().size();
  const qint64 t = IoBoardEmulator::nowNs();
  rig->fixture.queueAnswer(0);  // the password box cancelled
  page()->pSourceCombo->setCurrentIndex(PictureSource::Template);
  // Putting the box back on the live image is itself a change of index; it must not ask for the
  // password a second time.
  QCOMPARE(questions().size(), boxes + 1);  // asked once, not again by the re-shown source
  QCOMPARE(gSource, int(PictureSource::LiveImage));
  QCOMPARE(page()->pSourceCombo->currentIndex(), int(PictureSource::LiveImage));
  QVERIFY(page()->pReCheckButton->isVisible());
  QVERIFY(rig->holds(AlarmOn, t, 500));
  // Live Image again leaves the alarm output on.
  page()->SlotChangeSource(PictureSource::LiveImage);
  QVERIFY(rig->holds(AlarmOn, t, 500));
}

void TestAreaColumn::alarmRecentNgSwitchesTheAlarmOff() {
  if (kCameras == 0) QSKIP("no alarm without cameras");
  QVERIFY(raiseAlarm());
  const qint64 t = IoBoardEmulator::nowNs();
  page()->pSourceCombo->setCurrentIndex(PictureSource::RecentNg);
  QVERIFY(rig->waitOutputs([](int w) { return !AlarmOn(w); }, t));
  // The output is switched off but the review goes on: the state stays Alarm.
  QCOMPARE(win->displayState, int(DisplayState::Alarm));
  QVERIFY(page()->pAddTemplateButton->isVisible());
}

void TestAreaColumn::alarmReturnKeepsThePageOpen() {
  if (kCameras == 0) QSKIP("no alarm without cameras");
  QVERIFY(raiseAlarm());
  // "Return" is hidden on the live image during an alarm, so another source is chosen first to
  // reach it.
  page()->pSourceCombo->setCurrentIndex(PictureSource::RecentNg);
  QVERIFY(page()->pReturnButton->isVisible());
  QTest::mouseClick(page()->pReturnButton, Qt::LeftButton);
  QVERIFY(page()->isVisible());
  QCOMPARE(gSource, int(PictureSource::LiveImage));
  QCOMPARE(win->displayState, int(DisplayState::Alarm));
  QVERIFY(page()->pReCheckButton->isVisible());
}

void TestAreaColumn::alarmLiveTemplateSwitch() {
  if (kCameras == 0) QSKIP("no alarm without cameras");
  QVERIFY(raiseAlarm());
  // Without this, going to the template could ask for a login, as in alarmTemplateNeedsALogin.
  gpWPara->isPswUsed = 0;
  CammerWidget* ng = win->pCammer[0];
  QVERIFY(!ng->isCamOK);
  // With the grid shown nothing switches; with camera 1 alone it does.
  if (numCamera > 1) {
    // An alarm opens with the grid when there are several cameras, so camera 1 has to be picked
    // before the switch can work.
    QCOMPARE(win->showCamera, numCamera);
    QTest::mouseClick(page()->pLiveTemplateButton, Qt::LeftButton);
    QCOMPARE(gSource, int(PictureSource::LiveImage));
    page()->pCameraCombo->setCurrentIndex(0);
  }
  QCOMPARE(win->showCamera, 0);
  QTest::mouseClick(page()->pLiveTemplateButton, Qt::LeftButton);
  QCOMPARE(gSource, int(PictureSource::Template));
  QVERIFY(page()->pLiveTemplateButton->isVisible());
  // Timer and blink state are put out of step on purpose, so the checks below pass only if
  // switching back to the live image restarts the one and resets the other.
  ng->pAlarmTimer->stop();
  ng->blinkState = 1;
  QTest::mouseClick(page()->pLiveTemplateButton, Qt::LeftButton);
  QCOMPARE(gSource, int(PictureSource::LiveImage));
  QVERIFY(ng->pAlarmTimer->isActive());
  QCOMPARE(ng->pAlarmTimer->interval(), 1000);
  QCOMPARE(ng->blinkState, 0);
}

// Runs the private slots in the order the class declares them, which sameParametersNoteOnce
// depends on.
QTEST_MAIN(TestAreaColumn)
#include "tst_areacolumn.moc"
