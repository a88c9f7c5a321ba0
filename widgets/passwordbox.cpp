/*
 * Checks a typed password and hands the resulting login level to an installed sink. Confirm and
 * the keypad's chkpassword signal both lead to accept(), which ends in LoggedIn, closing the
 * dialog, or in a refusal that empties the edit. The placeholder serves as the message line, kept
 * by accept() and SlotTextChanged through wrongFlag. Box and keypad call each other: hiding the
 * box closes the keypad, and closing the keypad while the box is visible submits the entry.
 */
#include "widgets/passwordbox.h"

#include <QPainter>

#include "core/globals.h"
#include "core/lanstr.h"
#include "core/maintenancecode.h"
#include "core/screenclass.h"
#include "core/userpassword.h"
#include "core/windowstates.h"
#include "core/wizardpara.h"
#include "widgets/boxpainting.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/keypads.h"

PasswordBox* gpPasswordBox = nullptr;

namespace {

constexpr int kConfirmEntry = 121;
constexpr int kCancelEntry = 124;
constexpr int kPasswordEntry = 125;  // "Password:"
constexpr int kLabelEntry = 356;     // "PWD"
constexpr int kWrongEntry = 357;     // "The password is wrong, please input again!"
constexpr int kWrong = 2;

PasswordBox::LevelSink& Sink() {
  static PasswordBox::LevelSink sink;
  return sink;
}

void SetLevel(int level) {
  if (Sink()) Sink()(level);
}

// The box at every show: taller than the message boxes on small screens.
QRect ShowGeometry() {
  if (IsSmallScreen()) return QRect(gShowW / 2 - 210, gShowH / 2 - 120, 420, 240);
  return DialogBoxGeometry();
}

QRect LabelRect() { return IsSmallScreen() ? QRect(90, 40, 160, 40) : QRect(145, 75, 200, 40); }

}  // namespace

void PasswordBox::SetLevelSink(LevelSink sink) { Sink() = std::move(sink); }

PasswordBox::PasswordBox(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint) {
  setGeometry(DialogBoxGeometry());
  const bool small = IsSmallScreen();
  pOkButton = new ColorButton(LanStr(kConfirmEntry), this, 3);
  pCancelButton = new ColorButton(LanStr(kCancelEntry), this, 3);
  // Uses the height set by setGeometry above, which therefore has to come first.
  pOkButton->setGeometry(small ? QRect(30, 125, 140, 60) : QRect(100, height() - 150, 220, 100));
  pCancelButton->setGeometry(small ? QRect(240, 125, 140, 60)
                                   : QRect(width() - 320, height() - 150, 220, 100));
  connect(pOkButton, &QPushButton::clicked, this, &PasswordBox::accept);
  connect(pCancelButton, &QPushButton::clicked, this, &QDialog::reject);
  pPswEdit = new Edit(5, this, 1);
  pPswEdit->setEchoMode(QLineEdit::Password);
  pPswEdit->setFont(PanelFont(small ? 14 : 27));
  pPswEdit->setGeometry(small ? QRect(140, 40, 160, 40) : QRect(245, 70, 350, 50));
  connect(pPswEdit, &QLineEdit::textChanged, this, &PasswordBox::SlotTextChanged);
  if (gpNumPad) connect(gpNumPad, &NumberInput::chkpassword, this, &PasswordBox::accept);
  hide();
}

// Hides QDialog's closing behaviour behind the check: only LoggedIn calls the base accept().
// Without gpWPara every entry is refused.
void PasswordBox::accept() {
  const QString entry = pPswEdit->text();
  if (gpWPara) {
    if (entry == MaintenanceCode::Password(*gpWPara)) {
      LoggedIn(UserLevel::Advanced);
      return;
    }
    const UserPassword::Match match = UserPassword::Check(gpWPara->password, entry);
    if (match != UserPassword::Match::Refused) {
      if (match == UserPassword::Match::MatchedClearText) UserPassword::ReplaceClearText(entry);
      LoggedIn(UserLevel::Primary);
      return;
    }
  }
  // Set before the edit is emptied, because setText then runs SlotTextChanged, which shows entry
  // 357 and drops the flag. An entry that was already empty sends no textChanged; the flag stays 2
  // and the last line here sets the placeholder.
  wrongFlag = kWrong;
  SetLevel(UserLevel::Unlogged);
  pPswEdit->setText(QString());
  pPswEdit->setPlaceholderText(LanStr(kWrongEntry));
}

void PasswordBox::LoggedIn(int level) {
  // The level is set before the dialog closes, so a caller finds it in force when exec() returns.
  SetLevel(level);
  wrongFlag = 0;
  pPswEdit->setPlaceholderText(LanStr(kPasswordEntry));
  QDialog::accept();
}

void PasswordBox::SlotTextChanged(const QString& text) {
  if (!text.isEmpty()) {
    pPswEdit->setPlaceholderText(QString());
  } else if (wrongFlag == kWrong) {
    pPswEdit->setPlaceholderText(LanStr(kWrongEntry));
    wrongFlag = 0;
  } else {
    pPswEdit->setPlaceholderText(LanStr(kPasswordEntry));
  }
}

void PasswordBox::mouseReleaseEvent(QMouseEvent*) {
  // HideUpdate emits chkpassword even when the keypad is already down, so the tap submits either
  // way.
  if (gpNumPad) gpNumPad->HideUpdate();
}

void PasswordBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintBoxBackground(painter, this);
  painter.setPen(Qt::yellow);
  painter.setFont(PanelFont(IsSmallScreen() ? 20 : 40));
  painter.drawText(LabelRect(), Qt::AlignLeft | Qt::AlignVCenter, LanStr(kLabelEntry));
  PaintBoxFrame(painter, this);
}

void PasswordBox::showEvent(QShowEvent* event) {
  setGeometry(ShowGeometry());
  pPswEdit->clear();
  // Follows clear(), which can run SlotTextChanged and, with wrongFlag still 2, put up entry 357.
  pPswEdit->setPlaceholderText(LanStr(kPasswordEntry));
  QDialog::showEvent(event);
}

void PasswordBox::hideEvent(QHideEvent* event) {
  if (gpNumPad) gpNumPad->HideUpdate();
  QDialog::hideEvent(event);
}
