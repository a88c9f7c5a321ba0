/*
 * Picks a detection's display name from the string table: the machine mode chooses a base entry
 * and d is added to it, so detection 2 in turntable mode is entry 374.
 */
#include "cameras/detectionnames.h"

#include "core/globals.h"
#include "core/lanstr.h"
#include "core/wizardpara.h"

namespace {
constexpr int kProdNameEntry = 263;     // "Prod", "Mold"
constexpr int kSideNameEntry = 372;     // "Left prod" .. "Right mold"
constexpr int kOrdinalNameEntry = 477;  // "1st" .. "8th"
}  // namespace

QString DetectionName(int d) {
  const int mode = gpWPara ? gpWPara->machineMode : Standard;
  switch (mode) {
    case TwoColor:
    case Turntable: return LanStr(kSideNameEntry + d);
    case MultiDetect: return LanStr(kOrdinalNameEntry + d);
    default: return LanStr(kProdNameEntry + d);
  }
}
