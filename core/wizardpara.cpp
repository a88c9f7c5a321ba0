#include "core/wizardpara.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <glog/logging.h>

#include <cstring>
#include <string>

#include "core/detectionplan.h"
#include "core/globals.h"
#include "core/ionames.h"
#include "core/maintenancecode.h"
#include "core/platformlink.h"
#include "core/settingsranges.h"
#include "core/settingsrows.h"

namespace {

const QString kParamConnection = QStringLiteral("dbIn");  // PARAM.db
const QString kSnConnection = QStringLiteral("dbT");      // SN.db

// Serial numbers shorter than this are placeholders ("0"), not serials.
constexpr int kMinSerialLen = 9;

DetectionPlan gLoadedPlan;
QStringList gUnreadableRows;

std::string Str(const QString& s) { return s.toStdString(); }

// The longest prefix of at most max bytes that ends on a UTF-8 character boundary.
QByteArray Utf8Prefix(const QByteArray& bytes, int max) {
  if (bytes.size() <= max) return bytes;
  int n = max;
  while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80) --n;
  return bytes.left(n);
}

QByteArray UpToNul(QByteArray bytes) {
  const int nul = bytes.indexOf('\0');
  if (nul >= 0) bytes.truncate(nul);
  return bytes;
}

void StoreBytes(char* field, int size, const QByteArray& bytes) {
  std::memset(field, 0, size);
  std::memcpy(field, bytes.constData(), qMin<int>(bytes.size(), size - 1));
}

QString TextOf(const char* field) {
  const QByteArray bytes(field, static_cast<int>(qstrnlen(field, kParaTextLen)));
  return QString::fromUtf8(Utf8Prefix(bytes, kParaTextLen - 1));
}

// Prepares sql on db, binds values in order and runs it; a failure is logged
// with what was being done (never with the values: a row may be a password).
bool Run(QSqlQuery& q, const QString& sql, const QVariantList& values, const QString& what) {
  bool ok = q.prepare(sql);
  if (ok) {
    for (const QVariant& v : values) q.addBindValue(v);
    ok = q.exec();
  }
  if (!ok) LOG(INFO) << "settings: " << Str(what) << " failed: " << Str(q.lastError().text());
  return ok;
}

enum class Lookup { Found, Missing, Failed };

// Selects the value of row name of table sysparam.
Lookup SelectValue(const QSqlDatabase& db, const QString& name, QString* value) {
  QSqlQuery q(db);
  if (!Run(q, QStringLiteral("SELECT value FROM sysparam WHERE name = ?"), {name},
           QStringLiteral("reading row %1 of %2").arg(name, db.databaseName())))
    return Lookup::Failed;
  if (!q.next()) return Lookup::Missing;
  *value = q.value(0).toString();
  return Lookup::Found;
}

// Every statement on the connection from now on overwrites the bytes it frees
// with zeros: an old password or hash does not stay behind in the file.
void ZeroFreedBytes(const QSqlDatabase& db) {
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("PRAGMA secure_delete = ON")))
    LOG(INFO) << "settings: cannot have " << Str(db.databaseName())
              << " zero its freed bytes: " << Str(q.lastError().text());
}

bool BeginZeroingTransaction(QSqlDatabase& db) {
  ZeroFreedBytes(db);
  return db.transaction();
}

bool InsertRow(const QSqlDatabase& db, const QString& name, const QString& value) {
  QSqlQuery q(db);
  return Run(q, QStringLiteral("INSERT INTO sysparam (name, value) VALUES (?, ?)"), {name, value},
             QStringLiteral("inserting row %1 into %2").arg(name, db.databaseName()));
}

// Sets the value of row name, inserting the row when it is missing.
bool UpdateOrInsert(const QSqlDatabase& db, const QString& name, const QString& value) {
  QSqlQuery q(db);
  if (!Run(q, QStringLiteral("UPDATE sysparam SET value = ? WHERE name = ?"), {value, name},
           QStringLiteral("writing row %1").arg(name)))
    return false;
  if (q.numRowsAffected() > 0) return true;
  LOG(INFO) << "settings: row " << Str(name) << " was missing from PARAM.db, inserted";
  return InsertRow(db, name, value);
}

// Text row: UTF-8 bytes up to the first NUL, kept when they fit the field.
void LoadText(const SettingsRow& row, const QString& value) {
  const QByteArray bytes = UpToNul(value.toUtf8());
  if (bytes.size() > kParaTextLen - 1) {
    LOG(INFO) << "settings: row " << Str(row.name) << " holds " << bytes.size()
              << " bytes, more than " << kParaTextLen - 1 << "; the setting keeps its value";
    return;
  }
  StoreBytes(row.text, kParaTextLen, bytes);
}

void LoadNumbers(const SettingsRow& row, const QString& value) {
  const RowParse r = ParseRowValues(value, row.positions);
  const int expected = static_cast<int>(row.positions.size());
  if (r.numbers < expected)
    LOG(INFO) << "settings: row " << Str(row.name) << " holds " << r.numbers << " of " << expected
              << " values, the rest read as 0";
  else if (r.numbers > expected)
    LOG(INFO) << "settings: row " << Str(row.name) << " holds " << r.numbers
              << " values, the first " << expected << " used";
  if (r.invalid > 0) {
    LOG(INFO) << "settings: row " << Str(row.name) << " holds " << r.invalid
              << " values that are not integers, read as 0";
    gUnreadableRows << row.name;
  }
}

// A row the load could not read (missing, or its select failed and was
// logged). A row the table restores (system7, system10) is inserted with its
// restore values, which its settings take (the spare positions keep the last
// spare value read); every other setting keeps its value.
void LoadMissingRow(const QSqlDatabase& db, WizardPara& p, const SettingsRow& row,
                    bool selectFailed) {
  const bool canWrite = db.isOpen();
  if (row.restoredText) {
    LOG(INFO) << "settings: row " << Str(row.name) << " missing, inserted with its factory value";
    if (canWrite) InsertRow(db, row.name, QString::fromUtf8(row.restoredText));
    StoreBytes(row.text, kParaTextLen, QByteArray(row.restoredText));
  } else if (!row.restored.empty()) {
    LOG(INFO) << "settings: row " << Str(row.name) << " missing, inserted with its defaults";
    if (canWrite) InsertRow(db, row.name, FormatRowValues(row.restored));
    for (size_t i = 0; i < row.positions.size(); ++i)
      if (row.positions[i] != &p.spare) *row.positions[i] = row.restored[i];
  } else if (!selectFailed) {
    LOG(INFO) << "settings: row " << Str(row.name) << " missing, its settings keep their defaults";
  }
}

// SN.db rows serialNB0..7 into gSerialNB; counts the valid serials.
void LoadCameraSerials(WizardPara& p) {
  p.serialCount = 0;
  const QSqlDatabase db = QSqlDatabase::database(kSnConnection, false);
  if (!db.isOpen()) LOG(INFO) << "settings: SN.db is not open, camera serials not read";
  for (int i = 0; i < kMaxCameras; ++i) {
    const QString name = QStringLiteral("serialNB%1").arg(i);
    QString value;
    const Lookup found = db.isOpen() ? SelectValue(db, name, &value) : Lookup::Failed;
    if (found == Lookup::Failed && db.isOpen()) gUnreadableRows << name;
    if (found != Lookup::Found) {
      StoreBytes(gSerialNB[i], sizeof gSerialNB[i], QByteArrayLiteral("0"));
      if (db.isOpen()) InsertRow(db, name, QStringLiteral("0"));
      continue;
    }
    const QByteArray bytes = UpToNul(value.toLatin1());
    if (bytes.size() >= kMinSerialLen && bytes.size() < static_cast<int>(sizeof gSerialNB[i])) {
      StoreBytes(gSerialNB[i], sizeof gSerialNB[i], bytes);
      ++p.serialCount;
    }
  }
}

}  // namespace

void SetParaText(char (&field)[kParaTextLen], const QString& text) {
  StoreBytes(field, kParaTextLen, Utf8Prefix(UpToNul(text.toUtf8()), kParaTextLen - 1));
}

QString ParaText(const char (&field)[kParaTextLen]) { return TextOf(field); }

WizardPara::WizardPara() {
  // Every field 0 and every text empty, then the constructor defaults.
  std::memset(static_cast<void*>(this), 0, sizeof(WizardPara));
  detectEnabled[1] = 1;
  detectTrigger[0] = 0;
  videoType = ScreenImage;
  videoFps = 3;
  cntProSerial = 10000;
  cntProCavity = 6;
  cntProNum = 1;
}

const DetectionPlan& WizardPara::LoadedPlan() { return gLoadedPlan; }

const QStringList& WizardPara::UnreadableRows() { return gUnreadableRows; }

bool WizardPara::SaveChkDBItem(const QString& name) {
  const QSqlDatabase db = QSqlDatabase::database(kParamConnection, false);
  if (!db.isOpen()) {
    LOG(INFO) << "settings: PARAM.db is not open, row " << Str(name) << " not checked";
    return false;
  }
  QString value;
  switch (SelectValue(db, name, &value)) {
    case Lookup::Found: return true;
    case Lookup::Failed: return false;
    case Lookup::Missing: break;
  }
  return InsertRow(db, name, QStringLiteral("0"));
}

bool WizardPara::SaveDatatoFile() {
  bool stored = false;
  QSqlDatabase db = QSqlDatabase::database(kParamConnection, false);
  if (!db.isOpen()) {
    LOG(INFO) << "settings: PARAM.db is not open, settings not saved";
  } else if (!BeginZeroingTransaction(db)) {
    LOG(INFO) << "settings: cannot start the save: " << Str(db.lastError().text());
  } else {
    stored = true;
    for (const SettingsRow& row : SettingsRowsOf(*this, RowUse::Save)) {
      const QString value = row.isText() ? TextOf(row.text) : FormatRowValues(row.positions);
      if (!UpdateOrInsert(db, row.name, value)) {
        stored = false;
        break;
      }
    }
    if (stored && !db.commit()) {
      LOG(INFO) << "settings: committing the save failed: " << Str(db.lastError().text());
      stored = false;
    }
    if (!stored) {
      if (!db.rollback())
        LOG(INFO) << "settings: rolling the save back failed: " << Str(db.lastError().text());
      LOG(INFO) << "settings: save failed, PARAM.db keeps the settings it held";
    }
  }
  // The platform gets the settings in force, whatever the database holds.
  if (PlatformLink::MaySend(true)) PlatformLink::Current()->CNT_SendParam();
  return stored;
}

bool WizardPara::SaveRowToFile(const QString& name) {
  for (const SettingsRow& row : SettingsRowsOf(*this, RowUse::Save)) {
    if (row.name != name) continue;
    const QSqlDatabase db = QSqlDatabase::database(kParamConnection, false);
    if (!db.isOpen()) {
      LOG(INFO) << "settings: PARAM.db is not open, row " << Str(name) << " not saved";
      return false;
    }
    ZeroFreedBytes(db);
    return UpdateOrInsert(db, row.name,
                          row.isText() ? TextOf(row.text) : FormatRowValues(row.positions));
  }
  LOG(INFO) << "settings: " << Str(name) << " is no settings row, nothing saved";
  return false;
}

void WizardPara::LoadDatafromFile() {
  const QSqlDatabase db = QSqlDatabase::database(kParamConnection, false);
  if (!db.isOpen()) LOG(INFO) << "settings: PARAM.db is not open, settings keep their defaults";
  gUnreadableRows.clear();
  for (const SettingsRow& row : SettingsRowsOf(*this, RowUse::Load)) {
    QString value;
    const Lookup found = db.isOpen() ? SelectValue(db, row.name, &value) : Lookup::Failed;
    if (found == Lookup::Failed && db.isOpen()) gUnreadableRows << row.name;
    if (found != Lookup::Found) LoadMissingRow(db, *this, row, found == Lookup::Failed);
    else if (row.isText()) LoadText(row, value);
    else LoadNumbers(row, value);
  }
  ApplySettingsRanges(*this);
  MaintenanceCode::ApplyCodeRule(*this);
  EnsureRoiFunctionChoice(*this);
  gLoadedPlan = ApplyDetectionPlan(*this);
  LoadIoNames(*this);
  LoadCameraSerials(*this);
}
