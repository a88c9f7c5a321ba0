#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include "platform/panel/simulatedpaneldevice.h"

// The requests the simulated panel device recorded in the working directory
// ("panel-device.log"), one per line, in order.
inline QStringList PanelLog() {
  QFile log(SimulatedPanelDevice::LogFileName());
  if (!log.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The lamp byte of a set-lamps request line ("0x5A0180DF"), or -1 for
// another request.
inline int LampByteOf(const QString& line) {
  bool ok = false;
  const uint request = line.toUInt(&ok, 16);
  return ok && (request & 0xFFFFFF00u) == 0x5A018000u ? int(request & 0xFFu) : -1;
}
