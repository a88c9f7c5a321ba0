#include "core/alsatools.h"

#include <QByteArray>
#include <QMutexLocker>

#include <alsa/asoundlib.h>
#include <glog/logging.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/globals.h"
#include "core/wizardpara.h"
#include "platform/hostactions/hostactions.h"

namespace {

constexpr long kWavDataStart = 44;
const char* const kMixerDevice = "default";
const char* const kMasterElement = "Master";

unsigned Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
unsigned Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned>(p[3]) << 24);
}

// Hardware set-up of the playback device for the file's format; false after
// printing the failing step.
bool SetUpDevice(snd_pcm_t* pcm, unsigned channels, unsigned rate, unsigned bitsPerSample,
                 snd_pcm_uframes_t* periodFrames) {
  snd_pcm_hw_params_t* params = nullptr;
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
  unsigned nearRate = rate;
  err = snd_pcm_hw_params_set_rate_near(pcm, params, &nearRate, nullptr);
  if (err < 0) {
    std::fprintf(stderr, "\nsnd_pcm_hw_params_set_rate_near: %s\n", snd_strerror(err));
    return false;
  }
  err = snd_pcm_hw_params(pcm, params);
  if (err < 0) {
    std::fprintf(stderr, "\nsnd_pcm_hw_params: %s\n", snd_strerror(err));
    return false;
  }
  int dir = 0;
  err = snd_pcm_hw_params_get_period_size(params, periodFrames, &dir);
  if (err < 0 || *periodFrames == 0) {
    std::fprintf(stderr, "\nsnd_pcm_hw_params_get_period_size: %s\n", snd_strerror(err));
    return false;
  }
  return true;
}

}  // namespace

ALSATools::ALSATools(QObject* parent) : QThread(parent), pLock(new QMutex) {
  if (gpWPara && gpWPara->enableScreenAlert) {
    HostActions::run(QStringLiteral("amixer"),
                     {QStringLiteral("-c"), QStringLiteral("0"), QStringLiteral("sset"),
                      QStringLiteral("Master,0"), QStringLiteral("100%,100%"),
                      QStringLiteral("unmute")});
    HostActions::run(QStringLiteral("amixer"),
                     {QStringLiteral("-c"), QStringLiteral("0"), QStringLiteral("sset"),
                      QStringLiteral("PCM,0"), QStringLiteral("100%"), QStringLiteral("unmute")});
    InitVolume();
    LOG(INFO) << "Init ALSA";
  }
}

ALSATools::~ALSATools() {
  StopPlayer();
  closeMixer();
  delete pLock;
}

QString ALSATools::PcmDeviceName() {
  const QString configured = qEnvironmentVariable("MOULD_ALSA_PCM");
  return configured.isEmpty() ? QStringLiteral("default") : configured;
}

void ALSATools::closeMixer() {
  if (pMixer) snd_mixer_close(pMixer);
  pMixer = nullptr;
  pMixerElem = nullptr;
  isMixerReady = false;
}

void ALSATools::InitVolume() {
  closeMixer();
  // Setting the mixer changes the volume of the machine it runs on.
  if (!HostActions::permit(QStringLiteral("open ALSA mixer default"))) {
    std::printf("snd_mixer_open Err: the mixer is opened in live host mode only\n");
    return;
  }
  if (snd_mixer_open(&pMixer, 0) < 0) {
    pMixer = nullptr;
    std::printf("snd_mixer_open Err\n");
    return;
  }
  snd_mixer_attach(pMixer, kMixerDevice);
  snd_mixer_selem_register(pMixer, nullptr, nullptr);
  snd_mixer_load(pMixer);
  for (snd_mixer_elem_t* e = snd_mixer_first_elem(pMixer); e; e = snd_mixer_elem_next(e)) {
    if (std::strcmp(snd_mixer_selem_get_name(e), kMasterElement) == 0) {
      pMixerElem = e;
      break;
    }
  }
  if (!pMixerElem) {
    std::printf("snd_mixer_find_selem Err\n");
    closeMixer();
    return;
  }
  snd_mixer_handle_events(pMixer);
  isMixerReady = true;
}

void ALSATools::setVolume(int volume) {
  if (!isMixerReady || !pMixerElem) return;
  const long v = RawVolume(volume);
  if (!snd_mixer_selem_is_playback_mono(pMixerElem)) {
    snd_mixer_selem_set_playback_volume(pMixerElem, SND_MIXER_SCHN_FRONT_LEFT, v);
    snd_mixer_selem_set_playback_volume(pMixerElem, SND_MIXER_SCHN_FRONT_RIGHT, v);
  } else {
    snd_mixer_selem_set_playback_volume(pMixerElem, SND_MIXER_SCHN_MONO, v);
  }
  isLoop = false;
  isStopAtEnd = false;
  if (isPlayOnVolume) RunAudio(QStringLiteral("volume.wav"));
  isPlayOnVolume = true;
}

void ALSATools::RunAudio(const QString& path) {
  QMutexLocker lock(pLock);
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
  if (std::fread(wavHeader, 1, sizeof wavHeader, pWavFile) != sizeof wavHeader) {
    std::fprintf(stderr, "open file failed:\n%s is shorter than a WAV header\n", name.constData());
    std::fclose(pWavFile);
    pWavFile = nullptr;
    return;
  }
  if (!threadActive_) {
    threadActive_ = true;
    ending_ = false;
    lock.unlock();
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
    restart_ = false;
  }
  isStop = true;
  wait();
}

void ALSATools::finishPlayback() {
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
  const unsigned channels = Le16(wavHeader + 22);
  const unsigned rate = Le32(wavHeader + 24);
  const unsigned blockAlign = Le16(wavHeader + 32);
  const unsigned bitsPerSample = Le16(wavHeader + 34);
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
  if (!SetUpDevice(pcm, channels, rate, bitsPerSample, &period) || blockAlign == 0) {
    if (blockAlign == 0) std::fprintf(stderr, "\nWAV header: block align 0\n");
    finishPlayback();
    pLock->unlock();
    snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
    return;
  }
  std::vector<unsigned char> buffer(static_cast<size_t>(blockAlign) * period);
  std::fseek(pWavFile, kWavDataStart, SEEK_SET);

  pLock->unlock();
  for (;;) {
    if (isStop) {
      pLock->lock();
      break;
    }
    pLock->lock();
    std::memset(buffer.data(), 0, buffer.size());
    if (!pWavFile) break;  // the file was closed by a failed RunAudio
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), pWavFile);
    if (got == 0) {
      if (isStop) break;
      if (isLoop) std::fseek(pWavFile, kWavDataStart, SEEK_SET);
      else if (isStopAtEnd) break;
      // otherwise one period of silence
    }
    pLock->unlock();
    snd_pcm_sframes_t written = snd_pcm_writei(pcm, buffer.data(), period);
    while (written < 0 && !isStop) {
      snd_pcm_recover(pcm, static_cast<int>(written), 1);  // an underrun needs a prepare
      msleep(2);
      written = snd_pcm_writei(pcm, buffer.data(), period);
    }
  }
  // Holding pLock.
  finishPlayback();
  pLock->unlock();
  snd_pcm_drain(pcm);
  snd_pcm_close(pcm);
}
