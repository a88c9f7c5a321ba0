#pragma once

#include <QString>

// The panel's lamp and backlight device. On the panel it is "/dev/led"; the
// environment variable MOULD_PANEL_DEVICE names another path (tests, demo).
// A host without the device simply gets -1, and the lamp and backlight
// commands are then not sent.
namespace PanelDevice {

QString Path();
// Opens the device for reading and writing; the descriptor, or -1.
int Open();

}  // namespace PanelDevice
