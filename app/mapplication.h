#pragma once

#include <QApplication>

#include "core/touchforms.h"

// The application object. It installs itself as the filter of every event
// of the process, so the touches reach it at the window, before any widget
// sees them (TouchForms: one touch counts once, in whichever form Qt
// delivers it). There it handles the panel's touch rules:
// - with no camera SDK in use, a press held 3 s arms the touch calibration
//   (MoJuWizard::TSClibrate); the release then runs "./tsc", waits for it,
//   waits 500 ms, closes the databases and reboots (through the host-actions
//   layer); a release before 3 s stops the count;
// - every press restarts the automatic-logout and screen-saver timers when
//   their settings are above 0;
// - a press while the backlight is off switches it on and the whole of that
//   touch (its moves and its release included) goes no further.
// Thread: GUI thread.
class MApplication : public QApplication {
  Q_OBJECT
 public:
  MApplication(int& argc, char** argv);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TouchSwallow wakingTouch_;
};
