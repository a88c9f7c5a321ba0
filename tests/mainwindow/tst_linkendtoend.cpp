#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>

#include "tests/support/filelog.h"
#include "tests/support/linkfixture.h"
#include "tests/support/linktestclient.h"
#include "tests/support/tempworkdir.h"

namespace {

const QString kClient = QStringLiteral("python3.4 ./cnt_net/runNetClient.py");
const QString kTimeoutLine = QStringLiteral("(hearttimes timeout) 'NetClinet' will restart...");
constexpr int kHeartPeriodMs = 3000;

bool WriteFile(const QString& path, const QByteArray& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// The starts and ends of the client program in the run's host-actions.log.
QStringList ClientActions(const QString& dir) {
  QFile f(dir + QStringLiteral("/host-actions.log"));
  QStringList out;
  if (!f.open(QIODevice::ReadOnly)) return out;
  for (const QByteArray& raw : f.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw);
    if (!line.endsWith(kClient)) continue;
    if (line.contains(QStringLiteral("] started "))) out << QStringLiteral("started");
    else if (line.contains(QStringLiteral("] stopped "))) out << QStringLiteral("stopped");
  }
  return out;
}

int Count(const QStringList& lines, const QString& text) {
  return int(std::count_if(lines.begin(), lines.end(),
                           [&](const QString& l) { return l.contains(text); }));
}

}  // namespace

// The built monitor, offscreen in a working directory of its own with the
// platform link on, two simulated cameras and the client program's file:
// the stand-in client connects, receives the start-up record, acknowledges
// and heartbeats; when it stops heartbeating the monitor restarts the
// client program (file log and host-actions.log), the connection staying.
class TestLinkEndToEnd : public QObject {
  Q_OBJECT
 private slots:
  void monitorServesTheClientAndRestartsIt() {
    TempWorkDir wd;
    QVERIFY(wd.isValid());
    QVERIFY(SetLinkRow(wd.filePath(QStringLiteral("PARAM.db")), kLinkOnRow));
    QVERIFY(MakeSystemRoot(wd.filePath(QStringLiteral("system"))));
    QVERIFY(QDir().mkpath(QStringLiteral("cnt_net")));
    QVERIFY(WriteFile(QStringLiteral("cnt_net/runNetClient.py"), "# the platform client\n"));
    QImage frame(640, 480, QImage::Format_Grayscale8);
    frame.fill(120);
    QVERIFY(frame.save(wd.filePath(QStringLiteral("frame.png"))));
    QVERIFY(WriteFile(QStringLiteral("cameras.json"), R"({"commandFile": "", "cameras": [
      {"serial": "E2E-0001", "width": 640, "height": 480, "fps": 10, "frames": ["frame.png"], "frameMode": "hold"},
      {"serial": "E2E-0002", "width": 640, "height": 480, "fps": 10, "frames": ["frame.png"], "frameMode": "hold"}]})"));

    QProcess monitor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MOULD_HEART_PERIOD_MS"), QString::number(kHeartPeriodMs));
    env.insert(QStringLiteral("MOULD_CAMERA_SIM"), QStringLiteral("cameras.json"));
    env.insert(QStringLiteral("MOULD_HOST_ACTIONS"), QStringLiteral("recorded"));
    monitor.setProcessEnvironment(env);
    monitor.setWorkingDirectory(wd.path());
    monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    monitor.start(QStringLiteral(MM_MONITOR_EXE), {});
    QVERIFY(monitor.waitForStarted());
    struct Stop {
      QProcess& p;
      ~Stop() {
        p.terminate();
        if (!p.waitForFinished(10000)) p.kill();
        p.waitForFinished(5000);
      }
    } stop{monitor};

    // The client program is started once the window exists.
    const QString logDir = wd.filePath(QStringLiteral("cnt_net/cnt_log_app"));
    QTRY_VERIFY_WITH_TIMEOUT(ClientActions(wd.path()).startsWith(QStringLiteral("started")), 60000);
    QVERIFY(Count(FileLogMessages(logDir),
                  QStringLiteral("(start init) 'NetClinet' will restart...")) == 1);

    LinkTestClient client;
    QVERIFY(client.connectToServer());
    client.heartbeatEvery(kHeartPeriodMs / 3);  // three in each window
    // The records of the start-up, queued before the client came, in order.
    const QByteArray ready = "&description=The system is ready, there is 2 cameras";
    const auto hasReady = [&] {
      for (const LinkTestClient::Frame& f : client.frames())
        if (f.body.endsWith(ready)) return true;
      return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(hasReady(), 20000);
    for (const LinkTestClient::Frame& f : client.frames()) {
      QCOMPARE(f.kind, 1);
      QVERIFY2(f.body.startsWith("device_id=press-07&operater="), f.body.constData());
    }

    // Heartbeating: three periods without a restart.
    const int before = Count(FileLogMessages(logDir), kTimeoutLine);
    LinkTestClient::spin(3 * kHeartPeriodMs);
    QCOMPARE(Count(FileLogMessages(logDir), kTimeoutLine), before);

    // Silent: the next windows time out and the client program restarts.
    client.heartbeatEvery(0);
    QTRY_VERIFY_WITH_TIMEOUT(Count(FileLogMessages(logDir), kTimeoutLine) > before, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(ClientActions(wd.path()).size() >= 3 + 2 * before, 10000);
    const QStringList actions = ClientActions(wd.path());
    for (int i = 0; i < actions.size(); ++i)
      QCOMPARE(actions[i], i % 2 == 0 ? QStringLiteral("started") : QStringLiteral("stopped"));
    QVERIFY(client.isConnected());
    QCOMPARE(monitor.state(), QProcess::Running);
  }
};

QTEST_GUILESS_MAIN(TestLinkEndToEnd)
#include "tst_linkendtoend.moc"
