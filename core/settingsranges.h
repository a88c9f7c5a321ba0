#pragma once

class WizardPara;

// The range rules the settings load applies after reading every row: a value
// outside its range is replaced by the rule's fallback. The rules are those
// of the settings table (core/settingsrows.h).
// Thread: GUI thread.

// Applies every rule to p (and to gLan), then sets machineModeNew to
// machineMode. Returns the number of values replaced (each one is logged).
int ApplySettingsRanges(WizardPara& p);

// When no selectable ROI function is on (defect, spot, black points, white
// points, similarity), turns on defect detection. True when it did.
bool EnsureRoiFunctionChoice(WizardPara& p);
