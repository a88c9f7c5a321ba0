/*
 * Holds the process-wide device in a function-local static and picks the real or simulated side
 * from the host mode.
 */
#include "platform/panel/paneldevice.h"

#include "platform/hostactions/hostactions.h"
#include "platform/panel/realpaneldevice.h"
#include "platform/panel/simulatedpaneldevice.h"

namespace {

std::unique_ptr<PanelDevice>& installed() {
  static std::unique_ptr<PanelDevice> device;
  return device;
}

}  // namespace

PanelDevice& PanelDevice::Current() {
  std::unique_ptr<PanelDevice>& device = installed();
  // Created on first use and kept, so its state lasts across calls.
  if (!device) device = std::make_unique<SimulatedPanelDevice>();
  return *device;
}

// Destroys the previous device, so references obtained earlier from Current() become invalid.
void PanelDevice::Install(std::unique_ptr<PanelDevice> device) { installed() = std::move(device); }

std::unique_ptr<PanelDevice> PanelDevice::ForHost() {
  if (HostActions::isLive()) return std::make_unique<RealPanelDevice>(Path());
  return std::make_unique<SimulatedPanelDevice>();
}

QString PanelDevice::Path() {
  const QString env = qEnvironmentVariable("MOULD_PANEL_DEVICE");
  return env.isEmpty() ? QStringLiteral("/dev/led") : env;
}
