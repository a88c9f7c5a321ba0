#pragma once

// Helpers of the inspection cycle shared by its files: the machine mode's
// detection numbering and the output each detection drives. They read the
// settings in force (gpWPara) and gDNum. Thread: GUI thread.

#include <algorithm>

#include "core/controlport.h"
#include "core/globals.h"
#include "core/wizardpara.h"

namespace CycleModes {

// TwoColor and Turntable: two moulds, detections 0, 1 (left) and 2, 3 (right).
inline bool Sided() {
  return gpWPara && (gpWPara->machineMode == TwoColor || gpWPara->machineMode == Turntable);
}
inline bool Multi() { return gpWPara && gpWPara->machineMode == MultiDetect; }

// Index of the pending mask and the re-check counter of a detection: the
// side-relative 0 (product) or 1 (mould) in the two-mould modes, else the
// detection itself.
inline int MaskIndex(int detection) { return Sided() ? (detection & 1) : detection; }

// The detection that ends a machine cycle: the last of the multi-detection
// chain, else the mould detection.
inline int LastDetection() { return Multi() ? gDNum - 1 : 1; }

// Multi-detection mode: the 1-based board output each detection forbids and
// releases; entry 7 is the one of the last detection (output 0, clamping).
constexpr int kOutputNo[kMaxDetections] = {2, 4, 5, 6, 7, 8, 9, 1};
inline int ChainOutput(int detection) {
  return (detection == gDNum - 1 ? kOutputNo[7] : kOutputNo[detection]) - 1;
}

// The product detection holds the ejector (output 1 forbidden while the
// product is pending or NG): neither "no ejector control in production" nor
// the ejector-pulse mode is on.
inline bool EjectorInterlocked(const WizardPara& p) {
  return !p.noThimbleControlInProd && !p.thimblePulseOnNgNoAlarm;
}

// Bit mask of every camera in use (bit c: camera c).
inline int AllCameras() { return (1 << std::clamp(numCamera, 0, kMaxCameras)) - 1; }

// Logical outputs of the IO front end (nothing before it exists).
inline void SetOut(int output, int on) {
  if (gpControlIO) gpControlIO->IOSetOut(output, on);
}
inline void FlashOut() {
  if (gpControlIO) gpControlIO->IOFlashOut();
}
inline int InTrigger(int input) { return gpControlIO ? gpControlIO->IOInTrigger(input) : 0; }

}  // namespace CycleModes
