// ROI drawing and editing by touch, and the camera view's painting, on the
// running monitor without cameras (two views of 1920 x 1080 images) on the
// screen class the test runs with: 1920 x 1080, where view and image pixels
// agree, or 1024 x 768, where they do not. The area page is opened as the
// side panel's "Area Settings" opens it (MoJuWizard::SlotAdjustArea); the
// tools are chosen as its buttons choose them. Gestures are pressed, moved
// and released on the shown view through the window; results are read from
// the view's edit block and from screenshots of the main window.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/mapplication.h"
#include "app/mojuwizard.h"
#include "cameras/cammerwidget.h"
#include "cameras/drawroiwidget.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/wizardpara.h"
#include "detection/cammersingleton.h"
#include "detection/roitypes.h"
#include "tests/mainwindow/startupfixture.h"
#include "widgets/colorbutton.h"
#include "widgets/messagebox.h"

namespace {

constexpr int kImageW = 1920;  // the working image of the no-camera mode
constexpr int kImageH = 1080;
constexpr QRgb kGreen = 0x00FF00;
constexpr QRgb kRed = 0xFF0000;
constexpr QRgb kCyan = 0x00FFFF;
constexpr QRgb kBlue = 0x0000FF;
constexpr QRgb kDarkBlue = 0x000080;
constexpr QRgb kAlarmArea = 0xE9967A;

// A point given in pixels of the 1920 x 1080 screen, on this screen.
QPoint At(int x, int y) { return QPoint(x * gShowW / 1920, y * gShowH / 1080); }

// The image pixel under view pixel v of the full-screen view: the centre of
// the view pixel in image pixels, rounded down (exact rational arithmetic).
QPoint Img(QPoint v) {
  return QPoint(int((2 * qint64(v.x()) + 1) * kImageW / (2 * qint64(gShowW))),
                int((2 * qint64(v.y()) + 1) * kImageH / (2 * qint64(gShowH))));
}

QRect Corners(QPoint a, QPoint b) { return QRect(a, b).normalized(); }

QRgb Rgb(const QImage& shot, QPoint p) { return shot.pixel(p) & 0xFFFFFFu; }

// The inclusive image rectangle of ROI r (its shape's, by kind).
QRect ImageRectOf(const CammerSingleton& e, int d, int r) {
  switch (e.kind[d][r]) {
    case RoiKind::Rect: {
      const ClustomRect& s = e.rect[d][r];
      return QRect(QPoint(s.left, s.top), QPoint(s.right, s.bottom));
    }
    case RoiKind::Circle: {
      const Circle& s = e.circle[d][r];
      return QRect(QPoint(s.left, s.top), QPoint(s.right, s.bottom));
    }
    case RoiKind::Polygon: {
      const RePolygon& s = e.poly[d][r];
      return QRect(QPoint(s.left, s.top), QPoint(s.right, s.bottom));
    }
    default: return QRect();
  }
}

// The corner rectangle of a rectangle or circle ROI.
QRect CornersOf(const CammerSingleton& e, int d, int r) {
  return e.kind[d][r] == RoiKind::Circle ? e.circle[d][r].CornerRect() : e.rect[d][r].CornerRect();
}

bool SelectedFlag(const CammerSingleton& e, int d, int r) {
  switch (e.kind[d][r]) {
    case RoiKind::Rect: return e.rect[d][r].IsSelected();
    case RoiKind::Circle: return e.circle[d][r].IsSelected();
    case RoiKind::Polygon: return e.poly[d][r].IsSelected();
    default: return false;
  }
}

QList<QPoint> PolygonPoints(const CammerSingleton& e, int d, int r) {
  QList<QPoint> out;
  for (int i = 0; i < e.poly[d][r].count; ++i)
    out << QPoint(e.poly[d][r].pts[i].x, e.poly[d][r].pts[i].y);
  return out;
}

}  // namespace

class TestAreaDrawing : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();

  void drawnShapes_data();
  void drawnShapes();
  void sameDragStoresImagePixelsOnBothScreens();
  void newRoiParameters_data();
  void newRoiParameters();
  void tapSelectsAndATapBesideOnlyDeselects();
  void nextAreaCyclesOverlappingRois();
  void dragMovesInStepsOfThreeImagePixels();
  void resizeByTheBottomRightHandle();
  void copyTool_data();
  void copyTool();
  void deleteShiftsTheSlotsAndClearsIgnoredPoints();
  void fiftyFirstRoiIsRefused_data();
  void fiftyFirstRoiIsRefused();
  void fullPolygonBuffer();
  void nudgeAndMoveButtons_data();
  void nudgeAndMoveButtons();
  void cursorTellsWhatAPressWouldDo_data();
  void cursorTellsWhatAPressWouldDo();
  void automaticAreaIsTheSelectedOne();

  void templateSourceMarksAndOutlines();
  void alarmDefectPixelsBlink();
  void outlineColours_data();
  void outlineColours();
  void viewNotInUseIsNotPainted();
  void recordAndRecentNgSources();
  void countdownShownAboveTwoHundredths_data();
  void countdownShownAboveTwoHundredths();
  void damagedRectanglesStayInTheImage();

 private:
  CammerWidget* view() const { return win->pCammer[0]; }
  CammerSingleton& edit() const { return *view()->pEditData; }
  CammerSingleton& live() const { return *view()->pLiveData; }
  int det() const { return win->editDetect; }
  int count() const { return edit().roiCount[det()]; }
  QImage shot() const { return win->grab().toImage(); }
  // View and image pixels agree (the large screen).
  static bool OneToOne() { return gShowW == kImageW && gShowH == kImageH; }

  // Opens the area page on the template source of detection 0 with no ROI.
  void openArea();
  // The area page's drawing buttons: the selection ends, then the tool.
  void chooseTool(int tool, bool hand = false);
  void press(QPoint v) { QTest::mousePress(win->windowHandle(), Qt::LeftButton, {}, v); }
  void moveTo(QPoint v) { QTest::mouseMove(win->windowHandle(), v); }
  void release(QPoint v) { QTest::mouseRelease(win->windowHandle(), Qt::LeftButton, {}, v); }
  void tap(QPoint v) {
    press(v);
    release(v);
  }
  // Press at a, four moves to b, release at b.
  void drag(QPoint a, QPoint b) {
    press(a);
    for (int i = 1; i <= 4; ++i) moveTo(a + (b - a) * i / 4);
    release(b);
  }
  // A rectangle drawn with the rectangle tool from a to b (view pixels).
  void drawRect(QPoint a, QPoint b) {
    chooseTool(DrawTool::Rect);
    drag(a, b);
  }
  // The shown picture's pixel at image point p (the template being edited).
  QRgb framePixel(QPoint p) const {
    const uchar v = view()->pViewFrame[p.y() * gImageW + p.x()];
    return qRgb(v, v, v) & 0xFFFFFFu;
  }

  StartupFixture* f = nullptr;  // never freed, like the monitor's own objects
  MoJuWizard* win = nullptr;
};

void TestAreaDrawing::initTestCase() {
  f = new StartupFixture;
  QVERIFY(f->wd.isValid());
  // No IO board: the start-up's notice confirmed; an operator logged in;
  // nothing times out or sleeps while the test runs.
  win = f->startForAreaPage();
  QVERIFY(win);
  QCOMPARE(numCamera, 2);
  QCOMPARE(gImageW, kImageW);
  QCOMPARE(gImageH, kImageH);
  gpWPara->showRoiRealtime = 0;
  gpWPara->enableDisplayDetail = 0;
  gisColor = 0;
  QCOMPARE(gColorLen, gImageLen);
}

void TestAreaDrawing::openArea() {
  win->curDetect = 0;
  if (!win->pDrawROIWidget->isVisible()) win->SlotAdjustArea();
}

void TestAreaDrawing::init() {
  gpWPara->enableSpotDetect = 1;
  gpWPara->blackPointsCheck = gpWPara->whitePointsCheck = gpWPara->similarityCheck = 0;
  openArea();
  QVERIFY(win->pDrawROIWidget->isVisible());
  QCOMPARE(win->displayState, int(DisplayState::AreaEdit));
  QCOMPARE(gSource, int(PictureSource::Template));
  QVERIFY(win->pDrawROIWidget->pReCheckButton->isHidden());  // an alarm's button
  QCOMPARE(win->editDetect, 0);
  // The first camera alone, filling the screen.
  QCOMPARE(win->showCamera, 0);
  QCOMPARE(view()->geometry(), QRect(0, 0, gShowW, gShowH));
  QVERIFY(view()->isVisible());
  // An empty detection, nothing selected or armed.
  view()->DeselectROI();
  edit().roiCount[det()] = 0;
  view()->lastSelROI = -1;
  view()->moveMode = 0;
  view()->editPart = 0;
  view()->ClearIgnoreBitmap(det());
  win->isCopyArea = win->isDrawHand = false;
}

void TestAreaDrawing::chooseTool(int tool, bool hand) {
  win->isCopyArea = false;
  view()->DeselectROI();
  view()->ShowHideROIPara();
  win->isDrawHand = hand;
  win->drawTool = tool;
}

// ---- gestures ----------------------------------------------------------------------------

// Stroke: press the first point, move through the others, release at the
// last. Taps: one tap per point, then the polygon closed as the area
// page's polygon button closes it (SavePolygon).
enum Gesture { Stroke, Taps };

void TestAreaDrawing::drawnShapes_data() {
  QTest::addColumn<int>("tool");
  QTest::addColumn<bool>("hand");
  QTest::addColumn<int>("gesture");
  QTest::addColumn<QList<QPoint>>("points");  // view pixels
  QTest::addColumn<int>("kind");              // of the ROI made, 0 none
  QTest::addColumn<int>("toolAfter");
  const QPoint a = At(400, 300), b = At(900, 700);
  QList<QPoint> six;
  for (int i = 0; i < 6; ++i) six << At(500 + 60 * i, 400 + (i % 2) * 150);
  QTest::newRow("rectangle") << int(DrawTool::Rect) << false << int(Stroke) << QList<QPoint>{a, b}
                             << int(RoiKind::Rect) << int(DrawTool::None);
  QTest::newRow("circle") << int(DrawTool::Circle) << false << int(Stroke) << QList<QPoint>{a, b}
                          << int(RoiKind::Circle) << int(DrawTool::None);
  QTest::newRow("rectangle dragged up and left") << int(DrawTool::Rect) << false << int(Stroke)
                                                 << QList<QPoint>{b, a} << 0 << int(DrawTool::None);
  QTest::newRow("rectangle 9 view pixels right and down")
      << int(DrawTool::Rect) << false << int(Stroke) << QList<QPoint>{a, a + QPoint(9, 9)} << 0
      << int(DrawTool::None);
  QTest::newRow("rectangle 10 right, 9 down")
      << int(DrawTool::Rect) << false << int(Stroke) << QList<QPoint>{a, a + QPoint(10, 9)} << 0
      << int(DrawTool::None);
  QTest::newRow("rectangle 10 right, 10 down")
      << int(DrawTool::Rect) << false << int(Stroke) << QList<QPoint>{a, a + QPoint(10, 10)}
      << int(RoiKind::Rect) << int(DrawTool::None);
  QTest::newRow("circle pressed without moving") << int(DrawTool::Circle) << false << int(Taps)
                                                 << QList<QPoint>{a} << 0 << int(DrawTool::None);
  QTest::newRow("polygon of three taps") << int(DrawTool::Polygon) << false << int(Taps)
                                         << QList<QPoint>{a, At(900, 320), At(650, 700)}
                                         << int(RoiKind::Polygon) << int(DrawTool::None);
  QTest::newRow("polygon of two taps stays open")
      << int(DrawTool::Polygon) << false << int(Taps) << QList<QPoint>{a, b} << 0
      << int(DrawTool::Polygon);
  QTest::newRow("freehand of five points")
      << int(DrawTool::Polygon) << true << int(Stroke) << six.mid(0, 6) << 0 << int(DrawTool::None);
  QTest::newRow("freehand of six points")
      << int(DrawTool::Polygon) << true << int(Stroke) << (QList<QPoint>{At(480, 380)} + six)
      << int(RoiKind::Polygon) << int(DrawTool::None);
}

void TestAreaDrawing::drawnShapes() {
  QFETCH(int, tool);
  QFETCH(bool, hand);
  QFETCH(int, gesture);
  QFETCH(QList<QPoint>, points);
  QFETCH(int, kind);
  QFETCH(int, toolAfter);
  chooseTool(tool, hand);
  if (gesture == Taps) {
    for (const QPoint& p : points) tap(p);
    if (tool == DrawTool::Polygon) view()->SavePolygon();
  } else {
    press(points.front());
    for (const QPoint& p : points.mid(1)) moveTo(p);
    release(points.back());
  }
  QCOMPARE(win->drawTool, toolAfter);
  if (kind == 0) {
    QCOMPARE(count(), 0);
    QCOMPARE(view()->selROI, -1);
    if (toolAfter == DrawTool::Polygon) QCOMPARE(view()->polyCount, points.size());  // still open
    return;
  }
  QCOMPARE(count(), 1);
  const CammerSingleton& e = edit();
  QCOMPARE(e.kind[det()][0], kind);
  QCOMPARE(view()->selROI, 0);
  QVERIFY(SelectedFlag(e, det(), 0));
  QCOMPARE(view()->mouseAction, int(MouseAction::None));
  QList<QPoint> image;
  for (const QPoint& p : points) image << Img(p);
  if (kind == RoiKind::Polygon) {
    // A freehand stroke keeps the points it moved through (not the press).
    QCOMPARE(PolygonPoints(e, det(), 0), hand ? image.mid(1) : image);
  } else {
    QCOMPARE(CornersOf(e, det(), 0), Corners(image.front(), image.back()));
  }
  // Outline and mask follow the shape.
  const QRect box = ImageRectOf(e, det(), 0);
  QVERIFY(!box.isEmpty());
  QCOMPARE(view()->editMask[det()][0].cols, box.width());
  QCOMPARE(view()->editMask[det()][0].rows, box.height());
  if (kind == RoiKind::Rect) {
    QCOMPARE(box, CornersOf(e, det(), 0));
    // Outlined where the finger went: the left edge lies under the press
    // (within a pixel where the image is scaled down).
    const QImage s = shot();
    const QPoint left(int(box.left() * win->scaleX),
                      int((box.top() + box.bottom()) / 2 * win->scaleY));
    bool outlined = false;
    for (int dx = -1; dx <= 1; ++dx) outlined = outlined || Rgb(s, left + QPoint(dx, 0)) == kGreen;
    QVERIFY2(outlined,
             qPrintable(QStringLiteral("no outline at %1, %2").arg(left.x()).arg(left.y())));
  }
}

// The same drag of the finger stores the image rectangle under it: equal
// numbers at 1:1, converted ones on the small screen.
void TestAreaDrawing::sameDragStoresImagePixelsOnBothScreens() {
  drawRect(QPoint(100, 100), QPoint(400, 300));
  QCOMPARE(count(), 1);
  const QRect expected = gShowW == 1024 ? QRect(QPoint(188, 141), QPoint(750, 422))
                                        : QRect(QPoint(100, 100), QPoint(400, 300));
  QCOMPARE(ImageRectOf(edit(), det(), 0), expected);
}

void TestAreaDrawing::newRoiParameters_data() {
  QTest::addColumn<QList<int>>("switches");  // spot, black, white, similarity, defect
  QTest::addColumn<int>("func");
  QTest::addColumn<QList<int>>("params");  // minWH, sensitivity, area; -1 kept from the slot
  QTest::newRow("spot first, also with defect on")
      << QList<int>{1, 1, 1, 1, 1} << int(RoiFunction::Spot) << QList<int>{50 << 8, 80, 500};
  QTest::newRow("black points") << QList<int>{0, 1, 1, 1, 1} << int(RoiFunction::BlackPoints)
                                << QList<int>{-1, 50, 100};
  QTest::newRow("white points") << QList<int>{0, 0, 1, 1, 1} << int(RoiFunction::WhitePoints)
                                << QList<int>{-1, 200, 100};
  QTest::newRow("similarity") << QList<int>{0, 0, 0, 1, 1} << int(RoiFunction::Similarity)
                              << QList<int>{-1, 80, -1};
  QTest::newRow("defect") << QList<int>{0, 0, 0, 0, 1} << int(RoiFunction::Defect)
                          << QList<int>{6, 25, 170};  // minimumSize, 25, minimumArea
}

// The first ROI of an empty detection takes the parameters of the first
// function switched on; the next one copies the one before it.
void TestAreaDrawing::newRoiParameters() {
  QFETCH(QList<int>, switches);
  QFETCH(int, func);
  QFETCH(QList<int>, params);
  gpWPara->enableSpotDetect = switches[0];
  gpWPara->blackPointsCheck = switches[1];
  gpWPara->whitePointsCheck = switches[2];
  gpWPara->similarityCheck = switches[3];
  gpWPara->enableDefectDetect = switches[4];
  const int minimumSize = gpWPara->minimumSize, minimumArea = gpWPara->minimumArea;
  gpWPara->minimumSize = 6;  // within the Defect slider's 1..10, which the panel clamps to
  gpWPara->minimumArea = 170;
  CammerSingleton& e = edit();
  const int d = det();
  e.minWH[d][0] = 7;  // what the slot held before
  e.sensitivity[d][0] = 8;
  e.area[d][0] = 9;
  drawRect(At(300, 300), At(600, 500));
  drawRect(At(900, 300), At(1200, 500));
  gpWPara->minimumSize = minimumSize;
  gpWPara->minimumArea = minimumArea;
  QCOMPARE(count(), 2);
  const int held[3] = {7, 8, 9};
  const qint32 got[3] = {e.minWH[d][0], e.sensitivity[d][0], e.area[d][0]};
  QCOMPARE(e.func[d][0], func);
  for (int k = 0; k < 3; ++k) QCOMPARE(got[k], params[k] < 0 ? held[k] : params[k]);
  QCOMPARE(e.func[d][1], e.func[d][0]);
  QCOMPARE(e.minWH[d][1], e.minWH[d][0]);
  QCOMPARE(e.sensitivity[d][1], e.sensitivity[d][0]);
  QCOMPARE(e.area[d][1], e.area[d][0]);
  QCOMPARE(view()->roiValue[d][1], 0);
}

void TestAreaDrawing::tapSelectsAndATapBesideOnlyDeselects() {
  drawRect(At(200, 300), At(500, 600));
  drawRect(At(1000, 300), At(1300, 600));
  const int d = det();
  QCOMPARE(view()->selROI, 1);  // the new ROI
  tap(At(350, 450));            // on ROI 0 while 1 is selected: only deselects
  QCOMPARE(view()->selROI, -1);
  QCOMPARE(view()->lastSelROI, 1);
  QVERIFY(!SelectedFlag(edit(), d, 0) && !SelectedFlag(edit(), d, 1));
  tap(At(350, 450));  // now it selects
  QCOMPARE(view()->selROI, 0);
  QVERIFY(SelectedFlag(edit(), d, 0) && !SelectedFlag(edit(), d, 1));
  tap(At(700, 800));  // beside every ROI: deselects
  tap(At(700, 800));  // and again: nothing to select
  QCOMPARE(view()->selROI, -1);
  QCOMPARE(view()->lastSelROI, 0);
}

void TestAreaDrawing::nextAreaCyclesOverlappingRois() {
  drawRect(At(200, 300), At(700, 700));
  drawRect(At(500, 400), At(1000, 800));
  drawRect(At(1300, 300), At(1500, 500));  // not under the tap
  tap(At(100, 900));                       // deselects
  const QPoint both = At(600, 550);
  tap(both);  // nothing selected: the lower index under the finger
  QCOMPARE(view()->selROI, 0);
  view()->SlotNextROI();
  QCOMPARE(view()->selROI, 1);
  QVERIFY(SelectedFlag(edit(), det(), 1) && !SelectedFlag(edit(), det(), 0));
  view()->SlotNextROI();
  QCOMPARE(view()->selROI, 0);
  view()->SlotNextROI();
  QCOMPARE(view()->selROI, 1);
}

// A drag of the selected ROI follows the finger only once it has gone 3
// image pixels from where the ROI last moved; smaller steps add up.
void TestAreaDrawing::dragMovesInStepsOfThreeImagePixels() {
  drawRect(At(600, 400), At(900, 600));
  const QRect before = CornersOf(edit(), det(), 0);
  const QPoint p = At(750, 500);
  press(p);
  QPoint anchor = p;
  int moved = 0;
  bool stepOfTwo = false;  // a step of 2 image pixels was taken (and moved nothing)
  for (int k = 1; k <= 7; ++k) {
    const QPoint at = p + QPoint(k, 0);
    moveTo(at);
    const int step = Img(at).x() - Img(anchor).x();
    stepOfTwo = stepOfTwo || step == 2;
    if (step >= 3) {
      moved += step;
      anchor = at;
    }
    QCOMPARE(CornersOf(edit(), det(), 0), before.translated(moved, 0));
  }
  QVERIFY(stepOfTwo);
  QVERIFY(moved >= 6);
  release(p + QPoint(7, 0));
  QCOMPARE(ImageRectOf(edit(), det(), 0), before.translated(moved, 0));  // outline and mask rebuilt
  QCOMPARE(view()->editMask[det()][0].cols, before.width());
}

void TestAreaDrawing::resizeByTheBottomRightHandle() {
  drawRect(At(600, 400), At(900, 600));
  const QRect before = CornersOf(edit(), det(), 0);
  const QPoint corner(int(before.right() * win->scaleX), int(before.bottom() * win->scaleY));
  press(corner);
  QCOMPARE(view()->mouseAction, int(MouseAction::Resize));
  QCOMPARE(view()->hitHandle, 7);
  moveTo(corner + QPoint(20, 10));
  moveTo(corner + QPoint(60, 40));
  release(corner + QPoint(60, 40));
  const QPoint grown = Img(corner + QPoint(60, 40)) - Img(corner);
  QCOMPARE(CornersOf(edit(), det(), 0), QRect(before.topLeft(), before.bottomRight() + grown));
  QCOMPARE(ImageRectOf(edit(), det(), 0), CornersOf(edit(), det(), 0));
}

enum CopySource { Selected, AfterDeselect, LastRoi };

void TestAreaDrawing::copyTool_data() {
  QTest::addColumn<int>("answer");
  QTest::addColumn<int>("source");  // CopySource
  QTest::addColumn<bool>("polygon");
  QTest::newRow("the selected rectangle") << 1 << int(Selected) << false;
  QTest::newRow("answered no") << 0 << int(Selected) << false;
  QTest::newRow("after a deselecting tap: the ROI selected before")
      << 1 << int(AfterDeselect) << false;
  QTest::newRow("nothing selected before: the last ROI") << 1 << int(LastRoi) << false;
  QTest::newRow("polygon: its first point on the tap") << 1 << int(Selected) << true;
}

// The copy tool asks first, then places a copy of the selected ROI (or the
// one selected before the last deselecting tap, or the last one) at the
// tap: centred on it, a polygon's first point on it.
void TestAreaDrawing::copyTool() {
  QFETCH(int, answer);
  QFETCH(int, source);
  QFETCH(bool, polygon);
  const int d = det();
  if (polygon) {
    chooseTool(DrawTool::Polygon);
    for (const QPoint& p : {At(300, 300), At(500, 320), At(400, 500)}) tap(p);
    view()->SavePolygon();
  } else {
    drawRect(At(300, 300), At(500, 450));
  }
  drawRect(At(1000, 300), At(1100, 380));
  edit().area[d][0] = 321;
  edit().func[d][0] = RoiFunction::WhitePoints;
  int from = 1;
  if (source == Selected || source == AfterDeselect) {
    tap(At(100, 900));  // deselect ROI 1
    tap(At(400, 400));  // select ROI 0
    from = 0;
    QCOMPARE(view()->selROI, 0);
    if (source == AfterDeselect) tap(At(100, 900));
  } else {
    tap(At(100, 900));        // deselect ROI 1 ...
    view()->lastSelROI = -1;  // ... as if nothing had been selected
  }
  const auto kept = std::make_unique<CammerSingleton>(edit());  // 26 MB: not on the stack
  const CammerSingleton& before = *kept;
  const int asked = f->questions().size();
  if (answer == 0) f->queueAnswer(0);
  const QPoint q = At(1400, 700);
  win->isCopyArea = true;
  tap(q);
  QVERIFY(!win->isCopyArea);  // used once
  QCOMPARE(f->questions().size(), asked + 1);
  QCOMPARE(f->questions().last(), LanStr(38));
  if (answer == 0) {
    QCOMPARE(count(), 2);
    return;
  }
  QCOMPARE(count(), 3);
  const CammerSingleton& e = edit();
  QCOMPARE(e.kind[d][2], e.kind[d][from]);
  QCOMPARE(e.func[d][2], e.func[d][from]);
  QCOMPARE(e.area[d][2], e.area[d][from]);
  QCOMPARE(e.minWH[d][2], e.minWH[d][from]);
  QCOMPARE(view()->selROI, 2);
  QVERIFY(SelectedFlag(e, d, 2) && !SelectedFlag(e, d, from));
  const QPoint at = Img(q);
  if (polygon) {
    QList<QPoint> shifted;
    const QList<QPoint> original = PolygonPoints(before, d, from);
    for (const QPoint& p : original) shifted << p - original.front() + at;
    QCOMPARE(PolygonPoints(e, d, 2), shifted);
  } else {
    const QRect c = CornersOf(before, d, from);
    const QPoint centre((c.left() + c.right()) / 2, (c.top() + c.bottom()) / 2);
    QCOMPARE(CornersOf(e, d, 2), c.translated(at - centre));
  }
  QCOMPARE(view()->editMask[d][2].cols, ImageRectOf(e, d, 2).width());
  QCOMPARE(CornersOf(e, d, from), CornersOf(before, d, from));  // the source stays
}

// "Delete This Area" on ROI 2 of 5: the ROIs above move down with their
// masks, and the ignored points inside ROI 2's rectangle leave the bitmap
// file at once; an index beyond the count deletes and saves nothing.
void TestAreaDrawing::deleteShiftsTheSlotsAndClearsIgnoredPoints() {
  const int d = det();
  QCOMPARE(d, 0);
  for (int k = 0; k < 5; ++k) drawRect(At(150 + 300 * k, 300), At(350 + 300 * k, 500));
  QCOMPARE(count(), 5);
  CammerSingleton& e = edit();
  QList<QRect> rects;
  QList<const uchar*> masks;
  for (int k = 0; k < 5; ++k) {
    rects << ImageRectOf(e, d, k);
    masks << view()->editMask[d][k].data;
  }
  // Ignored points in every ROI and beside them.
  uchar* ignore = view()->IgnoreBitmap(d);
  QVERIFY(ignore);
  const auto set = [&](QPoint p) { ignore[p.y() * gImageW + p.x()] = 255; };
  for (const QRect& r : rects) {
    set(r.topLeft());
    set(r.center());
    set(r.bottomRight());
  }
  const QPoint beside = rects[2].bottomRight() + QPoint(2, 2);
  set(beside);
  view()->SaveIgnorePoint(d);
  const QString file = QStringLiteral("./cammer11/ignorepoint.bmp");
  QVERIFY(QFileInfo::exists(file));

  view()->DeleteROI(2);
  view()->selROI = -1;
  QCOMPARE(count(), 4);
  const QList<int> from{0, 1, 3, 4};
  for (int k = 0; k < 4; ++k) {
    QCOMPARE(ImageRectOf(e, d, k), rects[from[k]]);
    QCOMPARE(view()->editMask[d][k].data, masks[from[k]]);
  }
  const QImage saved(file);
  QCOMPARE(saved.size(), QSize(gImageW, gImageH));
  const auto ignored = [&](QPoint p) { return qGray(saved.pixel(p)) == 255; };
  QVERIFY(!ignored(rects[2].topLeft()) && !ignored(rects[2].center()) &&
          !ignored(rects[2].bottomRight()));
  QVERIFY(ignored(beside));
  for (int k : {0, 1, 3, 4}) QVERIFY(ignored(rects[k].center()));

  // Beyond the count: nothing removed, the file not written again.
  set(rects[3].center() + QPoint(1, 0));  // held in memory only
  view()->DeleteROI(4);
  QCOMPARE(count(), 4);
  QVERIFY(qGray(QImage(file).pixel(rects[3].center() + QPoint(1, 0))) == 0);
}

void TestAreaDrawing::fiftyFirstRoiIsRefused_data() {
  QTest::addColumn<int>("tool");
  QTest::addColumn<bool>("hand");
  QTest::addColumn<bool>("copy");
  QTest::newRow("rectangle") << int(DrawTool::Rect) << false << false;
  QTest::newRow("circle") << int(DrawTool::Circle) << false << false;
  QTest::newRow("polygon") << int(DrawTool::Polygon) << false << false;
  QTest::newRow("freehand") << int(DrawTool::Polygon) << true << false;
  QTest::newRow("copy tool") << int(DrawTool::None) << false << true;
}

// A detection of 50 ROIs takes no 51st, whichever tool makes it: entry 36
// is shown and nothing changes; a rectangle or circle keeps its tool, a
// polygon its open drawing.
void TestAreaDrawing::fiftyFirstRoiIsRefused() {
  QFETCH(int, tool);
  QFETCH(bool, hand);
  QFETCH(bool, copy);
  const int d = det();
  CammerSingleton& e = edit();
  for (int r = 0; r < kMaxRois; ++r) view()->editMask[d][r] = e.SetDefaultRoi(d, r);
  e.roiCount[d] = kMaxRois;
  const int shown = f->boxesShown().size();
  const QList<QPoint> points{At(700, 500), At(900, 520), At(800, 700), At(760, 720),
                             At(720, 690), At(700, 600), At(690, 560)};
  if (copy) {
    win->isCopyArea = true;
    tap(points.front());
  } else {
    chooseTool(tool, hand);
    if (tool == DrawTool::Polygon && !hand) {
      for (const QPoint& p : points.mid(0, 3)) tap(p);
      view()->SavePolygon();
    } else if (tool != DrawTool::Polygon) {
      drag(points.front(), At(1000, 800));
    } else {
      press(points.front());
      for (const QPoint& p : points.mid(1)) moveTo(p);
      release(points.back());
    }
  }
  QCOMPARE(count(), kMaxRois);
  QVERIFY2(f->boxesShown().mid(shown).contains(LanStr(36)),
           qPrintable(f->boxesShown().mid(shown).join('|')));
  if (tool == DrawTool::Polygon) {
    QCOMPARE(win->drawTool, int(DrawTool::Polygon));
    QCOMPARE(view()->mouseAction, int(MouseAction::Draw));
    QCOMPARE(view()->polyCount, hand ? points.size() - 1 : 3);
  } else if (!copy) {
    QCOMPARE(win->drawTool, tool);
  }
}

// A tap on a full point buffer drops the last point and warns with entry
// 35; a stored polygon holds at most 8095 points; freehand stops adding.
void TestAreaDrawing::fullPolygonBuffer() {
  chooseTool(DrawTool::Polygon);
  tap(At(300, 300));
  CammerWidget* v = view();
  for (int i = 1; i < kMaxPolygonPoints; ++i)
    v->polyPts[i] =
        QPoint(300 + (i % 1200), 300 + (i / 1200) * 50);  // as taps would have left them
  v->polyCount = kMaxPolygonPoints;
  const int shown = f->boxesShown().size();
  tap(At(1500, 900));
  QCOMPARE(v->polyCount, kMaxPolygonPoints - 1);
  QCOMPARE(f->boxesShown().mid(shown), QStringList{LanStr(35)});
  v->SavePolygon();
  QCOMPARE(count(), 1);
  QCOMPARE(edit().poly[det()][0].count, kMaxPolygonPoints - 1);
  QCOMPARE(edit().poly[det()][0].pts[8094].x, v->polyPts[8094].x());

  chooseTool(DrawTool::Polygon, true);
  press(At(300, 300));
  for (int i = 0; i < 8; ++i) moveTo(At(300 + 10 * i, 320 + 5 * i));
  QCOMPARE(v->polyCount, 8);
  v->polyCount = kMaxPolygonPoints - 2;
  moveTo(At(400, 400));
  moveTo(At(410, 410));
  moveTo(At(420, 420));
  QCOMPARE(v->polyCount, kMaxPolygonPoints - 1);
  release(At(420, 420));
  QCOMPARE(count(), 2);
  QCOMPARE(edit().poly[det()][1].count, kMaxPolygonPoints - 1);
}

void TestAreaDrawing::nudgeAndMoveButtons_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<int>("part");
  QTest::addColumn<QString>("button");
  // Rectangle: the corners' dx1 dy1 dx2 dy2; circle: the centre's dx dy and
  // the inner and outer radius' changes; polygon: the point's dx dy.
  QTest::addColumn<QList<int>>("change");
  using L = QList<int>;
  QTest::newRow("rectangle top-left, X -1")
      << int(RoiKind::Rect) << 0 << "SlotAdd1" << L{-1, 0, 0, 0};
  QTest::newRow("rectangle bottom-right, Y +1")
      << int(RoiKind::Rect) << 1 << "SlotSub1" << L{0, 0, 0, 1};
  QTest::newRow("rectangle bottom-right, X +1")
      << int(RoiKind::Rect) << 1 << "SlotSub10" << L{0, 0, 1, 0};
  QTest::newRow("circle inner radius +10")
      << int(RoiKind::Circle) << 0 << "SlotAdd10" << L{0, 0, 10, 0};
  QTest::newRow("circle outer radius -10")
      << int(RoiKind::Circle) << 1 << "SlotSub10" << L{0, 0, 0, -10};
  QTest::newRow("circle outer radius +1")
      << int(RoiKind::Circle) << 1 << "SlotAdd1" << L{0, 0, 0, 1};
  QTest::newRow("circle centre X +1") << int(RoiKind::Circle) << 2 << "SlotSub10" << L{1, 0, 0, 0};
  QTest::newRow("circle centre Y -1") << int(RoiKind::Circle) << 2 << "SlotAdd10" << L{0, -1, 0, 0};
  QTest::newRow("polygon point 2, Y -1") << int(RoiKind::Polygon) << 1 << "SlotAdd10" << L{0, -1};
  QTest::newRow("rectangle moved right") << int(RoiKind::Rect) << 0 << "SlotMoveR" << L{1, 0, 1, 0};
  QTest::newRow("circle moved up") << int(RoiKind::Circle) << 0 << "SlotMoveT" << L{0, -1, 0, 0};
  QTest::newRow("polygon moved down") << int(RoiKind::Polygon) << 0 << "SlotMoveB" << L{0, 1};
}

// The panel's nudge buttons change the edited part of the selected shape
// by one image pixel (radii by 1 or 10); the move buttons move it.
void TestAreaDrawing::nudgeAndMoveButtons() {
  QFETCH(int, kind);
  QFETCH(int, part);
  QFETCH(QString, button);
  QFETCH(QList<int>, change);
  const int d = det();
  if (kind == RoiKind::Polygon) {
    chooseTool(DrawTool::Polygon);
    for (const QPoint& p : {At(600, 400), At(900, 420), At(750, 700)}) tap(p);
    view()->SavePolygon();
  } else {
    chooseTool(kind == RoiKind::Rect ? DrawTool::Rect : DrawTool::Circle);
    drag(At(600, 400), At(900, 700));
  }
  QCOMPARE(view()->selROI, 0);
  for (int k = 0; k < part; ++k) view()->SlotChangeObject();
  QCOMPARE(view()->editPart, part);
  const auto kept = std::make_unique<CammerSingleton>(edit());  // 26 MB: not on the stack
  const CammerSingleton& before = *kept;
  QVERIFY(QMetaObject::invokeMethod(view(), button.toLatin1().constData()));
  const CammerSingleton& e = edit();
  if (kind == RoiKind::Polygon) {
    const bool moveAll = button.startsWith(QLatin1String("SlotMove"));
    for (int i = 0; i < e.poly[d][0].count; ++i) {
      const QPoint delta = moveAll || i == part ? QPoint(change[0], change[1]) : QPoint();
      QCOMPARE(QPoint(e.poly[d][0].pts[i].x, e.poly[d][0].pts[i].y),
               QPoint(before.poly[d][0].pts[i].x, before.poly[d][0].pts[i].y) + delta);
    }
  } else if (kind == RoiKind::Circle) {
    const Circle& was = before.circle[d][0];
    const Circle& now = e.circle[d][0];
    QCOMPARE(QPoint(now.cx, now.cy), QPoint(was.cx, was.cy) + QPoint(change[0], change[1]));
    QCOMPARE(now.innerR, was.innerR + change[2]);
    QCOMPARE(now.outerR, was.outerR + change[3]);
  } else {
    const QRect c = CornersOf(before, d, 0);
    QCOMPARE(CornersOf(e, d, 0), c.adjusted(change[0], change[1], change[2], change[3]));
  }
  QCOMPARE(ImageRectOf(e, d, 0).size(),
           QSize(view()->editMask[d][0].cols, view()->editMask[d][0].rows));
}

void TestAreaDrawing::cursorTellsWhatAPressWouldDo_data() {
  QTest::addColumn<QPoint>("offset");  // from the selected rectangle's top-left, in its size
  QTest::addColumn<int>("cursor");
  QTest::newRow("top-left handle") << QPoint(0, 0) << int(Qt::SizeFDiagCursor);
  QTest::newRow("top handle") << QPoint(1, 0) << int(Qt::SizeVerCursor);
  QTest::newRow("top-right handle") << QPoint(2, 0) << int(Qt::SizeBDiagCursor);
  QTest::newRow("right handle") << QPoint(2, 1) << int(Qt::SizeHorCursor);
  QTest::newRow("bottom-right handle") << QPoint(2, 2) << int(Qt::SizeFDiagCursor);
  QTest::newRow("inside") << QPoint(-1, -1) << int(Qt::SizeAllCursor);
  QTest::newRow("outside") << QPoint(4, 4) << int(Qt::ArrowCursor);
}

// Hovering over the selected rectangle: resize cursors on its handles, the
// size-all cursor inside, the arrow elsewhere.
void TestAreaDrawing::cursorTellsWhatAPressWouldDo() {
  QFETCH(QPoint, offset);
  QFETCH(int, cursor);
  drawRect(At(600, 400), At(1000, 700));
  const QRect c = CornersOf(edit(), det(), 0);
  const auto viewOf = [&](int x, int y) {
    return QPoint(int(x * win->scaleX), int(y * win->scaleY));
  };
  moveTo(At(100, 900));  // a move elsewhere first: a move to the same point is no move
  QPoint at;
  if (offset == QPoint(-1, -1)) at = viewOf(c.left() + c.width() / 4, c.top() + c.height() / 4);
  else at = viewOf(c.left() + offset.x() * c.width() / 2, c.top() + offset.y() * c.height() / 2);
  moveTo(at);
  QCOMPARE(int(view()->cursor().shape()), cursor);
}

// An automatic area offered on opening the page is the selected ROI: its
// flag and the view's selection agree, so a press on it drags it.
void TestAreaDrawing::automaticAreaIsTheSelectedOne() {
  win->pDrawROIWidget->SlotReturn();
  QVERIFY(!win->pDrawROIWidget->isVisible());
  QCOMPARE(gSource, int(PictureSource::None));
  QCOMPARE(win->displayState, int(DisplayState::Live));
  live().roiCount[0] = 0;
  // The part in the mould and the empty mould differ in one block.
  uchar* part = view()->TemplateSlot(0, 0);
  uchar* empty = view()->TemplateSlot(1, 0);
  QVERIFY(part && empty);
  const QByteArray keep0(reinterpret_cast<const char*>(part), gColorLen);
  const QByteArray keep1(reinterpret_cast<const char*>(empty), gColorLen);
  std::memset(part, 40, std::size_t(gColorLen));
  std::memset(empty, 40, std::size_t(gColorLen));
  for (int y = 400; y < 600; ++y) std::memset(part + y * gImageW + 800, 200, 300);
  gpWPara->autoGenerateArea = 1;
  const int asked = f->questions().size();
  win->SlotAdjustArea();
  gpWPara->autoGenerateArea = 0;
  std::memcpy(part, keep0.constData(), std::size_t(gColorLen));
  std::memcpy(empty, keep1.constData(), std::size_t(gColorLen));
  QCOMPARE(f->questions().mid(asked), QStringList{LanStr(354)});
  QCOMPARE(count(), 1);
  QCOMPARE(edit().kind[0][0], int(RoiKind::Polygon));
  QCOMPARE(view()->selROI, 0);
  QVERIFY(SelectedFlag(edit(), 0, 0));
  // A press inside drags it at once.
  const QRect box = ImageRectOf(edit(), 0, 0);
  const QPoint inside(int(box.center().x() * win->scaleX), int(box.center().y() * win->scaleY));
  press(inside);
  QCOMPARE(view()->mouseAction, int(MouseAction::Move));
  QVERIFY(view()->isPolyDrag);
  moveTo(inside + QPoint(30, 0));
  release(inside + QPoint(30, 0));
  QCOMPARE(ImageRectOf(edit(), 0, 0).left(),
           box.left() + Img(inside + QPoint(30, 0)).x() - Img(inside).x());
}

// ---- pixels --------------------------------------------------------------------------------

// The template source: the legend squares, ignored points shown cyan inside
// the ROIs only, the size squares of a defect ROI, and only the selected ROI
// outlined (all of them in move mode 2, or without a selection).
void TestAreaDrawing::templateSourceMarksAndOutlines() {
  if (!OneToOne()) QSKIP("pixels are compared where view and image pixels agree");
  gpWPara->enableSpotDetect = 0;  // defect ROIs, with size squares
  gpWPara->minimumSize = 21;
  gpWPara->minimumArea = 400;
  const int d = det();
  drawRect(QPoint(300, 300), QPoint(700, 600));
  drawRect(QPoint(1000, 300), QPoint(1400, 600));
  QCOMPARE(view()->selROI, 1);
  uchar* ignore = view()->IgnoreBitmap(d);
  const QPoint inRoi(1010, 590), outside(900, 590);
  ignore[inRoi.y() * gImageW + inRoi.x()] = 255;
  ignore[outside.y() * gImageW + outside.x()] = 255;
  QImage s = shot();
  // Legend: rows 25 high from 80 above the bottom, squares at x 160.
  QCOMPARE(Rgb(s, QPoint(172, gShowH - 80 + 12)), kBlue);
  QCOMPARE(Rgb(s, QPoint(172, gShowH - 80 + 25 + 15 + 12)), kAlarmArea);
  QCOMPARE(Rgb(s, inRoi), kCyan);
  QCOMPARE(Rgb(s, outside), framePixel(outside));
  // Only the selected ROI 1 is outlined, with its size squares.
  QCOMPARE(Rgb(s, QPoint(1000, 450)), kGreen);
  QCOMPARE(Rgb(s, QPoint(300, 450)), framePixel(QPoint(300, 450)));
  const int q = (1400 - 1000) / 4;
  QCOMPARE(Rgb(s, QPoint(1200 - q - 10, 450)), kBlue);       // side 21 around (1100, 450)
  QCOMPARE(Rgb(s, QPoint(1200 + q - 10, 450)), kAlarmArea);  // side 20 around (1300, 450)
  QCOMPARE(Rgb(s, QPoint(500 - q - 10, 450)),
           framePixel(QPoint(500 - q - 10, 450)));  // none on ROI 0
  // Move mode 2: every ROI outlined.
  view()->moveMode = 2;
  s = shot();
  QCOMPARE(Rgb(s, inRoi), kCyan);  // marked again on a repaint without a new frame
  QCOMPARE(Rgb(s, QPoint(300, 450)), kGreen);
  QCOMPARE(Rgb(s, QPoint(1000, 450)), kGreen);
  view()->moveMode = 0;
  // No selection: every ROI outlined, with its squares.
  tap(QPoint(100, 900));
  s = shot();
  QCOMPARE(Rgb(s, QPoint(300, 450)), kGreen);
  QCOMPARE(Rgb(s, QPoint(1400, 450)), kGreen);
  QCOMPARE(Rgb(s, QPoint(500 - q - 10, 450)), kBlue);
  // The ignored point leaves with the ROI around it.
  view()->DeleteROI(1);
  s = shot();
  QCOMPARE(Rgb(s, inRoi), framePixel(inRoi));
  gpWPara->minimumSize = 3;
  gpWPara->minimumArea = 10;
}

// The alarm review on the live source: the defect pixels of the NG ROI are
// red in one blink phase and not in the other; its outline and defect box
// are red, the OK ROI's outline green.
void TestAreaDrawing::alarmDefectPixelsBlink() {
  if (!OneToOne()) QSKIP("pixels are compared where view and image pixels agree");
  const int d = det();
  drawRect(QPoint(300, 300), QPoint(700, 600));
  drawRect(QPoint(1000, 300), QPoint(1400, 600));
  // The edited areas as the commit makes them the live ones.
  view()->DeselectROI();
  live() = edit();
  for (int r = 0; r < 2; ++r) view()->liveMask[d][r] = view()->editMask[d][r];
  win->pDrawROIWidget->SlotReturn();
  CammerWidget* v = view();
  v->isCamOK = false;
  v->isRoiOK[d][0] = false;
  v->isRoiOK[d][1] = true;
  std::memset(v->pDiffImage, 0, std::size_t(gImageLen));
  const QPoint ngPixel(400, 400), okPixel(1100, 400);
  v->pDiffImage[ngPixel.y() * gImageW + ngPixel.x()] = 1;
  v->pDiffImage[okPixel.y() * gImageW + okPixel.x()] = 1;
  v->defectBox[d][0][0].left = 1;
  v->defectBox[d][0][1] = DefectBox{350, 350, 450, 450};
  win->displayState = DisplayState::Alarm;
  win->pDrawROIWidget->Reset(false);
  QCOMPARE(gSource, int(PictureSource::LiveImage));
  QVERIFY(win->pDrawROIWidget->pReCheckButton->isVisible());
  v->blinkState = 0;
  v->TimerShowAlarm();  // phase 1
  QCOMPARE(v->blinkState, 1);
  QImage s = shot();
  QCOMPARE(Rgb(s, ngPixel), kRed);
  QCOMPARE(Rgb(s, okPixel), framePixel(okPixel));
  QCOMPARE(Rgb(s, QPoint(300, 450)), kRed);     // NG outline
  QCOMPARE(Rgb(s, QPoint(1000, 450)), kGreen);  // OK outline
  QCOMPARE(Rgb(s, QPoint(350, 400)), kRed);     // defect box
  v->TimerShowAlarm();                          // phase 0
  s = shot();
  QCOMPARE(Rgb(s, ngPixel), framePixel(ngPixel));
  QCOMPARE(Rgb(s, QPoint(350, 400)), kRed);  // the box stays
  // Back to the running screen.
  v->pAlarmTimer->stop();
  v->isCamOK = true;
  v->isRoiOK[d][0] = true;
  v->defectBox[d][0][0].left = 0;
  win->pDrawROIWidget->Restart();
  QCOMPARE(win->displayState, int(DisplayState::Live));
  live().roiCount[d] = 0;
}

void TestAreaDrawing::outlineColours_data() {
  QTest::addColumn<int>("screen");
  QTest::addColumn<bool>("realtime");
  QTest::addColumn<bool>("cameraOk");
  QTest::addColumn<bool>("roiOk");
  QTest::addColumn<int>("colour");  // -1: not outlined
  QTest::newRow("live, areas shown in real time")
      << int(DisplayState::Live) << true << true << true << int(kDarkBlue);
  QTest::newRow("live, NG camera: still dark blue")
      << int(DisplayState::Live) << true << false << false << int(kDarkBlue);
  QTest::newRow("live, not in real time") << int(DisplayState::Live) << false << true << true << -1;
  QTest::newRow("result OK") << int(DisplayState::Result) << false << true << true << int(kGreen);
  QTest::newRow("result NG") << int(DisplayState::Result) << false << false << false << int(kRed);
  QTest::newRow("result, NG camera, OK area")
      << int(DisplayState::Result) << false << false << true << int(kGreen);
}

// The running screen outlines the live ROIs: dark blue while live (when
// shown at all), red for an NG area of an NG camera, green otherwise.
void TestAreaDrawing::outlineColours() {
  if (!OneToOne()) QSKIP("pixels are compared where view and image pixels agree");
  QFETCH(int, screen);
  QFETCH(bool, realtime);
  QFETCH(bool, cameraOk);
  QFETCH(bool, roiOk);
  QFETCH(int, colour);
  const int d = det();
  drawRect(QPoint(300, 300), QPoint(700, 600));
  live() = edit();
  view()->liveMask[d][0] = view()->editMask[d][0];
  win->pDrawROIWidget->SlotReturn();
  gpWPara->showRoiRealtime = realtime ? 1 : 0;
  view()->isCamOK = cameraOk;
  view()->isRoiOK[d][0] = roiOk;
  win->displayState = screen;
  const QImage s = shot();
  gpWPara->showRoiRealtime = 0;
  view()->isCamOK = true;
  view()->isRoiOK[d][0] = true;
  win->displayState = DisplayState::Live;
  live().roiCount[d] = 0;
  const QPoint edge(300, 450);
  QCOMPARE(int(Rgb(s, edge)), colour < 0 ? int(framePixel(edge)) : colour);
}

// A view whose camera is not in use is not painted: the first view past the
// cameras in use, placed in the grid's second cell, never converts nor shows
// its new frame, while the view in use beside it does. (The count of cameras
// in use is set at start-up and read by the worker threads; the test leaves
// it alone.)
void TestAreaDrawing::viewNotInUseIsNotPainted() {
  win->pDrawROIWidget->SlotReturn();
  win->showCamera = numCamera;  // the grid of both views
  win->ChangeCammer();
  CammerWidget* second = win->pCammer[1];
  QVERIFY(second->isVisible());
  QVERIFY(numCamera < kMaxCameras);
  CammerWidget* other = win->pCammer[numCamera];
  QVERIFY(other);
  QVERIFY(!other->isVisible());
  QVERIFY(other->pViewFrame);
  const QRect cell = second->geometry();
  second->hide();
  other->setGeometry(cell);
  other->show();
  other->raise();
  QVERIFY(other->isVisible());
  std::memset(other->pViewFrame, 200, std::size_t(gColorLen));
  other->ViewFrameChanged();
  std::memset(view()->pViewFrame, 90, std::size_t(gColorLen));
  view()->ViewFrameChanged();
  const int otherBefore = other->displayConversions();
  const int shownBefore = view()->displayConversions();
  const QImage s = shot();
  other->hide();
  QCOMPARE(other->displayConversions(), otherBefore);
  QCOMPARE(view()->displayConversions(), shownBefore + 1);
  const QPoint inOther = cell.center() + QPoint(0, 200);
  const QPoint inShown = view()->geometry().center() + QPoint(0, 200);
  QVERIFY(Rgb(s, inOther) != 0xC8C8C8u);
  QCOMPARE(Rgb(s, inShown), 0x5A5A5Au);
  win->showCamera = 0;
  win->ChangeCammer();
}

// The record sources show the stored result picture scaled to the view
// (black while the folder holds none); the recent-NG source shows the view
// frame.
void TestAreaDrawing::recordAndRecentNgSources() {
  DrawROIWidget* page = win->pDrawROIWidget;
  QImage record(640, 360, QImage::Format_RGB32);
  record.fill(QColor(10, 20, 30));
  const QDir folder = win->ResultFolder(0, det(), false);
  QVERIFY(QDir().mkpath(folder.path()));
  const QString file = folder.filePath(QStringLiteral("stored.jpg"));
  QVERIFY(record.save(file, "JPG", 100));
  page->recordIsOk = 0;
  const QPoint middle = At(900, 600);
  page->SlotChangeSource(PictureSource::NgRecord);
  QCOMPARE(gSource, int(PictureSource::NgRecord));
  QCOMPARE(page->recordCount, 1);
  const QRgb shown = Rgb(shot(), middle);  // a flat JPEG keeps its colour within 2 levels
  QVERIFY2(std::abs(qRed(shown) - 10) <= 2 && std::abs(qGreen(shown) - 20) <= 2 &&
               std::abs(qBlue(shown) - 30) <= 2,
           qPrintable(QString::number(shown, 16)));
  QVERIFY(QFile::remove(file));
  page->SlotChangeSource(PictureSource::NgRecord);
  QCOMPARE(page->recordCount, 0);
  QCOMPARE(Rgb(shot(), middle), 0u);
  // The recent-NG source shows the first frame of the edited detection's ring.
  uchar* first = view()->RecentNgFrame(det(), 0);
  QVERIFY(first);
  std::memset(first, 77, std::size_t(gColorLen));
  page->SlotChangeSource(PictureSource::RecentNg);
  QCOMPARE(Rgb(shot(), middle), 0x4D4D4Du);
  page->recordImage = QImage();
  page->SlotChangeSource(PictureSource::Template);
  QCOMPARE(gSource, int(PictureSource::Template));
}

void TestAreaDrawing::countdownShownAboveTwoHundredths_data() {
  QTest::addColumn<float>("left");
  QTest::addColumn<bool>("shown");
  QTest::newRow("0.02 s: hidden") << 0.02f << false;
  QTest::newRow("0.03 s") << 0.03f << true;
  QTest::newRow("1.25 s") << 1.25f << true;
}

// The delay countdown of a running delay timer changes the status line's
// pixels only above 0.02 s.
void TestAreaDrawing::countdownShownAboveTwoHundredths() {
  QFETCH(float, left);
  QFETCH(bool, shown);
  win->pDrawROIWidget->SlotReturn();
  const QRect where(QPoint(At(520, 0).x(), 0), QPoint(At(740, 0).x(), gShowH < 1080 ? 30 : 60));
  const QImage without = shot().copy(where);
  QTimer* delay = win->pDelayTimer[0];
  delay->start(3600000);  // running, and not due while the test looks
  win->delayLeft[0] = left;
  const QImage with = shot().copy(where);
  delay->stop();
  win->delayLeft[0] = 0;
  QCOMPARE(with != without, shown);
}

// Rectangles of a damaged block or result never take the painter outside
// its buffers: an ROI rectangle beyond the image marks only what lies in it
// (nothing on the next row's start), and a defect box beyond it is drawn
// along the image border.
void TestAreaDrawing::damagedRectanglesStayInTheImage() {
  if (!OneToOne()) QSKIP("pixels are compared where view and image pixels agree");
  const int d = det();
  // The area page's column stands over the view's right edge: out of the
  // way while the rectangle is drawn there and the screen is taken.
  win->pDrawROIWidget->hide();
  drawRect(QPoint(1700, 500), QPoint(1800, 600));
  ClustomRect& r = edit().rect[d][0];
  r.right = gImageW + 100;  // as a damaged copy might hold
  r.bottom = gImageH + 5000;
  uchar* ignore = view()->IgnoreBitmap(d);
  const QPoint nextRow(20, 501);
  ignore[nextRow.y() * gImageW + nextRow.x()] = 255;
  ignore[540 * gImageW + 1900] = 255;  // inside what is left of the rectangle
  QImage s = shot();
  win->pDrawROIWidget->show();
  QCOMPARE(Rgb(s, nextRow), framePixel(nextRow));
  QCOMPARE(Rgb(s, QPoint(1900, 540)), kCyan);

  live() = edit();
  view()->liveMask[d][0] = view()->editMask[d][0];
  win->pDrawROIWidget->SlotReturn();
  CammerWidget* v = view();
  v->isCamOK = false;
  v->isRoiOK[d][0] = false;
  v->defectBox[d][0][0].left = 5000;
  v->defectBox[d][0][1] = DefectBox{-100, -100, 2147483647, 2147483647};
  win->displayState = DisplayState::Alarm;
  win->pDrawROIWidget->Reset(false);
  v->blinkState = 1;
  std::memset(v->pDiffImage, 0, std::size_t(gImageLen));
  s = shot();
  QCOMPARE(Rgb(s, QPoint(0, 300)), kRed);  // the box's left side at the image border
  v->isCamOK = true;
  v->isRoiOK[d][0] = true;
  v->defectBox[d][0][0].left = 0;
  v->blinkState = 0;
  win->pDrawROIWidget->Restart();
  live().roiCount[d] = 0;
}

int main(int argc, char** argv) {
  MApplication app(argc, argv);
  TestAreaDrawing test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_areadrawing.moc"
