// The settings store on real SQLite files: factory data, save and load round
// trip, missing and damaged rows, camera serials, failed saves and the
// platform push.
#include <QtTest>

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <glog/logging.h>

#include <cstring>
#include <memory>

#include "core/detectionplan.h"
#include "core/globals.h"
#include "core/settingsrows.h"
#include "core/wizardpara.h"
#include "network/network.h"
#include "tests/support/settingsconnections.h"
#include "tests/support/tempworkdir.h"

namespace {

// These names must match the connections that SettingsConnections opens. The settings rows are
// reached through the first, the camera serial rows through the second.
const QString kIn = QStringLiteral("dbIn");
const QString kSn = QStringLiteral("dbT");

using Connections = SettingsConnections;

// Values are bound, not pasted into the statement, so quotes in them do no harm. The false
// argument keeps QSqlDatabase::database from opening a closed connection on its own.
bool Exec(const QString& connection, const QString& sql, const QVariantList& values = {}) {
  QSqlQuery q(QSqlDatabase::database(connection, false));
  q.prepare(sql);
  for (const QVariant& v : values) q.addBindValue(v);
  if (q.exec()) return true;
  qWarning() << sql << q.lastError().text();
  return false;
}

QString Row(const QString& name, const QString& connection = kIn) {
  return SysparamRow(name, connection);
}

// The row has to exist, as an UPDATE that matches nothing also succeeds. A failed QVERIFY in a
// helper marks the test as failed but returns only from the helper, so the caller runs on.
void SetRow(const QString& name, const QString& value) {
  QVERIFY(Exec(kIn, QStringLiteral("UPDATE sysparam SET value = ? WHERE name = ?"), {value, name}));
}

void DeleteRow(const QString& name, const QString& connection = kIn) {
  QVERIFY(Exec(connection, QStringLiteral("DELETE FROM sysparam WHERE name = ?"), {name}));
}

// The result is empty when the select fails, for instance after the table was dropped. A NULL
// value comes back as an empty text.
QMap<QString, QString> AllRows() {
  QMap<QString, QString> rows;
  QSqlQuery q(QSqlDatabase::database(kIn, false));
  if (q.exec(QStringLiteral("SELECT name, value FROM sysparam")))
    while (q.next()) rows.insert(q.value(0).toString(), q.value(1).toString());
  return rows;
}

// The value texts the save writes for a record, by row name.
QMap<QString, QString> SavedForm(WizardPara& p) {
  // The positions are pointers into the record, so the map is built from its current values.
  // Comparing two such maps compares two records in everything a save would write.
  QMap<QString, QString> form;
  for (const SettingsRow& r : SettingsRowsOf(p, RowUse::Save))
    form.insert(r.name, r.isText() ? QString::fromUtf8(r.text) : FormatRowValues(r.positions));
  return form;
}

QString LogText(const QString& dir) {
  // glog buffers its INFO lines, so they must be flushed before the files are read.
  google::FlushLogFiles(google::GLOG_INFO);
  QString all;
  for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files)) {
    QFile file(f.absoluteFilePath());
    if (file.open(QIODevice::ReadOnly)) all += QString::fromUtf8(file.readAll());
  }
  return all;
}

// The quote would break an SQL statement put together as text, and the odd spelling makes the
// secret easy to search for in the log.
const char kSecret[] = "S3cret'PW";

// Reads one setting of a record.
using FieldOf = int (*)(const WizardPara&);

}  // namespace

// Lets a data row carry a function pointer through QVariant. Like the macro for any type, it has
// to stand at global scope.
Q_DECLARE_METATYPE(FieldOf)

class TestWizardPara : public QObject {
  Q_OBJECT

  QTemporaryDir logDir_;

 private slots:
  // glog may be initialised only once in a process, so this belongs here and not in init, which
  // runs again for every test and data row. The log directory is a member and so outlives all the
  // tests.
  void initTestCase() {
    QVERIFY(logDir_.isValid());
    google::InitGoogleLogging("test_wizardpara");
    google::SetLogDestination(google::GLOG_INFO,
                              QDir(logDir_.path()).filePath("info.").toLocal8Bit().constData());
  }

  // A load writes its results into these globals, so they are put back to known values before each
  // test and data row.
  void init() {
    gLan = 0;
    gDNum = 2;
  }

  void factoryRowsLoadAndSaveUnchanged() {
    TempWorkDir dir;
    QVERIFY(dir.isValid());
    Connections c;
    QVERIFY(c.ok());
    const QMap<QString, QString> before = AllRows();
    QCOMPARE(before.size(), 27);
    WizardPara p;
    p.LoadDatafromFile();
    QCOMPARE(gDNum, 2);
    // init set the language to 0, so the 1 must have come from the file.
    QCOMPARE(gLan, 1);
    QCOMPARE(p.enableProductDetect, 1);
    QCOMPARE(p.maxTemplates, 10);
    QCOMPARE(p.detectEnabled[0], 1);
    QCOMPARE(ParaText(p.cntUseName), QStringLiteral("null"));
    QVERIFY(WizardPara::UnreadableRows().isEmpty());
    // Saved back byte for byte: every factory value passed the range rules
    // and the plan unchanged, and every row holds its full value list.
    QVERIFY(p.SaveDatatoFile());
    QCOMPARE(AllRows(), before);
  }

  void roundTrip() {
    TempWorkDir dir;
    QVERIFY(dir.isValid());
    Connections c;
    QVERIFY(c.ok());
    WizardPara p;
    p.LoadDatafromFile();
    gLan = 0;
    p.machineMode = Standard;
    p.machineModeNew = Turntable;  // chosen in the dialog, in force after a restart
    p.motionCorrection = -1;
    p.trigInDelay[7] = -5;  // no range rule: stored and read as is
    p.customDetectSource[1] = -1;
    p.ip[3] = 254;
    p.outInitState[8] = 1;
    p.inputFunc[7] = 15;
    p.outputFunc[7] = 13;
    p.cntProSerial = -20;
    p.spare = 7;
    // Quotes would upset a statement built as text, and %1 would be replaced if the value ever
    // passed through QString::arg.
    SetParaText(p.password, QStringLiteral("a\"b'c%1d"));
    SetParaText(p.cntProName, QString::fromUtf8("外壳 \"A\" %1 型"));
    SetParaText(p.cntOperator, QString::fromUtf8("张三's"));
    SetParaText(p.cntUseName, QString::fromUtf8("café"));  // formerly Latin-1, now UTF-8
    SetParaText(p.cntMsgTechName, QString::fromUtf8("王工"));
    SetParaText(p.cntMsgTechNum, QStringLiteral("+86 138 0000 0000"));
    QVERIFY(p.SaveDatatoFile());

    QCOMPARE(Row("system1").split(' ').value(3), QStringLiteral("-1"));
    QVERIFY(Row("system9").startsWith("0 -1 "));
    // The row takes machineModeNew, not the mode in force, which is still Standard in this record.
    // The load below then sets both fields to Turntable.
    QCOMPARE(Row("numFailDetect").split(' ').value(0), QStringLiteral("2"));
    QCOMPARE(Row("CntNet_ProName"), QString::fromUtf8("外壳 \"A\" %1 型"));
    QCOMPARE(Row("password"), QStringLiteral("a\"b'c%1d"));
    int spares = 0;
    for (const SettingsRow& r : SettingsRowsOf(p, RowUse::Save)) {
      const QStringList values = Row(r.name).split(' ');
      // A number row must be written with one value per position, because the load goes by
      // position.
      if (!r.isText()) QCOMPARE(values.size(), int(r.positions.size()));
      for (size_t i = 0; i < r.positions.size(); ++i) {
        // Positions without a setting of their own all point at the one field spare. With 7 in it,
        // every such position must show 7 in its row; the count of 24 guards against a position
        // that drops out or turns up unnoticed.
        if (r.positions[i] != &p.spare) continue;
        ++spares;
        QCOMPARE(values.value(int(i)), QStringLiteral("7"));
      }
    }
    QCOMPARE(spares, 24);

    WizardPara q;
    // Set to the opposite of the saved value, so that the 0 below can only come from the load.
    gLan = 1;
    q.LoadDatafromFile();
    QCOMPARE(gLan, 0);
    QCOMPARE(q.machineMode, int(Turntable));
    QCOMPARE(q.machineModeNew, int(Turntable));
    QCOMPARE(ParaText(q.cntUseName), QString::fromUtf8("café"));
    // Every row comes back as saved (the Turntable plan leaves the area-group
    // outputs in system7 alone).
    QCOMPARE(SavedForm(q), SavedForm(p));
    // The whole field is compared, including the bytes behind the terminator.
    QVERIFY(std::memcmp(q.cntProName, p.cntProName, kParaTextLen) == 0);  // zero-filled alike
  }

  void textsKeepWithinTheField() {
    WizardPara p;
    QString chinese;
    for (int i = 0; i < 40; ++i) chinese += QChar(0x4E00 + i);  // 3 bytes each
    SetParaText(p.cntProName, chinese);
    // 33 characters of 3 bytes fill exactly the 99 bytes that the field offers beside its
    // terminator.
    QCOMPARE(int(qstrlen(p.cntProName)), 99);
    QCOMPARE(ParaText(p.cntProName), chinese.left(33));
    SetParaText(p.cntOperator, QStringLiteral("x") + chinese);  // 1 + 3k: cut before a split char
    // One byte and 32 characters make 97; a further character would need 100 bytes, so it is left
    // out whole and no broken UTF-8 is stored.
    QCOMPARE(int(qstrlen(p.cntOperator)), 97);
    QCOMPARE(ParaText(p.cntOperator), QStringLiteral("x") + chinese.left(32));
    SetParaText(p.cntProName, QStringLiteral("ab"));
    // The field held a longer text before, and nothing of it may remain behind the new one.
    for (int i = 3; i < kParaTextLen; ++i) QCOMPARE(p.cntProName[i], '\0');
  }

  void missingRows() {
    TempWorkDir dir;
    QVERIFY(dir.isValid());
    Connections c;
    QVERIFY(c.ok());
    for (const char* name :
         {"system7", "system8", "system10", "CntNet", "CntNet_UseName", "CntNet_MsgTechName",
          "CntNet_MsgTechNum", "CntNet_ProName", "CntNet_Operator"})
      DeleteRow(name);
    WizardPara p;
    p.LoadDatafromFile();
    // The load itself puts system7 and system10 back with default values. The single 1 among them
    // agrees with outInitState[2] being set below.
    QCOMPARE(Row("system7"), QStringLiteral("0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0"));
    QCOMPARE(Row("system10"), QStringLiteral("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"));
    QVERIFY(Row("system8").isNull());  // the load inserts no other row
    QVERIFY(Row("CntNet").isNull());
    QCOMPARE(p.outInitState[2], 1);
    QCOMPARE(p.outInitState[0], 0);
    QCOMPARE(p.lostCameraWarn, 0);
    QCOMPARE(p.ioPort, 0);
    QCOMPARE(p.videoFps, 3);
    QCOMPARE(p.cntProSerial, 10000);
    for (int i = 0; i < 8; ++i) QCOMPARE(p.inputFunc[i], 0);

    p.customDetectNum = 5;
    p.videoFps = 2;
    SetParaText(p.cntOperator, QStringLiteral("Li"));
    QVERIFY(p.SaveDatatoFile());
    // An UPDATE alone would change nothing for a row that is not there, so the save has to insert
    // it.
    QCOMPARE(Row("system8").split(' ').value(0), QStringLiteral("5"));  // inserted, not lost
    QCOMPARE(Row("CntNet"), QStringLiteral("0 1 2 0 0 6 1 10000"));
    QCOMPARE(Row("CntNet_Operator"), QStringLiteral("Li"));
    QCOMPARE(Row("CntNet_ProName"), QStringLiteral(""));
    // Nine of the 27 rows were deleted; the load restored two and the save the other seven.
    QCOMPARE(AllRows().size(), 27);
  }

  void damagedRows() {
    TempWorkDir dir;
    QVERIFY(dir.isValid());
    Connections c;
    QVERIFY(c.ok());
    SetRow("system7", "1 0 0 0 0 0 1 0 1 0 0 60 0 0");  // 14 of 20 values
    // Words that are not numbers read as 0, while 12 and 3 keep their places. The positions after
    // the fourth are absent and read as 0 too, before the range rules are applied.
    SetRow("system2", "x 12 3 abc");
    // The first value exceeds the 32-bit maximum of 2147483647 and reads as 0. The tab with a
    // blank after it counts as one separator, so 6 is still the third value.
    SetRow("trigInDelay", "99999999999 5\t 6");
    // A NULL value reads as a row of zeros, and the range rule then lifts every gamma to 100.
    QVERIFY(Exec(kIn, "UPDATE sysparam SET value = NULL WHERE name = 'numAllDetect'"));
    // 100 bytes are one more than the field holds beside its terminator. A text that is too long
    // is not cut but skipped.
    SetRow("password", QString(100, 'p'));
    SetRow("CntNet_ProName", QString(34, QChar(0x4E00)));   // 102 bytes
    SetRow("CntNet_Operator", QString(33, QChar(0x4E00)));  // 99 bytes: fits
    WizardPara p;
    // A text already in the field tells skipping apart from clearing: the 102-byte value in the
    // file leaves it as it is.
    SetParaText(p.cntProName, QStringLiteral("kept"));
    p.LoadDatafromFile();
    QCOMPARE(p.ioPort, 1);
    QCOMPARE(p.volume, 60);
    QCOMPARE(p.outInitState[8], 0);
    QCOMPARE(p.lostCameraWarn, 0);
    QCOMPARE(p.cutThimbleOnClamp, 0);
    QCOMPARE(p.maxTemplates, 12);
    QCOMPARE(p.minSpot, 3);
    QCOMPARE(p.ngImageKeep, 0);
    QCOMPARE(p.maxOffset, 8000);  // 0 read, then the range fallback
    // The 0 of an absent value lies inside this setting's range and stays. The fallback of 12
    // applies to values outside it, as damagedValueFallsBack shows with 101.
    QCOMPARE(p.captureSpeed, 0);
    QCOMPARE(gLan, 0);
    QCOMPARE(p.trigInDelay[0], 0);  // not a 32-bit integer
    QCOMPARE(p.trigInDelay[1], 5);
    QCOMPARE(p.trigInDelay[2], 6);
    QCOMPARE(p.trigInDelay[3], 0);
    for (int i = 0; i < 8; ++i) QCOMPARE(p.gamma[i], 100);
    QCOMPARE(ParaText(p.password), QString());
    QCOMPARE(ParaText(p.cntProName), QStringLiteral("kept"));
    QCOMPARE(ParaText(p.cntOperator), QString(33, QChar(0x4E00)));
    // Rows holding tokens that are not integers cannot be read, in the
    // order of the load; short rows, a NULL value and long texts follow
    // their own rules and are not counted.
    QCOMPARE(WizardPara::UnreadableRows(),
             (QStringList{QStringLiteral("trigInDelay"), QStringLiteral("system2")}));
  }

  // A stored value outside its range loads as the rule's fixed fallback (for
  // several settings not the factory value) and the next save stores it; the
  // rest of the database stays as it was.
  void damagedValueFallsBack_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<FieldOf>("field");
    QTest::addColumn<int>("loaded");
    // Positions count from 1, as in the row names: "system2.3 0" is the third value of system2
    // replaced by 0.
    auto add = [](const char* row, int position, const char* stored, FieldOf field, int loaded) {
      QTest::addRow("%s.%d %s", row, position, stored)
          << QString(row) << position << QString(stored) << field << loaded;
    };
// A lambda without a capture converts to the plain function pointer FieldOf, so each data row can
// name the field it expects to change.
#define MM_FIELD(f) [](const WizardPara& p) { return p.f; }
    add("exposeTime", 3, "-1", MM_FIELD(exposeTime[2]), 30);
    // The array is spread over two rows: exposeTime[2] comes from the row exposeTime,
    // exposeTime[7] from system6.
    add("system6", 2, "10001", MM_FIELD(exposeTime[7]), 30);
    add("sharp", 1, "-5", MM_FIELD(sharp[0]), 0);
    add("system5", 7, "abc", MM_FIELD(contrast[4]), 100);  // not a number: 0, below the range
    add("adjustPlus", 4, "10001", MM_FIELD(adjustPlus[3]), 32);
    add("numAllDetect", 8, "0", MM_FIELD(gamma[7]), 100);
    add("numFailDetect", 1, "7", MM_FIELD(machineMode), Standard);
    // One stored value feeds both mode fields at load, so the fallback has to reach both.
    add("numFailDetect", 1, "5", MM_FIELD(machineModeNew), Standard);
    add("system1", 4, "1", MM_FIELD(motionCorrection), -1);
    add("system1", 7, "10001", MM_FIELD(preCut), 0);
    add("system1", 8, "-1", MM_FIELD(reCheckCount), 0);
    add("system1", 9, "-100", MM_FIELD(okImageKeep), 0);
    add("system2", 2, "51", MM_FIELD(maxTemplates), 10);
    add("system2", 3, "0", MM_FIELD(minSpot), 3);
    add("system2", 4, "10001", MM_FIELD(ngImageKeep), 0);
    add("system2", 5, "-1", MM_FIELD(thimblePulse), 0);
    add("system2", 6, "99999", MM_FIELD(moldPulse), 0);
    // The language is a global and not a field of the record, so MM_FIELD cannot name it.
    add(
        "system2", 13, "2", [](const WizardPara&) { return gLan; }, 0);
    add("system2", 15, "8001", MM_FIELD(maxOffset), 8000);
    add("system2", 16, "1001", MM_FIELD(screenSaverTime), 10);
    add("system2", 17, "101", MM_FIELD(captureSpeed), 12);
    add("system2", 18, "100000001", MM_FIELD(inputTimeoutLen), 60);
    add("system3", 3, "4", MM_FIELD(differenceMultiplier), 2);
    add("system3", 9, "10001", MM_FIELD(autoLogoutTime), 0);
    add("system4", 14, "101", MM_FIELD(minimumSize), 3);
    add("system4", 15, "0", MM_FIELD(minimumArea), 100);
    add("system4", 15, "100000", MM_FIELD(minimumArea), 100000);  // the top of the range is kept
    add("system5", 10, "181", MM_FIELD(rotationCorrection), 0);
    add("system7", 1, "101", MM_FIELD(ioPort), 0);
    add("system8", 1, "9", MM_FIELD(customDetectNum), 2);
    add("system10", 20, "-1", MM_FIELD(spare), 0);            // the last spare position read
    add("trigInDelay", 2, "x", MM_FIELD(trigInDelay[1]), 0);  // no range rule: read as 0
#undef MM_FIELD
  }

  void damagedValueFallsBack() {
    QFETCH(QString, row);
    QFETCH(int, position);
    QFETCH(QString, stored);
    QFETCH(FieldOf, field);
    QFETCH(int, loaded);
    TempWorkDir dir;
    QVERIFY(dir.isValid());
    Connections c;
    QVERIFY(c.ok());
    // The expected state starts as a full snapshot. With the one value replaced by its fallback,
    // it must equal the whole table after the save, so a change to any other row fails the test
    // too.
    QMap<QString, QString> expected = AllRows();
    QStringList values = expected.value(row).split(' ');
    // Guards the index in the next step, since a row shorter than the position would be read past
    // its end.
    QVERIFY(position <= values.size());
    values[position - 1] = stored;
    SetRow(row, values.join(' '));
    WizardPara p;
    p.LoadDatafromFile();
    QCOMPARE(field(p), loaded);
    QVERIFY(p.SaveDatatoFile());
    values[position - 1] = QString::number(loaded);
    expected[row] = values.join(' ');
    QCOMPARE(AllRows(), expected);
  }

  void missingTableOrConnection() {
    TempWorkDir dir;
    QVERIFY(dir.isValid());
    {
      // The connections live in this block alone. When it ends they are gone, and the second half
      // of the test runs with no database at all.
      Connections c;
      QVERIFY(Exec(kIn, "DROP TABLE sysparam"));
      QVERIFY(Exec(kSn, "DROP TABLE sysparam"));
      WizardPara p;
      p.LoadDatafromFile();
      QCOMPARE(gDNum, 2);
      QCOMPARE(p.enableDefectDetect, 1);
      QCOMPARE(p.outInitState[2], 1);
      QCOMPARE(p.maxTemplates, 10);
      QCOMPARE(p.serialCount, 0);
      // With the serial table gone, a serial falls back to the text "0".
      QCOMPARE(QByteArray(gSerialNB[5]), QByteArray("0"));
      QVERIFY(!p.SaveDatatoFile());
      QVERIFY(!p.SaveChkDBItem("system1"));
      // Open databases whose selects fail: every row is unreadable.
      QVERIFY(WizardPara::UnreadableRows().contains(QStringLiteral("system1")));
      QVERIFY(WizardPara::UnreadableRows().contains(QStringLiteral("serialNB7")));
    }
    WizardPara p;  // no connection at all
    p.LoadDatafromFile();
    // The defaults do not depend on a connection: a load without one still gives a usable record.
    QCOMPARE(p.contrast[0], 100);
    QVERIFY(WizardPara::UnreadableRows().isEmpty());  // nothing was there to read
    QVERIFY(!p.SaveDatatoFile());
  }

  void cameraSerials() {
    TempWorkDir dir;
    QVERIFY(dir.isValid());
    Connections c;
    QVERIFY(c.ok());
    QVERIFY(Exec(kSn, "UPDATE sysparam SET value = ? WHERE name = ?", {"SN12345678", "serialNB0"}));
    QVERIFY(Exec(kSn, "UPDATE sysparam SET value = ? WHERE name = ?", {"ABCDEFGH", "serialNB1"}));
    // 99 characters just fit beside the terminator, while the 100 of the next row do not and leave
    // the earlier serial in place.
    QVERIFY(
        Exec(kSn, "UPDATE sysparam SET value = ? WHERE name = ?", {QString(99, 'S'), "serialNB4"}));
    QVERIFY(Exec(kSn, "UPDATE sysparam SET value = ? WHERE name = ?",
                 {QString(100, 'S'), "serialNB5"}));
    DeleteRow("serialNB3", kSn);
    // Known earlier values show which serials the load leaves alone and which it replaces.
    for (int i = 0; i < 8; ++i) qstrcpy(gSerialNB[i], qPrintable(QStringLiteral("prev%1").arg(i)));
    WizardPara p;
    p.LoadDatafromFile();
    QCOMPARE(QByteArray(gSerialNB[0]), QByteArray("SN12345678"));
    QCOMPARE(QByteArray(gSerialNB[1]), QByteArray("prev1"));  // 8 characters: not a serial
    QCOMPARE(QByteArray(gSerialNB[2]), QByteArray("prev2"));  // "0"
    // The row was deleted, so the load puts "0" both in the global and back into the table.
    QCOMPARE(QByteArray(gSerialNB[3]), QByteArray("0"));
    QCOMPARE(QByteArray(gSerialNB[4]), QByteArray(99, 'S'));
    QCOMPARE(QByteArray(gSerialNB[5]), QByteArray("prev5"));  // too long
    QCOMPARE(Row("serialNB3", kSn), QStringLiteral("0"));
    // The two accepted serials count, numbers 0 and 4. Earlier values that merely stayed in place
    // do not.
    QCOMPARE(p.serialCount, 2);
  }

  void failedSaveStoresNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("read-only database") << "readonly";
    QTest::newRow("statement fails mid-save") << "trigger";
    QTest::newRow("table dropped") << "dropped";
  }

  void failedSaveStoresNothing() {
    QFETCH(QString, how);
    TempWorkDir dir;
    QVERIFY(dir.isValid());
    // Held by pointer so that the read-only case can close the connections and open them again in
    // the middle of the test.
    std::unique_ptr<Connections> c = std::make_unique<Connections>();
    QVERIFY(c->ok());
    WizardPara p;
    p.LoadDatafromFile();
    if (how == "readonly") {
      // The old connections are destroyed first, because the new ones take the same names.
      c.reset();
      c = std::make_unique<Connections>(QStringLiteral("QSQLITE_OPEN_READONLY"));
      QVERIFY(c->ok());
    } else if (how == "trigger") {
      // Rows before the password row are written first; the failure on the
      // password row must take them back.
      QVERIFY(Exec(kIn,
                   "CREATE TRIGGER refuse BEFORE UPDATE ON sysparam WHEN NEW.name = 'password' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    } else {
      QVERIFY(Exec(kIn, "DROP TABLE sysparam"));
    }
    // Taken after the database was made to fail and before the record changes, so it is the state
    // that the failed save must leave. With the table dropped, both maps are empty.
    const QMap<QString, QString> before = AllRows();
    p.trigInDelay[0] = 77;
    p.exposeTime[0] = 55;
    qstrcpy(p.password, kSecret);
    QVERIFY(!p.SaveDatatoFile());
    QCOMPARE(AllRows(), before);
    if (how == "trigger") {
      // This row is written before the password row. RAISE(ABORT) undoes just the statement that
      // failed, so the old 10 shows that the save rolled back its whole transaction.
      QCOMPARE(Row("trigInDelay").split(' ').value(0), QStringLiteral("10"));
      QVERIFY(Exec(kIn, "DROP TRIGGER refuse"));
      QVERIFY(p.SaveDatatoFile());  // the connection is usable again
      QCOMPARE(Row("trigInDelay").split(' ').value(0), QStringLiteral("77"));
    }
    const QString log = LogText(logDir_.path());
    QVERIFY(log.contains("save failed"));
    // The failed statement carried the password, so the report of the failure must not quote the
    // bound values.
    QVERIFY(!log.contains(QString::fromLatin1(kSecret)));
  }

  // A push needs the link enabled, the server open and the client's heartbeat in order; each of
  // the last three rows takes away one of these.
  void platformPush_data() {
    QTest::addColumn<int>("enable");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("heart");
    QTest::addColumn<int>("sends");
    QTest::newRow("link up") << 1 << true << true << 1;
    QTest::newRow("client not connected") << 1 << true << false << 0;
    QTest::newRow("link off") << 0 << true << true << 0;
    QTest::newRow("server closed") << 1 << false << true << 0;
  }

  void platformPush() {
    QFETCH(int, enable);
    QFETCH(bool, open);
    QFETCH(bool, heart);
    QFETCH(int, sends);
    TempWorkDir dir;
    QVERIFY(dir.isValid());
    Connections c;
    WizardPara p;
    p.LoadDatafromFile();
    CNT_Net net;
    // The flags are set by hand, so the state of the link is simulated and no client has to
    // connect.
    net.isOpen = open;
    net.isHeartOk = heart;
    gpNet = &net;
    gpWPara = &p;
    // Set after the load, which would otherwise overwrite it with the stored value.
    p.cntNetEnable = enable;
    // The result is kept and checked after the globals are cleared, since a failed QVERIFY returns
    // at once and would leave them pointing at locals.
    const bool saved = p.SaveDatatoFile();
    gpNet = nullptr;
    gpWPara = nullptr;
    QVERIFY(saved);
    int n = 0;
    // Other kinds of call may be recorded as well, so only those of this kind are counted, each
    // comparison adding 0 or 1.
    for (const CNT_Net::UnbuiltCall& call : net.unbuiltCalls()) n += call.kind == "CNT_SendParam";
    QCOMPARE(n, sends);
  }
};

QTEST_GUILESS_MAIN(TestWizardPara)
#include "tst_wizardpara.moc"
