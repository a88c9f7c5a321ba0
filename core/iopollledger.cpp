#include "core/iopollledger.h"

#include <algorithm>

void IoPollLedger::dropOldest(int n) {
  n = std::clamp(n, 0, count_);
  first_ = (first_ + n) % kMaxWaiting;
  count_ -= n;
}

void IoPollLedger::reset() {
  count_ = 0;
  answeredSincePoll_ = false;
  settlePolls_ = 0;
  fewestWaiting_ = kMaxWaiting;
}

void IoPollLedger::settle() {
  if (!answeredSincePoll_) return;  // the board said nothing: a gap, not a miss
  answeredSincePoll_ = false;
  fewestWaiting_ = std::min(fewestWaiting_, count_);
  if (++settlePolls_ < kSettlePolls) return;
  // Never answered while the board answered later polls: missed, but for
  // the newest, whose answer may still be on its way.
  dropOldest(fewestWaiting_ - 1);
  settlePolls_ = 0;
  fewestWaiting_ = kMaxWaiting;
}

void IoPollLedger::pollSent(int wordInForce) {
  settle();
  if (count_ == kMaxWaiting) dropOldest(1);  // the board missed it
  ring_[(first_ + count_) % kMaxWaiting] = Poll{wordInForce, frames_};
  ++count_;
}

bool IoPollLedger::answered(int echo, int wordInForce) {
  answeredSincePoll_ = true;
  if (count_ == 0) return echo != wordInForce;  // an answer to no poll counts as new
  // The oldest waiting poll that went out with this word is the one answered;
  // the older ones were missed.
  for (int i = 0; i < count_; ++i) {
    if (wordOf(i) != echo) continue;
    dropOldest(i + 1);
    return false;
  }
  // A word the board should not drive, in answer to the oldest poll as far
  // as can be told; it counts once a poll sent after the last set-outputs
  // frame waits (the newest one shows it).
  const bool afterLastFrame = ring_[(first_ + count_ - 1) % kMaxWaiting].sets == frames_;
  dropOldest(1);
  return afterLastFrame;
}
