/*
 * Each function locks the mutex itself, so a caller already holding it would deadlock.
 */
#include "core/iowords.h"

#include <QMutexLocker>

int IoWords::inputs() const {
  QMutexLocker lock(&mutex);
  return in;
}

void IoWords::storeInputs(int word) {
  QMutexLocker lock(&mutex);
  in = word;
}

int IoWords::outputs() const {
  QMutexLocker lock(&mutex);
  return out;
}

bool IoWords::publishOutputs(int word) {
  QMutexLocker lock(&mutex);
  // Compared under the same lock as the store, so a repeated word returns false.
  if (out == word) return false;
  out = word;
  return true;
}
