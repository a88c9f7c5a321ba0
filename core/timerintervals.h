#pragma once

#include <QtGlobal>

#include <limits>

// Timer intervals derived from settings, in ms, computed in 64 bits and
// clamped to what QTimer takes (0 .. INT_MAX ms, about 24.8 days). A setting
// of 0 gives 0; whether a 0 timer is started is the caller's rule.
namespace TimerIntervals {

constexpr int ClampMs(qint64 ms) {
  return ms < 0                                 ? 0
         : ms > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                : static_cast<int>(ms);
}

// No-input warning: WizardPara::inputTimeoutLen, seconds.
constexpr int InputTimeoutMs(int seconds) { return ClampMs(qint64(seconds) * 1000); }
// Screen saver: WizardPara::screenSaverTime, minutes.
constexpr int ScreenSaverMs(int minutes) { return ClampMs(qint64(minutes) * 60000); }
// Automatic logout: WizardPara::autoLogoutTime, seconds.
constexpr int AutoLogoutMs(int seconds) { return ClampMs(qint64(seconds) * 1000); }
// Ejector and clamp pulses: WizardPara::thimblePulse, moldPulse, 100 ms units.
constexpr int PulseMs(int pulses) { return ClampMs(qint64(pulses) * 100); }

}  // namespace TimerIntervals
