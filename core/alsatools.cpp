/*
 * Plays a WAV file on a player thread and sets the volume through the host's mixer. RunAudio opens
 * the file, reads its header and starts the thread, or hands the file to one that is already
 * running. The thread opens the PCM device, then writes the file period by period, paced against a
 * clock, until a stop request, a missing file or the end of the sound. pLock covers the file, the
 * header and the three state flags that decide whether a new file needs a new thread, so a file
 * that arrives while the device is closing is still played.
 */
#include "core/alsatools.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMutexLocker>

#include <alsa/asoundlib.h>
#include <glog/logging.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/globals.h"
#include "core/wavheader.h"
#include "core/wizardpara.h"
#include "platform/hostactions/hostactions.h"

namespace {

// Where a playback starts reading and where a looping one goes back to.
constexpr long kWavDataStart = WavHeader::kSize;

// Keeps a playback at most ALSATools::kLeadMs ahead of real time: after
// each period written it waits (in short steps, so that a stop request is
// seen) while the sound written so far reaches further ahead. A playback
// that has fallen behind (a sound card that ran dry) counts on from now.
class PlaybackPace {
 public:
  // Wrote divides by the rate, so 0 is raised to 1.
  explicit PlaybackPace(unsigned rate) : rate_(rate ? rate : 1) { clock_.start(); }

  template <typename StopRequested>
  void Wrote(snd_pcm_uframes_t frames, StopRequested stopRequested) {
    written_ += frames;
    for (;;) {
      // At 48000 frames/s, 24000 frames written and 100 ms gone give 500 - 100 = 400 ms ahead.
      // That is 150 ms over the lead, so the loop sleeps 10 ms at a time and works it out again.
      const qint64 aheadMs = qint64(written_ * 1000 / rate_) - (clock_.elapsed() - baseMs_);
      // With aheadMs at -300, baseMs_ grows by 300 and the next reckoning starts level with the
      // clock. Without this, a player that had fallen behind would write without any wait until it
      // had made up the lost time. A lag of up to kLeadMs is left to be caught up.
      if (aheadMs < -ALSATools::kLeadMs) baseMs_ -= aheadMs;  // behind: from now on
      if (aheadMs <= ALSATools::kLeadMs || stopRequested()) return;
      QThread::msleep(std::min<qint64>(aheadMs - ALSATools::kLeadMs, kStepMs));
    }
  }

 private:
  static constexpr qint64 kStepMs = 10;
  QElapsedTimer clock_;
  quint64 written_ = 0;
  qint64 baseMs_ = 0;
  unsigned rate_;
};

// Hardware set-up of the playback device for the file's format; false after
// printing the failing step.
bool SetUpDevice(snd_pcm_t* pcm, unsigned channels, unsigned rate, unsigned bitsPerSample,
                 unsigned* deviceRate, snd_pcm_uframes_t* periodFrames) {
  snd_pcm_hw_params_t* params = nullptr;
  // The parameter block lies on this function's stack and needs no free.
  snd_pcm_hw_params_alloca(&params);
  int err = snd_pcm_hw_params_any(pcm, params);
  if (err < 0) {
    std::fprintf(stderr, "\nsnd_pcm_hw_params_any: %s\n", snd_strerror(err));
    return false;
  }
  err = snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED);
  if (err < 0) {
    std::fprintf(stderr, "\nsed_pcm_hw_set_access: %s\n", snd_strerror(err));
    return false;
  }
  // Sample formats by bytes per sample; other sizes set no format.
  switch (bitsPerSample / 8) {
    // 8-bit WAV samples are unsigned, wider ones signed little-endian; 24-bit samples are packed
    // in 3 bytes, hence S24_3LE.
    case 1: snd_pcm_hw_params_set_format(pcm, params, SND_PCM_FORMAT_U8); break;
    case 2: snd_pcm_hw_params_set_format(pcm, params, SND_PCM_FORMAT_S16_LE); break;
    case 3: snd_pcm_hw_params_set_format(pcm, params, SND_PCM_FORMAT_S24_3LE); break;
    default: break;
  }
  err = snd_pcm_hw_params_set_channels(pcm, params, channels);
  if (err < 0) {
    std::fprintf(stderr, "\nsnd_pcm_hw_params_set_channels: %s\n", snd_strerror(err));
    return false;
  }
  *deviceRate = rate;
  // The device may settle on another rate near the file's; it comes back in *deviceRate, and the
  // pace is reckoned with that one.
  err = snd_pcm_hw_params_set_rate_near(pcm, params, deviceRate, nullptr);
  if (err < 0) {
    std::fprintf(stderr, "\nsnd_pcm_hw_params_set_rate_near: %s\n", snd_strerror(err));
    return false;
  }
  // A buffer of the lead only: after a stop the device drains no more than
  // that (a device that refuses keeps its own choice).
  unsigned bufferUs = ALSATools::kLeadMs * 1000u;
  snd_pcm_hw_params_set_buffer_time_near(pcm, params, &bufferUs, nullptr);
  err = snd_pcm_hw_params(pcm, params);
  if (err < 0) {
    std::fprintf(stderr, "\nsnd_pcm_hw_params: %s\n", snd_strerror(err));
    return false;
  }
  int dir = 0;
  err = snd_pcm_hw_params_get_period_size(params, periodFrames, &dir);
  // A period of 0 frames would give playOnce an empty buffer, with which it could never move on in
  // the file.
  if (err < 0 || *periodFrames == 0) {
    std::fprintf(stderr, "\nsnd_pcm_hw_params_get_period_size: %s\n", snd_strerror(err));
    return false;
  }
  return true;
}

}  // namespace

ALSATools::ALSATools(QObject* parent) : QThread(parent), pLock(new QMutex) {
  // Without the setting the mixer stays closed, and setVolume does nothing until InitVolume has
  // been called.
  if (gpWPara && gpWPara->enableScreenAlert) {
    HostActions::run(
        QStringLiteral("amixer"),
        {QStringLiteral("-c"), QStringLiteral("0"), QStringLiteral("sset"),
         QStringLiteral("Master,0"), QStringLiteral("100%,100%"), QStringLiteral("unmute")});
    HostActions::run(QStringLiteral("amixer"),
                     {QStringLiteral("-c"), QStringLiteral("0"), QStringLiteral("sset"),
                      QStringLiteral("PCM,0"), QStringLiteral("100%"), QStringLiteral("unmute")});
    InitVolume();
    LOG(INFO) << "Init ALSA";
  }
}

ALSATools::~ALSATools() {
  // The player thread must have ended before the lock is deleted, as it takes pLock up to its last
  // step.
  StopPlayer();
  closeMixer();
  delete pLock;
}

QString ALSATools::PcmDeviceName() {
  const QString configured = qEnvironmentVariable("MOULD_ALSA_PCM");
  return configured.isEmpty() ? QStringLiteral("default") : configured;
}

void ALSATools::closeMixer() {
  pMixer.reset();
  isMixerReady = false;
}

void ALSATools::InitVolume() {
  closeMixer();
  SoundMixer::OpenError error = SoundMixer::OpenError::None;
  pMixer = SoundMixer::OpenForHost(&error);
  if (error == SoundMixer::OpenError::Open) std::printf("snd_mixer_open Err\n");
  if (error == SoundMixer::OpenError::NoMaster) std::printf("snd_mixer_find_selem Err\n");
  isMixerReady = pMixer != nullptr;
}

void ALSATools::setVolume(int volume) {
  if (!isMixerReady || !pMixer) return;
  // A stored 50 gives 0, a stored 51 gives 51.
  const long v = RawVolume(volume);
  using Channel = SoundMixer::Channel;
  if (!pMixer->isPlaybackMono()) {
    pMixer->setPlaybackVolume(Channel::FrontLeft, v);
    pMixer->setPlaybackVolume(Channel::FrontRight, v);
    pMixer->playbackVolume(Channel::FrontLeft);  // read back, as the card reports it
    pMixer->playbackVolume(Channel::FrontRight);
  } else {
    pMixer->setPlaybackVolume(Channel::Mono, v);
    pMixer->playbackVolume(Channel::Mono);
  }
  isLoop = false;
  isStopAtEnd = false;
  if (isPlayOnVolume) RunAudio(QStringLiteral("volume.wav"));
  // A false set by the caller therefore silences a single volume change; the next one sounds
  // again.
  isPlayOnVolume = true;
}

void ALSATools::RunAudio(const QString& path) {
  QMutexLocker lock(pLock);
  // The player reads the file under the same lock, so the file can be closed and replaced between
  // two of its periods.
  if (pWavFile) {
    std::fclose(pWavFile);
    pWavFile = nullptr;
  }
  const QByteArray name = path.toUtf8();
  pWavFile = std::fopen(name.constData(), "rb");
  if (!pWavFile) {
    std::fprintf(stderr, "open file failed:\n%s\n", std::strerror(errno));
    return;
  }
  // This read leaves the file just behind the header, so a running player goes on with the samples
  // of the new file without a seek.
  if (std::fread(wavHeader, 1, sizeof wavHeader, pWavFile) != sizeof wavHeader) {
    std::fprintf(stderr, "open file failed:\n%s is shorter than a WAV header\n", name.constData());
    std::fclose(pWavFile);
    pWavFile = nullptr;
    return;
  }
  if (!threadActive_) {
    // Set before the lock is released, so that a further RunAudio does not start the thread a
    // second time.
    threadActive_ = true;
    ending_ = false;
    lock.unlock();
    // The old thread clears threadActive_ shortly before it returns from run(), and start() does
    // nothing on a thread that still counts as running.
    wait();  // a previous player thread may still be returning
    start(QThread::InheritPriority);
  } else if (ending_) {
    // The player is closing its device: it plays this file once it has.
    restart_ = true;
  }
}

void ALSATools::StopPlayer() {
  {
    QMutexLocker lock(pLock);
    // Drops a file that is waiting for the device to close, so that it does not play after the
    // stop. The lock is released before wait() because the player needs it to finish.
    restart_ = false;
  }
  isStop = true;
  wait();
}

void ALSATools::finishPlayback() {
  // Set in the same locked section that closes the file: a RunAudio before it reaches the running
  // loop, one after it sets restart_.
  ending_ = true;
  isLoop = false;
  isStop = false;
  isStopAtEnd = true;
  if (pWavFile) std::fclose(pWavFile);
  pWavFile = nullptr;
}

void ALSATools::run() {
  for (;;) {
    playOnce();
    QMutexLocker lock(pLock);
    // The restart check and the clearing of threadActive_ share one locked section, so a new file
    // is either played here or starts a new thread. pWavFile is checked too, since a later
    // RunAudio may have failed and left none.
    if (restart_ && pWavFile) {
      restart_ = false;
      ending_ = false;
      continue;
    }
    restart_ = false;
    ending_ = false;
    threadActive_ = false;
    return;
  }
}

void ALSATools::playOnce() {
  pLock->lock();
  // Parsed under the lock, because RunAudio overwrites wavHeader.
  const WavHeader::Format format = WavHeader::Parse(wavHeader);
  if (!pWavFile) {
    finishPlayback();
    pLock->unlock();
    return;
  }
  snd_pcm_t* pcm = nullptr;
  const QByteArray device = PcmDeviceName().toUtf8();
  int err = snd_pcm_open(&pcm, device.constData(), SND_PCM_STREAM_PLAYBACK, 0);
  if (err < 0) {
    std::fprintf(stderr, "\nopen PCM device failed: %s\n", snd_strerror(err));
    finishPlayback();
    pLock->unlock();
    return;
  }
  snd_pcm_uframes_t period = 0;
  unsigned deviceRate = 0;
  if (!SetUpDevice(pcm, format.channels, format.rate, format.bitsPerSample, &deviceRate, &period) ||
      format.blockAlign == 0) {
    if (format.blockAlign == 0) std::fprintf(stderr, "\nWAV header: block align 0\n");
    finishPlayback();
    // Released before the drain, which can block; RunAudio would otherwise hold up its caller for
    // that time.
    pLock->unlock();
    snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
    return;
  }
  // One period of whole frames: 4 bytes per frame and 1024 frames make 4096 bytes.
  std::vector<unsigned char> buffer(static_cast<size_t>(format.blockAlign) * period);
  std::fseek(pWavFile, kWavDataStart, SEEK_SET);
  PlaybackPace pace(deviceRate);

  pLock->unlock();
  for (;;) {
    if (isStop) {
      // Each way out of the loop holds pLock, as finishPlayback needs it.
      pLock->lock();
      break;
    }
    pLock->lock();
    // After a short read at the end of the file, zeros follow the last samples instead of remains
    // of the period before.
    std::memset(buffer.data(), 0, buffer.size());
    if (!pWavFile) break;  // the file was closed by a failed RunAudio
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), pWavFile);
    if (got == 0) {
      if (isStop) break;
      // The seek also clears the end-of-file state. This pass still writes its zeroed buffer, so a
      // period of zeros lies between two rounds.
      if (isLoop) std::fseek(pWavFile, kWavDataStart, SEEK_SET);
      else if (isStopAtEnd) break;
      // otherwise one period of silence
    }
    pLock->unlock();
    snd_pcm_sframes_t written = snd_pcm_writei(pcm, buffer.data(), period);
    // The isStop test ends the retries on a device that keeps failing.
    while (written < 0 && !isStop) {
      snd_pcm_recover(pcm, static_cast<int>(written), 1);  // an underrun needs a prepare
      msleep(2);
      written = snd_pcm_writei(pcm, buffer.data(), period);
    }
    pace.Wrote(period, [this] { return isStop.load(); });
  }
  // Holding pLock.
  finishPlayback();
  pLock->unlock();
  snd_pcm_drain(pcm);
  snd_pcm_close(pcm);
}
