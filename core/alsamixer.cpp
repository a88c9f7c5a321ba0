/*
 * Opens an ALSA mixer, picks one simple element by name and sets or reads raw playback volumes on
 * it. Open passes the handle and the element it found to the new object; the element belongs to
 * the handle, so it can be used until the destructor closes the mixer.
 */
#include "core/alsamixer.h"

#include <alsa/asoundlib.h>

#include <cstring>

namespace {

snd_mixer_selem_channel_id_t AlsaChannel(SoundMixer::Channel channel) {
  switch (channel) {
    case SoundMixer::Channel::FrontLeft: return SND_MIXER_SCHN_FRONT_LEFT;
    case SoundMixer::Channel::FrontRight: return SND_MIXER_SCHN_FRONT_RIGHT;
    case SoundMixer::Channel::Mono: return SND_MIXER_SCHN_MONO;
  }
  // Reached just for a value outside the enumerators above.
  return SND_MIXER_SCHN_MONO;
}

}  // namespace

std::unique_ptr<AlsaMixer> AlsaMixer::Open(const char* device, const char* element,
                                           OpenError* error) {
  snd_mixer_t* mixer = nullptr;
  if (snd_mixer_open(&mixer, 0) < 0 || !mixer) {
    *error = OpenError::Open;
    return nullptr;
  }
  snd_mixer_attach(mixer, device);
  snd_mixer_selem_register(mixer, nullptr, nullptr);
  snd_mixer_load(mixer);
  snd_mixer_elem_t* found = nullptr;
  for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer); e; e = snd_mixer_elem_next(e)) {
    if (std::strcmp(snd_mixer_selem_get_name(e), element) == 0) {
      found = e;
      break;
    }
  }
  if (!found) {
    // No object owns the handle yet, so this path closes it itself; after a successful Open the
    // destructor does.
    snd_mixer_close(mixer);
    *error = OpenError::NoMaster;
    return nullptr;
  }
  snd_mixer_handle_events(mixer);
  *error = OpenError::None;
  return std::unique_ptr<AlsaMixer>(new AlsaMixer(mixer, found));
}

AlsaMixer::~AlsaMixer() { snd_mixer_close(mixer_); }

bool AlsaMixer::isPlaybackMono() const { return snd_mixer_selem_is_playback_mono(element_) != 0; }

void AlsaMixer::setPlaybackVolume(Channel channel, long raw) {
  snd_mixer_selem_set_playback_volume(element_, AlsaChannel(channel), raw);
}

long AlsaMixer::playbackVolume(Channel channel) const {
  // The result of the read is not examined: 0 is returned when ALSA stores no value.
  long value = 0;
  snd_mixer_selem_get_playback_volume(element_, AlsaChannel(channel), &value);
  return value;
}
