/*
 * Translates between numbers and header bytes at fixed offsets, giving the same little-endian
 * layout on any host and keeping no state between calls.
 */
#include "core/wavheader.h"

#include <QtEndian>

#include <cstring>

namespace WavHeader {

Format Parse(const unsigned char* header) {
  Format f;
  f.channels = qFromLittleEndian<quint16>(header + 22);
  f.rate = qFromLittleEndian<quint32>(header + 24);
  f.blockAlign = qFromLittleEndian<quint16>(header + 32);
  f.bitsPerSample = qFromLittleEndian<quint16>(header + 34);
  return f;
}

QByteArray Build(unsigned channels, unsigned rate, unsigned bitsPerSample, quint32 dataBytes) {
  // A sample takes whole bytes, rounded up: 12-bit stereo gives 2 * ((12 + 7) / 8) = 4.
  const unsigned blockAlign = channels * ((bitsPerSample + 7) / 8);
  uchar h[kSize] = {};
  auto put16 = [&h](int at, unsigned v) { qToLittleEndian<quint16>(quint16(v), h + at); };
  auto put32 = [&h](int at, quint32 v) { qToLittleEndian<quint32>(v, h + at); };
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out the first 8 bytes, hence 44 - 8 = 36 plus the samples.
  put32(4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(16, 16);  // size of the format block
  put16(20, 1);   // PCM
  put16(22, channels);
  put32(24, rate);
  // Bytes per second: 44100 frames of 4 bytes give 176400.
  put32(28, rate * blockAlign);
  put16(32, blockAlign);
  put16(34, bitsPerSample);
  std::memcpy(h + 36, "data", 4);
  put32(40, dataBytes);
  return QByteArray(reinterpret_cast<const char*>(h), kSize);
}

}  // namespace WavHeader
