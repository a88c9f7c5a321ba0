#include <QTest>

#include <string>

#include "app/mojuwizard.h"
#include "cameras/camerasdk.h"
#include "core/globals.h"
#include "tests/mainwindow/lostcamerarig.h"

using R = LostCameraRig;

// uEye cameras: no connection report, so a camera that goes away is found
// by the stall check; the recovery waits for the SDK's camera count and
// applies the pixel clock of the frame speed setting after reopening.
class TestLostUEye : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    t.family = QStringLiteral("ueye");
    QVERIFY(t.start());
    QCOMPARE(gCameraID, int(CameraSdk::UEye));
  }
  void cleanup() { QVERIFY(t.rescue()); }
  void unpluggedCameraComesBackWithTheCount();

 private:
  LostCameraRig t;
};

void TestLostUEye::unpluggedCameraComesBackWithTheCount() {
  QVERIFY(t.camerasBack());
  t.rig->fixture.sim.clearCalls();
  const int losses = t.records(R::kLostRecord);
  const int restarts = t.records(R::kRestartRecord);
  const qint64 tUnplug = IoBoardEmulator::nowNs();
  QCOMPARE(t.sim(QStringLiteral("unplug 1")), std::string("ok"));
  // The sixth second without a frame: lost, clamping forbidden.
  QVERIFY(QTest::qWaitFor([&] { return t.records(R::kLostRecord) > losses; }, 10000));
  qint64 tLost = 0;
  QVERIFY(t.rig->waitOutputs(ClampOn, tUnplug, &tLost, 1000));
  // One camera counted for two in use: every attempt ends before reopening.
  QVERIFY(t.rig->holds(ClampOn, tLost, 3500));
  QVERIFY(gisLost);
  QCOMPARE(t.records(R::kLostRecord), losses + 1);
  QCOMPARE(t.records(R::kRestartRecord), restarts);
  // Plugged back: reopened, frames again, the pixel clock of the setting.
  QCOMPARE(t.sim(QStringLiteral("plug 1")), std::string("ok"));
  QVERIFY(t.camerasBack());
  QVERIFY(t.records(R::kRestartRecord) > restarts);
  for (int c = 0; c < 2; ++c)
    QVERIFY2(t.frameSpeedAfterOpen(c), qPrintable(QStringLiteral("camera %1").arg(c)));
  // The next defective part alarms.
  QVERIFY(t.rig->showAll(R::kGood));
  QVERIFY(t.rig->show(1, R::kBad));
  const qint64 t0 = t.rig->raise(IoInput::Open);
  QVERIFY(t.rig->waitOutputs(AlarmOn, t0));
  QVERIFY(t.noRelease(t0, IoBoardEmulator::nowNs()));
  t.rig->lower(IoInput::Open);
}

QTEST_MAIN(TestLostUEye)
#include "tst_lostueye.moc"
