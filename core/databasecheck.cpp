#include "core/databasecheck.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <glog/logging.h>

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
  if (!q.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"))) {
    problem = QStringLiteral("it is not a database: %1").arg(q.lastError().text());
  } else {
    q.addBindValue(table);
    if (!q.exec() || !q.next())
      problem = QStringLiteral("it is not a database: %1").arg(q.lastError().text());
    else if (q.value(0).toInt() == 0)
      problem = QStringLiteral("it has no table %1").arg(table);
  }
  if (problem.isEmpty()) return true;
  if (why) *why = problem;
  return false;
}

bool OpenWithTable(QSqlDatabase& db, const QString& file, const QString& table, QString* why) {
  if (!IsRegularFile(file, why)) return false;
  db.setDatabaseName(file);
  if (!db.open()) {
    if (why) *why = QStringLiteral("it does not open: %1").arg(db.lastError().text());
    return false;
  }
  if (HasTable(db, table, why)) return true;
  db.close();
  return false;
}

bool KeepAsideAndRestore(const QString& file, const QString& source) {
  if (QFileInfo::exists(file)) {
    const QString aside = QStringLiteral("%1.damaged-%2")
                              .arg(file, QDateTime::currentDateTime().toString(
                                             QStringLiteral("yyyyMMdd-hhmmss")));
    if (HostActions::moveFile(file, aside))
      LOG(INFO) << file.toStdString() << " kept as " << aside.toStdString();
    else
      LOG(INFO) << file.toStdString() << " could not be kept aside as " << aside.toStdString();
  }
  const bool copied = HostActions::copyFile(source, file);
  if (!copied)
    LOG(INFO) << file.toStdString() << " could not be restored from " << source.toStdString();
  return copied;
}

}  // namespace DatabaseCheck
