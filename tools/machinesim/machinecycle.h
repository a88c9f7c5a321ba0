#pragma once

#include <QString>

#include <functional>

// The simulated moulding machine: a Standard machine cycle on the IO board's
// inputs, held by the interlock outputs the monitor drives, and an operator
// who answers an alarm at the safety door.
//
// A cycle: the mould stays closed (injection, cooling) for closedMs; the
// cameras are told which part they will see; the mould opens (input Open
// rises); the part stays in the open mould for partMs; the ejector moves
// forward (input Back falls) once the ejector is no longer forbidden and back
// after ejectMs (Back rises); the mould closes (Open falls) once clamping is
// no longer forbidden: the release. Nothing moves while the alarm is on or
// the safety door is open. When the alarm comes on, the operator opens the
// safety door (input Safety falls) doorDelayMs later, optionally replaces the
// defective part by a good one, and closes the door (Safety rises) doorOpenMs
// after opening it; while the alarm stays on he goes again doorDelayMs after
// closing.
//
// Pure logic: no clock, no IO. The owner calls step() with the time and the
// outputs it sees and drives the board's input word from inputs().
// Thread: one thread (the owner's).

// Board input bits the machine drives.
constexpr int kMachineInOpen = 1 << 0;    // mould-open end
constexpr int kMachineInSafety = 1 << 1;  // safety door closed
constexpr int kMachineInBack = 1 << 2;    // ejector back end

// The interlock outputs as the machine reads them (true = active).
struct MachineOutputs {
  bool clampForbidden = false;
  bool ejectorForbidden = false;
  bool alarm = false;
  bool operator==(const MachineOutputs& o) const {
    return clampForbidden == o.clampForbidden && ejectorForbidden == o.ejectorForbidden &&
           alarm == o.alarm;
  }
  bool operator!=(const MachineOutputs& o) const { return !(*this == o); }
};

// Logical outputs from the word the board drives: bit 0 clamp interlock, bit
// 1 ejector interlock, bit 2 alarm; a bit set in invertMask is active low
// (the monitor's "Output n initial state" setting "Close").
MachineOutputs DecodeMachineOutputs(int word, int invertMask);
// "clamp forbidden, ejector allowed, alarm off".
QString DescribeMachineOutputs(const MachineOutputs& o);

struct MachineTimings {
  int closedMs = 4000;  // mould closed before each cycle (injection, cooling)
  int partMs = 1200;    // the part stays in the open mould before the ejector may move
  int ejectMs = 400;    // ejector forward until it is back
  int doorDelayMs =
      3000;  // alarm (or a door round that left it on) to the operator opening the door
  int doorOpenMs = 2000;    // safety door open
  int cameraWaitMs = 2000;  // longest wait for the cameras to take the pictures
};

struct MachineScript {
  MachineTimings timings;
  int defectEvery = 5;        // cycle n shows a defective part when n % defectEvery == 0; 0 never
  bool operatorFixes = true;  // the operator replaces a defective part at the open door
  int maxCycles = 0;          // cycles to run, then finished(); 0 endless
};

class MachineCycle {
 public:
  struct Hooks {
    std::function<void(const QString&)> event;  // one line per event, for the person watching
    // The cameras are to show a good (false) or defective (true) part in
    // the cycle numbered cycle (from 1).
    std::function<void(int cycle, bool defective)> showPart;
    // The cameras took the last showPart request.
    std::function<bool()> partTaken;
  };

  MachineCycle(const MachineScript& script, Hooks hooks);

  // Advances the machine to time nowMs (monotonic, ms). monitorPresent: the
  // monitor polls the board; outputs: what the board drives now.
  void step(qint64 nowMs, bool monitorPresent, const MachineOutputs& outputs);

  int inputs() const { return inputs_; }
  int cycle() const { return cycle_; }
  bool finished() const { return finished_; }

 private:
  enum class Phase { WaitMonitor, Closed, Pictures, Open, Ejecting, Ejected };

  void enter(Phase p, qint64 now);
  void watchOutputs(qint64 now, bool monitorPresent, const MachineOutputs& outputs);
  void operatorStep(qint64 now);
  void cycleStep(qint64 now, const MachineOutputs& outputs);
  // True when the machine may move: no alarm, door closed. Otherwise says
  // once per phase why it waits.
  bool mayMove(bool forbidden, const char* what);
  void say(const QString& text);
  QString tag() const;

  MachineScript script_;
  Hooks hooks_;
  Phase phase_ = Phase::WaitMonitor;
  qint64 phaseSince_ = 0;
  int inputs_ = kMachineInSafety | kMachineInBack;  // door closed, ejector back, mould closed
  int cycle_ = 0;
  bool defectiveShown_ = false;
  bool finished_ = false;
  bool waitNoted_ = false;
  bool camerasSilentNoted_ = false;

  bool outputsSeen_ = false;
  MachineOutputs lastOutputs_;
  bool present_ = false;
  qint64 presentSince_ = 0;
  bool alarm_ = false;
  qint64 alarmSince_ = 0;
  bool doorOpen_ = false;
  qint64 doorOpenedAt_ = 0;
  qint64 doorClosedAt_ = 0;
};
