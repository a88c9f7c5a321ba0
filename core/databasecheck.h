#pragma once

#include <QSqlDatabase>
#include <QString>

// Opening the monitor's SQLite files at start-up so that a damaged or
// missing file counts as one that cannot be opened. Qt's SQLite driver
// creates a missing file and opens a file that is not a database without
// complaint; either would leave the monitor with an empty database whose
// every later save is lost. So the file must exist as a regular file before
// it is opened, after the open its table must be there, and SQLite's quick
// check must find its pages sound (a torn write can leave the first page,
// and so the table list, intact while every row is lost).
// Thread: GUI thread.
namespace DatabaseCheck {

// True when file exists as a regular file (else *why says what is wrong).
bool IsRegularFile(const QString& file, QString* why);
// True when the open db holds table (else *why; db is left open).
bool HasTable(const QSqlDatabase& db, const QString& table, QString* why);
// True when SQLite's quick check of the open db reports no damage (else
// *why holds its first findings; db is left open).
bool IsIntact(const QSqlDatabase& db, QString* why);
// HasTable, then IsIntact.
bool IsUsable(const QSqlDatabase& db, const QString& table, QString* why);

// Sets db's file to file and opens it when file is a regular file; then
// checks that table exists and that the file is intact. False, with the
// reason in *why and db closed, when the file is missing, not a regular
// file, does not open, is not a database, lacks the table or is damaged.
bool OpenWithTable(QSqlDatabase& db, const QString& file, const QString& table, QString* why);

// The restore of a file that cannot be used: the file (when present) is
// kept aside (KeepAside, core/keepaside.h), then source is copied over
// file through the host-actions layer; false when the copy failed (logged).
bool KeepAsideAndRestore(const QString& file, const QString& source);

}  // namespace DatabaseCheck
