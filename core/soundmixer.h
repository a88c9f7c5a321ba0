#pragma once

#include <memory>

// The playback volume of the sound card's mixer element "Master" on the
// mixer "default". Two sides: the ALSA mixer (alsamixer.h), used in live
// host mode only (it changes the volume of the machine it runs on), and a
// simulated one (simulatedmixer.h) used otherwise, which records each
// channel set in the host-actions log. Volumes are the element's raw
// values, never scaled to its range.
// Thread: GUI thread only.
class SoundMixer {
 public:
  enum class Channel { FrontLeft, FrontRight, Mono };
  // Why no mixer could be had.
  enum class OpenError { None, Open, NoMaster };

  virtual ~SoundMixer() = default;

  // True when the element has one playback channel (Mono), else it has
  // FrontLeft and FrontRight.
  virtual bool isPlaybackMono() const = 0;
  virtual void setPlaybackVolume(Channel channel, long raw) = 0;
  virtual long playbackVolume(Channel channel) const = 0;

  // The side for this host, open with its "Master" element found; null with
  // *error set when it could not be had.
  static std::unique_ptr<SoundMixer> OpenForHost(OpenError* error);
  // "front-left", "front-right", "mono".
  static const char* ChannelName(Channel channel);
};
