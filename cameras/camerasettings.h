#pragma once

#include <functional>

class WizardPara;

// Which settings record the camera setters read: the settings dialog's
// working copy gpWParaBak while the dialog is shown (so that tuning acts
// before the settings are accepted), gpWPara otherwise. The main window
// installs the probe that tells whether the dialog is shown; without one the
// setters read gpWPara. Null when no record exists yet.
// Thread: GUI thread.
const WizardPara* CameraSettingsRecord();
void SetSettingsDialogShownProbe(std::function<bool()> probe);
