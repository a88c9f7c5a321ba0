// The settings dialog's system helpers: the USB stick mounted on "/opt"
// through the host-actions layer (scripted results), the waits, and the
// exit that ends the process with its status.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "core/systemhelpers.h"
#include "platform/hostactions/hostactions.h"
#include "tests/support/tempworkdir.h"

namespace {

const QString kUmount = QStringLiteral("umount /opt");
const QString kMountSdb1 = QStringLiteral("mount -t vfat -o nosuid,nodev,noexec /dev/sdb1 /opt");
const QString kMountSdc1 = QStringLiteral("mount -t vfat -o nosuid,nodev,noexec /dev/sdc1 /opt");
constexpr char kExitChild[] = "--exit-child";

HostResult Result(bool started, int exitCode) {
  HostResult r;
  r.started = started;
  r.exitCode = exitCode;
  return r;
}

}  // namespace

class TestSystemHelpers : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    HostActions::clearRecorded();
    HostActions::clearResults();
  }

  // Results scripted per command line: the commands run, in order, and the
  // outcome. A mount fails when it did not start, ended by a signal (exit
  // code -1) or exited non-zero; the umount's outcome does not count.
  void findUMountsTheFirstPartitionThatMounts_data() {
    QTest::addColumn<QList<int>>("exitCodes");  // umount, sdb1, sdc1; -2 = not started
    QTest::addColumn<int>("found");
    QTest::addColumn<QStringList>("commands");
    QTest::newRow("sdb1 mounts") << QList<int>{0, 0, 0} << 1 << QStringList{kUmount, kMountSdb1};
    QTest::newRow("sdb1 fails, sdc1 mounts")
        << QList<int>{0, 32, 0} << 1 << QStringList{kUmount, kMountSdb1, kMountSdc1};
    QTest::newRow("both fail") << QList<int>{0, 32, 32} << 0
                               << QStringList{kUmount, kMountSdb1, kMountSdc1};
    QTest::newRow("a mount ended by a signal fails")
        << QList<int>{0, -1, 0} << 1 << QStringList{kUmount, kMountSdb1, kMountSdc1};
    QTest::newRow("a mount that did not start fails")
        << QList<int>{0, -2, -2} << 0 << QStringList{kUmount, kMountSdb1, kMountSdc1};
    QTest::newRow("the umount's failure is ignored")
        << QList<int>{1, 0, 0} << 1 << QStringList{kUmount, kMountSdb1};
  }
  void findUMountsTheFirstPartitionThatMounts() {
    QFETCH(QList<int>, exitCodes);
    QFETCH(int, found);
    QFETCH(QStringList, commands);
    TempWorkDir wd(false);
    const QStringList lines{kUmount, kMountSdb1, kMountSdc1};
    for (int i = 0; i < lines.size(); ++i)
      HostActions::setResult(lines[i],
                             Result(exitCodes[i] != -2, exitCodes[i] == -2 ? -1 : exitCodes[i]));
    QCOMPARE(FindU(), found);
    QCOMPARE(HostActions::recorded(), commands);
  }

  void stopWtdWaitsASecond() {
    QElapsedTimer clock;
    clock.start();
    StopWTD();
    QVERIFY(clock.elapsed() >= 1000);
  }

  // Exit ends the event loops after its second and the process returns the
  // status (run in a process of its own).
  void exitEndsTheProcessWithItsStatus() {
    QProcess child;
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(),
                {QLatin1String(kExitChild), QStringLiteral("3")});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 3);
    QVERIFY(clock.elapsed() >= 1000);
  }
};

int main(int argc, char** argv) {
  if (argc == 3 && qstrcmp(argv[1], kExitChild) == 0) {
    QCoreApplication app(argc, argv);
    const int status = QByteArray(argv[2]).toInt();
    QTimer::singleShot(0, [status] { Exit(status); });
    return app.exec();  // as the monitor's main returns it
  }
  QCoreApplication app(argc, argv);
  TestSystemHelpers test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_systemhelpers.moc"
