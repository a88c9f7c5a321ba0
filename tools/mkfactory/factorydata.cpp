/*
 * Writes the databases, skin pictures and sound files of a fresh installation. CreateAll makes the
 * folders and then runs the other creators in a chain that stops at the first failure and leaves
 * the files written so far in place. The database creators hand a lambda to WithNewDatabase, which
 * owns the connection and the transaction while the lambda fills the tables through Exec and
 * InsertRows. Success or failure travels up as a bool, and failed SQL statements are also reported
 * on stderr.
 */
#include "tools/mkfactory/factorydata.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <cmath>

#include <utility>
#include <vector>

#include "core/factorysettings.h"
#include "core/wavheader.h"

namespace FactoryData {
namespace {

// Opens a fresh SQLite file under its own connection, runs fn on it inside one
// transaction and closes it again.
template <typename Fn>
bool WithNewDatabase(const QString& path, Fn fn) {
  // An old file has to go first: the CREATE TABLE statements have no IF NOT EXISTS and would fail
  // on tables left from an earlier run.
  QFile::remove(path);
  // The path in the connection name gives each database file its own connection and leaves Qt's
  // default connection alone.
  const QString name = QStringLiteral("factory:") + path;
  bool ok = false;
  {
    // db lives in this inner scope so that it is destroyed before removeDatabase, which must not
    // run while a QSqlDatabase still refers to the connection.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    if (db.open()) {
      db.transaction();
      ok = fn(db);
      // When fn fails, the comma expression rolls back and yields false; a failed commit makes ok
      // false as well.
      ok = ok ? db.commit() : (db.rollback(), false);
      if (!ok) QTextStream(stderr) << path << ": " << db.lastError().text() << '\n';
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(name);
  return ok;
}

bool Exec(QSqlDatabase& db, const QString& sql) {
  QSqlQuery q(db);
  if (q.exec(sql)) return true;
  QTextStream(stderr) << sql << ": " << q.lastError().text() << '\n';
  return false;
}

bool InsertRows(QSqlDatabase& db, const QString& table,
                const std::vector<std::pair<QString, QString>>& rows) {
  QSqlQuery q(db);
  // SQL cannot bind a table name, so it goes into the text; names and values are bound and need no
  // quoting.
  q.prepare(QStringLiteral("INSERT INTO %1 (name, value) VALUES (?, ?)").arg(table));
  for (const auto& row : rows) {
    // Values bind by position, starting again at the first placeholder after each exec, so the
    // name must be added before the value.
    q.addBindValue(row.first);
    q.addBindValue(row.second);
    if (!q.exec()) {
      QTextStream(stderr) << table << " " << row.first << ": " << q.lastError().text() << '\n';
      return false;
    }
  }
  return true;
}

}  // namespace

bool CreateParamDb(const QString& path) {
  return WithNewDatabase(path, [](QSqlDatabase& db) {
    if (!Exec(db, QStringLiteral("CREATE TABLE sysparam (name TEXT, value TEXT)"))) return false;
    if (!InsertRows(db, QStringLiteral("sysparam"), FactorySettings::SettingsRows())) return false;
    // cammer0 to cammer7 get the columns of sysparam but no rows.
    for (int c = 0; c < 8; ++c) {
      const QString table = QStringLiteral("cammer%1").arg(c);
      if (!Exec(db, QStringLiteral("CREATE TABLE %1 (name TEXT, value TEXT)").arg(table)))
        return false;
    }
    return true;
  });
}

bool CreateSnDb(const QString& path) {
  return WithNewDatabase(path, [](QSqlDatabase& db) {
    if (!Exec(db, QStringLiteral("CREATE TABLE sysparam (name TEXT, value TEXT)"))) return false;
    std::vector<std::pair<QString, QString>> rows;
    for (int i = 0; i < 8; ++i)
      rows.emplace_back(QStringLiteral("serialNB%1").arg(i), QStringLiteral("0"));
    return InsertRows(db, QStringLiteral("sysparam"), rows);
  });
}

bool CreateRecordDb(const QString& path) {
  return WithNewDatabase(path, [](QSqlDatabase& db) {
    return Exec(
        db,
        QStringLiteral("CREATE TABLE RECORD (recordtime TEXT, recordpassword TEXT, remarks TEXT)"));
  });
}

bool CreateSkinImages(const QString& dir) {
  // Flat colours, each distinct, so a screenshot tells the pictures apart.
  struct Skin {
    const char* file;
    int w;
    int h;
    QColor colour;
  };
  const Skin skins[] = {
      {"background.png", 64, 64, QColor(0x2b, 0x3a, 0x4a)},
      {"title.png", 64, 50, QColor(0x1f, 0x5f, 0x9f)},
      {"line.png", 64, 5, QColor(0x9a, 0xa5, 0xb1)},
      {"edit.png", 80, 40, QColor(0xf2, 0xf2, 0xe6)},
      {"slideru.png", 64, 20, QColor(0x2e, 0x8b, 0x57)},
      {"sliderd.png", 64, 20, QColor(0x55, 0x55, 0x55)},
      {"slidert.png", 10, 30, QColor(0xff, 0xa5, 0x00)},
      {"buttonu.png", 120, 60, QColor(0x3c, 0x78, 0xb4)},
      {"buttond.png", 120, 60, QColor(0x1e, 0x3c, 0x5a)},
      {"OUT1.png", 24, 24, QColor(0x60, 0x60, 0x60)},   // a point at 0: dark grey
      {"OUT0.png", 24, 24, QColor(0x00, 0xe0, 0x00)},   // a point at 1: bright green
      {"check.png", 32, 32, QColor(0xc0, 0x20, 0xc0)},  // a ticked check box: magenta
      {"left.png", 60, 60, QColor(0x20, 0xc0, 0xc0)},   // step-down arrow: cyan
      {"right.png", 60, 60, QColor(0xe0, 0xe0, 0x20)},  // step-up arrow: olive yellow
  };
  if (!QDir().mkpath(dir)) return false;
  for (const Skin& s : skins) {
    QImage img(s.w, s.h, QImage::Format_RGB32);
    img.fill(s.colour);
    if (!img.save(QDir(dir).filePath(QLatin1String(s.file)), "PNG")) return false;
  }
  return true;
}

QByteArray ToneWav(const QList<Tone>& tones) {
  constexpr double kPi = 3.14159265358979323846;
  constexpr int kFadeFrames = kSoundRate / 200;  // 5 ms in and out: no click
  QByteArray samples;
  for (const Tone& tone : tones) {
    // 200 ms gives 16000 * 200 / 1000 = 3200 frames. The product is an int, so ms must not exceed
    // 134217.
    const int frames = kSoundRate * tone.ms / 1000;
    for (int i = 0; i < frames; ++i) {
      // With kFadeFrames = 80, the factor rises from 0 at frame 0 to 1 at frame 80 and falls back
      // to 0 on the last frame. Each tone therefore starts and ends in silence, and tones of
      // different pitch join without a jump.
      const double fade =
          std::min({1.0, double(i) / kFadeFrames, double(frames - 1 - i) / kFadeFrames});
      const double v = 0.5 * fade * std::sin(2.0 * kPi * tone.hz * i / kSoundRate);
      // The factor 0.5 above keeps the peak near 16384, half of the 16-bit range.
      const qint16 sample = qint16(std::lround(v * 32767.0));
      // WAV samples are little-endian, so the low byte goes first whatever the host's byte order.
      samples.append(char(sample & 0xFF)).append(char((sample >> 8) & 0xFF));
    }
  }
  // The header needs the data size in bytes, so it is built after the samples: alarm.wav has 6400
  // frames, which is 12800 bytes.
  return WavHeader::Build(1, kSoundRate, 16, quint32(samples.size())) + samples;
}

bool CreateSounds(const QString& dir) {
  const QList<std::pair<const char*, QList<Tone>>> sounds = {
      {"alarm.wav", {{1000, 200}, {750, 200}}},
      {"volume.wav", {{660, 150}}},
  };
  for (const auto& sound : sounds) {
    QFile f(QDir(dir).filePath(QLatin1String(sound.first)));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray wav = ToneWav(sound.second);
    if (f.write(wav) != wav.size()) return false;
  }
  return true;
}

bool CreateAll(const QString& dirPath) {
  QDir dir(dirPath);
  // Both folders must exist before the chain starts, because SQLite and QFile create files but not
  // directories.
  if (!QDir().mkpath(dirPath) || !dir.mkpath(QStringLiteral("paraGroup/default"))) return false;
  return CreateParamDb(dir.filePath(QStringLiteral("PARAM.db"))) &&
         CreateSnDb(dir.filePath(QStringLiteral("SN.db"))) &&
         CreateRecordDb(dir.filePath(QStringLiteral("RECORD.db"))) &&
         CreateRecordDb(dir.filePath(QStringLiteral("RECORDNULL.db"))) &&
         CreateParamDb(dir.filePath(QStringLiteral("paraGroup/default/PARAM.db"))) &&
         CreateSnDb(dir.filePath(QStringLiteral("paraGroup/default/SN.db"))) &&
         CreateSkinImages(dir.filePath(QStringLiteral("images"))) && CreateSounds(dirPath);
}

}  // namespace FactoryData
