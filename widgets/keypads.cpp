#include "widgets/keypads.h"

#include "core/screenclass.h"
#include "widgets/edit.h"
#include "widgets/keypadtarget.h"
#include "widgets/passwordbox.h"

NumberInput* gpNumPad = nullptr;
NumCharInput* gpNumCharPad = nullptr;

namespace {
std::function<void()>& WindowRepaint() {
  static std::function<void()> repaint;
  return repaint;
}
}  // namespace

void NumberInput::SetWindowRepaint(std::function<void()> repaint) {
  WindowRepaint() = std::move(repaint);
}

NumberInput::NumberInput(QWidget* parent) : QWidget(parent, Qt::CustomizeWindowHint) {
  if (IsSmallScreen()) resize(345, 155);
  else resize(427, 230);
  hide();
}

void NumberInput::eraseAll() {
  Edit* target = KeypadTarget::Current();
  if (!target) return;
  target->clear();
  target->setCursorPosition(0);
  isFirstKey = true;
}

void NumberInput::HideUpdate() {
  if (isVisible()) {
    hide();
    if (WindowRepaint()) WindowRepaint()();
  }
  if (gpPasswordBox && gpPasswordBox->isVisible()) emit chkpassword();
}

NumCharInput::NumCharInput(QWidget* parent) : QWidget(parent, Qt::CustomizeWindowHint) {
  if (IsSmallScreen()) resize(450, 165);
  else resize(785, 295);
  hide();
}

void NumCharInput::HideUpdate() {
  if (!isVisible()) return;
  hide();
  if (parentWidget()) parentWidget()->update();
}
