// The maintenance password: the fixed and the date-bound code from the
// settings and the clock, and the two settings rows on real PARAM.db files
// (factory, missing, damaged), never shown in the log.
#include <QtTest>

#include "core/maintenancecode.h"
#include "core/wizardpara.h"
#include "tests/support/logcapture.h"
#include "tests/support/settingsconnections.h"
#include "tests/support/tempworkdir.h"

class TestMaintenanceCode : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { MaintenanceCode::SetClock(nullptr); }

  // (protection, code, offset, clock) to the maintenance password.
  void password_data() {
    QTest::addColumn<int>("protection");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QDateTime>("clock");
    QTest::addColumn<QString>("password");
    const QDateTime march7 = QDateTime(QDate(2024, 3, 7), QTime(13, 59, 59));
    QTest::newRow("off: the code") << 0 << "5862" << 0 << march7 << "5862";
    QTest::newRow("off: another code") << 0 << "0417" << 30 << march7 << "0417";
    QTest::newRow("on: 13:59") << 1 << "5862" << 0 << march7 << "5862030713";
    QTest::newRow("on: 14:00") << 1 << "5862" << 0 << march7.addSecs(1) << "5862030714";
    QTest::newRow("on: midnight, offset 5")
        << 1 << "0417" << 5 << QDateTime(QDate(2025, 12, 31), QTime(0, 0)) << "0417123105";
    QTest::newRow("on: 23 h, largest offset")
        << 1 << "5862" << 76 << QDateTime(QDate(2025, 1, 2), QTime(23, 30)) << "5862010299";
    QTest::newRow("off: no code stored") << 0 << "" << 0 << march7 << "5862";
    QTest::newRow("on: a damaged code") << 1 << "58a2" << 0 << march7 << "5862030713";
  }
  void password() {
    QFETCH(int, protection);
    QFETCH(QString, code);
    QFETCH(int, offset);
    QFETCH(QDateTime, clock);
    QFETCH(QString, password);
    WizardPara p;
    p.isPswUsed = protection;
    SetParaText(p.maintenanceCode, code);
    p.maintenanceHourOffset = offset;
    int readings = 0;
    MaintenanceCode::SetClock([&] {
      ++readings;
      return clock;
    });
    QCOMPARE(MaintenanceCode::Password(p), password);
    QCOMPARE(readings, protection ? 1 : 0);  // one reading of the clock per check
    QCOMPARE(MaintenanceCode::Now(), clock);
  }

  void systemClockWithoutReplacement() {
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime now = MaintenanceCode::Now();
    QVERIFY(now >= before && now <= QDateTime::currentDateTime());
  }

  // Stored rows to the loaded settings; a bad row gives the factory value
  // and a log line that does not show what was stored.
  void rows_data() {
    QTest::addColumn<QString>("codeRow");    // null: the row is deleted
    QTest::addColumn<QString>("offsetRow");  // null: the row is deleted
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("logged");  // a part of the expected log line, or empty
    QTest::newRow("factory") << "5862"
                             << "0"
                             << "5862" << 0 << "";
    QTest::newRow("service values") << "0417"
                                    << "76"
                                    << "0417" << 76 << "";
    QTest::newRow("code of 3 digits") << "417"
                                      << "3"
                                      << "5862" << 3 << "maintenanceCode is not 4";
    QTest::newRow("code of 5 digits") << "04173"
                                      << "3"
                                      << "5862" << 3 << "maintenanceCode is not 4";
    QTest::newRow("code with a letter") << "04a7"
                                        << "3"
                                        << "5862" << 3 << "maintenanceCode is not 4";
    QTest::newRow("code with a sign") << "+417"
                                      << "3"
                                      << "5862" << 3 << "maintenanceCode is not 4";
    QTest::newRow("empty code") << ""
                                << "3"
                                << "5862" << 3 << "maintenanceCode is not 4";
    QTest::newRow("offset 77") << "0417"
                               << "77"
                               << "0417" << 0 << "maintenanceHourOffset out of range";
    QTest::newRow("negative offset") << "0417"
                                     << "-1"
                                     << "0417" << 0 << "maintenanceHourOffset out of range";
    QTest::newRow("offset not a number") << "0417"
                                         << "x9"
                                         << "0417" << 0 << "not integers";
    QTest::newRow("code row missing") << QString() << "3"
                                      << "5862" << 3 << "maintenanceCode missing";
    QTest::newRow("offset row missing")
        << "0417" << QString() << "0417" << 0 << "maintenanceHourOffset missing";
  }
  void rows() {
    QFETCH(QString, codeRow);
    QFETCH(QString, offsetRow);
    QFETCH(QString, code);
    QFETCH(int, offset);
    QFETCH(QString, logged);
    TempWorkDir dir;
    QVERIFY(dir.isValid());
    SettingsConnections c;
    QVERIFY(c.ok());
    QCOMPARE(SysparamRow(QStringLiteral("maintenanceCode")), QStringLiteral("5862"));
    QCOMPARE(SysparamRow(QStringLiteral("maintenanceHourOffset")), QStringLiteral("0"));
    const QString codeName = QStringLiteral("maintenanceCode");
    const QString offsetName = QStringLiteral("maintenanceHourOffset");
    QVERIFY(codeRow.isNull() ? DeleteSysparamRow(codeName) : SetSysparamRow(codeName, codeRow));
    QVERIFY(offsetRow.isNull() ? DeleteSysparamRow(offsetName)
                               : SetSysparamRow(offsetName, offsetRow));
    LogCapture log;
    WizardPara p;
    p.LoadDatafromFile();
    QCOMPARE(ParaText(p.maintenanceCode), code);
    QCOMPARE(p.maintenanceHourOffset, offset);
    if (logged.isEmpty()) {
      for (const QString& m : log.messages())
        QVERIFY2(!m.contains(QLatin1String("maintenance")), qPrintable(m));
    } else {
      QVERIFY(log.logged({logged}));
    }
    // A missing row is inserted with the factory value; a damaged one stays
    // as it was until the next save.
    QCOMPARE(SysparamRow(codeName), codeRow.isNull() ? QStringLiteral("5862") : codeRow);
    QCOMPARE(SysparamRow(offsetName), offsetRow.isNull() ? QStringLiteral("0") : offsetRow);
    // The log never shows the stored values.
    for (const QString& m : log.messages()) {
      if (!m.contains(QLatin1String("maintenance"))) continue;
      for (const QString& value : {codeRow, offsetRow})
        if (!value.isEmpty()) QVERIFY2(!m.contains(value), qPrintable(m));
    }
    // The save writes what the load settled on.
    QVERIFY(p.SaveDatatoFile());
    QCOMPARE(SysparamRow(codeName), code);
    QCOMPARE(SysparamRow(offsetName), QString::number(offset));
  }
};

QTEST_GUILESS_MAIN(TestMaintenanceCode)
#include "tst_maintenancecode.moc"
