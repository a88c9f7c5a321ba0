/*
 * Chooses the mixer at run time: the ALSA element in live mode, whose opening may fail, otherwise
 * the simulated one, which reports no error.
 */
#include "core/soundmixer.h"

#include "core/alsamixer.h"
#include "core/simulatedmixer.h"
#include "platform/hostactions/hostactions.h"

// The simulated path writes through error unchecked, so callers must pass a valid pointer.
std::unique_ptr<SoundMixer> SoundMixer::OpenForHost(OpenError* error) {
  if (HostActions::isLive()) return AlsaMixer::Open("default", "Master", error);
  *error = OpenError::None;
  return std::make_unique<SimulatedMixer>(SimulatedMixer::ConfiguredMono());
}

const char* SoundMixer::ChannelName(Channel channel) {
  switch (channel) {
    case Channel::FrontLeft: return "front-left";
    case Channel::FrontRight: return "front-right";
    case Channel::Mono: return "mono";
  }
  return "?";
}
