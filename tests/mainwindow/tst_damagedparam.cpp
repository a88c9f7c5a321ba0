#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include "app/mojuwizard.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "tests/mainwindow/startupfixture.h"

namespace {

// Runs sql on a connection of its own to a file of the working directory.
bool Exec(const StartupFixture& f, const QString& file, const QString& sql) {
  bool ok = false;
  f.withDatabase(file, [&](QSqlDatabase& db) { ok = QSqlQuery(db).exec(sql); });
  return ok;
}

bool HasTable(const StartupFixture& f, const QString& file, const QString& table) {
  return Exec(f, file, QStringLiteral("SELECT count(*) FROM %1").arg(table));
}

}  // namespace

// Mended: a PARAM.db without its table sysparam counts as one that cannot be
// opened: the English message of entry 160, the damaged file kept aside (its
// ROI tables are not lost), the factory copy put in place and a reboot asked
// of the host-actions layer; the start-up goes on without touching the files.
class TestDamagedParam : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void restoredAndRebooted();
  void nothingElseIsLost();

 private:
  StartupFixture* f = nullptr;
  MoJuWizard* win = nullptr;
};

void TestDamagedParam::initTestCase() {
  f = new StartupFixture;
  QVERIFY(HasTable(*f, QStringLiteral("PARAM.db"), QStringLiteral("cammer0")));
  QVERIFY(Exec(*f, QStringLiteral("PARAM.db"), QStringLiteral("DROP TABLE sysparam")));
  QVERIFY(Exec(*f, QStringLiteral("RECORD.db"),
               QStringLiteral("INSERT INTO RECORD (recordtime, recordpassword, remarks) "
                              "VALUES ('07.00.00', 'x', 'earlier entry')")));
  win = f->start(1);
  QVERIFY(win);
}

void TestDamagedParam::restoredAndRebooted() {
  const QStringList questions = f->questions();
  QVERIFY(!questions.isEmpty());
  QCOMPARE(questions.first(), LanStr(160, 1));
  QCOMPARE(f->reboots(), 1);
  const QStringList actions = StartupFixture::hostActions();
  const int copy = actions.indexOf(QStringLiteral("cp -f ./paraGroup/default/PARAM.db PARAM.db"));
  QVERIFY2(copy >= 0, qPrintable(actions.join(QLatin1Char('\n'))));
  QVERIFY(copy < actions.indexOf(QStringLiteral("reboot")));
  // The restored file is the factory's, with its table.
  QVERIFY(HasTable(*f, QStringLiteral("PARAM.db"), QStringLiteral("sysparam")));
  // The start-up carried on without the settings database.
  QVERIFY(!QSqlDatabase::database(QStringLiteral("dbIn"), false).isOpen());
  QCOMPARE(numCamera, 2);
}

void TestDamagedParam::nothingElseIsLost() {
  const QStringList aside =
      QDir(f->wd.path()).entryList({QStringLiteral("PARAM.db.damaged-*")}, QDir::Files);
  QCOMPARE(aside.size(), 1);
  QVERIFY(HasTable(*f, aside.first(), QStringLiteral("cammer0")));
  QVERIFY(!HasTable(*f, aside.first(), QStringLiteral("sysparam")));
  const QStringList records = f->records();
  QVERIFY(records.contains(QStringLiteral("earlier entry")));
  QVERIFY(records.contains(LanStr(150).arg(2)));
  QVERIFY(HasTable(*f, QStringLiteral("SN.db"), QStringLiteral("sysparam")));
}

QTEST_MAIN(TestDamagedParam)
#include "tst_damagedparam.moc"
