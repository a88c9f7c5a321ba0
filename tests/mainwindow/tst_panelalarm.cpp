// The panel devices and the alarm sound on the running monitor with one
// simulated camera and the board on a pseudo-terminal: an NG alarm lights
// the NG result lamp and sounds "alarm.wav" (the factory's) through ALSA's
// file device again and again until the safety door clears the alarm (opened,
// then closed on a good part); in
// the OK/NG pulse mode it sounds once; the heartbeat lamp blinks once a
// second; with a camera a long press does not start the touch calibration.
#include <QElapsedTimer>
#include <QPointingDevice>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include "app/mapplication.h"
#include "app/mojuwizard.h"
#include "core/alsatools.h"
#include "core/controlport.h"
#include "core/globals.h"
#include "core/wizardpara.h"
#include "platform/hostactions/hostactions.h"
#include "tests/mainwindow/cyclerig.h"
#include "tests/support/alsafiledevice.h"
#include "tests/support/panellog.h"
#include "widgets/messagebox.h"

namespace {

const QRect kProductArea(60, 60, 100, 100);
constexpr int kRest = (1 << IoInput::Safety) | (1 << IoInput::Back);
constexpr int kWaitMs = 15000;

bool NgLamps(const QString& line) {
  return (LampByteOf(line) & 0xC0) == 0x80;
}  // bit 6 at 0, bit 7 at 1

}  // namespace

class TestPanelAlarm : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanup();
  void heartbeatOnceASecond();
  void ngAlarmSoundsUntilTheDoorClearsIt();
  void pulseModeSoundsTheAlarmOnce();
  void longPressWithACameraDoesNotCalibrate();

 private:
  // Raises an NG of the product detection; true once the alarm output is on
  // (alarm mode) or the NG result is shown (pulse mode).
  bool productNg();

  CycleRig* rig = nullptr;  // never freed, like the monitor's own objects
  MoJuWizard* win = nullptr;
  WizardPara settings;
  QString raw;       // the file device's bytes
  QByteArray alarm;  // the samples of "alarm.wav"
  int periodBytes = 0;
};

void TestPanelAlarm::initTestCase() {
  rig = new CycleRig;
  raw = rig->fixture.wd.filePath(QStringLiteral("sound.raw"));
  qputenv("MOULD_ALSA_PCM", AlsaFileDevice::Name(raw).toUtf8());
  win = rig->start(1,
                   [](WizardPara& p) {
                     p.machineMode = Standard;
                     p.enableProductDetect = 1;
                     p.trigInDelay[0] = 1;
                     p.trigInDelay[1] = 1;
                   },
                   {CycleRig::Roi{0, 0, kProductArea, 0}});
  QVERIFY(win);
  settings = *gpWPara;
  QVERIFY(gpWPara->enableScreenAlert);
  WavHeader::Format format;
  alarm =
      AlsaFileDevice::WavSamples(rig->fixture.wd.filePath(QStringLiteral("alarm.wav")), &format);
  QVERIFY(!alarm.isEmpty());
  periodBytes = AlsaFileDevice::PeriodFrames(format) * int(format.blockAlign);
  QVERIFY(periodBytes > 0);
  QVERIFY(!rig->writePicture(QStringLiteral("bad.png"), {kProductArea}).isEmpty());
  rig->setInputs(kRest);
  QVERIFY(rig->inputsSeen());
}

void TestPanelAlarm::cleanup() {
  QVERIFY(rig->restore(settings, kRest));
  QVERIFY(QTest::qWaitFor([&] { return !win->pALSATools->isRunning(); }, kWaitMs));
}

bool TestPanelAlarm::productNg() {
  if (!rig->show(0, QStringLiteral("bad.png"))) return false;
  const qint64 t0 = rig->raise(IoInput::Open);
  if (gpWPara->okNgOutputPulse)
    return QTest::qWaitFor([&] { return win->displayState == DisplayState::Result; }, kWaitMs);
  return rig->waitOutputs(AlarmOn, t0);
}

void TestPanelAlarm::ngAlarmSoundsUntilTheDoorClearsIt() {
  const int sent = PanelLog().size();
  QVERIFY(productNg());
  const QStringList lamps = PanelLog().mid(sent);
  QVERIFY2(std::any_of(lamps.begin(), lamps.end(), NgLamps),
           qPrintable(lamps.join(QLatin1Char(' '))));
  // Again and again while the alarm stands.
  QVERIFY(QTest::qWaitFor(
      [&] {
        return AlsaFileDevice::Repetitions(AlsaFileDevice::Played(raw), alarm, periodBytes) >= 3;
      },
      kWaitMs));
  QVERIFY(win->pALSATools->isRunning());
  QCOMPARE(win->displayState, int(DisplayState::Alarm));
  // The door opened clears the alarm output; the sound goes on until the
  // door closed on a good part re-detects it OK and the alarm is left.
  const qint64 tOpen = rig->lower(IoInput::Safety);
  QVERIFY(rig->waitOutputs([](int w) { return !AlarmOn(w); }, tOpen));
  QVERIFY(rig->show(0, QStringLiteral("good.png")));
  const int beforeClose = AlsaFileDevice::Played(raw).size();
  QVERIFY(
      QTest::qWaitFor([&] { return AlsaFileDevice::Played(raw).size() > beforeClose; }, kWaitMs));
  QVERIFY(win->pALSATools->isRunning());
  rig->raise(IoInput::Safety);
  QVERIFY(QTest::qWaitFor([&] { return win->displayState != DisplayState::Alarm; }, kWaitMs));
  QVERIFY(QTest::qWaitFor([&] { return !win->pALSATools->isRunning(); }, kWaitMs));
  const QByteArray played = AlsaFileDevice::Played(raw);
  QVERIFY(AlsaFileDevice::Repetitions(played, alarm, periodBytes) >= 3);
  QTest::qWait(3 * ALSATools::kLeadMs);
  QCOMPARE(AlsaFileDevice::Played(raw).size(), played.size());
}

// In the OK/NG pulse mode the NG result lamp is shown and the alarm's
// samples are played once, followed by silence to the end of their period.
void TestPanelAlarm::pulseModeSoundsTheAlarmOnce() {
  gpWPara->okNgOutputPulse = 1;
  const int sent = PanelLog().size();
  QVERIFY(productNg());
  const QStringList lamps = PanelLog().mid(sent);
  QVERIFY2(std::any_of(lamps.begin(), lamps.end(), NgLamps),
           qPrintable(lamps.join(QLatin1Char(' '))));
  QVERIFY(
      QTest::qWaitFor([&] { return AlsaFileDevice::Played(raw).size() >= alarm.size(); }, kWaitMs));
  QVERIFY(QTest::qWaitFor([&] { return !win->pALSATools->isRunning(); }, kWaitMs));
  const QByteArray played = AlsaFileDevice::Played(raw);
  QCOMPARE(played.size(), AlsaFileDevice::ToPeriodEnd(alarm.size(), periodBytes));
  QCOMPARE(played.left(alarm.size()), alarm);
  QVERIFY(AlsaFileDevice::AllZero(played.mid(alarm.size())));
}

// While detection runs, each tick of the 1 s frame-rate timer toggles bit 5
// and sends the lamp byte; not more often than once a second.
void TestPanelAlarm::heartbeatOnceASecond() {
  QCOMPARE(win->runState, int(RunState::Detecting));
  QCOMPARE(win->pFpsTimer->interval(), 1000);
  // No result display ends meanwhile (its lamps would come between).
  QVERIFY(QTest::qWaitFor([&] { return !win->pShowTimer->isActive(); }, kWaitMs));
  const int sent = PanelLog().size();
  QElapsedTimer clock;
  clock.start();
  QVERIFY(QTest::qWaitFor([&] { return PanelLog().size() >= sent + 3; }, kWaitMs));
  const qint64 elapsed = clock.elapsed();
  const QStringList beats = PanelLog().mid(sent);
  QVERIFY2(beats.size() <= elapsed / 950 + 1, qPrintable(QString::number(elapsed)));
  for (int i = 0; i < beats.size(); ++i) {
    QVERIFY2(LampByteOf(beats[i]) >= 0, qPrintable(beats[i]));
    if (i > 0) QCOMPARE(LampByteOf(beats[i]) ^ LampByteOf(beats[i - 1]), 0x20);
  }
}

// The calibration is offered only without cameras: a press held beyond
// 3 s starts no count and its release runs nothing.
void TestPanelAlarm::longPressWithACameraDoesNotCalibrate() {
  win->show();
  QVERIFY(QTest::qWaitForWindowExposed(win));
  QWidget pad(win);  // a place without a control of its own
  pad.setGeometry(gShowW / 2 - 100, gShowH / 2 - 50, 200, 100);
  pad.show();
  QPointingDevice* touchScreen = QTest::createTouchDevice();
  HostActions::clearRecorded();
  QTest::touchEvent(win->windowHandle(), touchScreen).press(0, pad.geometry().center());
  QVERIFY(!win->pTsCalibrateTimer->isActive());
  QTest::qWait(3500);
  QVERIFY(!gpWarnBox->isVisible());
  QCOMPARE(win->isTsCalibrate, 0);
  QTest::touchEvent(win->windowHandle(), touchScreen).release(0, pad.geometry().center());
  QVERIFY(!HostActions::recorded().contains(QStringLiteral("./tsc")));
  QVERIFY(!HostActions::recorded().contains(QStringLiteral("reboot")));
  win->hide();
}

// The monitor's own application object, whose filter sees every touch.
int main(int argc, char** argv) {
  MApplication app(argc, argv);
  TestPanelAlarm test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_panelalarm.moc"
