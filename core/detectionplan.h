#pragma once

class WizardPara;

// The detection plan: which detections a machine cycle runs and which input
// starts each. Derived from the machine mode and its settings by
// ApplyDetectionPlan, the one derivation that both the settings load and the
// settings dialog's accept use, so the two never disagree.
// Thread: GUI thread (it writes gDNum and the plan fields of the record).

// 1-based board input of custom input k (board input 2, the safety door, is
// never a custom input).
extern const int TriginNo[8];

// isLeftMould value meaning "the plan does not decide the side": AllMolds, or
// a mode without mould sides.
constexpr int kLeftMouldUnchanged = -1;

struct DetectionPlan {
  int detections = 0;                     // the value given to gDNum
  int isLeftMould = kLeftMouldUnchanged;  // 1 left mould next, 0 right, or kLeftMouldUnchanged

  // The main window's MoJuWizard::isLeftMould after this plan: the plan's
  // side, or current where the plan leaves it.
  int LeftMouldOr(int current) const {
    return isLeftMould == kLeftMouldUnchanged ? current : isLeftMould;
  }
};

// Derives the plan from p.machineMode (which must be 0..4, as the range
// rules leave it) and sets gDNum: 2 in Standard and AutoParts, 4 in TwoColor
// and Turntable, customDetectNum in MultiDetect. Writes detectEnabled,
// detectTrigger (only [0], [1] in TwoColor and Turntable, side-relative),
// customDetectSourceCopy (MultiDetect), ioCount, a mouldSide above 3 (as
// unsigned) back to LeftMold and, in Standard and AutoParts, outInitState[4..7]
// from thimblePulseOnNgNoAlarm. Detections the mode does not use are disabled.
// In MultiDetect a trigger row outside -1..7 or an input map entry outside
// 0..7 leaves that detection off (trigger -1, no trigger row).
// Retraining the engines for the new plan is the caller's: at load no camera
// view exists yet.
DetectionPlan ApplyDetectionPlan(WizardPara& p);
