#pragma once

#include <QApplication>

// The application object. Every raw mouse and touch event of the process
// passes through its filter before any widget sees it: that is where a touch
// wakes the screen, restarts the logout and screen-saver timers and arms the
// touch calibration. The filter sees window-level events only and never
// consumes one yet.
// Thread: GUI thread.
class MApplication : public QApplication {
  Q_OBJECT
 public:
  MApplication(int& argc, char** argv);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
