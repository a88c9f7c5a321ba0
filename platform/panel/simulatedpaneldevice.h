#pragma once

#include "platform/panel/paneldevice.h"

// The panel device off the panel: always present, it keeps the state the
// requests give the device (backlight, lamp byte) and appends each request,
// one per line as PanelRequests::Text writes it ("0x5A0180DF"), to
// "panel-device.log" of the working directory at the time of the request.
// A log that cannot be written loses the line, never the request's state.
class SimulatedPanelDevice : public PanelDevice {
 public:
  static QString LogFileName() { return QStringLiteral("panel-device.log"); }

  bool isPresent() const override { return true; }
  void send(quint32 request) override;

  bool backlightOn() const { return backlightOn_; }
  // The lamp byte last set, or -1 before the first lamp request.
  int lamps() const { return lamps_; }

 private:
  bool backlightOn_ = true;
  int lamps_ = -1;
};
