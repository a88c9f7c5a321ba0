#pragma once

#include <QString>

#include "core/ioframes.h"
#include "core/iothread.h"

class SerialLink;

// Logical inputs: index = board input bit (panel labels 1..9 = bits 0..8).
namespace IoInput {
enum Value : int {
  Open = 0,    // mould-open end
  Safety = 1,  // safety door closed (logical 1 = closed)
  Back = 2,    // ejector back end
  Spare = 3,   // may stand in for input 0, 1 or 2 (WizardPara::input4Function)
  In5 = 4,
  In6 = 5,
  In7 = 6,
  In8 = 7,
  In9 = 8,
};
}

// Logical outputs: index = board output bit unless routed to bit 3.
namespace IoOutput {
enum Value : int {
  Clmp = 0,   // 1 = clamping forbidden
  Thim = 1,   // 1 = ejector forbidden (OK/NG pulse mode: the OK pulse)
  Alrm = 2,   // alarm
  Spare = 3,  // also carries output 0, 1 or 2 when WizardPara::output4Function says so
  AreaGroup1 = 4,
  AreaGroup2 = 5,
  AreaGroup3 = 6,
  AreaGroup4 = 7,
  Out9 = 8,
};
}

// The monitor's serial link to the IO board (set by ComInit; handed to the
// IO thread of gpControlIO, with the words of gIoWords).
extern SerialLink* gpCom;

// Device the IO board is reached on: "/dev/ttyS%1" with %1 = com + 1 for
// com > 0, else 0 (ttyS1 is never used).
QString IoDevicePath(int com);
// The device ComInit opens: MOULD_IO_DEVICE when set (a whole path), else
// IoDevicePath(gisCOM).
QString IoDeviceName();

// Opens the board's serial link and stores it in gpCom (replacing and freeing
// a previous one: call only while no IO thread runs). A link that cannot be
// opened goes to the file log and the operation record, and the operator is
// told once, without waiting, when the start-up has ended ("IO
// initialization failed!"); the monitor runs on with all inputs low, and the
// IO thread tries the device again every second. Outside live host mode only
// MOULD_IO_DEVICE is opened, never a serial port of the host (nor tried
// again). GUI thread.
void ComInit();
// Writes one command frame to gpCom in one write. False when the link
// reported an error or is not open. IO thread (and start-up before it): the
// IO thread is the link's one writer.
bool ComSend(int command, int value);

// Front end of the IO board for the inspection logic (gpControlIO, created
// once at start-up, never freed). Logical inputs are read as rising edges,
// logical outputs are built in outBits with per-output inversion and the
// routing of one output onto bit 3, and published to the IO thread by
// IOFlashOut. Thread: GUI thread only (fields need no lock).
class ControlPort {
 public:
  // Opens the link (gpCom), creates the IO thread on it and gIoWords,
  // clears and publishes every output, then starts the thread. A silent
  // board is recorded and the operator warned (without waiting) on the GUI
  // thread, once per outage.
  ControlPort();
  ~ControlPort() {}

  // Ends the IO thread and waits for it: the board is no longer polled and
  // keeps the outputs it was last set to. For the end of the process; a
  // second call does nothing.
  void StopPolling();

  // Sets logical output (0..8) to on (non-zero = 1) in outBits only.
  void IOSetOut(int output, int on);
  // IOSetOut(i, 0) for i = 0..8; does not publish.
  void IOResetAllOut();
  // Publishes outBits to the IO thread (gDataOut, under pMutexIO); a word
  // other than the one published before wakes the thread, which sends it
  // at once.
  void IOFlashOut();
  // kind != 0: bit index of outBits (the level the board is asked to drive);
  // kind 0: logical level of input index (after substitution and inversion).
  int IOState(int kind, int index);
  // Logical level (0 or 1) of logical output (0..8): the bit it drives,
  // with its own routing and inversion undone, so 1 always means "on"
  // (clamping forbidden, alarm on, ...) whatever the output's wiring.
  int IOOutState(int output);
  // 1 when logical input (0..8) rose since the previous call for the same
  // input, else 0; also applies the safety-door rule.
  int IOInTrigger(int input);

  bool inPrev[16];  // raw level of input i at the previous IOInTrigger(i)
  int outBits = 0;  // output word being built (after inversion and routing)
  int inBits = 0;   // input word of the last IOInTrigger, after substitution
  IOThread* pIOThread = nullptr;

 private:
  void applySafetyDoorRule();
};

extern ControlPort* gpControlIO;
