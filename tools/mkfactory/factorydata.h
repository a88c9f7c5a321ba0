#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The factory data of an installation, written into a folder:
//   PARAM.db       table sysparam with every settings row, tables cammer0..cammer7
//   SN.db          table sysparam with the rows serialNB0..serialNB7
//   RECORD.db      table RECORD, empty
//   RECORDNULL.db  table RECORD, empty (copied whenever a fresh record is needed)
//   paraGroup/default/  PARAM.db and SN.db as above (the restore source)
//   images/        the skin pictures
//   alarm.wav, volume.wav  the alarm and volume sounds: short tones, 16-bit
//                  mono PCM at kSoundRate with the canonical 44-byte header
namespace FactoryData {

constexpr int kSoundRate = 16000;

// One tone of a generated sound: its pitch and length.
struct Tone {
  int hz;
  int ms;
};

bool CreateAll(const QString& dir);

bool CreateParamDb(const QString& path);
bool CreateSnDb(const QString& path);
bool CreateRecordDb(const QString& path);
bool CreateSkinImages(const QString& dir);
// A WAV file of the tones one after another, each faded in and out.
QByteArray ToneWav(const QList<Tone>& tones);
bool CreateSounds(const QString& dir);

}  // namespace FactoryData
