#pragma once

#include <QString>
#include <QtGlobal>

// Requests of the panel's lamp and backlight device. Every command is one
// ioctl whose request number carries the whole command; no argument goes
// with it. Pure functions, no device.
namespace PanelRequests {

constexpr quint32 kBacklightOn = 0x5A018B00u;
constexpr quint32 kBacklightOff = 0x5A018A00u;
constexpr quint32 kSetLamps = 0x5A018000u;  // OR the lamp byte

constexpr quint32 SetLamps(quint8 lampByte) { return kSetLamps | lampByte; }
constexpr bool IsSetLamps(quint32 request) { return (request & 0xFFFFFF00u) == kSetLamps; }
constexpr quint8 LampByte(quint32 request) { return quint8(request & 0xFFu); }

// "0x5A0180DF": 0x and eight upper-case hexadecimal digits.
QString Text(quint32 request);

}  // namespace PanelRequests
