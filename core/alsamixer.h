#pragma once

#include "core/soundmixer.h"

typedef struct _snd_mixer snd_mixer_t;
typedef struct _snd_mixer_elem snd_mixer_elem_t;

// The ALSA mixer: opened on a mixer device with its simple-element layer
// loaded, holding the first element of the given name; closed when it goes.
class AlsaMixer : public SoundMixer {
 public:
  // Opens the mixer, attaches it to device, registers and loads the simple
  // elements (results not examined), finds the element and handles the
  // pending events. Null with *error set when the mixer does not open or
  // has no such element.
  static std::unique_ptr<AlsaMixer> Open(const char* device, const char* element, OpenError* error);
  ~AlsaMixer() override;
  AlsaMixer(const AlsaMixer&) = delete;
  AlsaMixer& operator=(const AlsaMixer&) = delete;

  bool isPlaybackMono() const override;
  void setPlaybackVolume(Channel channel, long raw) override;
  long playbackVolume(Channel channel) const override;

 private:
  AlsaMixer(snd_mixer_t* mixer, snd_mixer_elem_t* element) : mixer_(mixer), element_(element) {}

  snd_mixer_t* mixer_;
  snd_mixer_elem_t* element_;
};
