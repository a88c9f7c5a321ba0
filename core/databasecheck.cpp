/*
 * Decides whether a SQLite file can be used, going from the cheap outer tests to the full page
 * check. OpenWithTable runs the steps in order and stops at the first failure, so *why holds the
 * reason of that step; why may be null throughout. KeepAsideAndRestore works on paths alone and
 * opens no connection.
 */
#include "core/databasecheck.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <glog/logging.h>

#include "core/keepaside.h"
#include "platform/hostactions/hostactions.h"

namespace DatabaseCheck {

bool IsRegularFile(const QString& file, QString* why) {
  const QFileInfo info(file);
  if (info.isFile()) return true;
  if (why)
    *why = info.exists() ? QStringLiteral("it is not a regular file")
                         : QStringLiteral("the file is missing");
  return false;
}

bool HasTable(const QSqlDatabase& db, const QString& table, QString* why) {
  QSqlQuery q(db);
  QString problem;
  // SQLite reads the schema while preparing, so a file that opened but is not a database can
  // already fail here.
  if (!q.prepare(
          QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"))) {
    problem = QStringLiteral("it is not a database: %1").arg(q.lastError().text());
  } else {
    q.addBindValue(table);
    if (!q.exec() || !q.next())
      problem = QStringLiteral("it is not a database: %1").arg(q.lastError().text());
    else if (q.value(0).toInt() == 0) problem = QStringLiteral("it has no table %1").arg(table);
  }
  if (problem.isEmpty()) return true;
  if (why) *why = problem;
  return false;
}

bool IsIntact(const QSqlDatabase& db, QString* why) {
  constexpr int kFindingsShown = 3;
  QSqlQuery q(db);
  QStringList findings;
  if (!q.exec(QStringLiteral("PRAGMA quick_check"))) {
    findings << q.lastError().text();
  } else {
    while (q.next()) findings << q.value(0).toString();
    // next() returns false at the end of the rows and on an error alike; lastError tells them
    // apart.
    if (q.lastError().isValid()) findings << q.lastError().text();
  }
  // Sound means exactly one row, "ok"; an empty result counts as damage too.
  if (findings == QStringList{QStringLiteral("ok")}) return true;
  if (findings.isEmpty()) findings << QStringLiteral("no result");
  // With five findings the text shows the first three and then "; ...".
  if (why)
    *why = QStringLiteral("it is damaged: %1%2")
               .arg(findings.mid(0, kFindingsShown).join(QStringLiteral("; ")),
                    findings.size() > kFindingsShown ? QStringLiteral("; ...") : QString());
  return false;
}

bool IsUsable(const QSqlDatabase& db, const QString& table, QString* why) {
  return HasTable(db, table, why) && IsIntact(db, why);
}

bool OpenWithTable(QSqlDatabase& db, const QString& file, const QString& table, QString* why) {
  if (!IsRegularFile(file, why)) return false;
  db.setDatabaseName(file);
  if (!db.open()) {
    if (why) *why = QStringLiteral("it does not open: %1").arg(db.lastError().text());
    return false;
  }
  if (IsUsable(db, table, why)) return true;
  db.close();
  return false;
}

bool KeepAsideAndRestore(const QString& file, const QString& source) {
  // exists() is also true for a directory, so a path that IsRegularFile rejected as such goes to
  // KeepAside too.
  if (QFileInfo::exists(file)) KeepAside(file);
  const bool copied = HostActions::copyFile(source, file);
  if (!copied)
    LOG(INFO) << file.toStdString() << " could not be restored from " << source.toStdString();
  return copied;
}

}  // namespace DatabaseCheck
