#pragma once

#include "platform/panel/paneldevice.h"

// The panel's own device: opened for reading and writing at construction
// (a failed open is not reported: the device is then absent), one ioctl per
// request on the descriptor with the request number alone, closed at
// destruction. Used in live host mode only.
class RealPanelDevice : public PanelDevice {
 public:
  explicit RealPanelDevice(const QString& path);
  ~RealPanelDevice() override;
  RealPanelDevice(const RealPanelDevice&) = delete;
  RealPanelDevice& operator=(const RealPanelDevice&) = delete;

  // The descriptor, or -1 when the device did not open.
  int descriptor() const { return fd_; }
  bool isPresent() const override { return fd_ > 0; }
  void send(quint32 request) override;

 private:
  int fd_ = -1;
};
