#include "widgets/passwordbox.h"

#include <QPainter>

#include "core/globals.h"
#include "core/lanstr.h"
#include "core/screenclass.h"
#include "widgets/boxpainting.h"
#include "widgets/colorbutton.h"
#include "widgets/keypads.h"

PasswordBox* gpPasswordBox = nullptr;

namespace {

constexpr int kConfirmEntry = 121;
constexpr int kCancelEntry = 124;

// The box at every show: taller than the message boxes on small screens.
QRect ShowGeometry() {
  if (IsSmallScreen()) return QRect(gShowW / 2 - 210, gShowH / 2 - 120, 420, 240);
  return DialogBoxGeometry();
}

}  // namespace

PasswordBox::PasswordBox(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint) {
  setGeometry(DialogBoxGeometry());
  const bool small = IsSmallScreen();
  pOkButton = new ColorButton(LanStr(kConfirmEntry), this, 3);
  pCancelButton = new ColorButton(LanStr(kCancelEntry), this, 3);
  pOkButton->setGeometry(small ? QRect(30, 125, 140, 60) : QRect(100, height() - 150, 220, 100));
  pCancelButton->setGeometry(small ? QRect(240, 125, 140, 60)
                                   : QRect(width() - 320, height() - 150, 220, 100));
  connect(pOkButton, &QPushButton::clicked, this, &PasswordBox::accept);
  connect(pCancelButton, &QPushButton::clicked, this, &QDialog::reject);
  if (gpNumPad) connect(gpNumPad, &NumberInput::chkpassword, this, &PasswordBox::accept);
  hide();
}

void PasswordBox::accept() { done(QDialog::Rejected); }

void PasswordBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintBoxBackground(painter, this);
  PaintBoxFrame(painter, this);
}

void PasswordBox::showEvent(QShowEvent* event) {
  setGeometry(ShowGeometry());
  QDialog::showEvent(event);
}
