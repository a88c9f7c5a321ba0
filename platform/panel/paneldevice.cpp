#include "platform/panel/paneldevice.h"

#include <fcntl.h>

namespace PanelDevice {

QString Path() {
  const QString env = qEnvironmentVariable("MOULD_PANEL_DEVICE");
  return env.isEmpty() ? QStringLiteral("/dev/led") : env;
}

int Open() { return ::open(Path().toLocal8Bit().constData(), O_RDWR | O_CLOEXEC); }

}  // namespace PanelDevice
