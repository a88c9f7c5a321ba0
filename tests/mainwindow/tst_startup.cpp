#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTest>

#include "app/monitorstart.h"
#include "core/globals.h"
#include "core/glog.h"
#include "core/lanstr.h"
#include "network/network.h"
#include "platform/hostactions/hostactions.h"
#include "tests/support/filelog.h"
#include "tests/support/tempworkdir.h"
#include "widgets/skin.h"

#include <QPixmap>

#include <csignal>

// The start-up before the main window, in a fresh working directory.
class TestStartup : public QObject {
  Q_OBJECT
 private slots:
  // The dispositions before the file log is set up (Qt Test's own handlers).
  void initTestCase() {
    for (int signal : {SIGSEGV, SIGILL, SIGFPE, SIGABRT, SIGBUS, SIGTERM})
      before_.insert(signal, Handler(signal));
  }

  void logFolderAndVersionLineComeFirst() {
    TempWorkDir wd;
    QVERIFY(wd.isValid());
    QVERIFY(!QDir(QStringLiteral("cnt_net/cnt_log_app")).exists());
    char name[] = "mouldmonitor";
    char* argv[] = {name, nullptr};
    MonitorStart::StartFileLog(argv);
    QVERIFY(QDir(QStringLiteral("cnt_net/cnt_log_app")).exists());
    const QStringList lines = FileLogMessages(QStringLiteral("cnt_net/cnt_log_app"));
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.first(), QStringLiteral("13.61.27.3 release"));

    // The rest of the preparation: mutexes, table, pictures, platform link.
    MonitorStart::PrepareProcess();
    QVERIFY(pMutex && pMutexIO && pMutexSaveFail);
    QVERIFY(pMutex != pMutexIO && pMutexIO != pMutexSaveFail);
    QCOMPARE(LanStr(121, 1), QStringLiteral("Confirm"));
    QVERIFY(gpNet);
    QVERIFY(!gpNet->isOpen);  // the factory database has the link off
    // The lamp pictures: element 0 (a point at 0) is OUT1.png, element 1 OUT0.png.
    QCOMPARE(gpPixmapOUT[0]->toImage().pixelColor(1, 1),
             QImage(QStringLiteral("images/OUT1.png")).pixelColor(1, 1));
    QCOMPARE(gpPixmapOUT[1]->toImage().pixelColor(1, 1),
             QImage(QStringLiteral("images/OUT0.png")).pixelColor(1, 1));
    QVERIFY(gpPixmapOUT[0]->toImage().pixelColor(1, 1) !=
            gpPixmapOUT[1]->toImage().pixelColor(1, 1));
  }

  // After the file log's set-up (the first test's, or here when run alone)
  // a crash signal goes to glog's failure handler, which writes the signal
  // and the stack into the log; SIGTERM, a stop asked for and no crash, is
  // at its default until the start-up's own stop handling takes it.
  void onlyCrashSignalsGoToTheFailureHandler_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("failureHandler");
    QTest::newRow("SIGSEGV") << SIGSEGV << true;
    QTest::newRow("SIGILL") << SIGILL << true;
    QTest::newRow("SIGFPE") << SIGFPE << true;
    QTest::newRow("SIGABRT") << SIGABRT << true;
    QTest::newRow("SIGBUS") << SIGBUS << true;
    QTest::newRow("SIGTERM") << SIGTERM << false;
  }
  void onlyCrashSignalsGoToTheFailureHandler() {
    QFETCH(int, signal);
    QFETCH(bool, failureHandler);
    if (!gGlog) {
      static TempWorkDir wd;
      char name[] = "mouldmonitor";
      char* argv[] = {name, nullptr};
      MonitorStart::StartFileLog(argv);
    }
    const void* now = Handler(signal);
    if (failureHandler) {
      QVERIFY(now != Handler(SIGTERM));
      QVERIFY(now != before_.value(signal));  // not Qt Test's crash handler either
    } else {
      QCOMPARE(now, reinterpret_cast<const void*>(SIG_DFL));
    }
  }

  // The built program starts in a working directory made from the factory
  // data, writes its log and stays up.
  void programStartsAndStaysUp() {
    TempWorkDir wd;
    QProcess p;
    p.setWorkingDirectory(wd.path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(MM_MONITOR_EXE), {});
    QVERIFY(p.waitForStarted());
    QTest::qWait(1500);
    QCOMPARE(p.state(), QProcess::Running);
    p.terminate();
    if (!p.waitForFinished(5000)) p.kill();
    const QStringList lines = FileLogMessages(wd.filePath(QStringLiteral("cnt_net/cnt_log_app")));
    QVERIFY2(!lines.isEmpty(), p.readAll().constData());
    QCOMPARE(lines.first(), QStringLiteral("13.61.27.3 release"));
  }

 private:
  // The function a signal is handled by (or SIG_DFL, SIG_IGN).
  static const void* Handler(int signal) {
    struct sigaction now;
    if (sigaction(signal, nullptr, &now) != 0) return nullptr;
    return (now.sa_flags & SA_SIGINFO) ? reinterpret_cast<const void*>(now.sa_sigaction)
                                       : reinterpret_cast<const void*>(now.sa_handler);
  }
  QHash<int, const void*> before_;
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
