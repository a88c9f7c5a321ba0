#include "widgets/keypads.h"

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

NumberInput::NumberInput(QWidget* parent) : QWidget(parent, Qt::CustomizeWindowHint) { hide(); }

void NumberInput::HideUpdate() {
  if (isVisible()) {
    hide();
    if (WindowRepaint()) WindowRepaint()();
  }
  if (gpPasswordBox && gpPasswordBox->isVisible()) emit chkpassword();
}

NumCharInput::NumCharInput(QWidget* parent) : QWidget(parent, Qt::CustomizeWindowHint) { hide(); }

void NumCharInput::HideUpdate() {
  if (!isVisible()) return;
  hide();
  if (parentWidget()) parentWidget()->update();
}
