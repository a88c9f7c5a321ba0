#pragma once

#include <QString>

#include "core/globals.h"

// The bilingual string table: entry i occupies elements 2i (Chinese) and
// 2i + 1 (English). Filled once at start-up, before any window exists, and
// never changed afterwards.
constexpr int kLanStrSize = 1200;
constexpr int kLanEntries = kLanStrSize / 2;
extern QString gaLanStr[kLanStrSize];

// Start-up step: assigns every filled element once, entry by entry.
void FillLanStr();

// Text of entry in the language in force (gLan); empty beyond the table.
inline const QString& LanStr(int entry) {
  static const QString empty;
  if (entry < 0 || entry >= kLanEntries) return empty;
  return gaLanStr[2 * entry + (gLan == 1 ? 1 : 0)];
}
// Text of entry in the given language (0 Chinese, 1 English).
inline const QString& LanStr(int entry, int lan) {
  static const QString empty;
  if (entry < 0 || entry >= kLanEntries) return empty;
  return gaLanStr[2 * entry + (lan == 1 ? 1 : 0)];
}
