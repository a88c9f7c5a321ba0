#pragma once

#include <QByteArray>
#include <QtGlobal>

// The canonical 44-byte header of a PCM WAV file, little-endian. The player
// reads four fields of it and takes the sample data to start at byte 44 and
// to run to the end of the file. Pure functions.
namespace WavHeader {

constexpr int kSize = 44;

struct Format {
  unsigned channels = 0;       // bytes 22-23
  unsigned rate = 0;           // bytes 24-27, frames per second
  unsigned blockAlign = 0;     // bytes 32-33, bytes per frame
  unsigned bitsPerSample = 0;  // bytes 34-35
};

// The four fields of a header of kSize bytes; no other field is examined.
Format Parse(const unsigned char* header);

// The header of a PCM file with dataBytes bytes of samples (RIFF and data
// sizes set, block align and byte rate derived).
QByteArray Build(unsigned channels, unsigned rate, unsigned bitsPerSample, quint32 dataBytes);

}  // namespace WavHeader
