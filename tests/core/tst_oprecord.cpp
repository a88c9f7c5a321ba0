#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <memory>

#include <unistd.h>

#include "core/globals.h"
#include "core/lanstr.h"
#include "core/oprecord.h"
#include "core/prodcounters.h"
#include "core/wizardpara.h"
#include "network/netforms.h"
#include "network/network.h"
#include "platform/hostactions/hostactions.h"
#include "tests/support/linkfixture.h"
#include "tests/support/linktestclient.h"
#include "tests/support/tempworkdir.h"

namespace {

struct Row {
  QString time, level, text;
  bool operator==(const Row& o) const {
    return time == o.time && level == o.level && text == o.text;
  }
};

// All rows of table RECORD in the SQLite file path, in insertion order;
// ok is false when the file or the table cannot be read.
QList<Row> Rows(const QString& path, bool* ok = nullptr) {
  QList<Row> rows;
  bool good = false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (QFileInfo(path).isFile() && db.open()) {
      QSqlQuery q(db);
      good = q.exec(
          QStringLiteral("SELECT recordtime, recordpassword, remarks FROM RECORD ORDER BY rowid"));
      while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("probe"));
  if (ok) *ok = good;
  return rows;
}

QList<QString> Texts(const QString& path) {
  QList<QString> t;
  for (const Row& r : Rows(path)) t.append(r.text);
  return t;
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

QStringList Archives() {
  return QDir(QStringLiteral("RECORD"))
      .entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name);
}

}  // namespace

// The operation record, its daily rotation and the production counters, on
// real SQLite files in a working directory made from the factory data.
class TestOpRecord : public QObject {
  Q_OBJECT

  std::unique_ptr<TempWorkDir> wd_;
  std::unique_ptr<OperationRecord> rec_;
  std::unique_ptr<LinkTestClient> client_;
  QDateTime now_;
  int level_ = 0;

  // A record object as the main window's start-up sets it up.
  void makeRecord() {
    rec_ = std::make_unique<OperationRecord>();
    rec_->setClock([this] { return now_; });
    rec_->setLevelProvider([this] { return level_; });
    QVERIFY(rec_->OpenDatabase());
    rec_->PrepareRecordDir();
    OperationRecord::Install(rec_.get());
  }

  // Start-up with "time.txt" holding date; RECORD.db gets one entry first.
  void startWithDate(const QByteArray& date, const QString& entry) {
    QVERIFY(WriteFile(QStringLiteral("time.txt"), date));
    InsertRecord(entry);
    QCOMPARE(Texts(QStringLiteral("RECORD.db")), QList<QString>{entry});
  }

 private slots:
  // The link switched on and a platform client connected to it: what the
  // record forwards is what the client receives.
  void initTestCase() {
    TempWorkDir wd;
    QVERIFY(SetLinkRow(wd.filePath(QStringLiteral("PARAM.db")), kLinkOnRow));
    gpWPara = new WizardPara;
    gpNet = new CNT_Net(nullptr);
    QVERIFY2(gpNet->isListening(), "is port 8890 taken?");
    client_ = std::make_unique<LinkTestClient>();
    QVERIFY(client_->connectToServer());
    QTRY_VERIFY(gpNet->isHeartOk);
    FillLanStr();
  }

  void init() {
    wd_ = std::make_unique<TempWorkDir>();
    QVERIFY(wd_->isValid());
    now_ = QDateTime(QDate(2024, 12, 16), QTime(7, 45, 3));
    level_ = 0;
    gLan = 1;
    *gpWPara = WizardPara();
    gpNet->isOpen = false;
    client_->clearFrames();
    HostActions::clearRecorded();
    makeRecord();
  }

  void cleanup() {
    rec_.reset();
    wd_.reset();
  }

  void insertStoresTextVerbatim_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("quote") << QStringLiteral("operator's change");
    QTest::newRow("comma") << QStringLiteral("Delay 1, from 3 to 4");
    QTest::newRow("line break") << QStringLiteral("line one\r\nline two");
    QTest::newRow("statement") << QStringLiteral("x', 'y'); DELETE FROM RECORD; --");
    QTest::newRow("chinese") << QStringLiteral("程序启动，相机数2");
    QTest::newRow("empty") << QString();
  }
  void insertStoresTextVerbatim() {
    QFETCH(QString, text);
    InsertRecord(QStringLiteral("first"));
    rec_->InsertRecord(text);
    const QList<Row> rows = Rows(QStringLiteral("RECORD.db"));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1], (Row{QStringLiteral("07.45.03"), LanStr(156, 1), text}));
  }

  // The level text of the level in force, in the language in force; earlier
  // rows keep the text they were written with.
  void levelTexts_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("english");
    QTest::newRow("advanced") << 2 << 154 << QStringLiteral("Advanced");
    QTest::newRow("primary") << 1 << 155 << QStringLiteral("Primary");
    QTest::newRow("unlogged") << 0 << 156 << QStringLiteral("Unlogged");
    QTest::newRow("other value") << 7 << 156 << QStringLiteral("Unlogged");
  }
  void levelTexts() {
    QFETCH(int, level);
    QFETCH(int, entry);
    QFETCH(QString, english);
    level_ = level;
    gLan = 1;
    InsertRecord(QStringLiteral("in English"));
    gLan = 0;
    InsertRecord(QStringLiteral("in Chinese"));
    const QList<Row> rows = Rows(QStringLiteral("RECORD.db"));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].level, LanStr(entry, 1));
    QCOMPARE(rows[1].level, LanStr(entry, 0));
    QCOMPARE(OperationRecord::LevelText(level, 1), LanStr(entry, 1));
    QCOMPARE(rows[0].level, english);
    QVERIFY(rows[1].level != english);
  }

  // Forwarded only while the link is on and its server open, and only what
  // was stored.
  void forwardToPlatform_data() {
    QTest::addColumn<int>("linkOn");
    QTest::addColumn<bool>("serverOpen");
    QTest::addColumn<bool>("fileOpens");
    QTest::addColumn<bool>("forwarded");
    QTest::newRow("link off") << 0 << true << true << false;
    QTest::newRow("server not open") << 1 << false << true << false;
    QTest::newRow("link on") << 1 << true << true << true;
    QTest::newRow("record file does not open") << 1 << true << false << false;
  }
  void forwardToPlatform() {
    QFETCH(int, linkOn);
    QFETCH(bool, serverOpen);
    QFETCH(bool, fileOpens);
    QFETCH(bool, forwarded);
    gpWPara->cntNetEnable = linkOn;
    gpNet->isOpen = serverOpen;
    level_ = 2;
    if (!fileOpens) {
      rec_->database().close();
      QVERIFY(QFile::remove(QStringLiteral("RECORD.db")));
      QVERIFY(QDir().mkdir(QStringLiteral("RECORD.db")));  // SQLite cannot open a folder
    }
    InsertRecord(QStringLiteral("Start detection"));
    // A marker sent after it: whatever the record queued arrives before it.
    gpNet->CNT_SendRecord(now_, QStringLiteral("-"), QStringLiteral("marker"));
    QVERIFY(client_->waitFrames(forwarded ? 2 : 1));
    const QList<LinkTestClient::Frame> got = client_->frames();
    QCOMPARE(got.size(), forwarded ? 2 : 1);
    QVERIFY(got.last().body.endsWith("&description=marker"));
    if (forwarded) {
      QCOMPARE(got[0].kind, 1);
      QCOMPARE(QString::fromUtf8(got[0].body),
               NetForms::RecordBody(gpNet->netCard.hostName, LanStr(154, 1), now_,
                                    QStringLiteral("Start detection")));
    }
    if (fileOpens) QCOMPARE(Rows(QStringLiteral("RECORD.db")).size(), 1);
  }

  void clearEmptiesTodayOnly() {
    startWithDate("2024-12-15", QStringLiteral("yesterday"));
    rec_->LoadRecordDate();  // rotates the entry into ./RECORD
    InsertRecord(QStringLiteral("today"));
    rec_->ClearRecord();
    QCOMPARE(Rows(QStringLiteral("RECORD.db")).size(), 0);
    QCOMPARE(Texts(QStringLiteral("RECORD/2024-12-15.db")),
             QList<QString>{QStringLiteral("yesterday")});
  }

  void flushAllClosesTheDatabases() {
    QSqlDatabase in = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dbIn"));
    in.setDatabaseName(QStringLiteral("PARAM.db"));
    QSqlDatabase t = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dbT"));
    t.setDatabaseName(QStringLiteral("SN.db"));
    QVERIFY(in.open() && t.open() && rec_->database().isOpen());
    OperationRecord::FLushAll();
    QVERIFY(!in.isOpen());
    QVERIFY(!t.isOpen());
    QVERIFY(!rec_->database().isOpen());
    in = t = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("dbIn"));
    QSqlDatabase::removeDatabase(QStringLiteral("dbT"));
    InsertRecord(QStringLiteral("after"));  // re-opens on demand
    QCOMPARE(Texts(QStringLiteral("RECORD.db")), QList<QString>{QStringLiteral("after")});
  }

  // First start: "time.txt" is created with today's date, nothing rotates.
  void firstStartWritesTheDate() {
    QVERIFY(QFile::remove(QStringLiteral("time.txt")) ||
            !QFile::exists(QStringLiteral("time.txt")));
    InsertRecord(QStringLiteral("kept"));
    rec_->LoadRecordDate();
    QCOMPARE(ReadFile(QStringLiteral("time.txt")), QByteArray("2024-12-16"));
    QCOMPARE(rec_->recordDate, QStringLiteral("2024-12-16"));
    QVERIFY(Archives().isEmpty());
    QCOMPARE(Texts(QStringLiteral("RECORD.db")), QList<QString>{QStringLiteral("kept")});
  }

  // A start on a later day moves the file under the stored date; the next
  // midnight moves today's; entries then land in the fresh file. Files are
  // moved in-process, never by a shell.
  void rotationOnDateChange() {
    startWithDate("2024-12-14", QStringLiteral("old day"));
    rec_->LoadRecordDate();
    QCOMPARE(Archives(), QStringList{QStringLiteral("2024-12-14.db")});
    QCOMPARE(Texts(QStringLiteral("RECORD/2024-12-14.db")),
             QList<QString>{QStringLiteral("old day")});
    bool ok = false;
    QVERIFY(Rows(QStringLiteral("RECORD.db"), &ok).isEmpty());
    QVERIFY(ok);  // an empty table RECORD
    QCOMPARE(ReadFile(QStringLiteral("time.txt")), QByteArray("2024-12-16"));
    InsertRecord(QStringLiteral("The system is ready, there is 2 cameras"));
    QCOMPARE(Texts(QStringLiteral("RECORD.db")).size(), 1);

    rec_->SlotCheckDate();  // same day: nothing happens
    QCOMPARE(Archives().size(), 1);
    now_ = QDateTime(QDate(2024, 12, 17), QTime(0, 0, 30));
    rec_->SlotCheckDate();
    QCOMPARE(Archives(),
             (QStringList{QStringLiteral("2024-12-14.db"), QStringLiteral("2024-12-16.db")}));
    QCOMPARE(Texts(QStringLiteral("RECORD/2024-12-16.db")).size(), 1);
    QCOMPARE(ReadFile(QStringLiteral("time.txt")), QByteArray("2024-12-17"));
    InsertRecord(QStringLiteral("new day"));
    QCOMPARE(Texts(QStringLiteral("RECORD.db")), QList<QString>{QStringLiteral("new day")});
    for (const QString& line : HostActions::recorded()) {
      QVERIFY2(!line.startsWith(QLatin1String("sh")) && !line.contains(QLatin1String("//")),
               qPrintable(line));
    }
  }

  // The text of "time.txt" never reaches a command or a path: a text that is
  // not a date archives the day under the date the file was last written.
  void dateTextIsNotTrusted_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("path") << QByteArray("../../outside");
    QTest::newRow("shell") << QByteArray("2024-12-10;rm -rf RECORD");
    QTest::newRow("no such day") << QByteArray("2024-02-30");
    QTest::newRow("other format") << QByteArray("10.12.2024");
  }
  void dateTextIsNotTrusted() {
    QFETCH(QByteArray, text);
    startWithDate(text, QStringLiteral("entry"));
    rec_->database().close();
    QFile f(QStringLiteral("RECORD.db"));
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime(QDate(2024, 12, 10), QTime(18, 0)),
                          QFileDevice::FileModificationTime));
    f.close();
    rec_->LoadRecordDate();
    QCOMPARE(Archives(), QStringList{QStringLiteral("2024-12-10.db")});
    QCOMPARE(Texts(QStringLiteral("RECORD/2024-12-10.db")),
             QList<QString>{QStringLiteral("entry")});
    QCOMPARE(ReadFile(QStringLiteral("time.txt")), QByteArray("2024-12-16"));
    QVERIFY(!QFileInfo::exists(wd_->filePath(QStringLiteral("../outside.db"))));
    for (const QString& line : HostActions::recorded())
      QVERIFY2(text.isEmpty() || !line.contains(QString::fromLatin1(text)), qPrintable(line));
  }

  // A move that fails replaces nothing: the day's entries stay in
  // RECORD.db, the date stays, and a later check archives them.
  void failedMoveKeepsTheDay() {
    startWithDate("2024-12-15", QStringLiteral("precious"));
    QVERIFY(QDir().rmdir(QStringLiteral("RECORD")));
    QVERIFY(WriteFile(QStringLiteral("RECORD"), "not a folder"));
    rec_->LoadRecordDate();
    QCOMPARE(Texts(QStringLiteral("RECORD.db")), QList<QString>{QStringLiteral("precious")});
    QCOMPARE(rec_->recordDate, QStringLiteral("2024-12-15"));
    QCOMPARE(ReadFile(QStringLiteral("time.txt")), QByteArray("2024-12-15"));
    InsertRecord(QStringLiteral("still stored"));
    QCOMPARE(Texts(QStringLiteral("RECORD.db")).size(), 2);

    QVERIFY(QFile::remove(QStringLiteral("RECORD")));
    QVERIFY(QDir().mkdir(QStringLiteral("RECORD")));
    rec_->SlotCheckDate();
    QCOMPARE(Texts(QStringLiteral("RECORD/2024-12-15.db")),
             (QList<QString>{QStringLiteral("precious"), QStringLiteral("still stored")}));
    QVERIFY(Rows(QStringLiteral("RECORD.db")).isEmpty());
  }

  // A second rotation for a date already archived keeps both files.
  void secondRotationSameDateKeepsBoth() {
    startWithDate("2024-12-15", QStringLiteral("first"));
    rec_->LoadRecordDate();
    for (const char* text : {"second", "third"}) {
      InsertRecord(QString::fromLatin1(text));
      rec_->recordDate = QStringLiteral("2024-12-15");  // as after a clock set back
      rec_->SlotCheckDate();
    }
    QCOMPARE(Archives(),
             (QStringList{QStringLiteral("2024-12-15.db"), QStringLiteral("2024-12-15_2.db"),
                          QStringLiteral("2024-12-15_3.db")}));
    QCOMPARE(Texts(QStringLiteral("RECORD/2024-12-15.db")),
             QList<QString>{QStringLiteral("first")});
    QCOMPARE(Texts(QStringLiteral("RECORD/2024-12-15_2.db")),
             QList<QString>{QStringLiteral("second")});
    QCOMPARE(Texts(QStringLiteral("RECORD/2024-12-15_3.db")),
             QList<QString>{QStringLiteral("third")});
  }

  // Without "RECORDNULL.db" the fresh file still gets a working, empty table.
  void missingEmptyRecordFile() {
    startWithDate("2024-12-15", QStringLiteral("archived"));
    QVERIFY(QFile::remove(QStringLiteral("RECORDNULL.db")));
    rec_->LoadRecordDate();
    QCOMPARE(Texts(QStringLiteral("RECORD/2024-12-15.db")),
             QList<QString>{QStringLiteral("archived")});
    bool ok = false;
    QVERIFY(Rows(QStringLiteral("RECORD.db"), &ok).isEmpty());
    QVERIFY(ok);
    {
      QSqlDatabase db =
          QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("columns"));
      db.setDatabaseName(QStringLiteral("RECORD.db"));
      QVERIFY(db.open());
      QSqlQuery q(db);
      QVERIFY(q.exec(QStringLiteral("PRAGMA table_info(RECORD)")));
      QStringList columns;
      while (q.next()) columns << q.value(1).toString() + QLatin1Char(' ') + q.value(2).toString();
      QCOMPARE(columns, (QStringList{QStringLiteral("recordtime TEXT"),
                                     QStringLiteral("recordpassword TEXT"),
                                     QStringLiteral("remarks TEXT")}));
      q.finish();
      db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("columns"));
    InsertRecord(QStringLiteral("works"));
    QCOMPARE(Texts(QStringLiteral("RECORD.db")), QList<QString>{QStringLiteral("works")});
  }

  // "time.txt" and "count.txt" are replaced by a rename, never rewritten in
  // place: a second name of the old file keeps the old content whole.
  void filesAreReplacedWhole() {
    QVERIFY(WriteFile(QStringLiteral("time.txt"), "2024-12-15"));
    QVERIFY(WriteFile(QStringLiteral("count.txt"), "1 2 "));
    QCOMPARE(::link("time.txt", "time.old"), 0);
    QCOMPARE(::link("count.txt", "count.old"), 0);
    rec_->LoadRecordDate();
    gAllNum[0] = 5;
    QVERIFY(ProductionCounters::CountWrite());
    QCOMPARE(ReadFile(QStringLiteral("time.txt")), QByteArray("2024-12-16"));
    QCOMPARE(ReadFile(QStringLiteral("time.old")), QByteArray("2024-12-15"));
    QVERIFY(ReadFile(QStringLiteral("count.txt")).startsWith("5 "));
    QCOMPARE(ReadFile(QStringLiteral("count.old")), QByteArray("1 2 "));
    QCOMPARE(QDir().entryList({QStringLiteral("*.txt*")}, QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("count.txt"), QStringLiteral("time.txt")}));
  }

  void countWriteFormat() {
    for (int i = 0; i < kMaxCameras; ++i) gAllNum[i] = gFailNum[i] = 0;
    gAllNum[0] = 120;
    gFailNum[0] = 3;
    gAllNum[7] = 100000000;
    QVERIFY(ProductionCounters::CountWrite());
    QByteArray want = "120 3 ";
    for (int i = 0; i < 12; ++i) want += "0 ";
    want += "100000000 0 ";
    QCOMPARE(ReadFile(QStringLiteral("count.txt")), want);

    for (int i = 0; i < kMaxCameras; ++i) gAllNum[i] = gFailNum[i] = 99;
    ProductionCounters::CountRead();
    QCOMPARE(gAllNum[0], 120u);
    QCOMPARE(gFailNum[0], 3u);
    QCOMPARE(gAllNum[7], 100000000u);
    QCOMPARE(gFailNum[7], 0u);
  }

  void countRead_data() {
    QTest::addColumn<QByteArray>("text");  // "-" for no file
    QTest::addColumn<QList<quint32>>("counts");
    auto c = [](std::initializer_list<quint32> head) {
      QList<quint32> v(head);
      while (v.size() < 16) v.append(0);
      return v;
    };
    QTest::newRow("no file") << QByteArray("-") << c({});
    QTest::newRow("limit") << QByteArray("100000001 -5 100000000 7 ") << c({0, 0, 100000000, 7});
    QTest::newRow("fewer numbers") << QByteArray("4 1 9") << c({4, 1, 9});
    QTest::newRow("line breaks") << QByteArray("4\n1\r\n9\t2") << c({4, 1, 9, 2});
    QTest::newRow("beyond 32 bits") << QByteArray("4294967296 8") << c({0, 8});
    QTest::newRow("empty") << QByteArray() << c({});
    QTest::newRow("signs") << QByteArray("+4 -0 7") << c({4, 0, 7});
  }
  void countRead() {
    QFETCH(QByteArray, text);
    QFETCH(QList<quint32>, counts);
    QFile::remove(QStringLiteral("count.txt"));
    if (text != "-") QVERIFY(WriteFile(QStringLiteral("count.txt"), text));
    for (int i = 0; i < kMaxCameras; ++i) gAllNum[i] = gFailNum[i] = 77;
    ProductionCounters::CountRead();
    QList<quint32> got;
    for (int i = 0; i < kMaxCameras; ++i) got << gAllNum[i] << gFailNum[i];
    QCOMPARE(got, counts);
  }

  // Mended: a file CountWrite cannot have left reset every counter silently.
  // It is now kept aside whole, logged and recorded, and only then do the
  // counters start at 0.
  void damagedCountFile_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("text among the numbers") << QByteArray("12 x 5 3");
    QTest::newRow("zero bytes of a torn write") << QByteArray("120 3 \0\0\0\0", 10);
    QTest::newRow("decimal point") << QByteArray("4.5 1 ");
    QTest::newRow("more than 16 numbers") << QByteArray("1 ").repeated(17);
    QTest::newRow("blanks only") << QByteArray(" \n ");
  }
  void damagedCountFile() {
    QFETCH(QByteArray, text);
    QVERIFY(WriteFile(QStringLiteral("count.txt"), text));
    for (int i = 0; i < kMaxCameras; ++i) gAllNum[i] = gFailNum[i] = 77;
    ProductionCounters::CountRead();
    for (int i = 0; i < kMaxCameras; ++i) {
      QCOMPARE(gAllNum[i], 0u);
      QCOMPARE(gFailNum[i], 0u);
    }
    const QStringList aside =
        QDir().entryList({QStringLiteral("count.txt.damaged-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(ReadFile(aside.first()), text);
    QVERIFY(!QFileInfo::exists(QStringLiteral("count.txt")));
    QCOMPARE(Texts(QStringLiteral("RECORD.db")), QList<QString>{LanStr(516, 1).arg(aside.first())});
  }

  // A well-formed file is read without a trace: nothing kept aside or recorded.
  void wellFormedCountFileLeavesNoTrace() {
    QVERIFY(WriteFile(QStringLiteral("count.txt"), "4 1 9"));
    ProductionCounters::CountRead();
    QCOMPARE(gAllNum[1], 9u);
    QVERIFY(QDir().entryList({QStringLiteral("count.txt.damaged-*")}, QDir::Files).isEmpty());
    QVERIFY(Texts(QStringLiteral("RECORD.db")).isEmpty());
  }

  // Mended: a kill between moving the day's file away and copying the empty
  // one in left no RECORD.db. Now RECORD.db can be opened, with the day's
  // entries, after every step, and a rotation stopped after any step (as by
  // the end of the process) leaves it so; the next start finishes the
  // rotation without archiving the day twice.
  void stoppedRotation_data() {
    QTest::addColumn<int>("stopAfter");  // -1: not stopped
    QTest::newRow("not stopped") << -1;
    QTest::newRow("empty copy made") << int(OperationRecord::RotationStep::EmptyCopyReady);
    QTest::newRow("day archived") << int(OperationRecord::RotationStep::Archived);
  }
  void stoppedRotation() {
    QFETCH(int, stopAfter);
    startWithDate("2024-12-15", QStringLiteral("the day's entry"));
    QList<QList<QString>> seen;  // RECORD.db at each step
    rec_->setRotationHook([&](OperationRecord::RotationStep step) {
      bool ok = false;
      QList<QString> texts;
      for (const Row& r : Rows(QStringLiteral("RECORD.db"), &ok)) texts << r.text;
      seen << (ok ? texts : QList<QString>{QStringLiteral("<no usable RECORD.db>")});
      return int(step) != stopAfter;
    });
    rec_->LoadRecordDate();
    for (const QList<QString>& texts : seen)
      QCOMPARE(texts, QList<QString>{QStringLiteral("the day's entry")});
    QCOMPARE(seen.size(), stopAfter < 0 ? 2 : stopAfter + 1);
    if (stopAfter >= 0) {
      QCOMPARE(ReadFile(QStringLiteral("time.txt")), QByteArray("2024-12-15"));
      InsertRecord(QStringLiteral("after the stop"));  // the file is still in use
      QCOMPARE(Texts(QStringLiteral("RECORD.db")).size(), 2);
      rec_.reset();  // the next start
      makeRecord();
      rec_->LoadRecordDate();
    }
    QVERIFY(!QFileInfo::exists(QLatin1String(OperationRecord::kRotationFile)));
    QCOMPARE(Archives(), QStringList{QStringLiteral("2024-12-15.db")});
    QCOMPARE(Texts(QStringLiteral("RECORD/2024-12-15.db")).first(),
             QStringLiteral("the day's entry"));
    QCOMPARE(Texts(QStringLiteral("RECORD/2024-12-15.db")).size(), stopAfter < 0 ? 1 : 2);
    bool ok = false;
    QVERIFY(Rows(QStringLiteral("RECORD.db"), &ok).isEmpty());
    QVERIFY(ok);
    QCOMPARE(ReadFile(QStringLiteral("time.txt")), QByteArray("2024-12-16"));
  }

  // What a stopped rotation left is removed at start, also when no rotation
  // is due.
  void leftoverRotationFileIsRemovedAtStart() {
    QVERIFY(WriteFile(QStringLiteral("time.txt"), "2024-12-16"));
    QVERIFY(WriteFile(QLatin1String(OperationRecord::kRotationFile), "half an empty record file"));
    InsertRecord(QStringLiteral("today"));
    rec_->LoadRecordDate();
    QVERIFY(!QFileInfo::exists(QLatin1String(OperationRecord::kRotationFile)));
    QVERIFY(Archives().isEmpty());
    QCOMPARE(Texts(QStringLiteral("RECORD.db")), QList<QString>{QStringLiteral("today")});
  }
};

QTEST_GUILESS_MAIN(TestOpRecord)
#include "tst_oprecord.moc"
