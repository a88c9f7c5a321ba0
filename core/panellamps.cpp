/*
 * Keeps the lamp byte in memory, changes one bit per call and sends the whole byte to the panel
 * device; separately, a stored phase yields the heartbeat's blink value.
 */
#include "core/panellamps.h"

#include "platform/panel/paneldevice.h"
#include "platform/panel/panelrequests.h"

void PanelLamps::SetLamp(int bit, int value) {
  if (bit < 0 || bit > 7) return;
  const quint8 mask = quint8(1u << bit);
  lampByte_ = (value & 1) ? quint8(lampByte_ | mask) : quint8(lampByte_ & ~mask);
  device().send(PanelRequests::SetLamps(lampByte_));
}

void PanelLamps::SetBacklight(bool on) {
  device().send(on ? PanelRequests::kBacklightOn : PanelRequests::kBacklightOff);
}

PanelLamps& PanelLamps::Process() {
  static PanelLamps lamps;  // lives for the whole process
  return lamps;
}

PanelDevice& PanelLamps::device() const { return device_ ? *device_ : PanelDevice::Current(); }

int HeartbeatLamp::Next(bool stopped) {
  if (stopped) return 1;
  // Phase 1 means the last running tick gave 0, so this one gives 1.
  if (phase_ != 0) {
    phase_ = 0;
    return 1;
  }
  phase_ = 1;
  return 0;
}
