#include "cameras/camerathread.h"

#include "cameras/cameradevice.h"

namespace {
constexpr int kPassPauseMs = 10;
}

CameraThread::CameraThread(CameraDevice* device, QObject* parent)
    : QThread(parent), pView(device) {}

CameraThread::~CameraThread() {
  // Destroyed by CameraClose after the thread finished; a thread still
  // running here is told to end and waited for.
  keepRunning = false;
  wait();
}

void CameraThread::run() {
  if (!keepRunning) return;
  for (;;) {
    pView->GrabOnce();
    ++passes;
    msleep(kPassPauseMs);
    if (!keepRunning) break;
  }
}
