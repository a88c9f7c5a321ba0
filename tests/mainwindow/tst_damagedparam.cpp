#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include "app/mojuwizard.h"
#include "core/controlport.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/wizardpara.h"
#include "tests/mainwindow/startupfixture.h"
#include "tests/support/tornfile.h"
#include "tools/ioboardemu/ioboardemulator.h"
#include "widgets/colorbutton.h"
#include "widgets/messagebox.h"

// Built twice: MM_DAMAGE_PAGES 0 drops the table sysparam, 1 overwrites the
// data pages and leaves the first page (and so the table list) intact, as a
// torn write does.
#ifndef MM_DAMAGE_PAGES
#define MM_DAMAGE_PAGES 0
#endif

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

// Mended: a PARAM.db without its table sysparam, or one whose data pages are
// damaged while its first page is intact (it passed the start-up check, and
// the monitor ran on built-in settings), counts as one that cannot be
// opened: the English message of entry 160, the damaged file kept aside (its
// ROI tables are not lost), the factory copy put in place and a reboot asked
// of the host-actions layer; the start-up goes on without touching the
// files. Mended too: the message waits for the operator only once the IO
// board is polled with clamping forbidden.
class TestDamagedParam : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void restoredAndRebooted();
  void nothingElseIsLost();
  void boardHeldTheMachineWhileTheBoxWaited();

 private:
  StartupFixture* f = nullptr;  // never freed, like the monitor's own objects
  IoBoardEmulator* board = nullptr;
  MoJuWizard* win = nullptr;
  QByteArray damaged;  // PARAM.db as the start-up found it
};

void TestDamagedParam::initTestCase() {
  f = new StartupFixture;
  board = new IoBoardEmulator;
  QVERIFY(board->isValid());
  qputenv("MOULD_IO_DEVICE", board->devicePath().toLocal8Bit());
  QVERIFY(HasTable(*f, QStringLiteral("PARAM.db"), QStringLiteral("cammer0")));
  if (MM_DAMAGE_PAGES) QVERIFY(OverwriteAfterFirstPage(f->wd.filePath(QStringLiteral("PARAM.db"))));
  else QVERIFY(Exec(*f, QStringLiteral("PARAM.db"), QStringLiteral("DROP TABLE sysparam")));
  damaged = FileContents(f->wd.filePath(QStringLiteral("PARAM.db")));
  QVERIFY(Exec(*f, QStringLiteral("RECORD.db"),
               QStringLiteral("INSERT INTO RECORD (recordtime, recordpassword, remarks) "
                              "VALUES ('07.00.00', 'x', 'earlier entry')")));
  // A box is answered only once the board has been polled and drives
  // clamping forbidden (logical output 0 on, with its inversion).
  f->answerWhen([this] {
    if (!gpWPara || board->pollCount() == 0) return false;
    const int level = (board->outputWord() >> IoOutput::Clmp) & 1;
    return (level ^ (gpWPara->outInitState[IoOutput::Clmp] ? 1 : 0)) == 1;
  });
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
  QCOMPARE(FileContents(f->wd.filePath(QStringLiteral("PARAM.db"))),
           FileContents(f->wd.filePath(QStringLiteral("paraGroup/default/PARAM.db"))));
  QVERIFY(HasTable(*f, QStringLiteral("PARAM.db"), QStringLiteral("sysparam")));
  // The start-up carried on without the settings database; the box's
  // button, English for the message, reads in the language in force again.
  QVERIFY(!QSqlDatabase::database(QStringLiteral("dbIn"), false).isOpen());
  QCOMPARE(numCamera, 2);
  QCOMPARE(gpWarnBox->pConfirmButton->text(), LanStr(121));
}

void TestDamagedParam::nothingElseIsLost() {
  const QStringList aside =
      QDir(f->wd.path()).entryList({QStringLiteral("PARAM.db.damaged-*")}, QDir::Files);
  QCOMPARE(aside.size(), 1);
  QCOMPARE(FileContents(f->wd.filePath(aside.first())), damaged);
  if (!MM_DAMAGE_PAGES) {
    QVERIFY(HasTable(*f, aside.first(), QStringLiteral("cammer0")));
    QVERIFY(!HasTable(*f, aside.first(), QStringLiteral("sysparam")));
  }
  const QStringList records = f->records();
  QVERIFY(records.contains(QStringLiteral("earlier entry")));
  QVERIFY(records.contains(LanStr(150).arg(2)));
  QVERIFY(HasTable(*f, QStringLiteral("SN.db"), QStringLiteral("sysparam")));
}

void TestDamagedParam::boardHeldTheMachineWhileTheBoxWaited() {
  const QList<bool> ready = f->answeredReady();
  QCOMPARE(ready.size(), f->questions().size());
  for (bool r : ready) QVERIFY(r);
  QVERIFY(!f->clampWhileBoxShown().isEmpty());
  const int inverted = gpWPara->outInitState[IoOutput::Clmp] ? 1 : 0;
  for (int clamp : f->clampWhileBoxShown()) QCOMPARE(clamp ^ inverted, 1);
}

QTEST_MAIN(TestDamagedParam)
#include "tst_damagedparam.moc"
