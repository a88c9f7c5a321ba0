#pragma once

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// The main window's two settings connections, "dbIn" on PARAM.db and "dbT"
// on SN.db of the current directory, opened for a test of the settings store
// (WizardPara and its users) and closed and removed again on destruction.
// Thread: the caller's (the GUI thread of the code under test).
class SettingsConnections {
 public:
  explicit SettingsConnections(const QString& paramOptions = QString()) {
    Open(kParam, QStringLiteral("PARAM.db"), paramOptions);
    Open(kSerials, QStringLiteral("SN.db"), QString());
  }
  ~SettingsConnections() {
    for (const char* n : {kParam, kSerials}) {
      QSqlDatabase::database(QLatin1String(n), false).close();
      QSqlDatabase::removeDatabase(QLatin1String(n));
    }
  }
  SettingsConnections(const SettingsConnections&) = delete;
  SettingsConnections& operator=(const SettingsConnections&) = delete;

  bool ok() const {
    return QSqlDatabase::database(QLatin1String(kParam), false).isOpen() &&
           QSqlDatabase::database(QLatin1String(kSerials), false).isOpen();
  }

  static constexpr const char* kParam = "dbIn";
  static constexpr const char* kSerials = "dbT";

 private:
  static void Open(const char* name, const QString& file, const QString& options) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(name));
    db.setDatabaseName(QDir::current().filePath(file));
    db.setConnectOptions(options);
    db.open();
  }
};

// Value of row name of table sysparam through connection, or a null QString
// when the row is missing (an empty value reads as an empty, non-null text).
inline QString SysparamRow(const QString& name,
                           const QString& connection = QLatin1String(SettingsConnections::kParam)) {
  QSqlQuery q(QSqlDatabase::database(connection, false));
  q.prepare(QStringLiteral("SELECT value FROM sysparam WHERE name = ?"));
  q.addBindValue(name);
  if (!q.exec() || !q.next()) return QString();
  const QString v = q.value(0).toString();
  return v.isNull() ? QStringLiteral("") : v;
}

// Sets the value of row name through connection; false unless exactly one
// row changed.
inline bool SetSysparamRow(const QString& name, const QString& value,
                           const QString& connection = QLatin1String(SettingsConnections::kParam)) {
  QSqlQuery q(QSqlDatabase::database(connection, false));
  q.prepare(QStringLiteral("UPDATE sysparam SET value = ? WHERE name = ?"));
  q.addBindValue(value);
  q.addBindValue(name);
  return q.exec() && q.numRowsAffected() == 1;
}

// Deletes row name through connection; false unless exactly one row went.
inline bool DeleteSysparamRow(
    const QString& name, const QString& connection = QLatin1String(SettingsConnections::kParam)) {
  QSqlQuery q(QSqlDatabase::database(connection, false));
  q.prepare(QStringLiteral("DELETE FROM sysparam WHERE name = ?"));
  q.addBindValue(name);
  return q.exec() && q.numRowsAffected() == 1;
}
