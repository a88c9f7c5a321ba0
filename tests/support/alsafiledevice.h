#pragma once

#include <QByteArray>
#include <QString>

#include "core/wavheader.h"

// ALSA's file device as the sound player's PCM device: every byte the player
// writes lands in a raw file, which the device empties at each open and
// fills a device buffer at a time (the player's short buffer, so that it
// grows while a sound plays). Helpers to make sounds whose samples are never
// silent and to read back what was played.
namespace AlsaFileDevice {

// "file:FILE=<path>,FORMAT=raw", for MOULD_ALSA_PCM.
QString Name(const QString& rawPath);

// Frames per period the file device chooses for the format and the player's
// buffer time (asked of a device of its own, whose output is thrown away);
// 0 when it cannot be set.
int PeriodFrames(const WavHeader::Format& format);

// The format of a PCM file.
WavHeader::Format Format(unsigned channels, unsigned rate, unsigned bitsPerSample);

// frames frames of samples in which no frame is all zero bytes, varied by
// seed so that two sounds differ.
QByteArray Samples(const WavHeader::Format& format, int frames, int seed);

// Writes a canonical WAV file of the samples; false when it cannot.
bool WriteWav(const QString& path, const WavHeader::Format& format, const QByteArray& samples);

// The bytes in the raw file (empty when it does not exist).
QByteArray Played(const QString& rawPath);

// Bytes of the sound rounded up to whole periods.
int ToPeriodEnd(int bytes, int periodBytes);

bool AllZero(const QByteArray& bytes);

// The number of times the samples were played in a loop: each time the
// samples, silence to the end of their last period and one silent period;
// the last time may be cut at any period. -1 when the bytes are not that.
int Repetitions(const QByteArray& played, const QByteArray& samples, int periodBytes);

// The sample data of a WAV file (after its 44-byte header) and its format;
// empty when the file cannot be read.
QByteArray WavSamples(const QString& path, WavHeader::Format* format);

}  // namespace AlsaFileDevice
