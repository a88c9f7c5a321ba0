/*
 * Brings a loaded record within the rules of the settings table, changing values in place, and
 * makes sure that at least one ROI function is on.
 */
#include "core/settingsranges.h"

#include <glog/logging.h>

#include <string>

#include "core/settingsrows.h"
#include "core/wizardpara.h"

int ApplySettingsRanges(WizardPara& p) {
  int replaced = 0;
  for (const SettingsRowDecl& row : SettingsTable()) {
    for (const SettingDecl& s : row.settings) {
      if (!s.range.ruled) continue;
      for (int i = 0; i < s.count(); ++i) {
        const int element = s.first + i;
        int* v = s.field.at(p, element);
        // The fallback can differ from the factory value: a maxOffset of 0 lies outside 1..8000
        // and becomes 8000, not the factory 200.
        if (s.range.Keeps(*v)) continue;
        if (s.secret)
          LOG(INFO) << "settings: " << s.field.name << " out of range, its fallback applies";
        else
          LOG(INFO) << "settings: " << s.field.name
                    << (s.field.extent > 0 ? "[" + std::to_string(element) + "]" : "") << " " << *v
                    << " out of range, set to " << s.range.fallback;
        *v = s.range.fallback;
        ++replaced;
      }
    }
  }
  // Comes after the loop so that a replaced mode is copied too; a save writes machineModeNew, not
  // machineMode.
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
