/*
 * Turns report counts and link errors into one-time notices: each told flag holds its notice back
 * until a valid report clears them all.
 */
#include "core/iolinkwatch.h"

IoLinkWatch::Pass IoLinkWatch::pass(bool linkOpen, int reports) {
  if (linkOpen) watched_ = true;
  Pass p;
  if (!watched_) return p;
  if (reports > 0) {
    p.missed = missed_;
    p.resumed = outage_;
    missed_ = 0;
    outage_ = silentTold_ = lostTold_ = reopenTold_ = false;
    return p;
  }
  p.missed = ++missed_;
  // Passes 1 to 19 without a report stay quiet and the 20th sets silent; missed_ keeps counting
  // afterwards.
  if (missed_ >= kSilentPasses && !silentTold_) {
    silentTold_ = true;
    outage_ = true;
    p.silent = true;
  }
  return p;
}

bool IoLinkWatch::linkLost() {
  watched_ = true;
  outage_ = true;
  if (lostTold_) return false;
  lostTold_ = true;
  return true;
}

bool IoLinkWatch::linkReopened() {
  if (reopenTold_) return false;
  reopenTold_ = true;
  return true;
}
