#pragma once

#include <QString>

// Name of detection d (0..7) in the machine mode in force (WizardPara::
// machineMode of gpWPara): "Prod"/"Mold", the four sides of the two-colour
// and turntable modes, or "1st" to "8th" in the multi-detection mode.
// GUI thread.
QString DetectionName(int d);
