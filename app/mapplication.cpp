#include "app/mapplication.h"

#include <QThread>
#include <QTimer>

#include "app/mojuwizard.h"
#include "core/globals.h"
#include "core/timerintervals.h"
#include "core/wizardpara.h"
#include "platform/hostactions/hostactions.h"

namespace {

constexpr int kCalibrateHoldMs = 3000;
constexpr int kAfterCalibrationMs = 500;

// The calibration tool, waited for however long the operator takes; then
// the databases are closed and the panel reboots.
void CalibrateAndReboot(MoJuWizard* win) {
  HostActions::run(QStringLiteral("./tsc"), {}, -1);
  QThread::msleep(kAfterCalibrationMs);
  win->FLushAll();
  HostActions::reboot();
}

}  // namespace

MApplication::MApplication(int& argc, char** argv) : QApplication(argc, argv) {
  installEventFilter(this);
}

bool MApplication::eventFilter(QObject* watched, QEvent* event) {
  using TouchForms::Form;
  const Form form = TouchForms::Classify(watched, event);
  MoJuWizard* win = gpWin;
  if (form == Form::None || !win || !win->pTsCalibrateTimer)
    return QApplication::eventFilter(watched, event);
  if (form == Form::Mirror) return wakingTouch_.Takes(form);
  const bool press = form == Form::Press;
  // Touch calibration, armed by holding a press with no camera SDK in use.
  if (gCameraID == 0) {
    if (!press) {
      if (win->isTsCalibrate == 1) {
        CalibrateAndReboot(win);
        win->isTsCalibrate = 0;
      } else if (win->pTsCalibrateTimer->isActive()) {
        win->pTsCalibrateTimer->stop();  // released before 3 s
      }
    } else if (!win->pTsCalibrateTimer->isActive() && win->isTsCalibrate == 0) {
      win->pTsCalibrateTimer->start(kCalibrateHoldMs);
    }
  }
  // The rest of a touch that woke the screen goes no further.
  if (wakingTouch_.Takes(form)) return true;
  if (!press) return false;
  // Every press restarts the logout and screen-saver counts.
  if (gpWPara) {
    if (win->pLogoutTimer && gpWPara->autoLogoutTime > 0)
      win->pLogoutTimer->start(TimerIntervals::AutoLogoutMs(gpWPara->autoLogoutTime));
    if (win->pLcdTimer && gpWPara->screenSaverTime > 0)
      win->pLcdTimer->start(TimerIntervals::ScreenSaverMs(gpWPara->screenSaverTime));
  }
  // The press that wakes the screen does nothing else, to the end of its touch.
  if (win->isLcdOff == 1) {
    win->LCDOnOff(1);
    wakingTouch_.Start();
    return true;
  }
  return false;
}
