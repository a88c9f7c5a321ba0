/*
 * Keeps the first 4096 bytes and overwrites the rest in place, leaving the size unchanged.
 */
#include "tests/support/tornfile.h"

#include <QByteArray>
#include <QFile>

bool OverwriteAfterFirstPage(const QString& path) {
  constexpr int kPage = 4096;
  QFile f(path);
  if (!f.open(QIODevice::ReadWrite) || f.size() <= 2 * kPage || !f.seek(kPage)) return false;
  QByteArray pattern(int(f.size()) - kPage, '\0');
  // The bytes start 11, 48, 85 and wrap at 256.
  for (int i = 0; i < pattern.size(); ++i) pattern[i] = char((i * 37 + 11) & 0xFF);
  return f.write(pattern) == pattern.size();
}
