#pragma once

#include <QDateTime>
#include <QDir>
#include <QSqlDatabase>
#include <QString>

#include <functional>

// Entry point of the operation record for code without a screen of its own
// (engine, cameras, settings store): appends one entry with message text.
// The main window's InsertRecord slot is the same operation: it forwards to
// the installed OperationRecord; with none installed the text goes to the
// file log only.
// Thread: GUI thread.
void InsertRecord(const QString& text);

// The operation record: today's entries in "RECORD.db" (connection
// "dbRecord", table RECORD: recordtime "hh.mm.ss", recordpassword the login
// level text, remarks the message), the past days in "./RECORD/<date>.db",
// and the date of "RECORD.db" in "time.txt". The main window owns one and
// forwards its slots InsertRecord, ClearRecord, FLushAll and SlotCheckDate to
// it. Every entry is passed on to the platform link while the link may send.
// Thread: GUI thread only.
class OperationRecord {
 public:
  // Login level in force (MoJuWizard::userLevel: 2 Advanced, 1 Primary,
  // anything else Unlogged).
  using LevelProvider = std::function<int()>;
  // Local date and time now.
  using Clock = std::function<QDateTime()>;

  static constexpr const char* kConnection = "dbRecord";
  static constexpr const char* kRecordFile = "RECORD.db";
  static constexpr const char* kEmptyRecordFile = "RECORDNULL.db";
  // The empty file of a rotation, before it is renamed over "RECORD.db".
  static constexpr const char* kRotationFile = "RECORD.db.new";
  static constexpr const char* kRecordDirPath = "./RECORD";
  static constexpr const char* kDateFile = "time.txt";
  static constexpr const char* kDateFormat = "yyyy-MM-dd";

  OperationRecord();
  ~OperationRecord();
  OperationRecord(const OperationRecord&) = delete;
  OperationRecord& operator=(const OperationRecord&) = delete;

  // Start-up: adds the connection "dbRecord" for "RECORD.db" and opens it.
  // False when it does not open (the caller restores the file and reboots).
  bool OpenDatabase();
  QSqlDatabase& database() { return dbRecord; }

  // Default: nobody logged in.
  void setLevelProvider(LevelProvider provider);
  // Default: the system clock.
  void setClock(Clock clock);

  // Appends one entry (bound values) and forwards it to the platform link;
  // an entry that cannot be stored because "RECORD.db" does not open is
  // neither stored nor forwarded.
  void InsertRecord(const QString& s);
  // Deletes every row of today's file.
  void ClearRecord();
  // Closes the connections "dbT", "dbIn" and "dbRecord", then waits 500 ms
  // (the callers reboot or power off afterwards).
  static void FLushAll();

  // Start-up: recordDir is "./RECORD", created with its parents when missing.
  void PrepareRecordDir();
  // Start-up: removes what a stopped rotation left (kRotationFile), reads
  // recordDate from "time.txt" (today, written afresh, when the file cannot
  // be read), then runs SlotCheckDate once.
  void LoadRecordDate();
  // Daily rotation: when today differs from recordDate, "RECORD.db" moves
  // into recordDir as "<recordDate>.db" and an empty copy of "RECORDNULL.db"
  // takes its place. "RECORD.db" exists at every moment: the empty copy is
  // made first as kRotationFile, the day's file is then linked (or, on
  // another file system, copied) into recordDir, and the empty copy is
  // renamed over it. The day's entries are never lost: when a step fails
  // nothing is replaced and the next check tries again, without archiving a
  // file twice; an archive already there for that date with other entries
  // is kept and the later file gets a suffix ("_2", ...); without
  // "RECORDNULL.db" an empty table RECORD is created.
  void SlotCheckDate();

  // For tests: asked after each step of a rotation; false stops the
  // rotation right there, as the end of the process would.
  enum class RotationStep { EmptyCopyReady, Archived };
  using RotationHook = std::function<bool(RotationStep)>;
  void setRotationHook(RotationHook hook);

  QDir recordDir;      // folder of the past days' files
  QString recordDate;  // date "yyyy-MM-dd" of the entries in "RECORD.db"

  // Level text of userLevel in language lan (0 Chinese, 1 English).
  static QString LevelText(int userLevel, int lan);

  // The object the free InsertRecord forwards to; null uninstalls. An
  // installed object uninstalls itself when destroyed.
  static void Install(OperationRecord* record);

 private:
  bool ensureOpen();
  QDateTime now() const;
  // Name under which the current "RECORD.db" is archived.
  QString archiveDay() const;
  // File in recordDir for day that does not exist yet.
  QString freeArchivePath(const QString& day) const;
  // True when recordDir already holds the entries of "RECORD.db" under day
  // (a rotation stopped after its archive step).
  bool isArchived(const QString& day) const;
  bool archiveRecordFile();
  bool prepareEmptyRecordFile();
  bool rotate();
  bool stepDone(RotationStep step) const;
  void writeRecordDate();

  QSqlDatabase dbRecord;
  LevelProvider levelProvider_;
  Clock clock_;
  QString failedArchiveDate_;  // date whose archive failed, logged once
  RotationHook rotationHook_;
};
