#include "core/iopollledger.h"

#include <algorithm>

void IoPollLedger::pollSent() {
  if (unanswered_ == kMaxUnanswered) {
    --unanswered_;  // the oldest is forgotten: the board missed it
    if (old_ > 0) --old_;
  }
  ++unanswered_;
}

void IoPollLedger::setOutputsSent() { old_ = unanswered_; }

void IoPollLedger::answered(int reports) {
  const int n = std::clamp(reports, 0, unanswered_);
  unanswered_ -= n;
  old_ -= std::min(old_, n);
}

void IoPollLedger::reset() { unanswered_ = old_ = 0; }
