// The panel's touch rules on the running monitor without cameras, driven
// through the window as the touch screen (touch events) or a mouse drives
// it: the screen saver and the touch that wakes the screen, the automatic
// logout, the touch calibration armed by a 3 s press, and the heartbeat
// lamp. Requests to the panel device are read from "panel-device.log".
#include <QPointingDevice>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "app/mapplication.h"
#include "app/mojuwizard.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/wizardpara.h"
#include "platform/hostactions/hostactions.h"
#include "tests/mainwindow/startupfixture.h"
#include "tests/support/panellog.h"
#include "widgets/colorbutton.h"
#include "widgets/messagebox.h"

namespace {

constexpr int kWaitMs = 10000;
const QString kBacklightOff = QStringLiteral("0x5A018A00");
const QString kBacklightOn = QStringLiteral("0x5A018B00");

// A button on top of the window that keeps the type of every event it gets.
class Probe : public QPushButton {
 public:
  explicit Probe(QWidget* parent) : QPushButton(QStringLiteral("probe"), parent) {}
  QList<QEvent::Type> seen;

 protected:
  bool event(QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseMove:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd: seen << e->type(); break;
      default: break;
    }
    return QPushButton::event(e);
  }
};

}  // namespace

class TestPanelTouch : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void screenSaverAndTheWakingTouch_data();
  void screenSaverAndTheWakingTouch();
  void zeroTimesNeverStartTheirTimers();
  void autoLogoutEndsALogin();
  void heartbeatFollowsTheRunState();
  void releaseBeforeThreeSecondsDoesNotCalibrate();
  void pressHeldThreeSecondsCalibratesAndReboots();

 private:
  enum Form { Mouse, Touch };
  // One touch of the probe's centre: down, a move while down, up.
  void press(Form form);
  void move(Form form);
  void release(Form form);
  void tap(Form form) {
    press(form);
    move(form);
    release(form);
  }
  QPoint at(int dx = 0) const { return probe->geometry().center() + QPoint(dx, 0); }

  StartupFixture* f = nullptr;  // never freed, like the monitor's own objects
  MoJuWizard* win = nullptr;
  Probe* probe = nullptr;
  QPointingDevice* touchScreen = nullptr;
};

void TestPanelTouch::press(Form form) {
  if (form == Mouse) QTest::mousePress(win->windowHandle(), Qt::LeftButton, {}, at());
  else QTest::touchEvent(win->windowHandle(), touchScreen).press(0, at());
}
void TestPanelTouch::move(Form form) {
  if (form == Mouse) QTest::mouseMove(win->windowHandle(), at(5));
  else QTest::touchEvent(win->windowHandle(), touchScreen).move(0, at(5));
}
void TestPanelTouch::release(Form form) {
  if (form == Mouse) QTest::mouseRelease(win->windowHandle(), Qt::LeftButton, {}, at(5));
  else QTest::touchEvent(win->windowHandle(), touchScreen).release(0, at(5));
}

void TestPanelTouch::initTestCase() {
  f = new StartupFixture;
  QVERIFY(f->wd.isValid());
  win = f->start(0);
  QVERIFY(win);
  QCOMPARE(gCameraID, 0);
  win->show();
  QVERIFY(QTest::qWaitForWindowExposed(win));
  // No IO board here: the start-up ends with its notice (entry 40), which the
  // operator confirms before the touches below.
  QTRY_VERIFY(gpWarnBox->isVisible());
  QCOMPARE(gpWarnBox->text(), LanStr(40));
  QTest::mouseClick(gpWarnBox->pConfirmButton, Qt::LeftButton);
  QVERIFY(!gpWarnBox->isVisible());
  probe = new Probe(win);
  probe->setGeometry(gShowW / 2 - 100, gShowH / 2 - 50, 200, 100);
  probe->show();
  probe->raise();
  touchScreen = QTest::createTouchDevice();
}

void TestPanelTouch::init() {
  gpWPara->screenSaverTime = 10;
  gpWPara->autoLogoutTime = 300;
  probe->seen.clear();
  HostActions::clearRecorded();
}

// The screen-saver time-out switches the backlight off; the next touch
// switches it on and has no other effect to its end (its press, moves and
// release reach nothing); the touch after it acts.
void TestPanelTouch::screenSaverAndTheWakingTouch_data() {
  QTest::addColumn<int>("form");
  QTest::newRow("touch screen") << int(Touch);
  QTest::newRow("mouse") << int(Mouse);
}
void TestPanelTouch::screenSaverAndTheWakingTouch() {
  QFETCH(int, form);
  gpWPara->screenSaverTime = 1;
  QSignalSpy clicks(probe, &QPushButton::clicked);
  const int sent = PanelLog().size();
  win->pLcdTimer->start(1);  // the time-out comes now
  QTRY_COMPARE_WITH_TIMEOUT(win->isLcdOff, 1, kWaitMs);
  QVERIFY(!win->pLcdTimer->isActive());
  QCOMPARE(PanelLog().mid(sent), QStringList{kBacklightOff});

  tap(Form(form));
  QCOMPARE(win->isLcdOff, 0);
  QCOMPARE(PanelLog().mid(sent), (QStringList{kBacklightOff, kBacklightOn}));
  QVERIFY(win->pLcdTimer->isActive());
  QCOMPARE(win->pLcdTimer->interval(), 60000);
  QCOMPARE(clicks.count(), 0);
  QVERIFY2(probe->seen.isEmpty(), "the waking touch reached the button");

  tap(Form(form));
  QCOMPARE(clicks.count(), 1);
  QVERIFY(probe->seen.contains(QEvent::MouseButtonRelease));
  QCOMPARE(PanelLog().size(), sent + 2);  // an awake screen gets no request
}

void TestPanelTouch::zeroTimesNeverStartTheirTimers() {
  StartupFixture::keepOperatorLoggedIn(win);
  tap(Touch);
  tap(Mouse);
  QVERIFY(!win->pLcdTimer->isActive());
  QVERIFY(!win->pLogoutTimer->isActive());
  QCOMPARE(win->userLevel, int(UserLevel::Advanced));
  win->userLevel = UserLevel::Unlogged;
}

// Every press restarts the logout count; without a touch for the logout
// time the login ends.
void TestPanelTouch::autoLogoutEndsALogin() {
  gpWPara->autoLogoutTime = 1;
  win->userLevel = UserLevel::Primary;
  press(Touch);
  QVERIFY(win->pLogoutTimer->isActive());
  QCOMPARE(win->pLogoutTimer->interval(), 1000);
  release(Touch);
  QTRY_COMPARE_WITH_TIMEOUT(win->userLevel, int(UserLevel::Unlogged), kWaitMs);
  QVERIFY(!win->pLogoutTimer->isActive());
}

// The heartbeat lamp (bit 5) toggles while detection runs, stays 1 while it
// is stopped and resumes from its phase; the other lamps keep their bits.
void TestPanelTouch::heartbeatFollowsTheRunState() {
  win->pFpsTimer->stop();  // the ticks are given here
  const int sent = PanelLog().size();
  const int runState = win->runState;
  QList<int> bits;
  auto tick = [&](int state) {
    win->runState = state;
    win->SlotFPS();
  };
  tick(RunState::Detecting);
  tick(RunState::Detecting);
  tick(RunState::Stopped);
  tick(RunState::Stopped);
  tick(RunState::Detecting);
  win->runState = runState;
  win->pFpsTimer->start(1000);
  const QStringList lines = PanelLog().mid(sent);
  QCOMPARE(lines.size(), 5);
  const int others = LampByteOf(lines.first()) | 0x20;  // every bit but the heartbeat's
  for (const QString& line : lines) {
    const int lamps = LampByteOf(line);
    QVERIFY2(lamps >= 0, qPrintable(line));
    QCOMPARE(lamps | 0x20, others);
    bits << ((lamps >> 5) & 1);
  }
  QCOMPARE(bits[1], 1 - bits[0]);
  QCOMPARE(bits[2], 1);
  QCOMPARE(bits[3], 1);
  QCOMPARE(bits[4], 1 - bits[1]);  // on from the phase it had
}

void TestPanelTouch::releaseBeforeThreeSecondsDoesNotCalibrate() {
  press(Touch);
  QVERIFY(win->pTsCalibrateTimer->isActive());
  QCOMPARE(win->pTsCalibrateTimer->interval(), 3000);
  move(Touch);
  release(Touch);
  QVERIFY(!win->pTsCalibrateTimer->isActive());
  QCOMPARE(win->isTsCalibrate, 0);
  QVERIFY(!gpWarnBox->isVisible());
  QVERIFY(HostActions::recorded().isEmpty());
}

// Last: the databases are closed for the reboot.
void TestPanelTouch::pressHeldThreeSecondsCalibratesAndReboots() {
  bool databasesOpenAtReboot = true;
  int reboots = 0;
  HostActions::setRebootHandler([&](const QString&) {
    ++reboots;
    databasesOpenAtReboot = false;
    for (const char* name : {"dbIn", "dbRecord", "dbT"})
      databasesOpenAtReboot =
          databasesOpenAtReboot || QSqlDatabase::database(QLatin1String(name), false).isOpen();
  });
  press(Touch);
  QTRY_VERIFY_WITH_TIMEOUT(gpWarnBox->isVisible(), kWaitMs);
  QCOMPARE(gpWarnBox->text(), LanStr(370));
  QCOMPARE(win->isTsCalibrate, 1);
  QVERIFY(HostActions::recorded().isEmpty());  // nothing before the release
  release(Touch);
  QCOMPARE(HostActions::recorded(),
           (QStringList{QStringLiteral("./tsc"), QStringLiteral("reboot")}));
  QCOMPARE(reboots, 1);
  QVERIFY(!databasesOpenAtReboot);
  QCOMPARE(win->isTsCalibrate, 0);
  gpWarnBox->hide();
  HostActions::setRebootHandler(nullptr);
}

// The monitor's own application object, whose filter sees every touch.
int main(int argc, char** argv) {
  MApplication app(argc, argv);
  TestPanelTouch test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_paneltouch.moc"
