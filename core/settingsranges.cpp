#include "core/settingsranges.h"

#include <glog/logging.h>

#include <string>

#include "core/globals.h"
#include "core/wizardpara.h"

namespace {

bool Kept(const SettingsRangeRule& r, int value) {
  const qint64 v = r.asUnsigned ? static_cast<qint64>(static_cast<quint32>(value)) : value;
  return v >= r.low && v <= r.high;
}

}  // namespace

#define MM_FIELD(name) [](WizardPara& p, int) { return &p.name; }
#define MM_ARRAY(name) [](WizardPara& p, int i) { return &p.name[i]; }

const std::vector<SettingsRangeRule>& SettingsRangeRules() {
  static const std::vector<SettingsRangeRule> rules = {
      {"exposeTime", 8, 0, 10000, true, 30, MM_ARRAY(exposeTime)},
      {"adjustPlus", 8, 0, 10000, true, 32, MM_ARRAY(adjustPlus)},
      {"sharp", 8, 0, 10000, true, 0, MM_ARRAY(sharp)},
      {"contrast", 8, 1, 10000, true, 100, MM_ARRAY(contrast)},
      {"gamma", 8, 1, 10000, true, 100, MM_ARRAY(gamma)},
      {"customDetectNum", 1, 2, 8, true, 2, MM_FIELD(customDetectNum)},
      {"machineMode", 1, 0, 4, true, Standard, MM_FIELD(machineMode)},
      {"preCut", 1, 0, 10000, true, 0, MM_FIELD(preCut)},
      {"reCheckCount", 1, 0, 10000, true, 0, MM_FIELD(reCheckCount)},
      {"minimumSize", 1, 1, 100, true, 3, MM_FIELD(minimumSize)},
      {"minimumArea", 1, 1, 100000, true, 100, MM_FIELD(minimumArea)},
      {"maxTemplates", 1, 1, 50, true, 10, MM_FIELD(maxTemplates)},
      {"ngImageKeep", 1, 0, 10000, true, 0, MM_FIELD(ngImageKeep)},
      {"okImageKeep", 1, 0, 10000, true, 0, MM_FIELD(okImageKeep)},
      {"thimblePulse", 1, 0, 10000, true, 0, MM_FIELD(thimblePulse)},
      {"moldPulse", 1, 0, 10000, true, 0, MM_FIELD(moldPulse)},
      {"motionCorrection", 1, -1, 0, false, -1, MM_FIELD(motionCorrection)},
      {"rotationCorrection", 1, 0, 180, true, 0, MM_FIELD(rotationCorrection)},
      {"autoLogoutTime", 1, 0, 10000, true, 0, MM_FIELD(autoLogoutTime)},
      {"differenceMultiplier", 1, 0, 3, true, 2, MM_FIELD(differenceMultiplier)},
      {"maxOffset", 1, 1, 8000, true, 8000, MM_FIELD(maxOffset)},
      {"screenSaverTime", 1, 0, 1000, true, 10, MM_FIELD(screenSaverTime)},
      {"captureSpeed", 1, 0, 100, true, 12, MM_FIELD(captureSpeed)},
      {"inputTimeoutLen", 1, 0, 100000000, true, 60, MM_FIELD(inputTimeoutLen)},
      {"gLan", 1, 0, 1, true, 0, [](WizardPara&, int) { return &gLan; }},
      {"ioPort", 1, 0, 100, true, 0, MM_FIELD(ioPort)},
      {"minSpot", 1, 1, 100, true, 3, MM_FIELD(minSpot)},
      {"spare", 1, 0, 100000000, true, 0, MM_FIELD(spare)},
  };
  return rules;
}

#undef MM_FIELD
#undef MM_ARRAY

int ApplySettingsRanges(WizardPara& p) {
  int replaced = 0;
  for (const SettingsRangeRule& r : SettingsRangeRules()) {
    for (int i = 0; i < r.count; ++i) {
      int* v = r.at(p, i);
      if (Kept(r, *v)) continue;
      LOG(INFO) << "settings: " << r.field << (r.count > 1 ? "[" + std::to_string(i) + "]" : "")
                << " " << *v << " out of range, set to " << r.fallback;
      *v = r.fallback;
      ++replaced;
    }
  }
  p.machineModeNew = p.machineMode;
  return replaced;
}

bool EnsureRoiFunctionChoice(WizardPara& p) {
  if (p.enableDefectDetect || p.enableSpotDetect || p.blackPointsCheck || p.whitePointsCheck ||
      p.similarityCheck)
    return false;
  LOG(INFO) << "settings: no ROI function selectable, defect detection turned on";
  p.enableDefectDetect = 1;
  return true;
}
