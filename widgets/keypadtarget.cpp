/*
 * Keeps the target in a function-local QPointer, created on first use and null until Set runs.
 */
#include "widgets/keypadtarget.h"

#include <QPointer>

#include "widgets/edit.h"

namespace {
QPointer<Edit>& Target() {
  static QPointer<Edit> target;
  return target;
}
}  // namespace

Edit* KeypadTarget::Current() { return Target().data(); }

void KeypadTarget::Set(Edit* edit) { Target() = edit; }
