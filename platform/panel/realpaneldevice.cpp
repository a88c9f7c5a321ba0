/*
 * Owns one descriptor from construction to destruction and sends requests through it.
 */
#include "platform/panel/realpaneldevice.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

RealPanelDevice::RealPanelDevice(const QString& path) {
  // O_CLOEXEC keeps programs executed later from inheriting it.
  fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
}

RealPanelDevice::~RealPanelDevice() {
  if (fd_ >= 0) ::close(fd_);
}

void RealPanelDevice::send(quint32 request) {
  if (fd_ > 0) ::ioctl(fd_, static_cast<unsigned long>(request));
}
