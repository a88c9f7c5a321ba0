#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include "app/monitorstart.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "network/network.h"
#include "platform/hostactions/hostactions.h"
#include "tests/support/logfiles.h"
#include "tests/support/tempworkdir.h"
#include "widgets/skin.h"

#include <QPixmap>

// The start-up before the main window, in a fresh working directory.
class TestStartup : public QObject {
  Q_OBJECT
 private slots:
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
    QCOMPARE(gpPixmapOUT[0]->toImage().pixelColor(1, 1), QImage(QStringLiteral("images/OUT1.png")).pixelColor(1, 1));
    QCOMPARE(gpPixmapOUT[1]->toImage().pixelColor(1, 1), QImage(QStringLiteral("images/OUT0.png")).pixelColor(1, 1));
    QVERIFY(gpPixmapOUT[0]->toImage().pixelColor(1, 1) != gpPixmapOUT[1]->toImage().pixelColor(1, 1));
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
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
