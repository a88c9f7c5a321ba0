/*
 * Computes each wait from the start time and the tick count, so lateness in one tick never shifts
 * the next.
 */
#include "core/tickgrid.h"

#include <limits>

void TickGrid::Start(qint64 startNs, qint64 periodNs) {
  startNs_ = startNs;
  periodNs_ = periodNs > 0 ? periodNs : 1;
  ticks_ = 0;
}

int TickGrid::NextWaitMs(qint64 nowNs) {
  if (ticks_ < std::numeric_limits<int>::max()) ++ticks_;
  return WaitMs(nowNs);
}

int TickGrid::WaitMs(qint64 nowNs) const {
  const qint64 waitNs = DueNs(ticks_ + 1) - nowNs;
  if (waitNs <= 0) return 0;
  constexpr qint64 kNsPerMs = 1000000;
  // Rounds up: 1,200,000 ns gives 2,199,999 / 1,000,000 = 2 ms.
  const qint64 ms = (waitNs + kNsPerMs - 1) / kNsPerMs;
  return ms > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(ms);
}
