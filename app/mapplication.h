#pragma once

#include <QApplication>

// The application object. It installs itself as the filter of every event
// of the process, so raw mouse and touch events pass through it before any
// widget sees them: that is where the touch handling of the panel devices
// belongs (a touch that wakes the screen, the restart of the logout and
// screen-saver timers, the touch calibration). That handling is not built
// yet: the filter passes every event on unchanged.
// Thread: GUI thread.
class MApplication : public QApplication {
  Q_OBJECT
 public:
  MApplication(int& argc, char** argv);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
