#include "core/wizardpara.h"

#include <cstring>

WizardPara::WizardPara() {
  // Every field 0 and every text empty, then the constructor defaults.
  std::memset(static_cast<void*>(this), 0, sizeof(WizardPara));
  detectEnabled[1] = 1;
  detectTrigger[0] = 0;
  videoType = ScreenImage;
  videoFps = 3;
  cntProSerial = 10000;
  cntProCavity = 6;
  cntProNum = 1;
}

void WizardPara::SaveChkDBItem(const QString&) {}
bool WizardPara::SaveDatatoFile() { return false; }
void WizardPara::LoadDatafromFile() {}
