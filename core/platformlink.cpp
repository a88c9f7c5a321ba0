#include "core/platformlink.h"

#include <atomic>

#include "core/globals.h"
#include "core/wizardpara.h"

namespace {
// Set once per link made (GUI thread), read by the senders on any thread.
std::atomic<PlatformLink::Lookup> gLookup{nullptr};
}  // namespace

void PlatformLink::SetLookup(Lookup lookup) { gLookup = lookup; }

PlatformLink* PlatformLink::Current() {
  const Lookup lookup = gLookup.load();
  return lookup ? lookup() : nullptr;
}

bool PlatformLink::MaySend(bool needHeart) {
  const PlatformLink* link = Current();
  if (!link || !gpWPara || gpWPara->cntNetEnable == 0 || !link->isOpen) return false;
  return !needHeart || link->isHeartOk;
}
