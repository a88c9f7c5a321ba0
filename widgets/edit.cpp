#include "widgets/edit.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "core/lanstr.h"
#include "widgets/ctypecom.h"
#include "widgets/keypadplacement.h"
#include "widgets/keypads.h"
#include "widgets/keypadtarget.h"

namespace {
constexpr int kFlagCharPad = 2;
constexpr int kFlagGrandparent = 8;
constexpr int kPasswordEntry = 125;
}  // namespace

int TextNumber(const QString& text) {
  bool ok = false;
  const int v = text.toInt(&ok, 10);
  return ok ? v : 0;
}

Edit::Edit(int flags, QWidget* parent, int styled) : QLineEdit(parent), flags(flags) {
  if (styled == 1) {
    C_Type_COM sheets;
    sheets.setTxtQss(this, C_Type_COM::Blue);
  }
  connect(this, &QLineEdit::textChanged, this, &Edit::SlotRange);
}

Edit::~Edit() {
  if (KeypadTarget::Current() == this) KeypadTarget::Set(nullptr);
}

int Edit::value() const { return TextNumber(text()); }

void Edit::setValue(int value) { setText(QString::number(value)); }

void Edit::setRange(int min, int max) {
  this->min = min;
  this->max = max;
}

void Edit::init() { clear(); }

void Edit::SlotRange(QString text) {
  if (min == -1 || max == -1) return;
  if (min > max) std::swap(min, max);
  int v = TextNumber(text);
  if (v > max) v = max;
  if (v < min) v = min;
  const QString clamped = QString::number(v);
  // The change this causes runs the clamp once more, which then finds
  // nothing to change.
  if (clamped != text) setText(clamped);
}

bool Edit::event(QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (echoMode() == QLineEdit::Password) {
      clear();
      clearFocus();
      setPlaceholderText(LanStr(kPasswordEntry));
    }
    KeypadTarget::Set(this);
  } else if (event->type() == QEvent::MouseButtonRelease) {
    OpenKeypad();
  }
  return QLineEdit::event(event);
}

void Edit::OpenKeypad() {
  const bool charPad = flags & kFlagCharPad;
  QWidget* pad = charPad ? static_cast<QWidget*>(gpNumCharPad) : static_cast<QWidget*>(gpNumPad);
  const bool inGrandparent = flags & kFlagGrandparent;
  QWidget* host = parentWidget();
  if (inGrandparent && host) host = host->parentWidget();
  if (!pad || !host) return;
  // The keypad opened beside this edit types into it, whether or not the
  // press gave it the focus (a window that is not active gives none).
  KeypadTarget::Set(this);
  // The numeric keypad empties its target, this edit.
  if (!charPad) gpNumPad->eraseAll();
  QPoint at(x(), y() + height() + 5);
  if (inGrandparent) at += parentWidget()->pos();
  at = KeypadPlace(at, pad->size(), host->size(), gShowH);
  pad->setParent(host);
  pad->move(at);
  pad->show();
  pad->raise();  // above the host's other children, those made after it too
}

void Edit::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Period || key == 13) {
    emit sig_Dot();
  } else if (key == Qt::Key_Return) {
    if (gpNumCharPad && gpNumCharPad->isVisible()) {
      gpNumCharPad->HideUpdate();
    } else if (gpNumPad && gpNumPad->isVisible()) {
      gpNumPad->HideUpdate();
    } else {
      QMouseEvent release(QEvent::MouseButtonRelease, QPointF(0, 0), mapToGlobal(QPointF(0, 0)),
                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(this, &release);
    }
  }
  QLineEdit::keyPressEvent(event);
}
