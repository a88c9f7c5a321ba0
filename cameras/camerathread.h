#pragma once

#include <QThread>

#include <atomic>
#include <cstdint>

class CameraDevice;

// The grab thread of one open camera: every pass it lets the driver copy the
// newest frame into the view's grab buffer (CameraDevice::GrabOnce, which
// waits at most 100 ms for an MV frame), then sleeps 10 ms. It runs while
// keepRunning is set: CameraStart sets it and starts the thread, CameraStop
// clears it and the thread ends after its current pass.
// Thread: constructed and started on the GUI thread; run() on its own thread.
// keepRunning is written by the GUI thread and read by this thread.
class CameraThread : public QThread {
  Q_OBJECT
 public:
  CameraThread(CameraDevice* device, QObject* parent);
  ~CameraThread() override;

  std::atomic<bool> keepRunning{false};
  CameraDevice* pView;  // the camera whose buffers the thread fills
  // Loop passes completed since construction (observation for tests).
  std::atomic<std::uint64_t> passes{0};

 protected:
  void run() override;
};
