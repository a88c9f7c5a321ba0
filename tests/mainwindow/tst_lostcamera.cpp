#include <QTest>

#include <string>

#include "app/mojuwizard.h"
#include "cameras/cammerwidget.h"
#include "cameras/lostcamera.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "tests/mainwindow/lostcamerarig.h"
#include "widgets/colorbutton.h"
#include "widgets/messagebox.h"

// Built twice: MM_UNPLUG 0 runs the stalled cameras, 1 the unplugged ones.
#ifndef MM_UNPLUG
#error "MM_UNPLUG must be 0 or 1"
#endif

using R = LostCameraRig;

// A camera that stops delivering, or goes away, while the machine cycles
// with defective parts: the cameras are declared lost once per event, no
// interlock is released, clamping stays forbidden until every camera is
// back, and then detection works again.
class TestLostCamera : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QVERIFY(t.start()); }
  void init();
  void cleanup() { QVERIFY(t.rescue()); }
  void lossHoldsTheMachineUntilTheCamerasAreBack_data();
  void lossHoldsTheMachineUntilTheCamerasAreBack();

 private:
  LostCameraRig t;
};

void TestLostCamera::init() {
  QVERIFY(t.camerasBack());
  QVERIFY(t.rig->showAll(R::kGood));
  t.rig->fixture.sim.clearCalls();
}

void TestLostCamera::lossHoldsTheMachineUntilTheCamerasAreBack_data() {
  QTest::addColumn<QStringList>("cause");  // camera simulator commands
  QTest::addColumn<bool>("cycles");        // the machine cycles during the hold
  QTest::addColumn<int>("holdMs");
  QTest::addColumn<QStringList>("fix");
  QTest::addColumn<bool>("unplugged");  // lost for the whole hold
  QTest::addColumn<QString>("why");     // the file log's account of the cause
#if MM_UNPLUG == 0
  const QString stale = QStringLiteral("ms old when detection 1 would judge it");
  QTest::newRow("one of two stalled before its detection")
      << QStringList{"stall 1"} << true << 2500 << QStringList{"resume 1"} << false << stale;
  QTest::newRow("both stalled for 8 s, defective parts every cycle")
      << QStringList{"stall 0", "stall 1"} << true << 8000 << QStringList{"resume 0", "resume 1"}
      << false << stale;
  QTest::newRow("one stalled, no detection asks for it")
      << QStringList{"stall 0"} << false << 8500 << QStringList{"resume 0"} << false
      << QStringLiteral("camera 1 delivered no frame for 6 s");
#else
  const QString shortList = QStringLiteral("cameras listed; the cameras stay lost");
  // Held past the sixth second: the stall check reports the closed cameras too.
  QTest::newRow("one unplugged, then plugged back")
      << QStringList{"unplug 1"} << true << 7000 << QStringList{"plug 1"} << true << shortList;
  QTest::newRow("both unplugged, then plugged back")
      << QStringList{"unplug 0", "unplug 1"} << true << 3500 << QStringList{"plug 0", "plug 1"}
      << true << shortList;
#endif
}

void TestLostCamera::lossHoldsTheMachineUntilTheCamerasAreBack() {
  QFETCH(QStringList, cause);
  QFETCH(bool, cycles);
  QFETCH(int, holdMs);
  QFETCH(QStringList, fix);
  QFETCH(bool, unplugged);
  QFETCH(QString, why);
  const int losses = t.records(R::kLostRecord);
  const int restarts = t.records(R::kRestartRecord);
  const int lossLines = t.logLines(QStringLiteral(" lost (loss "));
  const int whyLines = t.logLines(why);

  // The cause; the cameras it hits are given a defective part, which they
  // cannot deliver: judged on their last frame, the part would pass.
  const qint64 tCause = IoBoardEmulator::nowNs();
  for (const QString& cmd : cause) {
    QCOMPARE(t.sim(cmd), std::string("ok"));
    const QString camera = cmd.section(QLatin1Char(' '), 1);
    QCOMPARE(t.sim(QStringLiteral("frame %1 %2").arg(camera, R::kBad)), std::string("ok"));
  }
  QTest::qWait(300);  // a stalled camera's last frame is older than the detection delay
  const qint64 end = IoBoardEmulator::nowNs() + CycleRig::Ns(holdMs / 1000.0);
  while (IoBoardEmulator::nowNs() < end) {
    if (cycles) t.rig->setInputs(R::kRest | (1 << IoInput::Open));
    QTest::qWait(1200);
    t.rig->setInputs(R::kRest);
    QTest::qWait(300);
  }

  // The machine held: nothing released, clamping forbidden since the loss.
  const qint64 tHeld = IoBoardEmulator::nowNs();
  QVERIFY(t.noRelease(tCause, tHeld));
  qint64 tLost = 0;
  QVERIFY(t.rig->waitOutputs(ClampOn, tCause, &tLost, 1000));
  QVERIFY(t.rig->allBetween(ClampOn, tLost, tHeld));
  QVERIFY(ClampOn(t.rig->board.outputWord()));
  // The ejector is forbidden too, also where the last cycle had allowed it:
  // no part leaves the mould unseen.
  QVERIFY(ThimOn(t.rig->board.outputWord()));
  // Lost, recorded and logged once per event, the operator warned.
  const int newLosses = t.records(R::kLostRecord) - losses;
  QVERIFY2(newLosses >= 1, qPrintable(t.rig->records().join(QLatin1Char('|'))));
  QCOMPARE(t.logLines(QStringLiteral(" lost (loss ")) - lossLines, newLosses);
  QVERIFY(t.logLines(why) > whyLines);
  QVERIFY(gpLostCameraWarnBox->isVisible());
  QCOMPARE(gpLostCameraWarnBox->text(), LanStr(39));
  if (unplugged) {
    // Still lost: one record for the whole event, whatever reports it
    // again (the connection report at every pass, the stall check, a call).
    QCOMPARE(newLosses, 1);
    QVERIFY(gisLost);
    const int events = gLost;
    CameraCheck(0);
    QCOMPARE(gLost, events);
    QCOMPARE(t.records(R::kLostRecord), losses + 1);
    QCOMPARE(t.records(R::kRestartRecord), restarts);
    for (int c = 0; c < 2; ++c) {
      QVERIFY(!t.win->isCameraOpen[c]);
      QVERIFY(!t.win->pCammer[c]->isCamOK);  // the views show NG
    }
  }

  // Back: the cameras reopen, take frames at a measured rate with the frame
  // speed of the settings applied after the new open.
  for (const QString& cmd : fix) QCOMPARE(t.sim(cmd), std::string("ok"));
  QVERIFY(t.camerasBack());
  QVERIFY(t.records(R::kRestartRecord) > restarts);
  QVERIFY(!t.win->isCameraDisconnected);
  for (int c = 0; c < 2; ++c)
    QVERIFY2(t.frameSpeedAfterOpen(c), qPrintable(QStringLiteral("camera %1").arg(c)));
  // The warning goes with the operator's confirm once the cameras are back.
  QTest::mouseClick(gpLostCameraWarnBox->pConfirmButton, Qt::LeftButton);
  QTRY_VERIFY(!gpLostCameraWarnBox->isVisible());

  // Detection again: the alarm the loss left ends at the door, and the next
  // defective part alarms with the machine held.
  QVERIFY(t.rig->restore(t.settings, R::kRest));
  QVERIFY(t.rig->showAll(R::kGood));
  QVERIFY(t.rig->show(1, R::kBad));
  const qint64 t0 = t.rig->raise(IoInput::Open);
  qint64 tNg = 0;
  QVERIFY(t.rig->waitOutputs(AlarmOn, t0, &tNg));
  QVERIFY(t.rig->holds([](int w) { return ClampOn(w) && ThimOn(w) && AlarmOn(w); }, tNg, 500));
  t.rig->lower(IoInput::Open);
  // The restart counted the seconds without a frame afresh: the cameras it
  // brought back were not lost again while their first frames came.
  if (unplugged) QCOMPARE(t.records(R::kLostRecord), losses + 1);
}

QTEST_MAIN(TestLostCamera)
#include "tst_lostcamera.moc"
