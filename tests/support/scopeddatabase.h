#pragma once

#include <QSqlDatabase>
#include <QString>

// Runs fn(QSqlDatabase&) on a SQLite connection of its own to the file at
// path, closed and removed again afterwards; fn is not run when the file
// does not open. For tests that read or change a database beside the
// connections of the code under test. Thread: the caller's.
template <typename Fn>
void WithDatabaseFile(const QString& path, Fn fn) {
  const QString name = QStringLiteral("scoped-") + path;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    if (db.open()) fn(db);
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
}
