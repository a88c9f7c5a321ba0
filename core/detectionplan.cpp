#include "core/detectionplan.h"

#include <glog/logging.h>

#include "core/globals.h"
#include "core/wizardpara.h"

const int TriginNo[8] = {1, 3, 4, 5, 6, 7, 8, 9};

namespace {

constexpr int kEitherMouldInput = 255;  // detectTrigger: either mould-side input
constexpr int kNoTrigger = -1;

void DisableFrom(WizardPara& p, int first) {
  for (int i = first; i < kMaxDetections; ++i) p.detectEnabled[i] = 0;
}

// Standard and AutoParts: product detection (0) and mould detection (1).
DetectionPlan StandardPlan(WizardPara& p) {
  p.ioCount = 4;
  p.detectEnabled[0] = p.enableProductDetect;  // as stored
  p.detectEnabled[1] = 1;
  DisableFrom(p, 2);
  p.detectTrigger[0] = 0;
  p.detectTrigger[1] = p.semiAuto ? 2 : 0;
  // Area-group outputs 4..7: driven as is while a product NG pulses them,
  // inverted otherwise.
  const int areaGroupState = p.thimblePulseOnNgNoAlarm ? 0 : 1;
  for (int o = 4; o <= 7; ++o) p.outInitState[o] = areaGroupState;
  return DetectionPlan{2, kLeftMouldUnchanged};
}

// TwoColor and Turntable: detections 0, 1 (left mould) and 2, 3 (right); the
// triggers [0] and [1] are side-relative (product, mould).
DetectionPlan SidedPlan(WizardPara& p) {
  p.ioCount = 4;
  if (static_cast<unsigned>(p.mouldSide) > 3u) p.mouldSide = LeftMold;
  const int prod = p.enableProductDetect ? 1 : 0;
  const bool turntable = p.machineMode == Turntable;
  DetectionPlan plan{4, kLeftMouldUnchanged};
  int enabled[4];
  // Triggers as in TwoColor: product on input 0, mould on the side's input.
  switch (p.mouldSide) {
    case LeftMold:
      enabled[0] = prod;
      enabled[1] = 1;
      enabled[2] = 0;
      enabled[3] = 0;
      plan.isLeftMould = 1;
      p.detectTrigger[0] = 0;
      p.detectTrigger[1] = 2;
      break;
    case RightMold:
      enabled[0] = 0;
      enabled[1] = 0;
      enabled[2] = prod;
      enabled[3] = 1;
      plan.isLeftMould = 0;
      p.detectTrigger[0] = 0;
      p.detectTrigger[1] = 3;
      break;
    default:  // 2 and 3: both moulds
      enabled[0] = prod;
      enabled[1] = 1;
      enabled[2] = prod;
      enabled[3] = 1;
      p.detectTrigger[0] = 0;
      p.detectTrigger[1] = kEitherMouldInput;
      break;
  }
  // Turntable: the product detection starts on input 0 (left), 3 (right) or
  // either side's input; the mould detection on input 2 when the machine is
  // semi-automatic, else on the product detection's input.
  if (turntable) {
    p.detectTrigger[0] = p.mouldSide == LeftMold    ? 0
                         : p.mouldSide == RightMold ? 3
                                                    : kEitherMouldInput;
    p.detectTrigger[1] = p.semiAuto ? 2 : p.detectTrigger[0];
  }
  for (int i = 0; i < 4; ++i) p.detectEnabled[i] = enabled[i];
  DisableFrom(p, 4);
  return plan;
}

// MultiDetect: customDetectNum detections, each started by the input of its
// trigger row.
DetectionPlan MultiPlan(WizardPara& p) {
  if (p.customDetectNum < 2 || p.customDetectNum > kMaxDetections) {
    LOG(INFO) << "settings: detection count " << p.customDetectNum
              << " outside 2..8 in the multi-detection mode, 2 used";
    p.customDetectNum = 2;
  }
  const int n = p.customDetectNum;
  p.ioCount = n;
  for (int i = 0; i < kMaxDetections; ++i) {
    if (i >= n) {
      p.detectEnabled[i] = 0;
      p.detectTrigger[i] = kNoTrigger;
      continue;
    }
    int row = p.customDetectSource[i];
    if (row < -1 || row >= 8) {
      LOG(INFO) << "settings: detection " << i + 1 << " has trigger row " << row
                << " outside -1..7, detection off";
      row = -1;
    }
    p.customDetectSourceCopy[i] = row;
    bool on = row != -1 && !(i == 0 && !p.enableProductDetect);
    if (on) {
      const int input = p.customInputMap[row];
      if (input < 0 || input >= 8) {
        LOG(INFO) << "settings: trigger row " << row + 1 << " maps to input " << input
                  << " outside 0..7, detection " << i + 1 << " off";
        p.customDetectSourceCopy[i] = -1;
        on = false;
      } else {
        p.detectTrigger[i] = TriginNo[input] - 1;
      }
    }
    p.detectEnabled[i] = on ? 1 : 0;
    if (!on) p.detectTrigger[i] = kNoTrigger;
  }
  return DetectionPlan{n, kLeftMouldUnchanged};
}

}  // namespace

DetectionPlan ApplyDetectionPlan(WizardPara& p) {
  DetectionPlan plan;
  switch (p.machineMode) {
    case TwoColor:
    case Turntable: plan = SidedPlan(p); break;
    case MultiDetect: plan = MultiPlan(p); break;
    default:  // Standard, AutoParts
      plan = StandardPlan(p);
      break;
  }
  gDNum = plan.detections;
  return plan;
}
