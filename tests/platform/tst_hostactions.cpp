/*
 * Checks HostActions from outside: what it records, what result it hands back, and which
 * operations really touch the disk. The recorded lines, configured results and reboot handler are
 * set through static calls and outlive a test, so init() resets the first two and the reboot test
 * takes its handler away again. Tests that perform actions first create a TempWorkDir, then
 * compare the returned value, the recorded text and the file system.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "platform/hostactions/hostactions.h"
#include "tests/support/tempworkdir.h"

// The host-actions layer records instead of acting unless the panel's switch
// is set, runs programs as argument lists and keeps file work inside the
// working directory.
class TestHostActions : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test calls this before every test function and every data row. It matters for more than
  // tidiness: configuredResultIsReturned leaves a failing mount behind, and a "live" inherited
  // from the environment would let the commands below really run.
  void init() {
    HostActions::clearRecorded();
    HostActions::clearResults();
    qunsetenv("MOULD_HOST_ACTIONS");
  }

  void onlyTheExactSwitchIsLive_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("live");
    // A null QByteArray stands for an absent variable. The near misses "Live" and "live " show
    // that neither case nor a trailing blank is forgiven.
    QTest::newRow("unset") << QByteArray() << false;
    QTest::newRow("recorded") << QByteArray("recorded") << false;
    QTest::newRow("one") << QByteArray("1") << false;
    QTest::newRow("capital") << QByteArray("Live") << false;
    QTest::newRow("blank") << QByteArray("live ") << false;
    QTest::newRow("live") << QByteArray("live") << true;
  }
  void onlyTheExactSwitchIsLive() {
    QFETCH(QByteArray, value);
    QFETCH(bool, live);
    if (value.isNull()) qunsetenv("MOULD_HOST_ACTIONS");
    else qputenv("MOULD_HOST_ACTIONS", value);
    QCOMPARE(HostActions::isLive(), live);
    qunsetenv("MOULD_HOST_ACTIONS");
  }

  // Absolute system paths move under the system root when one is set.
  void systemPathsFollowTheSystemRoot_data() {
    QTest::addColumn<QByteArray>("root");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    const QString dev = QStringLiteral("/proc/net/dev");
    // Null means the variable is absent, "" that it is set but empty; both must leave the path as
    // it is.
    QTest::newRow("unset") << QByteArray() << dev << dev;
    QTest::newRow("empty") << QByteArray("") << dev << dev;
    QTest::newRow("root") << QByteArray("/tmp/sysroot") << dev
                          << QStringLiteral("/tmp/sysroot/proc/net/dev");
    QTest::newRow("root with slash")
        << QByteArray("/tmp/sysroot/") << QStringLiteral("/etc/hostname")
        << QStringLiteral("/tmp/sysroot/etc/hostname");
    // The root's own slash must not double up: "/" with "/etc/hosts" stays "/etc/hosts", not
    // "//etc/hosts".
    QTest::newRow("slash root") << QByteArray("/") << QStringLiteral("/etc/hosts")
                                << QStringLiteral("/etc/hosts");
    QTest::newRow("relative root")
        << QByteArray("sys") << QStringLiteral("/opt") << QStringLiteral("sys/opt");
    QTest::newRow("relative path kept")
        << QByteArray("/tmp/sysroot") << QStringLiteral("PARAM.db") << QStringLiteral("PARAM.db");
  }
  void systemPathsFollowTheSystemRoot() {
    QFETCH(QByteArray, root);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    const QByteArray before = qgetenv("MOULD_SYSTEM_ROOT");
    // qgetenv gives an empty array for both an absent and an empty variable, so the presence is
    // kept separately to restore the right one.
    const bool had = qEnvironmentVariableIsSet("MOULD_SYSTEM_ROOT");
    if (root.isNull()) qunsetenv("MOULD_SYSTEM_ROOT");
    else qputenv("MOULD_SYSTEM_ROOT", root);
    // The result is held until the environment is restored, because a failing QCOMPARE returns
    // from the function at once.
    const QString got = HostActions::SystemPath(path);
    if (had) qputenv("MOULD_SYSTEM_ROOT", before);
    else qunsetenv("MOULD_SYSTEM_ROOT");
    QCOMPARE(got, expected);
  }

  // A recorded command still reports success. Had touch really run, the marker file would exist.
  void runRecordsAndDoesNotExecute() {
    TempWorkDir wd(false);
    QVERIFY(wd.isValid());
    const QString marker = wd.filePath(QStringLiteral("ran"));
    HostResult r = HostActions::run(QStringLiteral("touch"), {marker});
    QVERIFY(r.ok());
    QVERIFY(!QFileInfo::exists(marker));
    QCOMPARE(HostActions::recorded(), QStringList{QStringLiteral("touch ") + marker});

    QFile log(HostActions::logFileName());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY2(text.contains(QStringLiteral("[recorded] touch ") + marker), qPrintable(text));
  }

  // A result set under a bare program name applies whatever the arguments are; umount has none set
  // and gets the default success.
  void configuredResultIsReturned() {
    TempWorkDir wd(false);
    HostResult fail;
    fail.exitCode = 32;
    fail.output = "mount: no medium";
    HostActions::setResult(QStringLiteral("mount"), fail);
    const HostResult r = HostActions::run(QStringLiteral("mount"),
                                          {QStringLiteral("/dev/sda1"), QStringLiteral("/opt")});
    QCOMPARE(r.exitCode, 32);
    QCOMPARE(r.output, QByteArray("mount: no medium"));
    QVERIFY(!r.ok());
    QVERIFY(HostActions::run(QStringLiteral("umount"), {QStringLiteral("/opt")}).ok());
  }

  // A result set for one whole command line wins over the program's.
  void commandLineResultWinsOverTheProgramsResult() {
    TempWorkDir wd(false);
    // lineMounts sets only its output, so ok() below rests on the default exit code.
    HostResult programFails, lineMounts;
    programFails.exitCode = 32;
    lineMounts.output = "mounted";
    HostActions::setResult(QStringLiteral("mount"), programFails);
    HostActions::setResult(QStringLiteral("mount /dev/sdc1 /opt"), lineMounts);
    // /dev/sdb1 matches only the program's entry and gives 32; /dev/sdc1 matches the whole line
    // and succeeds.
    QCOMPARE(HostActions::run(QStringLiteral("mount"),
                              {QStringLiteral("/dev/sdb1"), QStringLiteral("/opt")})
                 .exitCode,
             32);
    const HostResult r = HostActions::run(QStringLiteral("mount"),
                                          {QStringLiteral("/dev/sdc1"), QStringLiteral("/opt")});
    QVERIFY(r.ok());
    QCOMPARE(r.output, QByteArray("mounted"));
    HostActions::clearResults();
    QVERIFY(HostActions::run(QStringLiteral("mount"),
                             {QStringLiteral("/dev/sdb1"), QStringLiteral("/opt")})
                .ok());
  }

  // Each argument with special characters is shown in single quotes. The quote in it's closes the
  // quoting, adds an escaped quote and reopens it: 'it'\''s'.
  void argumentsAreShownQuotedNeverSplit() {
    TempWorkDir wd(false);
    HostActions::run(QStringLiteral("echo"),
                     {QStringLiteral("a b; rm -rf /"), QStringLiteral("it's")});
    QCOMPARE(HostActions::recorded().last(), QStringLiteral("echo 'a b; rm -rf /' 'it'\\''s'"));
  }

  void rebootAndPowerOffGoToTheHandlerOnly() {
    TempWorkDir wd(false);
    QStringList asked;
    HostActions::setRebootHandler([&asked](const QString& a) { asked << a; });
    HostActions::reboot();
    HostActions::powerOff();
    // The handler holds a reference to the local list and init() does not reset it, so it must go
    // before this function ends.
    HostActions::setRebootHandler({});
    QCOMPARE(asked, (QStringList{QStringLiteral("reboot"), QStringLiteral("init 0")}));
    QCOMPARE(HostActions::recorded(), asked);
  }

  void clockIsOnlyRecorded() {
    TempWorkDir wd(false);
    const QDateTime before = QDateTime::currentDateTime();
    QVERIFY(HostActions::setClock(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6))));
    // A clock really set to 2001 would differ by years; the 60 s only allow for the test's own
    // running time.
    QVERIFY(qAbs(QDateTime::currentDateTime().secsTo(before)) < 60);
    QCOMPARE(HostActions::recorded(), QStringList{QStringLiteral("set clock 2001-02-03T04:05:06")});
  }

  void fileWorkInsideTheWorkDirIsReal() {
    TempWorkDir wd(false);
    QVERIFY(HostActions::makePath(QStringLiteral("./a/b/c")));
    QVERIFY(QDir(QStringLiteral("a/b/c")).exists());
    QFile f(QStringLiteral("a/src.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("day one");
    // Closing flushes QFile's buffer, so the copy finds the full text on disk.
    f.close();
    QVERIFY(HostActions::copyFile(QStringLiteral("a/src.txt"), QStringLiteral("a/b/copy.txt")));
    QVERIFY(HostActions::moveFile(QStringLiteral("a/b/copy.txt"), QStringLiteral("moved.txt")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("a/b/copy.txt")));
    QFile moved(QStringLiteral("moved.txt"));
    QVERIFY(moved.open(QIODevice::ReadOnly));
    QCOMPARE(moved.readAll(), QByteArray("day one"));
    QVERIFY(HostActions::removeFile(QStringLiteral("moved.txt")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("moved.txt")));
    // Inside the working directory a missing source is a real failure, not a recorded success.
    QVERIFY(!HostActions::copyFile(QStringLiteral("missing.txt"), QStringLiteral("x.txt")));
  }

  void fileWorkOutsideIsOnlyRecorded() {
    TempWorkDir wd(false);
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    const QString target = outside.filePath(QStringLiteral("made"));
    QVERIFY(!HostActions::isInsideWorkDir(target));
    // Outside, the call returns true although nothing is made, so callers can't tell from the
    // result.
    QVERIFY(HostActions::makePath(target));
    QVERIFY(!QFileInfo::exists(target));
    QFile f(QStringLiteral("local.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // The source lies inside, but the destination alone is enough to keep the copy from happening.
    QVERIFY(
        HostActions::copyFile(QStringLiteral("local.txt"), outside.filePath(QStringLiteral("x"))));
    QVERIFY(!QFileInfo::exists(outside.filePath(QStringLiteral("x"))));
    QVERIFY(HostActions::recorded().contains(QStringLiteral("mkdir -p ") + target));
  }

  void insideTestSeesThroughDotsAndLinks() {
    TempWorkDir wd(false);
    QTemporaryDir outside;
    // The link's name lies inside while its target does not, so comparing path text alone would
    // accept escape/file.
    QVERIFY(QFile::link(outside.path(), QStringLiteral("escape")));
    QVERIFY(HostActions::isInsideWorkDir(QStringLiteral("./x/../y")));
    // None of these directories exist yet, so the check must also work for paths still to be
    // created.
    QVERIFY(HostActions::isInsideWorkDir(QStringLiteral("not/yet/made.db")));
    QVERIFY(!HostActions::isInsideWorkDir(QStringLiteral("../sibling")));
    QVERIFY(!HostActions::isInsideWorkDir(QStringLiteral("escape/file")));
    QVERIFY(!HostActions::isInsideWorkDir(QStringLiteral("/etc/passwd")));
  }
};

// The guiless main creates a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestHostActions)
#include "tst_hostactions.moc"
