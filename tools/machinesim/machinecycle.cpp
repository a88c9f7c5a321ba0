/*
 * Runs a simulated moulding machine as a polled state machine. Each step first takes in the
 * monitor's outputs, then lets the operator act at the door, then moves the machine on by at most
 * one phase. These parts share the alarm, door and defect flags, so a door opened in a step
 * already holds the machine in that same step. Phases go from WaitMonitor to Closed, Pictures,
 * Open, Ejecting, Ejected and back to Closed. Results leave through inputs_, which the owner
 * passes to the board, and through the hooks.
 */
#include "tools/machinesim/machinecycle.h"

#include <algorithm>
#include <utility>

namespace {
// The monitor sets its outputs within a few polls of its first one; until then
// the board drives its power-on word.
constexpr int kMonitorSettleMs = 200;
constexpr int kOutClamp = 1 << 0;
constexpr int kOutEjector = 1 << 1;
constexpr int kOutAlarm = 1 << 2;

// With invertMask 4, word 4 gives 0 for the alarm bit (off) and word 0 gives 4 (on).
bool Active(int word, int invertMask, int bit) { return ((word ^ invertMask) & bit) != 0; }
}  // namespace

MachineOutputs DecodeMachineOutputs(int word, int invertMask) {
  MachineOutputs o;
  o.clampForbidden = Active(word, invertMask, kOutClamp);
  o.ejectorForbidden = Active(word, invertMask, kOutEjector);
  o.alarm = Active(word, invertMask, kOutAlarm);
  return o;
}

QString DescribeMachineOutputs(const MachineOutputs& o) {
  return QStringLiteral("clamp %1, ejector %2, alarm %3")
      .arg(o.clampForbidden ? QStringLiteral("forbidden") : QStringLiteral("allowed"),
           o.ejectorForbidden ? QStringLiteral("forbidden") : QStringLiteral("allowed"),
           o.alarm ? QStringLiteral("on") : QStringLiteral("off"));
}

MachineCycle::MachineCycle(const MachineScript& script, Hooks hooks)
    : script_(script), hooks_(std::move(hooks)) {}

void MachineCycle::say(const QString& text) {
  if (hooks_.event) hooks_.event(text);
}

QString MachineCycle::tag() const { return QStringLiteral("cycle %1").arg(cycle_); }

// Every phase change goes through here, so that phase times count from the change and a wait in
// the new phase is announced again.
void MachineCycle::enter(Phase p, qint64 now) {
  phase_ = p;
  phaseSince_ = now;
  waitNoted_ = false;
}

void MachineCycle::step(qint64 now, bool monitorPresent, const MachineOutputs& outputs) {
  watchOutputs(now, monitorPresent, outputs);
  if (phase_ != Phase::WaitMonitor) operatorStep(now);
  cycleStep(now, outputs);
}

void MachineCycle::watchOutputs(qint64 now, bool monitorPresent, const MachineOutputs& outputs) {
  if (monitorPresent != present_) {
    present_ = monitorPresent;
    presentSince_ = now;
    say(monitorPresent
            ? QStringLiteral("monitor on the line (it polls the IO board)")
            : QStringLiteral("monitor silent (no poll for a second); the board keeps its outputs"));
  }
  // Before the monitor has polled, the word is the board's power-on state,
  // not a decision of the monitor.
  if (phase_ == Phase::WaitMonitor) return;
  // outputsSeen_ makes the first word get reported even when it equals the all-inactive default of
  // lastOutputs_.
  if (!outputsSeen_ || outputs != lastOutputs_) {
    say(QStringLiteral("outputs: %1").arg(DescribeMachineOutputs(outputs)));
    outputsSeen_ = true;
    lastOutputs_ = outputs;
  }
  // Only the rising edge sets alarmSince_; setting it on every step would keep restarting the
  // operator's delay.
  if (outputs.alarm && !alarm_) {
    alarm_ = true;
    alarmSince_ = now;
    say(QStringLiteral("%1 alarm: the machine holds").arg(tag()));
  } else if (!outputs.alarm && alarm_) {
    alarm_ = false;
    say(QStringLiteral("%1 alarm off").arg(tag()));
  }
}

void MachineCycle::operatorStep(qint64 now) {
  const MachineTimings& t = script_.timings;
  if (doorOpen_) {
    // An open door closes on time alone, whether or not the alarm is still on.
    if (now - doorOpenedAt_ < t.doorOpenMs) return;
    doorOpen_ = false;
    doorClosedAt_ = now;
    inputs_ |= kMachineInSafety;
    say(QStringLiteral("%1 operator closes the safety door").arg(tag()));
    return;
  }
  // The delay counts from the later of alarm start and last door closing. With the default times
  // an alarm at 10000 opens the door at 13000; it closes at 15000 and, if the alarm stays on,
  // opens again at 18000. An alarm that ends before the delay is over brings no operator.
  if (!alarm_ || now - std::max(alarmSince_, doorClosedAt_) < t.doorDelayMs) return;
  doorOpen_ = true;
  doorOpenedAt_ = now;
  inputs_ &= ~kMachineInSafety;
  say(QStringLiteral("%1 operator opens the safety door").arg(tag()));
  if (script_.operatorFixes && defectiveShown_) {
    // Clearing the flag keeps further door rounds in this cycle from asking for a good part again.
    defectiveShown_ = false;
    if (hooks_.showPart) hooks_.showPart(cycle_, false);
    say(QStringLiteral("%1 operator replaces the defective part: the cameras show a good one")
            .arg(tag()));
  }
}

bool MachineCycle::mayMove(bool forbidden, const char* what) {
  // The alarm is named before the door, and the door before the interlock. Since only the first
  // wait of a phase is announced, a reason that changes later in the phase is not reported.
  const char* reason = alarm_      ? "the alarm is on"
                       : doorOpen_ ? "the safety door is open"
                       : forbidden ? what
                                   : nullptr;
  if (!reason) return true;
  if (!waitNoted_) {
    waitNoted_ = true;
    say(QStringLiteral("%1 waits: %2").arg(tag(), QLatin1String(reason)));
  }
  return false;
}

void MachineCycle::cycleStep(qint64 now, const MachineOutputs& outputs) {
  const MachineTimings& t = script_.timings;
  const qint64 inPhase = now - phaseSince_;
  switch (phase_) {
    case Phase::WaitMonitor:
      // presentSince_ restarts whenever the monitor returns, so the settling time must pass in one
      // unbroken presence.
      if (present_ && now - presentSince_ >= kMonitorSettleMs) {
        say(QStringLiteral("the machine starts: mould closed, safety door closed, ejector back"));
        enter(Phase::Closed, now);
      }
      break;
    case Phase::Closed:
      if (finished_) break;
      // Cycles are counted at their start, so this check ends the run only after the last one has
      // closed the mould: with maxCycles 3 it stops when the phase is entered with cycle_ at 3,
      // without waiting closedMs.
      if (script_.maxCycles > 0 && cycle_ >= script_.maxCycles) {
        finished_ = true;
        say(QStringLiteral("%1 cycles done").arg(cycle_));
        break;
      }
      // The closed time keeps running while the door is open; if it is over by then, the cycle
      // starts in the step that closes the door.
      if (inPhase < t.closedMs || doorOpen_) break;
      ++cycle_;
      // The test for 0 comes first because it also prevents a division by zero. With 5, cycles 5,
      // 10 and so on are defective.
      defectiveShown_ = script_.defectEvery > 0 && cycle_ % script_.defectEvery == 0;
      // The part is requested while the mould still reads closed; the Open input rises only once
      // the cameras have taken it or the wait has run out.
      if (hooks_.showPart) hooks_.showPart(cycle_, defectiveShown_);
      enter(Phase::Pictures, now);
      break;
    case Phase::Pictures: {
      // Without a partTaken hook the pictures count as taken at once. A silent camera delays the
      // cycle by cameraWaitMs but does not stop it.
      const bool taken = !hooks_.partTaken || hooks_.partTaken();
      if (!taken && inPhase < t.cameraWaitMs) break;
      if (taken) camerasSilentNoted_ = false;
      if (!taken && !camerasSilentNoted_) {
        camerasSilentNoted_ = true;
        say(QStringLiteral("%1: the cameras did not take the pictures within %2 ms "
                           "(is the camera simulator running?); said once until they do")
                .arg(tag())
                .arg(t.cameraWaitMs));
      }
      inputs_ |= kMachineInOpen;
      say(QStringLiteral("%1 start: mould open, %2 part")
              .arg(tag(), defectiveShown_ ? QStringLiteral("defective") : QStringLiteral("good")));
      enter(Phase::Open, now);
      break;
    }
    case Phase::Open:
      // The time is tested first, so that mayMove does not announce a wait while the part is still
      // due to stay in the mould.
      if (inPhase < t.partMs || !mayMove(outputs.ejectorForbidden, "ejector forbidden")) break;
      inputs_ &= ~kMachineInBack;
      say(QStringLiteral("%1 ejector forward").arg(tag()));
      enter(Phase::Ejecting, now);
      break;
    case Phase::Ejecting:
      if (inPhase < t.ejectMs) break;
      inputs_ |= kMachineInBack;
      say(QStringLiteral("%1 ejector back").arg(tag()));
      enter(Phase::Ejected, now);
      break;
    case Phase::Ejected:
      // This phase has no time of its own: when nothing forbids it, the mould closes in the step
      // after the ejector came back.
      if (!mayMove(outputs.clampForbidden, "clamping forbidden")) break;
      inputs_ &= ~kMachineInOpen;
      say(QStringLiteral("%1 release: clamping allowed, mould closes").arg(tag()));
      enter(Phase::Closed, now);
      break;
  }
}
