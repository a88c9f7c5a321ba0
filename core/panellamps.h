#pragma once

#include <QtGlobal>

class PanelDevice;

// The front lamps and the backlight of the panel device as the monitor
// drives them. The lamp byte (one bit per lamp, bit 0 the lowest) starts at
// 0xFF and is kept from call to call; the device keeps whatever state it had
// until the first lamp request, which sends the whole byte. An absent device
// sends nothing; the byte still follows every call.
//
// Lamp bits: 0 to 3 not driven (stay 1); 4 the run lamp; 5 the heartbeat;
// 6 and 7 the result lamps (6 = 0 and 7 = 1 for NG, 6 = 1 and 7 = 0 for
// another result shown, both 1 when no result is shown).
// Thread: GUI thread only.
class PanelLamps {
 public:
  static constexpr int kRunLamp = 4;
  static constexpr int kHeartbeatLamp = 5;
  static constexpr int kResultOkLamp = 6;
  static constexpr int kResultNgLamp = 7;

  // device: where the requests go, not owned; null sends to
  // PanelDevice::Current() at each call.
  explicit PanelLamps(PanelDevice* device = nullptr) : device_(device) {}

  // Replaces bit `bit` (0 to 7; another bit is ignored) of the lamp byte by
  // the lowest bit of value and sends the set-lamps request with the new
  // byte, changed or not.
  void SetLamp(int bit, int value);
  // Sends the backlight-on or backlight-off request.
  void SetBacklight(bool on);
  quint8 lampByte() const { return lampByte_; }

  // The lamps of this process (the main window's LEDOnOff and LCDOnOff).
  static PanelLamps& Process();

 private:
  PanelDevice& device() const;

  PanelDevice* device_;
  quint8 lampByte_ = 0xFF;
};

// The heartbeat lamp's blink, one tick a second: while detection runs the
// bit toggles, 0 at the first tick, then 1, 0, ...; while it is stopped the
// bit is 1 at every tick and the phase is kept, so that after a restart it
// resumes from where it was.
class HeartbeatLamp {
 public:
  // The heartbeat bit's value at this tick.
  int Next(bool stopped);

 private:
  int phase_ = 0;
};
