#pragma once

#include <QtGlobal>

// The production counters gAllNum (cycles) and gFailNum (NG cycles) of the
// eight cameras, kept in "count.txt" in the working directory: 16 decimal
// numbers, camera 0's cycles and NG cycles first, each followed by exactly
// one blank, on one line without a line end. The main window's CountRead and
// CountWrite slots forward here.
// Thread: GUI thread.
namespace ProductionCounters {

constexpr const char* kCountFile = "count.txt";
// Counts above this (as unsigned 32-bit numbers, so also every negative
// number) read as 0.
constexpr quint32 kMaxCount = 100000000u;

// Loads the counters. A missing file gives all zeros. A well-formed file
// holds at most 16 words, each a decimal integer (an optional sign and
// digits): a missing number, or one beyond 32 bits, gives 0. Any other file
// is damaged (text that is not a number, more than 16 words, nothing at
// all): it is kept aside (KeepAside, core/keepaside.h), logged and
// recorded, and all counters start at 0.
void CountRead();
// Stores the counters, replacing the file atomically (a power cut leaves the
// old or the new counts); false when it could not be written.
bool CountWrite();

}  // namespace ProductionCounters
