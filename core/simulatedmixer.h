#pragma once

#include "core/soundmixer.h"

// The mixer off the panel: an element "Master" that keeps the raw volume of
// each channel and records every channel set in the host-actions log as
// "mixer Master <channel> <raw value>" ("mixer Master front-left 51"). It is
// mono or stereo as configured: MOULD_MIXER_CHANNELS "mono" gives one
// channel, anything else (or unset) front left and right.
class SimulatedMixer : public SoundMixer {
 public:
  explicit SimulatedMixer(bool mono) : mono_(mono) {}

  static bool ConfiguredMono();

  bool isPlaybackMono() const override { return mono_; }
  void setPlaybackVolume(Channel channel, long raw) override;
  long playbackVolume(Channel channel) const override;

 private:
  bool mono_;
  long volume_[3] = {};
};
