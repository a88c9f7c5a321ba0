/*
 * Stores each entry as a row in the day's SQLite file and swaps that file for an empty one once
 * the date has changed. InsertRecord opens the connection on demand, passes the entry to the
 * platform link and then inserts it. SlotCheckDate closes the connection, has rotate prepare,
 * archive and rename, and moves recordDate on only when all of that succeeded. An old recordDate
 * is therefore the sign that a rotation is still due, and a closed connection is normal between a
 * check and the next entry.
 */
#include "core/oprecord.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QThread>

#include <glog/logging.h>

#include <sys/stat.h>
#include <unistd.h>

#include "core/atomicfile.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/platformlink.h"
#include "platform/hostactions/hostactions.h"

namespace {

constexpr int kLanAdvanced = 154;
constexpr int kLanPrimary = 155;
constexpr int kLanUnlogged = 156;
constexpr int kFlushWaitMs = 500;

OperationRecord* gInstalled = nullptr;

QString Latin(const char* s) { return QLatin1String(s); }

// True when the two files hold the same bytes (or are one file).
bool SameFileContent(const QString& a, const QString& b) {
  struct stat sa, sb;
  if (::stat(a.toLocal8Bit().constData(), &sa) != 0 ||
      ::stat(b.toLocal8Bit().constData(), &sb) != 0)
    return false;
  // Same device and inode means two names of one file, which is what the hard link made in
  // archiveRecordFile leaves; no reading is needed then.
  if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
  // Different sizes settle the matter before both files are read whole into memory.
  if (sa.st_size != sb.st_size) return false;
  QFile fa(a), fb(b);
  return fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly) &&
         fa.readAll() == fb.readAll();
}

// True for a date written exactly as "yyyy-MM-dd".
bool IsRecordDate(const QString& text) {
  const QDate d = QDate::fromString(text, Latin(OperationRecord::kDateFormat));
  // The text becomes an archive's file name, so formatting the parsed date back must reproduce it
  // exactly.
  return d.isValid() && d.toString(Latin(OperationRecord::kDateFormat)) == text;
}

}  // namespace

void InsertRecord(const QString& text) {
  if (gInstalled) {
    gInstalled->InsertRecord(text);
    return;
  }
  LOG(INFO) << "record: " << text.toStdString();
}

OperationRecord::OperationRecord() : recordDir(Latin(kRecordDirPath)) {}

OperationRecord::~OperationRecord() {
  // Another object may have been installed since, and that one must stay in place.
  if (gInstalled == this) gInstalled = nullptr;
  // Noted now because the handle is no longer valid once it is reset below.
  const bool ours = dbRecord.isValid();
  dbRecord.close();
  // Qt wants no handle to a connection left when it is removed, so the member gives up its own
  // first.
  dbRecord = QSqlDatabase();
  if (ours) QSqlDatabase::removeDatabase(Latin(kConnection));
}

void OperationRecord::Install(OperationRecord* record) { gInstalled = record; }

void OperationRecord::setLevelProvider(LevelProvider provider) {
  levelProvider_ = std::move(provider);
}

void OperationRecord::setClock(Clock clock) { clock_ = std::move(clock); }

QDateTime OperationRecord::now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

QString OperationRecord::LevelText(int userLevel, int lan) {
  // Level 2 gives entry 154 and level 1 gives 155; every other value, such as 0 or 7, gives 156.
  const int entry = userLevel == 2 ? kLanAdvanced : userLevel == 1 ? kLanPrimary : kLanUnlogged;
  return LanStr(entry, lan);
}

bool OperationRecord::OpenDatabase() {
  const QString name = Latin(kConnection);
  if (!dbRecord.isValid()) {
    // Adding a connection under a name already registered would replace the existing one, so that
    // one is reused. The false keeps it closed until the file name is set.
    dbRecord = QSqlDatabase::contains(name)
                   ? QSqlDatabase::database(name, false)
                   : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
  }
  if (dbRecord.isOpen()) return true;
  dbRecord.setDatabaseName(Latin(kRecordFile));
  return dbRecord.open();
}

// Rotation leaves the connection closed, so the first entry or clearing afterwards opens the new
// file here.
bool OperationRecord::ensureOpen() { return dbRecord.isOpen() || OpenDatabase(); }

void OperationRecord::InsertRecord(const QString& s) {
  if (!ensureOpen()) {
    LOG(INFO) << "record not stored, " << kRecordFile << " does not open: " << s.toStdString();
    return;
  }
  // Taken once, so the link and the table get the same time for an entry.
  const QDateTime at = now();
  const QString level = LevelText(levelProvider_ ? levelProvider_() : 0, gLan);
  // Records do not need the client's heartbeat, hence false. The entry is sent before the insert
  // runs, so a failing insert does not hold it back.
  if (PlatformLink::MaySend(false)) PlatformLink::Current()->CNT_SendRecord(at, level, s);
  QSqlQuery q(dbRecord);
  q.prepare(
      QStringLiteral("INSERT INTO RECORD (recordtime, recordpassword, remarks) VALUES (?, ?, ?)"));
  // Only the time of day is stored; the day itself comes from recordDate and later from the
  // archive's name.
  q.addBindValue(at.toString(QStringLiteral("hh.mm.ss")));
  q.addBindValue(level);
  q.addBindValue(s);
  if (!q.exec())
    LOG(INFO) << "record insert failed (" << q.lastError().text().toStdString()
              << "): " << s.toStdString();
}

void OperationRecord::ClearRecord() {
  if (!ensureOpen()) return;
  QSqlQuery q(dbRecord);
  q.exec(QStringLiteral("DELETE FROM RECORD"));
}

void OperationRecord::FLushAll() {
  for (const char* name : {"dbT", "dbIn", kConnection}) {
    // The handle fetched by name shares its connection with every other copy, so closing it closes
    // them all. The false avoids opening a closed connection just to close it.
    if (QSqlDatabase::contains(Latin(name))) QSqlDatabase::database(Latin(name), false).close();
  }
  QThread::msleep(kFlushWaitMs);
}

void OperationRecord::PrepareRecordDir() {
  recordDir.setPath(Latin(kRecordDirPath));
  if (!recordDir.exists()) HostActions::makePath(recordDir.path());
}

void OperationRecord::LoadRecordDate() {
  // The leftover is only a prepared empty file. As the rename did not happen, the day's entries
  // are still in "RECORD.db", so nothing is lost by removing it.
  if (QFileInfo::exists(Latin(kRotationFile))) {
    LOG(INFO) << kRotationFile << " left by a stopped rotation is removed";
    HostActions::removeFile(Latin(kRotationFile));
  }
  QFile file(Latin(kDateFile));
  if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    QTextStream in(&file);
    QString word;
    in >> word;
    // Only the first word counts. An empty file gives an empty date, which differs from today and
    // so leads to a rotation whose name archiveDay works out.
    recordDate = word;
  } else {
    // With no readable date the entries are taken as today's, so the check below finds nothing to
    // archive.
    recordDate = now().date().toString(Latin(kDateFormat));
    writeRecordDate();
  }
  // Catches up on a day change that happened while the program was not running.
  SlotCheckDate();
}

void OperationRecord::writeRecordDate() {
  if (!WriteFileAtomically(Latin(kDateFile), recordDate.toUtf8()))
    LOG(INFO) << kDateFile << " not written; the record date stays " << recordDate.toStdString()
              << " in memory only";
}

QString OperationRecord::archiveDay() const {
  if (IsRecordDate(recordDate)) return recordDate;
  // Not a date (an empty or damaged "time.txt"): the entries belong to the
  // day the file was last written.
  QDate day = QFileInfo(Latin(kRecordFile)).lastModified().date();
  // Without a usable file time, the day before the clock's date is taken.
  if (!day.isValid()) day = now().date().addDays(-1);
  const QString name = day.toString(Latin(kDateFormat));
  LOG(INFO) << "record date \"" << recordDate.toStdString() << "\" of " << kDateFile
            << " is not a date; the day's record is archived as " << name.toStdString();
  return name;
}

QString OperationRecord::freeArchivePath(const QString& day) const {
  QString path = recordDir.absoluteFilePath(day + QStringLiteral(".db"));
  // The plain name counts as the first, so numbering starts at 2: with D.db and D_2.db present the
  // result is D_3.db. isArchived walks the same names, so both must keep one pattern.
  for (int n = 2; QFileInfo::exists(path); ++n)
    path = recordDir.absoluteFilePath(QStringLiteral("%1_%2.db").arg(day).arg(n));
  return path;
}

bool OperationRecord::isArchived(const QString& day) const {
  const QString current = Latin(kRecordFile);
  if (SameFileContent(current, recordDir.absoluteFilePath(day + QStringLiteral(".db"))))
    return true;
  // A missing plain file does not end the search, but the first missing suffix does, because
  // freeArchivePath hands out the suffixes without gaps.
  for (int n = 2;; ++n) {
    const QString path = recordDir.absoluteFilePath(QStringLiteral("%1_%2.db").arg(day).arg(n));
    if (!QFileInfo::exists(path)) return false;
    if (SameFileContent(current, path)) return true;
  }
}

bool OperationRecord::archiveRecordFile() {
  const QString day = archiveDay();
  if (!recordDir.exists()) HostActions::makePath(recordDir.path());
  // Must be asked before a free name is chosen; otherwise a rotation resumed after its archive
  // step would store the same entries again as D_2.db.
  if (isArchived(day)) {
    LOG(INFO) << kRecordFile << " is archived already under " << day.toStdString()
              << " (a rotation had stopped); it is replaced now";
    return true;
  }
  const QString target = freeArchivePath(day);
  // A second name for the file keeps "RECORD.db" in place until the empty
  // one is renamed over it; another file system gets a whole copy.
  const bool linked =
      HostActions::isInsideWorkDir(target) &&
      ::link(Latin(kRecordFile).toLocal8Bit().constData(), target.toLocal8Bit().constData()) == 0;
  // With a link, both names lead to one file until the rename. If that rename fails, entries added
  // meanwhile reach the archive as well, and the next check recognises it by its inode.
  if (linked || HostActions::copyFile(Latin(kRecordFile), target)) {
    failedArchiveDate_.clear();
    return true;
  }
  // Each later check tries again, so the message is limited to one per recordDate. A success
  // clears the memory, and a new failure is then logged.
  if (failedArchiveDate_ != recordDate) {
    LOG(INFO) << kRecordFile << " could not be archived as " << target.toStdString()
              << "; it keeps the entries and the rotation is tried again";
    failedArchiveDate_ = recordDate;
  }
  return false;
}

bool OperationRecord::prepareEmptyRecordFile() {
  const QString temp = Latin(kRotationFile);
  // An old temporary file could hold rows, and CREATE TABLE IF NOT EXISTS would leave them in
  // place.
  if (QFileInfo::exists(temp)) HostActions::removeFile(temp);
  if (HostActions::copyFile(Latin(kEmptyRecordFile), temp)) return true;
  LOG(INFO) << kEmptyRecordFile << " could not be copied; a new " << kRecordFile
            << " with an empty table RECORD is created";
  const QString name = QStringLiteral("dbRecordRotation");
  bool made = false;
  {
    // A connection name of its own keeps dbRecord out of this. The inner block destroys the query
    // and the handle before removeDatabase, which must not find them in use.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(temp);
    if (db.open()) {
      QSqlQuery q(db);
      made = q.exec(QStringLiteral(
          "CREATE TABLE IF NOT EXISTS RECORD (recordtime TEXT, recordpassword TEXT, remarks TEXT)"));
      if (!made) LOG(INFO) << "table RECORD not created: " << q.lastError().text().toStdString();
      q.finish();
    } else {
      LOG(INFO) << temp.toStdString()
                << " could not be created: " << db.lastError().text().toStdString();
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  return made;
}

bool OperationRecord::stepDone(RotationStep step) const {
  return !rotationHook_ || rotationHook_(step);
}

void OperationRecord::setRotationHook(RotationHook hook) { rotationHook_ = std::move(hook); }

// The order protects the entries: the empty file is ready before the day's file is touched, and
// the archive exists before the rename takes the name "RECORD.db" away from the old data. A linked
// archive survives that rename because only the name is replaced.
bool OperationRecord::rotate() {
  const QString temp = Latin(kRotationFile);
  if (!prepareEmptyRecordFile()) {
    LOG(INFO) << "no empty record file could be made; " << kRecordFile
              << " keeps the entries and the rotation is tried again";
    HostActions::removeFile(temp);
    return false;
  }
  // Returns without cleaning up, so the files stay as a sudden end of the process would leave
  // them.
  if (!stepDone(RotationStep::EmptyCopyReady)) return false;
  // With no day's file there is nothing to archive, and the rename simply puts the empty one in
  // place.
  if (QFileInfo::exists(Latin(kRecordFile))) {
    if (!archiveRecordFile()) {
      HostActions::removeFile(temp);
      return false;
    }
    if (!stepDone(RotationStep::Archived)) return false;
  }
  // One rename replaces the day's file: "RECORD.db" never goes missing.
  if (HostActions::moveFile(temp, Latin(kRecordFile))) return true;
  LOG(INFO) << "the empty record file could not be renamed over " << kRecordFile
            << "; it keeps the entries and the rotation is tried again";
  HostActions::removeFile(temp);
  return false;
}

void OperationRecord::SlotCheckDate() {
  const QString today = now().date().toString(Latin(kDateFormat));
  // Any difference counts, so a clock set back to an earlier day rotates too.
  if (today == recordDate) return;
  // A connection left open would go on writing to the old file, which after the rename is the
  // archive.
  dbRecord.close();
  if (!rotate()) return;  // the date stays: the next check tries again
  recordDate = today;
  writeRecordDate();
}
