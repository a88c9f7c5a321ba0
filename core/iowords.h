#pragma once

#include <QMutex>

// The two words the IO thread and the IO front end exchange, and the lock
// that guards them: the input word of the board's last valid report and the
// output word the board should drive. The IO thread writes `in` and reads
// `out`, the front end the other way round; each access is one copy under
// `mutex`, never held across serial input or output.
//
// The monitor's block is gIoWords (its words are gDataIn and gDataOut, its
// lock pMutexIO); tests and tools that run an IO thread of their own hand it
// a block of their own.
// Thread: any, through the functions below (the fields only under mutex).
struct IoWords {
  int in = 0;   // input word of the last valid report: bit i = board input i (bits 0..9)
  int out = 0;  // output word the board should drive: bit i = board output i (bits 0..8)
  mutable QMutex mutex;

  int inputs() const;
  void storeInputs(int word);
  int outputs() const;
  // Makes word the output word; true when it differs from the one before.
  bool publishOutputs(int word);
};

// The monitor's block (gDataIn and gDataOut are its words, pMutexIO its lock).
extern IoWords gIoWords;
