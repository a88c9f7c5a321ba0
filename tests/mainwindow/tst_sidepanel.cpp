// The main screen driven through its side panel: the running monitor with
// eight simulated cameras and the IO board emulator, on the screen class the
// test runs with. The view layout for each camera count, the panel's show
// rules, faces, places and auto-hide, the page buttons through the real
// password and question boxes, and the IO status bar over the views, all
// checked by geometry and by the pixels of the factory skin.
#include <QtTest>

#include <QCheckBox>
#include <QImage>
#include <QLabel>

#include <cstring>

#include "app/iostatuswidget.h"
#include "app/mojuwizard.h"
#include "cameras/cammerwidget.h"
#include "cameras/drawroiwidget.h"
#include "cameras/helpwidget.h"
#include "core/alsatools.h"
#include "core/controlport.h"
#include "core/globals.h"
#include "core/ionames.h"
#include "core/lanstr.h"
#include "core/screenclass.h"
#include "core/userpassword.h"
#include "core/wizardpara.h"
#include "detection/cammersingleton.h"
#include "settings/wizardparawidget.h"
#include "tests/mainwindow/cyclerig.h"
#include "tests/support/modalscript.h"
#include "tests/widgets/widgetrig.h"
#include "widgets/checkbox.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/indexbutton.h"
#include "widgets/keypads.h"
#include "widgets/messagebox.h"
#include "widgets/passwordbox.h"

using Rects = QList<QRect>;

namespace {

constexpr int kCameras = 8;
const QString kUserPassword = QStringLiteral("2468");

void Tap(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }

bool Reddish(const QColor& c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; }
bool Greenish(const QColor& c) { return c.green() > 180 && c.red() < 90 && c.blue() < 90; }
bool Any(const QImage& image, const QRect& area, bool (*match)(const QColor&)) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.rect().contains(x, y) && match(image.pixelColor(x, y))) return true;
  return false;
}

QColor LampAt0() { return QImage(QStringLiteral("images/OUT1.png")).pixelColor(1, 1); }
QColor LampAt1() { return QImage(QStringLiteral("images/OUT0.png")).pixelColor(1, 1); }

}  // namespace

class TestSidePanel : public QObject {
  Q_OBJECT

  // The monitor's singletons live for the process: the rig is never freed.
  CycleRig* rig = nullptr;
  MoJuWizard* win = nullptr;
  IndexButton* panel = nullptr;
  WizardPara settings;
  bool small = false;

  // The layout as at the start with n cameras in use: every view hidden,
  // then the grid (or the single camera) arranged.
  void arrange(int n) {
    for (int k = 0; k < kCameras; ++k) win->pCammer[k]->hide();
    numCamera = n;
    win->showCamera = n == 1 ? 0 : n;
    win->scaleX = float(gShowW) / float(gImageW);
    win->scaleY = float(gShowH) / float(gImageH);
    win->zoomX = win->zoomY = 1.0f;
    win->ChangeCammer();
  }

  // Calls the panel up as the operator does: a tap on the first view.
  void callPanelUp() {
    if (panel->GetShowFlag() && panel->isVisible()) return;
    panel->SetShowFlag(false);
    Tap(win->pCammer[0]);
    QVERIFY(panel->isVisible());
  }

  // Logs in through the password box that the next tap opens (user password).
  void loginWhile(QWidget* button) {
    ModalScript script;
    script.then(
        "the user password", [] { return gpPasswordBox->isVisible() && gpPasswordBox->isModal(); },
        [] {
          Tap(gpPasswordBox->pPswEdit);
          QVERIFY(gpNumPad->isVisible());
          QVERIFY(TapDigits(kUserPassword));
          Tap(gpNumPad->pConfirmKey);
        });
    script.start();
    Tap(button);
    QVERIFY2(script.finished(), qPrintable(script.failure()));
  }

 private slots:
  void initTestCase() {
    rig = new CycleRig;
    win = rig->start(kCameras,
                     [](WizardPara& p) {
                       p.machineMode = Standard;
                       p.isPswUsed = 0;
                       p.snapShot = 1;
                       p.enableProductDetect = 1;
                     },
                     {});
    QVERIFY(win);
    QCOMPARE(numCamera, kCameras);
    rig->fixture.stopAnswering();
    if (gpWarnBox->isVisible()) Tap(gpWarnBox->pConfirmButton);
    QCOMPARE(gLan, 1);
    settings = *gpWPara;
    panel = win->pIndexButton;
    small = IsSmallScreen();
    UserPassword::Store(*gpWPara, kUserPassword);
    settings = *gpWPara;
    // Hidden after the start, before any touch.
    QVERIFY(!panel->GetShowFlag());
    QVERIFY(panel->isHidden());
    QVERIFY(!panel->pHideTimer->isActive());
    win->show();
    win->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(win));
  }

  void init() {
    *gpWPara = settings;
    win->userLevel = UserLevel::Unlogged;
    win->displayState = DisplayState::Live;
    arrange(kCameras);
    panel->SetShowFlag(false);
    panel->ShowHide(0);
  }

  void cleanupTestCase() {
    if (win) {
      arrange(kCameras);
      *gpWPara = settings;
    }
  }

  // (screen, cameras) to the views' rectangles and the scale fields.
  void layout_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("cameras");
    QTest::addColumn<Rects>("cells");
    const QSize xga(1024, 768), hd(1920, 1080), svga(800, 600);
    QTest::newRow("1024 x 768, 6")
        << xga << 6 << Rects{{0, 0, 342, 384},   {342, 0, 342, 384},   {684, 0, 342, 384},
                             {0, 384, 342, 384}, {342, 384, 342, 384}, {684, 384, 342, 384}};
    QTest::newRow("1024 x 768, 2") << xga << 2 << Rects{{0, 0, 512, 768}, {512, 0, 512, 768}};
    QTest::newRow("1024 x 768, 1") << xga << 1 << Rects{{0, 0, 1024, 768}};
    QTest::newRow("1920 x 1080, 8")
        << hd << 8 << Rects{{0, 0, 480, 540},     {480, 0, 480, 540},   {960, 0, 480, 540},
                            {1440, 0, 480, 540},  {0, 540, 480, 540},   {480, 540, 480, 540},
                            {960, 540, 480, 540}, {1440, 540, 480, 540}};
    QTest::newRow("1920 x 1080, 2") << hd << 2 << Rects{{0, 0, 960, 1080}, {960, 0, 960, 1080}};
    QTest::newRow("1920 x 1080, 3")
        << hd << 3 << Rects{{0, 0, 960, 540}, {960, 0, 960, 540}, {0, 540, 960, 540}};
    QTest::newRow("1920 x 1080, 1") << hd << 1 << Rects{{0, 0, 1920, 1080}};
    QTest::newRow("800 x 600, 3") << svga << 3
                                  << Rects{
                                         {0, 0, 400, 300}, {400, 0, 400, 300}, {0, 300, 400, 300}};
    QTest::newRow("800 x 600, 5") << svga << 5
                                  << Rects{{0, 0, 267, 300},
                                           {267, 0, 267, 300},
                                           {534, 0, 267, 300},
                                           {0, 300, 267, 300},
                                           {267, 300, 267, 300}};
  }
  void layout() {
    QFETCH(QSize, screen);
    QFETCH(int, cameras);
    QFETCH(Rects, cells);
    if (screen != QSize(gShowW, gShowH)) QSKIP("another screen");
    arrange(cameras);
    for (int k = 0; k < kCameras; ++k) {
      if (k < cameras) {
        QCOMPARE(win->pCammer[k]->geometry(), cells[k]);
        QVERIFY(win->pCammer[k]->isVisible());
      } else {
        QVERIFY(!win->pCammer[k]->isVisible());
      }
    }
    const QSize cell = cells[0].size();
    QCOMPARE(win->scaleX, float(cell.width()) / float(gImageW));
    QCOMPARE(win->scaleY, float(cell.height()) / float(gImageH));
    QCOMPARE(win->zoomX, float(cell.width()) / float(gShowW));
    QCOMPARE(win->zoomY, float(cell.height()) / float(gShowH));
    // With three or five cameras the last cell of the grid holds no view.
    if (cameras == 3 || cameras == 5) {
      QWidget* at = win->childAt(gShowW - 150, gShowH * 3 / 4);
      QVERIFY(!qobject_cast<CammerWidget*>(at));
    }
  }

  // A tap on a grid view enlarges it, "Multi-screen" brings the grid back;
  // with one camera the button changes nothing.
  void tapEnlargesAndMultiScreenReturns_data() {
    QTest::addColumn<int>("cameras");
    QTest::newRow("3 cameras") << 3;
    QTest::newRow("8 cameras") << 8;
    QTest::newRow("1 camera") << 1;
  }
  void tapEnlargesAndMultiScreenReturns() {
    QFETCH(int, cameras);
    arrange(cameras);
    const Rects grid = [&] {
      Rects r;
      for (int k = 0; k < cameras; ++k) r << win->pCammer[k]->geometry();
      return r;
    }();
    callPanelUp();
    CammerWidget* last = win->pCammer[cameras - 1];
    Tap(last);
    QCOMPARE(last->geometry(), QRect(0, 0, gShowW, gShowH));
    QVERIFY(last->isVisible());
    QCOMPARE(win->showCamera, cameras - 1);
    for (int k = 0; k < cameras - 1; ++k) QVERIFY(!win->pCammer[k]->isVisible());
    QVERIFY(panel->pMultiScreenButton->isVisible());
    Tap(panel->pMultiScreenButton);
    QCOMPARE(win->showCamera, cameras == 1 ? 0 : cameras);
    for (int k = 0; k < cameras; ++k) {
      QCOMPARE(win->pCammer[k]->geometry(), grid[k]);
      QVERIFY(win->pCammer[k]->isVisible());
    }
    QCOMPARE(win->zoomX, float(grid[0].width()) / float(gShowW));
  }

  // The tap that calls the panel up does nothing else: the layout stays,
  // the next tap reaches the view.
  void tapCallsThePanelOnly() {
    QVERIFY(!panel->isVisible());
    CammerWidget* view = win->pCammer[2];
    Tap(view);
    QVERIFY(panel->isVisible());
    QVERIFY(panel->GetShowFlag());
    QCOMPARE(win->showCamera, kCameras);
    QVERIFY(win->pCammer[0]->isVisible());
    QCOMPARE(panel->geometry(),
             small ? QRect(gShowW - 120, 0, 120, gShowH) : QRect(gShowW - 230, 0, 230, gShowH));
    Tap(view);
    QCOMPARE(win->showCamera, 2);
  }

  // Each visible button's face at its place in the window's picture; the
  // trigger buttons by (snapShot, enableProductDetect); the beginner button
  // never.
  void buttonsAtTheirPlaces_data() {
    QTest::addColumn<int>("snapShot");
    QTest::addColumn<int>("product");
    QTest::addColumn<bool>("trigger1");
    QTest::addColumn<bool>("trigger2");
    QTest::newRow("no manual triggers") << 0 << 1 << false << false;
    QTest::newRow("manual triggers, product detection off") << 1 << 0 << false << true;
    QTest::newRow("manual triggers, product detection on") << 1 << 1 << true << true;
    QTest::newRow("product detection only") << 0 << 0 << false << false;
  }
  void buttonsAtTheirPlaces() {
    QFETCH(int, snapShot);
    QFETCH(int, product);
    QFETCH(bool, trigger1);
    QFETCH(bool, trigger2);
    gpWPara->snapShot = snapShot;
    gpWPara->enableProductDetect = product;
    panel->ShowHide(3);  // as the settings dialog does after saving
    callPanelUp();
    QCOMPARE(panel->pTrig0Button->isVisible(), trigger1);
    QCOMPARE(panel->pTrig1Button->isVisible(), trigger2);
    QVERIFY(!panel->pNewUserButton->isVisible());
    const QList<QPair<ColorButton*, int>> places = {
        {panel->pMultiScreenButton, 0}, {panel->pStartStopButton, 1}, {panel->pSystemButton, 2},
        {panel->pReTrainButton, 3},     {panel->pAreaButton, 4},      {panel->pHelpButton, 5},
        {panel->pTrig1Button, 6},       {panel->pTrig0Button, 7}};
    const QImage screen = win->grab().toImage();
    const QColor face = SkinColour("buttonu.png");
    const int x0 = panel->x();
    for (const auto& [button, place] : places) {
      const QRect expected =
          small ? QRect(0, 50 + 55 * place, 120, 50) : QRect(0, 110 + 84 * place, 230, 83);
      QCOMPARE(button->geometry(), expected);
      QCOMPARE(button->sizeType, 4);
      const QPoint corner(x0 + expected.x() + 4, expected.y() + 4);
      if (button->isVisible()) QCOMPARE(screen.pixelColor(corner), face);
      else QVERIFY(screen.pixelColor(corner) != face);
    }
    // Between two buttons the panel paints nothing: the view shows through.
    const QPoint gap(x0 + 10, small ? 50 + 50 + 2 : 110 + 83);
    QVERIFY(screen.pixelColor(gap) != face);
    QVERIFY(screen.pixelColor(gap) != SkinColour("buttond.png"));
    QCOMPARE(win->childAt(gap), panel);
    panel->hide();
    const QColor beneath = win->grab().toImage().pixelColor(gap);
    panel->show();
    QCOMPARE(screen.pixelColor(gap), beneath);
    // Mode 1 and 0 keep the beginner button hidden too.
    panel->ShowHide(1);
    QVERIFY(!panel->pNewUserButton->isVisible());
  }

  // With and without "./images/logo2.bmp" the buttons keep their places.
  void logoKeepsThePlaces() {
    QVERIFY(!panel->hasLogo);
    QVERIFY(!panel->pLogoLabel);
    QImage logo(64, 32, QImage::Format_RGB32);
    logo.fill(QColor(200, 30, 160));
    QVERIFY(logo.save(QStringLiteral("images/logo2.bmp")));
    IndexButton withLogo(win);
    QFile::remove(QStringLiteral("images/logo2.bmp"));
    QVERIFY(withLogo.hasLogo);
    QVERIFY(withLogo.pLogoLabel && withLogo.pLogoPixmap);
    QCOMPARE(withLogo.pLogoLabel->geometry(), small ? QRect(0, 0, 120, 50) : QRect(0, 0, 230, 110));
    QCOMPARE(withLogo.pMultiScreenButton->geometry(), panel->pMultiScreenButton->geometry());
    QCOMPARE(withLogo.pTrig0Button->geometry(), panel->pTrig0Button->geometry());
    QVERIFY(withLogo.isHidden());
    withLogo.SetShowFlag(true);
    withLogo.ShowHide(1);
    const QImage picture = withLogo.grab().toImage();
    const QRect l = withLogo.pLogoLabel->geometry();
    QCOMPARE(picture.pixelColor(l.center()), QColor(200, 30, 160));
    QCOMPARE(picture.pixelColor(l.right() - 1, l.bottom() - 1), QColor(200, 30, 160));
    QCOMPARE(picture.pixelColor(withLogo.pMultiScreenButton->geometry().topLeft() + QPoint(4, 4)),
             SkinColour("buttonu.png"));
  }

  // The auto-hide hides the panel although its own buttons were pressed in
  // between: they never restart the timer.
  void autoHideAfterTheLastViewPress() {
    callPanelUp();
    QVERIFY(panel->pHideTimer->isActive());
    QVERIFY(panel->pHideTimer->remainingTime() > 60000);
    QTest::qWait(50);
    const int before = panel->pHideTimer->remainingTime();
    Tap(panel->pMultiScreenButton);
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(10, gShowH - 5));
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(10, gShowH - 5));
    QVERIFY(panel->pHideTimer->remainingTime() <= before);
    QVERIFY(panel->isVisible());
    // Fire the timer now instead of waiting two minutes.
    panel->pHideTimer->setInterval(1);
    QTRY_VERIFY(!panel->isVisible());
    QVERIFY(!panel->GetShowFlag());
    QVERIFY(!panel->pHideTimer->isActive());
    // A later view press calls it up again.
    Tap(win->pCammer[0]);
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->pHideTimer->interval(), IndexButton::kHideMs);
  }

  // "System Setting" with protection on: the password box, then the
  // settings dialog with its copy of the settings in force.
  void systemSettingAsksThePassword() {
    gpWPara->isPswUsed = 1;
    gpWParaBak->snapShot = gpWPara->snapShot + 7;  // a stale edit copy
    callPanelUp();
    loginWhile(panel->pSystemButton);
    QCOMPARE(win->userLevel, int(UserLevel::Primary));
    QTRY_VERIFY(win->pWizardParaWidget->isVisible());
    QCOMPARE(std::memcmp(gpWParaBak, gpWPara, sizeof(WizardPara)), 0);
    win->pWizardParaWidget->hide();
  }

  // Logged in at the maintenance level with protection on: the dialog
  // opens at level 1 without asking.
  void systemSettingLowersTheMaintenanceLevel() {
    gpWPara->isPswUsed = 1;
    win->userLevel = UserLevel::Advanced;
    callPanelUp();
    Tap(panel->pSystemButton);
    QVERIFY(win->pWizardParaWidget->isVisible());
    QCOMPARE(win->userLevel, int(UserLevel::Primary));
    QVERIFY(!gpPasswordBox->isVisible());
    win->pWizardParaWidget->hide();
  }

  // During an alarm with the alarm sound playing: the sound stops, the
  // dialog stays hidden.
  void systemSettingSilencesTheAlarm() {
    QVERIFY(QFile::exists(QStringLiteral("alarm.wav")));
    callPanelUp();
    win->displayState = DisplayState::Alarm;
    win->pALSATools->isStop = false;
    win->pALSATools->isLoop = true;
    win->pALSATools->RunAudio(QStringLiteral("alarm.wav"));
    QTRY_VERIFY(win->pALSATools->isRunning());
    Tap(panel->pSystemButton);
    QTRY_VERIFY_WITH_TIMEOUT(!win->pALSATools->isRunning(), 15000);
    QVERIFY(!win->pWizardParaWidget->isVisible());
    win->displayState = DisplayState::Live;
  }

  // "Area Settings" on a single camera without areas: the panel and the bar
  // hide, the area page opens, question 354 comes up (with automatic
  // generation on) and the cavity boxes show (when showCavityNo is on).
  void areaSettings_data() {
    QTest::addColumn<bool>("single");
    QTest::addColumn<int>("autoGenerate");
    QTest::addColumn<int>("cavities");
    QTest::newRow("single, generation on, cavities on") << true << 1 << 1;
    QTest::newRow("single, generation off, cavities off") << true << 0 << 0;
    QTest::newRow("grid, generation on, cavities on") << false << 1 << 1;
  }
  void areaSettings() {
    QFETCH(bool, single);
    QFETCH(int, autoGenerate);
    QFETCH(int, cavities);
    gpWPara->autoGenerateArea = autoGenerate;
    gpWPara->showCavityNo = cavities;
    callPanelUp();
    if (single) Tap(win->pCammer[1]);
    const int shown = win->showCamera;
    QCOMPARE(shown, single ? 1 : kCameras);
    CammerWidget* view = win->pCammer[1];
    // Every question that comes up is noted and answered no, with the area
    // page already open beneath it.
    QStringList asked;
    bool pageOpenWhileAsked = true;
    QTimer answerer;
    connect(&answerer, &QTimer::timeout, [&] {
      if (!gpChooseBox->isVisible() || !gpChooseBox->isModal()) return;
      asked << gpChooseBox->text();
      pageOpenWhileAsked = pageOpenWhileAsked && win->pDrawROIWidget->isVisible();
      Tap(gpChooseBox->pNoButton);
    });
    answerer.start(20);
    const bool question = single && autoGenerate;
    QVERIFY(panel->pAreaButton->isVisible());
    Tap(panel->pAreaButton);
    answerer.stop();
    QVERIFY(pageOpenWhileAsked);
    QCOMPARE(asked, question ? QStringList{LanStr(354)} : QStringList());
    QVERIFY(!gpChooseBox->isVisible());
    QVERIFY(win->pDrawROIWidget->isVisible());
    QVERIFY(!panel->isVisible());
    QVERIFY(!win->pIOStatusWidget->isVisible());
    QCOMPARE(win->displayState, int(DisplayState::AreaEdit));
    QCOMPARE(view->pEditData->roiCount[win->editDetect], 0);
    for (CheckBox* box : view->pCavityBox) {
      QVERIFY(box);
      QCOMPARE(box->isVisible(), single && cavities);
    }
    view->ShowHideCheckBox(false);
    win->pDrawROIWidget->SlotReturn();
    QVERIFY(win->pIOStatusWidget->isVisible());
    QVERIFY(!win->pDrawROIWidget->isVisible());
  }

  // "Resample" asks its question; no leaves the run state.
  void resampleAsks() {
    callPanelUp();
    const int state = win->runState;
    QStringList asked;
    ModalScript script;
    script.then(
        "the question, answered no",
        [] { return gpChooseBox->isVisible() && gpChooseBox->isModal(); },
        [&] {
          asked << gpChooseBox->text();
          Tap(gpChooseBox->pNoButton);
        });
    script.start();
    Tap(panel->pReTrainButton);
    QVERIFY2(script.finished(), qPrintable(script.failure()));
    QCOMPARE(asked, QStringList{LanStr(137)});
    QCOMPARE(win->runState, state);
  }

  // "Help" opens the help pages.
  void helpOpens() {
    callPanelUp();
    Tap(panel->pHelpButton);
    QVERIFY(win->pHelpWidget->isVisible());
    win->pHelpWidget->hide();
  }

  // The bar lies over the views and under the panel, its lamps show the
  // logical states: the factory's inverted alarm output reads "at 0" while
  // no alarm is on; a tap logs out and the login text turns red.
  void ioBarOverTheViews() {
    QVERIFY(gpWPara->outInitState[IoOutput::Alrm] != 0);
    QCOMPARE(gpControlIO->IOOutState(IoOutput::Alrm), 0);
    QCOMPARE(gpControlIO->IOState(1, IoOutput::Alrm), 1);  // the driven bit
    IOStatusWidget* bar = win->pIOStatusWidget;
    const int h = small ? 50 : 180;
    QCOMPARE(bar->geometry(), QRect(0, gShowH - h, gShowW, h));
    const QList<IOStatusWidget::Lamp> lamps = bar->Lamps();
    QCOMPARE(lamps.size(), 8);
    const QList<int> xs = small ? QList<int>{7, 42, 77, 112, 162, 197, 232, 267}
                                : QList<int>{7, 82, 157, 232, 322, 397, 472, 547};
    gpWPara->isPswUsed = 1;
    win->userLevel = UserLevel::Primary;
    callPanelUp();
    bar->update();
    QImage screen = win->grab().toImage();
    for (int j = 0; j < 8; ++j) {
      QCOMPARE(lamps[j].lamp.x(), xs[j]);
      QCOMPARE(lamps[j].lamp.y(), small ? 5 : 95);
      const int state = j < 4 ? gpControlIO->IOState(0, j) : gpControlIO->IOOutState(j - 4);
      const QPoint at = bar->mapTo(win, lamps[j].lamp.topLeft() + QPoint(2, 2));
      QCOMPARE(screen.pixelColor(at), state ? LampAt1() : LampAt0());
    }
    // The alarm lamp (output 2) shows a point at 0, clamping (inhibited at
    // the start) a point at 1.
    QCOMPARE(screen.pixelColor(bar->mapTo(win, lamps[6].lamp.topLeft() + QPoint(2, 2))), LampAt0());
    // Between two lamps the view shows through.
    const QPoint between = bar->mapTo(win, QPoint(xs[0] + (small ? 31 : 71), small ? 10 : 100));
    QVERIFY(screen.pixelColor(between) != LampAt0() && screen.pixelColor(between) != LampAt1());
    // Stacking: the bar above the views, the panel above the bar.
    QCOMPARE(win->childAt(bar->mapTo(win, lamps[0].lamp.center())), bar);
    QWidget* corner = win->childAt(gShowW - 2, gShowH - 2);
    QVERIFY(corner == panel || (corner && corner->parentWidget() == panel));
    // The login text is green, then red after the log-out tap.
    const int textX = IOStatusWidget::StatusTextX(lamps);
    const QRect login(textX, gShowH - h + (small ? 24 : 120), small ? 60 : 150, small ? 16 : 35);
    QVERIFY(Any(screen, login, Greenish));
    QVERIFY(!Any(screen, login, Reddish));
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(gShowW / 2, h / 2));
    QCOMPARE(win->userLevel, int(UserLevel::Unlogged));
    screen = win->grab().toImage();
    QVERIFY(Any(screen, login, Reddish));
  }

  // The large screen in the multi-detection mode draws two rows.
  void ioBarTwoRowsOnTheLargeScreen() {
    if (small) QSKIP("one row on small screens");
    gpWPara->machineMode = MultiDetect;
    gpWPara->ioCount = 6;
    const int triggers[kMaxDetections] = {0, 2, 5, -1, -1, -1, -1, -1};
    std::copy(std::begin(triggers), std::end(triggers), gpWPara->detectTrigger);
    IOStatusWidget* bar = win->pIOStatusWidget;
    const QList<IOStatusWidget::Lamp> lamps = bar->Lamps();
    QCOMPARE(lamps.size(), 4 + 7);
    const QImage picture = bar->grab().toImage();
    *gpWPara = settings;
    const QList<int> inputXs{7, 82, 157, 232};
    for (int i = 0; i < lamps.size(); ++i) {
      const bool input = i < 4;
      QCOMPARE(lamps[i].lamp.x(), input ? inputXs[i] : 7 + 75 * (i - 4));
      QCOMPARE(lamps[i].lamp.y(), input ? 10 : 95);
      QVERIFY(picture.pixelColor(lamps[i].lamp.topLeft() + QPoint(2, 2)) == LampAt0() ||
              picture.pixelColor(lamps[i].lamp.topLeft() + QPoint(2, 2)) == LampAt1());
    }
  }
};

QTEST_MAIN(TestSidePanel)
#include "tst_sidepanel.moc"
