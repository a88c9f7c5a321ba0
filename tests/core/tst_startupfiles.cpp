/*
 * Runs the checks made on start-up files against real files: whether a pending update script may
 * run, and whether a database is usable or has to be set aside and replaced. The two table-driven
 * tests prepare a file according to the row's "kind", call the code under test and compare its
 * outcome with the row's. File names are relative, so each test sets up its TempWorkDir before it
 * touches a file. Whether the script ran is read from the command list that HostActions records.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <unistd.h>

#include "core/databasecheck.h"
#include "core/updatescript.h"
#include "platform/hostactions/hostactions.h"
#include "tests/support/tempworkdir.h"
#include "tests/support/tornfile.h"

// The files the start-up looks at before anything else: the pending update
// script and the three databases.
class TestStartupFiles : public QObject {
  Q_OBJECT
 private slots:
  void updateScriptRunsOnlyWhenSafe_data();
  void updateScriptRunsOnlyWhenSafe();
  void databaseCountsOnlyWithItsTable_data();
  void databaseCountsOnlyWithItsTable();
  void damagedDatabaseIsKeptAside();
};

void TestStartupFiles::updateScriptRunsOnlyWhenSafe_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<int>("verdict");
  QTest::newRow("none") << "none" << int(UpdateScript::Verdict::Absent);
  // Other users may read this script; only their right to write makes the difference to the next
  // row.
  QTest::newRow("own, not writable by others") << "safe" << int(UpdateScript::Verdict::Run);
  // Mended: anything else is logged, not run, and removed.
  QTest::newRow("writable by others") << "world-writable" << int(UpdateScript::Verdict::Refused);
  QTest::newRow("symbolic link") << "link" << int(UpdateScript::Verdict::Refused);
  QTest::newRow("folder") << "folder" << int(UpdateScript::Verdict::Refused);
  QTest::newRow("another user's") << "foreign" << int(UpdateScript::Verdict::Refused);
}

void TestStartupFiles::updateScriptRunsOnlyWhenSafe() {
  QFETCH(QString, kind);
  QFETCH(int, verdict);
  // The row "none" prepares nothing and expects Absent, so this directory must start without an
  // update.sh.
  TempWorkDir wd(false);
  const QString name = QStringLiteral("update.sh");
  // Permissions are set explicitly after the write, so the umask of the test run has no say in the
  // verdict.
  auto write = [&](const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                             QFile::ReadOther));
  };
  // These three kinds start from the same acceptable file; the steps below then spoil one property
  // each, so a refusal can only come from that property.
  if (kind == QLatin1String("safe") || kind == QLatin1String("world-writable") ||
      kind == QLatin1String("foreign"))
    write(name);
  if (kind == QLatin1String("world-writable"))
    QVERIFY(QFile(name).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                       QFile::ReadOther | QFile::WriteOther));
  if (kind == QLatin1String("foreign")) {
    // Only this row is skipped without root; the other rows still run.
    if (geteuid() != 0) QSKIP("giving a file to another user needs root");
    QCOMPARE(chown(qPrintable(name), 65534, 65534), 0);
  }
  if (kind == QLatin1String("link")) {
    // The target would be accepted under its own name, so the refusal is due to the link alone.
    write(QStringLiteral("target.sh"));
    QVERIFY(QFile::link(QStringLiteral("target.sh"), name));
  }
  if (kind == QLatin1String("folder")) QVERIFY(QDir().mkdir(name));

  // The recorded list outlives a row, so a "./update.sh" left from an earlier one would otherwise
  // be taken for a run in this one.
  HostActions::clearRecorded();
  QString why;
  // Check has to come before RunPending, which removes the file; asked afterwards, it would find
  // nothing to judge.
  QCOMPARE(int(UpdateScript::Check(&why)), verdict);
  if (verdict == int(UpdateScript::Verdict::Refused)) QVERIFY(!why.isEmpty());
  QCOMPARE(int(UpdateScript::RunPending()), verdict);
  // Compared as two booleans, so both a missing run and an unwanted one fail.
  QCOMPARE(HostActions::recorded().contains(QStringLiteral("./update.sh")),
           verdict == int(UpdateScript::Verdict::Run));
  // QFileInfo::exists follows links and is false for a dangling one, hence the separate isSymLink
  // test. A folder is left out: nothing is asserted about what becomes of it.
  if (kind != QLatin1String("folder"))
    QVERIFY(!QFileInfo(name).isSymLink() && !QFileInfo::exists(name));
  // Removing the refused link must not reach through to the file it points to.
  if (kind == QLatin1String("link")) QVERIFY(QFileInfo::exists(QStringLiteral("target.sh")));
}

void TestStartupFiles::databaseCountsOnlyWithItsTable_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<bool>("usable");
  QTest::newRow("factory file") << "good" << true;
  // Mended: the driver would create these empty and report them open.
  QTest::newRow("missing") << "missing" << false;
  QTest::newRow("without its table") << "notable" << false;
  QTest::newRow("not a database") << "garbage" << false;
  QTest::newRow("a folder") << "folder" << false;
  // Mended: the first page, and so the table list, intact; the data pages
  // overwritten, as by a torn write.
  QTest::newRow("data pages overwritten") << "torn" << false;
}

void TestStartupFiles::databaseCountsOnlyWithItsTable() {
  QFETCH(QString, kind);
  QFETCH(bool, usable);
  // Unlike the script test, this one relies on the directory coming with a PARAM.db: "good" uses
  // it untouched and other kinds damage or remove it.
  TempWorkDir wd;
  const QString file = QStringLiteral("PARAM.db");
  if (kind == QLatin1String("missing")) QVERIFY(QFile::remove(file));
  if (kind == QLatin1String("folder")) {
    QVERIFY(QFile::remove(file));
    QVERIFY(QDir().mkdir(file));
  }
  if (kind == QLatin1String("garbage")) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(4096, 'x'));
  }
  if (kind == QLatin1String("torn")) QVERIFY(OverwriteAfterFirstPage(file));
  {
    // The connection and query objects live in this block so that they are gone before
    // removeDatabase, which otherwise warns that the connection is still in use.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    if (kind == QLatin1String("notable")) {
      db.setDatabaseName(file);
      QVERIFY(db.open());
      QSqlQuery q(db);
      // Leaves a valid database that opens without error, so only the look for the table can
      // reject it.
      QVERIFY(q.exec(QStringLiteral("DROP TABLE sysparam")));
      q.finish();
      db.close();
    }
    QString why;
    QCOMPARE(DatabaseCheck::OpenWithTable(db, file, QStringLiteral("sysparam"), &why), usable);
    // A rejected file must not leave its connection open.
    QCOMPARE(db.isOpen(), usable);
    if (!usable) QVERIFY(!why.isEmpty());
    // The table is still listed in this file, so finding its name is not enough. The start of the
    // message shows that the damage was noticed, not some other reason.
    if (kind == QLatin1String("torn"))
      QVERIFY2(why.startsWith(QLatin1String("it is damaged")), qPrintable(why));
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("check"));
  if (kind == QLatin1String("missing")) QVERIFY(!QFileInfo::exists(file));  // not created
}

void TestStartupFiles::damagedDatabaseIsKeptAside() {
  TempWorkDir wd;
  QFile damaged(QStringLiteral("RECORD.db"));
  QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
  damaged.write("not a database, but the day's entries may still be read from it");
  damaged.close();
  QVERIFY(DatabaseCheck::KeepAsideAndRestore(QStringLiteral("RECORD.db"),
                                             QStringLiteral("RECORDNULL.db")));
  // The rest of the name is chosen by the code under test, hence the wildcard; exactly one copy
  // must exist.
  const QStringList aside = QDir().entryList({QStringLiteral("RECORD.db.damaged-*")}, QDir::Files);
  QCOMPARE(aside.size(), 1);
  QFile kept(aside.first());
  QVERIFY(kept.open(QIODevice::ReadOnly));
  QVERIFY(kept.readAll().startsWith("not a database"));
  QFile restored(QStringLiteral("RECORD.db")), empty(QStringLiteral("RECORDNULL.db"));
  QVERIFY(restored.open(QIODevice::ReadOnly) && empty.open(QIODevice::ReadOnly));
  // The restored file is a byte-for-byte copy, and the empty database it came from is still there
  // for another time.
  QCOMPARE(restored.readAll(), empty.readAll());
  // A missing source: reported, the file stays aside.
  QVERIFY(!DatabaseCheck::KeepAsideAndRestore(QStringLiteral("SN.db"),
                                              QStringLiteral("paraGroup/default/none.db")));
}

QTEST_MAIN(TestStartupFiles)
#include "tst_startupfiles.moc"
