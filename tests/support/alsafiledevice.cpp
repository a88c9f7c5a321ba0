/*
 * Builds test sounds, asks ALSA's file device which period it picks for them, and checks the raw
 * bytes that were played. For seeds from 0 up Samples holds no zero byte, so Repetitions can tell
 * sound from the silence that pads it. ToPeriodEnd and Repetitions take a period in bytes, so the
 * frames from PeriodFrames have to be multiplied by blockAlign first.
 */
#include "tests/support/alsafiledevice.h"

#include <QFile>
#include <QTemporaryDir>

#include <alsa/asoundlib.h>

#include <algorithm>

#include "core/alsatools.h"

namespace AlsaFileDevice {

QString Name(const QString& rawPath) {
  return QStringLiteral("file:FILE=%1,FORMAT=raw").arg(rawPath);
}

WavHeader::Format Format(unsigned channels, unsigned rate, unsigned bitsPerSample) {
  WavHeader::Format f;
  f.channels = channels;
  f.rate = rate;
  f.bitsPerSample = bitsPerSample;
  // Bits round up to whole bytes: 24-bit stereo gives 2 * ((24 + 7) / 8) = 6 bytes per frame.
  f.blockAlign = channels * ((bitsPerSample + 7) / 8);
  return f;
}

int PeriodFrames(const WavHeader::Format& format) {
  QTemporaryDir dir;
  if (!dir.isValid()) return 0;
  snd_pcm_t* pcm = nullptr;
  const QByteArray name = Name(dir.filePath(QStringLiteral("probe.raw"))).toUtf8();
  if (snd_pcm_open(&pcm, name.constData(), SND_PCM_STREAM_PLAYBACK, 0) < 0) return 0;
  snd_pcm_hw_params_t* params = nullptr;
  snd_pcm_hw_params_alloca(&params);
  const snd_pcm_format_t formats[] = {SND_PCM_FORMAT_U8, SND_PCM_FORMAT_S16_LE,
                                      SND_PCM_FORMAT_S24_3LE};
  unsigned rate = format.rate;
  unsigned bufferUs = ALSATools::kLeadMs * 1000u;  // as the player sets it
  snd_pcm_uframes_t period = 0;
  int direction = 0;
  const unsigned bytes = format.bitsPerSample / 8;
  // The byte check stands first because && stops there, before formats[bytes - 1] could be indexed
  // out of range. The period is read last, once snd_pcm_hw_params has settled the configuration.
  const bool ok = bytes >= 1 && bytes <= 3 && snd_pcm_hw_params_any(pcm, params) >= 0 &&
                  snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
                  snd_pcm_hw_params_set_format(pcm, params, formats[bytes - 1]) >= 0 &&
                  snd_pcm_hw_params_set_channels(pcm, params, format.channels) >= 0 &&
                  snd_pcm_hw_params_set_rate_near(pcm, params, &rate, nullptr) >= 0 &&
                  snd_pcm_hw_params_set_buffer_time_near(pcm, params, &bufferUs, nullptr) >= 0 &&
                  snd_pcm_hw_params(pcm, params) >= 0 &&
                  snd_pcm_hw_params_get_period_size(params, &period, &direction) >= 0;
  snd_pcm_close(pcm);
  return ok ? int(period) : 0;
}

QByteArray Samples(const WavHeader::Format& format, int frames, int seed) {
  QByteArray out(frames * int(format.blockAlign), '\0');
  // With seed 0 the bytes run 1, 8, 15 and so on; at i = 36 the product 252 wraps and gives 3.
  for (int i = 0; i < out.size(); ++i) out[i] = char(1 + (i * 7 + seed * 31) % 250);  // 1..250
  return out;
}

bool WriteWav(const QString& path, const WavHeader::Format& format, const QByteArray& samples) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const QByteArray header =
      WavHeader::Build(format.channels, format.rate, format.bitsPerSample, quint32(samples.size()));
  return f.write(header + samples) == header.size() + samples.size();
}

QByteArray Played(const QString& rawPath) {
  QFile f(rawPath);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int ToPeriodEnd(int bytes, int periodBytes) {
  return periodBytes > 0 ? (bytes + periodBytes - 1) / periodBytes * periodBytes : bytes;
}

// True for an empty array too, which Repetitions needs when a repetition is cut inside its
// samples.
bool AllZero(const QByteArray& bytes) { return bytes.count('\0') == bytes.size(); }

int Repetitions(const QByteArray& played, const QByteArray& samples, int periodBytes) {
  if (periodBytes <= 0 || samples.isEmpty() || played.size() % periodBytes != 0) return -1;
  // 1000 sample bytes with 512-byte periods fill 1024, and the silent period makes 1536 per
  // repetition. 3584 played bytes then count as 3, the last one cut after 512 bytes.
  const int repetition = ToPeriodEnd(samples.size(), periodBytes) + periodBytes;
  int count = 0;
  for (int at = 0; at < played.size(); at += repetition, ++count) {
    const QByteArray one = played.mid(at, repetition);
    const int sampleBytes = std::min<int>(one.size(), samples.size());
    if (one.left(sampleBytes) != samples.left(sampleBytes) || !AllZero(one.mid(sampleBytes)))
      return -1;
  }
  return count;
}

QByteArray WavSamples(const QString& path, WavHeader::Format* format) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray all = f.readAll();
  // A header with no samples after it also gives an empty result, and *format stays untouched on
  // each early return.
  if (all.size() <= WavHeader::kSize) return {};
  *format = WavHeader::Parse(reinterpret_cast<const unsigned char*>(all.constData()));
  return all.mid(WavHeader::kSize);
}

}  // namespace AlsaFileDevice
