/*
 * Picks the settings record anew at each call; an empty probe counts as a hidden dialog.
 */
#include "cameras/camerasettings.h"

#include "core/globals.h"

namespace {
std::function<bool()> gDialogShown;
}

const WizardPara* CameraSettingsRecord() {
  if (gpWParaBak && gDialogShown && gDialogShown()) return gpWParaBak;
  return gpWPara;
}

void SetSettingsDialogShownProbe(std::function<bool()> probe) { gDialogShown = std::move(probe); }
