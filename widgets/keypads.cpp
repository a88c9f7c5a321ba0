#include "widgets/keypads.h"

#include "app/mojuwizard.h"
#include "widgets/passwordbox.h"

NumberInput* gpNumPad = nullptr;
NumCharInput* gpNumCharPad = nullptr;

NumberInput::NumberInput(QWidget* parent) : QWidget(parent, Qt::CustomizeWindowHint) { hide(); }

void NumberInput::HideUpdate() {
  if (isVisible()) {
    hide();
    if (gpWin) gpWin->update();
  }
  if (gpPasswordBox && gpPasswordBox->isVisible()) emit chkpassword();
}

NumCharInput::NumCharInput(QWidget* parent) : QWidget(parent, Qt::CustomizeWindowHint) { hide(); }

void NumCharInput::HideUpdate() {
  if (!isVisible()) return;
  hide();
  if (parentWidget()) parentWidget()->update();
}
