#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

#include "app/mojuwizard.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/wizardpara.h"
#include "tests/mainwindow/startupfixture.h"
#include "tests/support/filelog.h"
#include "widgets/messagebox.h"

namespace {

const QByteArray kDamagedCounts("120 3 7 0 \0\0\0\0 0 0", 20);  // a torn write

}  // namespace

// Mended: damage that the start-up check cannot see never passes silently.
// A settings row that exists but cannot be read (PARAM.db is sound) is
// logged, recorded once and shown to the operator once; a damaged
// "count.txt" is kept aside and recorded, and only then do the counters
// start at 0.
class TestDamagedSettings : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void unreadableRowIsToldOnce();
  void damagedCountersAreKeptAside();

 private:
  StartupFixture* f = nullptr;  // never freed, like the monitor's own objects
};

void TestDamagedSettings::initTestCase() {
  f = new StartupFixture;
  bool written = false;
  f->withDatabase(QStringLiteral("PARAM.db"), [&](QSqlDatabase& db) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE sysparam SET value = ? WHERE name = 'sharp'"));
    q.addBindValue(QStringLiteral("4 #~ 4 4"));
    written = q.exec() && q.numRowsAffected() == 1;
  });
  QVERIFY(written);
  QFile count(f->wd.filePath(QStringLiteral("count.txt")));
  QVERIFY(count.open(QIODevice::WriteOnly));
  QCOMPARE(count.write(kDamagedCounts), qint64(kDamagedCounts.size()));
  count.close();
  QVERIFY(f->start(1));
}

void TestDamagedSettings::unreadableRowIsToldOnce() {
  QCOMPARE(f->reboots(), 0);  // the file is sound: nothing is restored
  QCOMPARE(WizardPara::UnreadableRows(), QStringList{QStringLiteral("sharp")});
  const QString text = LanStr(160) + QStringLiteral(" (sharp)");
  QCOMPARE(f->records().count(text), 1);
  int shown = 0;
  for (const QString& box : f->boxesShown()) shown += box.contains(text) ? 1 : 0;
  QCOMPARE(shown, 1);
  QVERIFY(gpWarnBox->isVisible());
  QVERIFY(gpWarnBox->text().contains(text));
  int logged = 0;
  for (const QString& line : FileLogMessages(f->wd.filePath(QStringLiteral("cnt_net/cnt_log_app"))))
    logged += line.contains(QLatin1String("could not be read (sharp)")) ? 1 : 0;
  QCOMPARE(logged, 1);
  // The readable values of the row are kept; the unreadable one reads 0.
  QCOMPARE(gpWPara->sharp[0], 4);
  QCOMPARE(gpWPara->sharp[1], 0);
  QCOMPARE(gpWPara->sharp[3], 4);
}

void TestDamagedSettings::damagedCountersAreKeptAside() {
  for (int i = 0; i < kMaxCameras; ++i) {
    QCOMPARE(gAllNum[i], 0u);
    QCOMPARE(gFailNum[i], 0u);
  }
  const QStringList aside =
      QDir(f->wd.path()).entryList({QStringLiteral("count.txt.damaged-*")}, QDir::Files);
  QCOMPARE(aside.size(), 1);
  QCOMPARE(FileContents(f->wd.filePath(aside.first())), kDamagedCounts);
  QVERIFY(!QFile::exists(f->wd.filePath(QStringLiteral("count.txt"))));
  QCOMPARE(f->records().count(LanStr(516).arg(aside.first())), 1);
}

QTEST_MAIN(TestDamagedSettings)
#include "tst_damagedsettings.moc"
