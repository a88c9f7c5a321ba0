#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>

#include <string>

#include "app/mojuwizard.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "platform/hostactions/hostactions.h"
#include "tests/mainwindow/lostcamerarig.h"
#include "widgets/messagebox.h"

using R = LostCameraRig;

namespace {

// The kernel's interface table as the test's system root holds it.
const QByteArray kNetDev =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier "
    "compressed\n"
    "    lo:    3267      29    0    0    0     0          0         0     3267      29    0    0    0     0       0 0\n"
    "  eth0:  912345    1021    0    0    0     0          0         3    81234     801    0    0    0     0       0 0\n"
    "  eth1:       0       0    0    0    0     0          0         0        0       0    0    0    0     0       0 0\n"
    "  wlo1:    7788      77    0    0    0     0          0         0     6655      66    0    0    0     0       0 0\n";

}  // namespace

// What decides a restart: the cameras the SDK lists (a third camera is
// attached that never opened), the reopening by bound serial, the serial
// check after it and (MV) the reset of the network interfaces before every
// attempt; and which box warns.
class TestCameraRestart : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QVERIFY(t.start(true)); }
  void init() { QVERIFY(t.camerasBack()); }
  void cleanup() { QVERIFY(t.rescue()); }
  void recoveryFinishesWithAnUnopenedCameraAttached();
  void withoutTheLostCameraBoxTheStallCheckDecides();
  void serialMismatchAfterTheRestartReturnsToLost();
  void mvRecoveryResetsTheNetworkInterfaces();

 private:
  LostCameraRig t;
};

void TestCameraRestart::recoveryFinishesWithAnUnopenedCameraAttached() {
  QCOMPARE(numCamera, 2);
  QVERIFY(!t.win->isCameraOpen[2]);
  const int restarts = t.records(R::kRestartRecord);
  // The MV connection report of camera 1 (the camera stays attached).
  const qint64 tReport = IoBoardEmulator::nowNs();
  QCOMPARE(t.sim(QStringLiteral("callback 0 0")), std::string("ok"));
  // The SDK lists three cameras for the two in use: the attempt goes on.
  QVERIFY(QTest::qWaitFor([&] { return t.records(R::kRestartRecord) > restarts; }, 10000));
  QVERIFY(t.camerasBack());
  QVERIFY(!t.win->isCameraDisconnected);
  QVERIFY(t.noRelease(tReport, IoBoardEmulator::nowNs()));
}

void TestCameraRestart::withoutTheLostCameraBoxTheStallCheckDecides() {
  gpWPara->lostCameraWarn = 0;
  const int losses = t.records(R::kLostRecord);
  QCOMPARE(t.sim(QStringLiteral("unplug 0")), std::string("ok"));
  QVERIFY(t.win->isCameraDisconnected);
  // The disconnection report alone declares nothing.
  QTest::qWait(1500);
  QVERIFY(!gisLost);
  QCOMPARE(t.records(R::kLostRecord), losses);
  // The stall check does, at the sixth second without a frame, in the plain
  // warning box; every failed attempt shows it again.
  QVERIFY(QTest::qWaitFor([&] { return t.records(R::kLostRecord) > losses; }, 10000));
  QVERIFY(gpWarnBox->isVisible());
  QCOMPARE(gpWarnBox->text(), LanStr(39));
  QVERIFY(!gpLostCameraWarnBox->isVisible());
  // Back: the restart puts the warning away.
  QCOMPARE(t.sim(QStringLiteral("plug 0")), std::string("ok"));
  QVERIFY(t.camerasBack());
  QVERIFY(!gpWarnBox->isVisible());
  QVERIFY(!t.win->isCameraDisconnected);
}

void TestCameraRestart::serialMismatchAfterTheRestartReturnsToLost() {
  const int restarts = t.records(R::kRestartRecord);
  const qint64 tUnplug = IoBoardEmulator::nowNs();
  QCOMPARE(t.sim(QStringLiteral("unplug 1")), std::string("ok"));
  QTRY_VERIFY_WITH_TIMEOUT(gisLost, 5000);
  qint64 tLost = 0;
  QVERIFY(t.rig->waitOutputs(ClampOn, tUnplug, &tLost, 1000));
  QCOMPARE(t.sim(QStringLiteral("plug 1")), std::string("ok"));
  QVERIFY(t.camerasOpen());
  QVERIFY(t.records(R::kRestartRecord) > restarts);
  // The camera at position 2 now answers with another serial: one of the
  // five checks after the restart finds it and the cameras are lost again.
  const int lossesBefore = t.records(R::kLostRecord);
  const int failures = t.records(QStringLiteral("Mind Fail = -1"));
  QCOMPARE(t.sim(QStringLiteral("serial 1 RIG-CAM-X")), std::string("ok"));
  const QString exchange = QStringLiteral("Mind = 0, Exchange %1 - RIG-CAM-X").arg(R::Serial(1));
  QVERIFY(QTest::qWaitFor([&] { return t.rig->records().contains(exchange); }, 10000));
  const QStringList after = t.rig->records();
  const int at = after.indexOf(exchange);
  QVERIFY(at + 1 < after.size());
  QCOMPARE(after[at + 1], LanStr(332).arg(lossesBefore + 1).arg(2));
  // While the other camera stands in its place every attempt fails to
  // reopen it by the bound serial and the loss is recorded again.
  QVERIFY(QTest::qWaitFor([&] { return t.records(QStringLiteral("Mind Fail = -1")) > failures; },
                          10000));
  QVERIFY(QTest::qWaitFor([&] { return t.records(R::kLostRecord) >= lossesBefore + 2; }, 10000));
  // Clamping was never allowed since the first loss.
  QVERIFY(t.rig->holds(ClampOn, tLost, 500));
  // The bound camera back in its place: recovered.
  QCOMPARE(t.sim(QStringLiteral("serial 1 %1").arg(R::Serial(1))), std::string("ok"));
  QVERIFY(t.camerasBack());
}

void TestCameraRestart::mvRecoveryResetsTheNetworkInterfaces() {
  const QString root = t.rig->fixture.wd.filePath(QStringLiteral("sysroot"));
  QVERIFY(QDir().mkpath(root + QStringLiteral("/proc/net")));
  QFile table(root + QStringLiteral("/proc/net/dev"));
  QVERIFY(table.open(QIODevice::WriteOnly));
  QCOMPARE(table.write(kNetDev), qint64(kNetDev.size()));
  table.close();
  qputenv("MOULD_SYSTEM_ROOT", root.toLocal8Bit());
  QFile log(t.rig->fixture.wd.filePath(HostActions::logFileName()));
  const qint64 logStart = log.exists() ? log.size() : 0;

  QCOMPARE(t.sim(QStringLiteral("unplug 0")), std::string("ok"));
  QTRY_VERIFY_WITH_TIMEOUT(gisLost, 5000);
  // The attempts run on the GUI thread: whenever the test runs, every
  // attempt so far is complete.
  struct Action {
    QDateTime at;
    QString line;
  };
  QList<Action> network;
  auto readLog = [&] {
    network.clear();
    if (!log.open(QIODevice::ReadOnly)) return;
    log.seek(logStart);
    for (const QByteArray& raw : log.readAll().split('\n')) {
      const QString entry = QString::fromUtf8(raw);
      const int tag = entry.indexOf(QStringLiteral(" [recorded] "));
      if (tag < 0) continue;
      const QString line = entry.mid(tag + 12);
      const QString program = line.section(QLatin1Char(' '), 0, 0);
      if (program == QLatin1String("ip") || program == QLatin1String("ifdown") ||
          program == QLatin1String("ifup"))
        network << Action{QDateTime::fromString(entry.left(tag), Qt::ISODateWithMs), line};
    }
    log.close();
  };
  QVERIFY(QTest::qWaitFor(
      [&] {
        readLog();
        return network.size() >= 6;
      },
      20000));
  QCOMPARE(t.sim(QStringLiteral("plug 0")), std::string("ok"));
  QVERIFY(t.camerasBack(30000));
  readLog();

  // Every attempt: each interface without "lo" in its name in the table's
  // order, flushed, a pause, down, up, a pause; lo and wlo1 never.
  const QStringList block = {"ip addr flush dev eth0", "ifdown eth0", "ifup eth0",
                             "ip addr flush dev eth1", "ifdown eth1", "ifup eth1"};
  QVERIFY(network.size() >= 12);  // the attempt that failed and the one that recovered
  QCOMPARE(int(network.size() % block.size()), 0);
  for (int i = 0; i < network.size(); ++i) {
    QCOMPARE(network[i].line, block[i % block.size()]);
    QVERIFY(!network[i].line.contains(QLatin1String("lo")));
  }
  for (int start = 0; start < network.size(); start += block.size()) {
    QVERIFY(network[start].at.msecsTo(network[start + 1].at) >= 990);  // after the flush
    QVERIFY(network[start + 2].at.msecsTo(network[start + 3].at) >=
            990);  // after the interface is up
  }
}

QTEST_MAIN(TestCameraRestart)
#include "tst_camerarestart.moc"
