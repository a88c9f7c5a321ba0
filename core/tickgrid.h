#pragma once

#include <QtGlobal>

// The due times of a countdown's ticks on a fixed grid: tick n is due at
// start + n x period on the monotonic clock, however late the ticks before
// it were handled. The owner arms its timer for the wait NextWaitMs gives
// after each tick, so the ticks neither drift (a timer restarted with the
// period after each late tick would add up the lateness) nor get lost (a
// tick handled late is followed at once by the ones that fell due
// meanwhile).
// Times in ns of one monotonic clock (std::chrono::steady_clock).
// Thread: the owner's.
class TickGrid {
 public:
  // A countdown starts at startNs: tick 1 is due at startNs + periodNs.
  void Start(qint64 startNs, qint64 periodNs);
  // Tick `ticks() + 1` has been handled at nowNs: counts it and returns the
  // wait until the next one is due, in whole ms rounded up (a tick never
  // comes early), 0 when it is due already.
  int NextWaitMs(qint64 nowNs);
  // The wait at nowNs until tick `ticks() + 1` is due, counting nothing
  // (for work done between two ticks), rounded as NextWaitMs rounds.
  int WaitMs(qint64 nowNs) const;

  qint64 startNs() const { return startNs_; }
  int ticks() const { return ticks_; }
  // Due time of tick n (n >= 1).
  qint64 DueNs(int n) const { return startNs_ + qint64(n) * periodNs_; }

 private:
  qint64 startNs_ = 0;
  qint64 periodNs_ = 0;
  int ticks_ = 0;
};
