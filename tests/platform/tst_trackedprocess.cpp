#include <QElapsedTimer>
#include <QTest>

#include <cerrno>
#include <csignal>

#include "platform/hostactions/hostactions.h"
#include "platform/hostactions/trackedprocess.h"
#include "tests/support/tempworkdir.h"

namespace {

bool Alive(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH); }

// The layer live for one scope. The programs started under it are the
// test's own harmless ones (sh and sleep).
struct LiveScope {
  LiveScope() { qputenv("MOULD_HOST_ACTIONS", "live"); }
  ~LiveScope() { qputenv("MOULD_HOST_ACTIONS", "recorded"); }
};

const QString kSh = QStringLiteral("/bin/sh");

}  // namespace

// A program the monitor starts and ends itself: one copy at a time, each
// start and end in host-actions.log, carried out only when live.
class TestTrackedProcess : public QObject {
  Q_OBJECT
 private slots:
  void init() { HostActions::clearRecorded(); }

  void recordedStartsAndStops() {
    TempWorkDir wd(false);
    const QStringList started{QStringLiteral("started python3.4 ./cnt_net/runNetClient.py")};
    const QStringList stopped{QStringLiteral("stopped python3.4 ./cnt_net/runNetClient.py")};
    {
      TrackedProcess p(QStringLiteral("python3.4"), {QStringLiteral("./cnt_net/runNetClient.py")});
      p.stop();  // nothing runs: nothing to end
      p.restart();
      QVERIFY(p.isRunning());
      QCOMPARE(p.processId(), 0);
      p.start();  // already running
      p.restart();
      QCOMPARE(HostActions::recorded(), started + stopped + started);
      p.stop();
      QVERIFY(!p.isRunning());
      p.start();
    }
    QCOMPARE(HostActions::recorded(), started + stopped + started + stopped + started + stopped);
    QFile log(HostActions::logFileName());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("[recorded] started python3.4 ./cnt_net/runNetClient.py"));
  }

  // Live: a restart ends the running copy first (SIGTERM, then SIGKILL after
  // the grace for one that ignores SIGTERM) and starts the new copy only
  // once the old one has gone; the call itself does not wait.
  void liveRestartEndsTheOldCopyFirst_data() {
    QTest::addColumn<QString>("script");
    QTest::newRow("ends on SIGTERM") << QStringLiteral("exec sleep 30");
    QTest::newRow("ignores SIGTERM") << QStringLiteral("trap '' TERM; exec sleep 30");
  }
  void liveRestartEndsTheOldCopyFirst() {
    QFETCH(QString, script);
    TempWorkDir wd(false);
    LiveScope live;
    TrackedProcess p(kSh, {QStringLiteral("-c"), script}, 2000);
    p.start();
    QTRY_VERIFY(p.processId() > 0);
    const qint64 old = p.processId();
    QTest::qWait(200);  // the shell has set its trap
    QElapsedTimer call;
    call.start();
    p.restart();
    QVERIFY2(call.elapsed() < 1500, "restart waited for the old copy");
    QTRY_VERIFY_WITH_TIMEOUT(p.processId() > 0 && p.processId() != old, 10000);
    QVERIFY(!Alive(old));
    const qint64 fresh = p.processId();
    QVERIFY(Alive(fresh));
    const QString cmd = HostActions::commandLine(kSh, {QStringLiteral("-c"), script});
    QCOMPARE(HostActions::recorded(),
             (QStringList{"started " + cmd, "stopped " + cmd, "started " + cmd}));
    p.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!p.isRunning(), 10000);
    QVERIFY(!Alive(fresh));
  }

  void liveCopyThatEndsByItselfIsLogged() {
    TempWorkDir wd(false);
    LiveScope live;
    TrackedProcess p(kSh, {QStringLiteral("-c"), QStringLiteral("exit 3")});
    p.start();
    QTRY_VERIFY(!p.isRunning());
    QVERIFY(HostActions::recorded().last().startsWith(QStringLiteral("ended /bin/sh")));
    QVERIFY(HostActions::recorded().last().endsWith(QStringLiteral("(exit code 3)")));
    p.start();  // may be started again
    QVERIFY(p.isRunning());
    TrackedProcess missing(QStringLiteral("./no-such-program"), {});
    missing.start();
    QTRY_VERIFY(!missing.isRunning());
    const QString line = QStringLiteral("ended ./no-such-program (could not be started)");
    QTRY_VERIFY(HostActions::recorded().contains(line));
  }

  // The destructor ends a live copy and waits for it.
  void destructorEndsTheLiveCopy() {
    TempWorkDir wd(false);
    LiveScope live;
    qint64 pid = 0;
    {
      TrackedProcess p(kSh, {QStringLiteral("-c"), QStringLiteral("trap '' TERM; exec sleep 30")},
                       300);
      p.start();
      QTRY_VERIFY(p.processId() > 0);
      pid = p.processId();
      QTest::qWait(200);
    }
    QVERIFY(!Alive(pid));
  }
};

QTEST_GUILESS_MAIN(TestTrackedProcess)
#include "tst_trackedprocess.moc"
