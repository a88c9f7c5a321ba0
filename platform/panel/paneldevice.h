#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// The panel's lamp and backlight device ("/dev/led" on the panel), to which
// the monitor sends the requests of PanelRequests. Two sides: the real
// device (realpaneldevice.h), used in live host mode only, and a simulated
// one (simulatedpaneldevice.h) that keeps the same state and records every
// request in the working directory.
// Thread: GUI thread only.
class PanelDevice {
 public:
  virtual ~PanelDevice() = default;

  // False when the device is absent; requests are then not sent.
  virtual bool isPresent() const = 0;
  // Sends one request; nothing when absent. The result is not examined.
  virtual void send(quint32 request) = 0;

  // The device of this process, installed by the start-up. Until one is
  // installed (tests), a simulated device.
  static PanelDevice& Current();
  static void Install(std::unique_ptr<PanelDevice> device);
  // The side for this host: in live host mode the real device at Path(),
  // otherwise the simulated one (the host's device is never opened).
  static std::unique_ptr<PanelDevice> ForHost();
  // "/dev/led", or the path in MOULD_PANEL_DEVICE.
  static QString Path();
};
