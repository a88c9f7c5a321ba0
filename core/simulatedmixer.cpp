/*
 * Keeps the raw volume of each channel in memory and hands a line for each set to HostActions, so
 * a read returns the last value set, or 0 before the first.
 */
#include "core/simulatedmixer.h"

#include <QString>

#include "platform/hostactions/hostactions.h"

bool SimulatedMixer::ConfiguredMono() {
  return qEnvironmentVariable("MOULD_MIXER_CHANNELS") == QLatin1String("mono");
}

void SimulatedMixer::setPlaybackVolume(Channel channel, long raw) {
  volume_[static_cast<int>(channel)] = raw;
  HostActions::permit(
      QStringLiteral("mixer Master %1 %2").arg(QLatin1String(ChannelName(channel))).arg(raw));
}

long SimulatedMixer::playbackVolume(Channel channel) const {
  return volume_[static_cast<int>(channel)];
}
