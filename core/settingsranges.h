#pragma once

#include <QtGlobal>

#include <vector>

class WizardPara;

// The range rules the settings load applies after reading every row: a value
// outside its range is replaced by the rule's fallback. Values compare as
// unsigned 32-bit, so a negative value fails every range that starts at 0 or
// 1; motionCorrection alone is kept only as -1 or 0.
// Thread: GUI thread.
struct SettingsRangeRule {
  const char* field;      // field name; "gLan" is the language global
  int count;              // positions checked (8 for the per-camera fields)
  qint64 low, high;       // kept when low <= value <= high
  bool asUnsigned;        // compare the value as unsigned 32-bit
  int fallback;           // value given otherwise
  int* (*at)(WizardPara& p, int position);  // the checked value
};

// The 28 rules, in the order they apply.
const std::vector<SettingsRangeRule>& SettingsRangeRules();

// Applies every rule to p (and to gLan), then sets machineModeNew to
// machineMode. Returns the number of values replaced (each one is logged).
int ApplySettingsRanges(WizardPara& p);

// When no selectable ROI function is on (defect, spot, black points, white
// points, similarity), turns on defect detection. True when it did.
bool EnsureRoiFunctionChoice(WizardPara& p);
