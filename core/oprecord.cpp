#include "core/oprecord.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QThread>

#include <glog/logging.h>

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

// True for a date written exactly as "yyyy-MM-dd".
bool IsRecordDate(const QString& text) {
  const QDate d = QDate::fromString(text, Latin(OperationRecord::kDateFormat));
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
  if (gInstalled == this) gInstalled = nullptr;
  const bool ours = dbRecord.isValid();
  dbRecord.close();
  dbRecord = QSqlDatabase();
  if (ours) QSqlDatabase::removeDatabase(Latin(kConnection));
}

void OperationRecord::Install(OperationRecord* record) { gInstalled = record; }

void OperationRecord::setLevelProvider(LevelProvider provider) {
  levelProvider_ = std::move(provider);
}

void OperationRecord::setClock(Clock clock) { clock_ = std::move(clock); }

QDateTime OperationRecord::now() const {
  return clock_ ? clock_() : QDateTime::currentDateTime();
}

QString OperationRecord::LevelText(int userLevel, int lan) {
  const int entry = userLevel == 2 ? kLanAdvanced : userLevel == 1 ? kLanPrimary : kLanUnlogged;
  return LanStr(entry, lan);
}

bool OperationRecord::OpenDatabase() {
  const QString name = Latin(kConnection);
  if (!dbRecord.isValid()) {
    dbRecord = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                            : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
  }
  if (dbRecord.isOpen()) return true;
  dbRecord.setDatabaseName(Latin(kRecordFile));
  return dbRecord.open();
}

bool OperationRecord::ensureOpen() { return dbRecord.isOpen() || OpenDatabase(); }

void OperationRecord::InsertRecord(const QString& s) {
  if (!ensureOpen()) {
    LOG(INFO) << "record not stored, " << kRecordFile << " does not open: " << s.toStdString();
    return;
  }
  const QDateTime at = now();
  const QString level = LevelText(levelProvider_ ? levelProvider_() : 0, gLan);
  if (PlatformLink::MaySend(false)) PlatformLink::Current()->CNT_SendRecord(at, level, s);
  QSqlQuery q(dbRecord);
  q.prepare(QStringLiteral("INSERT INTO RECORD (recordtime, recordpassword, remarks) VALUES (?, ?, ?)"));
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
    if (QSqlDatabase::contains(Latin(name))) QSqlDatabase::database(Latin(name), false).close();
  }
  QThread::msleep(kFlushWaitMs);
}

void OperationRecord::PrepareRecordDir() {
  recordDir.setPath(Latin(kRecordDirPath));
  if (!recordDir.exists()) HostActions::makePath(recordDir.path());
}

void OperationRecord::LoadRecordDate() {
  QFile file(Latin(kDateFile));
  if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    QTextStream in(&file);
    QString word;
    in >> word;
    recordDate = word;
  } else {
    recordDate = now().date().toString(Latin(kDateFormat));
    writeRecordDate();
  }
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
  if (!day.isValid()) day = now().date().addDays(-1);
  const QString name = day.toString(Latin(kDateFormat));
  LOG(INFO) << "record date \"" << recordDate.toStdString() << "\" of " << kDateFile
            << " is not a date; the day's record is archived as " << name.toStdString();
  return name;
}

QString OperationRecord::freeArchivePath(const QString& day) const {
  QString path = recordDir.absoluteFilePath(day + QStringLiteral(".db"));
  for (int n = 2; QFileInfo::exists(path); ++n)
    path = recordDir.absoluteFilePath(QStringLiteral("%1_%2.db").arg(day).arg(n));
  return path;
}

bool OperationRecord::archiveRecordFile() {
  if (!QFileInfo::exists(Latin(kRecordFile))) return true;  // nothing to keep
  const QString day = archiveDay();
  if (!recordDir.exists()) HostActions::makePath(recordDir.path());
  const QString target = freeArchivePath(day);
  if (HostActions::moveFile(Latin(kRecordFile), target)) {
    failedArchiveDate_.clear();
    return true;
  }
  if (failedArchiveDate_ != recordDate) {
    LOG(INFO) << kRecordFile << " could not be moved to " << target.toStdString()
              << "; it keeps the entries and the rotation is tried again";
    failedArchiveDate_ = recordDate;
  }
  return false;
}

void OperationRecord::putEmptyRecordFile() {
  if (HostActions::copyFile(Latin(kEmptyRecordFile), Latin(kRecordFile))) return;
  LOG(INFO) << kEmptyRecordFile << " could not be copied; a new " << kRecordFile
            << " with an empty table RECORD is created";
  if (!OpenDatabase()) {
    LOG(INFO) << kRecordFile << " could not be created: "
              << dbRecord.lastError().text().toStdString();
    return;
  }
  QSqlQuery q(dbRecord);
  if (!q.exec(QStringLiteral(
          "CREATE TABLE IF NOT EXISTS RECORD (recordtime TEXT, recordpassword TEXT, remarks TEXT)")))
    LOG(INFO) << "table RECORD not created: " << q.lastError().text().toStdString();
  q.finish();
  dbRecord.close();
}

void OperationRecord::SlotCheckDate() {
  const QString today = now().date().toString(Latin(kDateFormat));
  if (today == recordDate) return;
  dbRecord.close();
  if (!archiveRecordFile()) return;  // the date stays: the next check tries again
  putEmptyRecordFile();
  recordDate = today;
  writeRecordDate();
}
