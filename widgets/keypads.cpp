/*
 * Turns key presses into changes of the target's text. A click on a character key travels from the
 * QButtonGroup as an id to setContent, which finds the key again and types the first character of
 * its label, so relabelling a key changes what it types; ShowPage builds the letter and symbol
 * pages on this. Both keypads share Type, EraseLast and PaintKeypad, and fetch the target anew for
 * each key. They differ in closing: the numeric keypad can submit the password box, the character
 * keypad just repaints its parent.
 */
#include "widgets/keypads.h"

#include <QButtonGroup>
#include <QPaintEvent>
#include <QPainter>

#include "core/lanstr.h"
#include "core/screenclass.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/keypadtarget.h"
#include "widgets/passwordbox.h"

NumberInput* gpNumPad = nullptr;
NumCharInput* gpNumCharPad = nullptr;

namespace {

constexpr int kConfirmEntry = 121;
constexpr int kBackspaceEntry = 157;
constexpr int kLowercaseEntry = 158;  // the caps toggle on the capitals and symbols pages
constexpr int kCapitalEntry = 159;    // the caps toggle on the lower-case page
constexpr int kSymbolEntry = 441;     // the symbol toggle on the letter pages
constexpr int kCharacterEntry = 442;  // the symbol toggle on the symbols page
constexpr int kKeySizeType = 3;

// A function-local static is built on first use, so the callback can be installed before any
// keypad exists.
std::function<void()>& WindowRepaint() {
  static std::function<void()> repaint;
  return repaint;
}

// The target's text gets c, alone (replace) or appended; its cursor goes to
// the end.
void Type(QChar c, bool replace) {
  Edit* target = KeypadTarget::Current();
  if (!target) return;
  target->setText(replace ? QString(c) : target->text() + c);
  // The length is read back from the target because a line edit with a maximum length may keep
  // less than setText was given.
  target->setCursorPosition(target->text().size());
}

// The target's last character goes; its cursor stands one place before the
// end of the new text.
void EraseLast() {
  Edit* target = KeypadTarget::Current();
  if (!target) return;
  QString text = target->text();
  text.chop(1);
  target->setText(text);
  // "123" becomes "12" with the cursor at 1; "1" becomes empty, where -1 is raised to 0. Type
  // appends at the end wherever the cursor stands.
  target->setCursorPosition(qMax(0, int(text.size()) - 1));
}

// First character of a key's label (the labels are plain ASCII).
QChar KeyChar(QAbstractButton* key) {
  // An id without a button gives a null key, which counts as an empty label.
  const QString label = key ? key->text() : QString();
  return label.isEmpty() ? QChar() : label.at(0);
}

void PaintKeypad(QWidget* pad, const QRect& area) {
  QPainter painter(pad);
  painter.fillRect(area, QColor(255, 251, 240, 200));
  painter.setPen(QPen(QColor(QStringLiteral("#191532")), 1));
  painter.setBrush(Qt::NoBrush);
  // The whole frame is drawn at every paint, and Qt clips it to the area being repainted. On a pad
  // 345 wide the right line falls at x = 343.
  painter.drawRect(0, 0, pad->width() - 2, pad->height() - 2);  // lines at 0 and width - 2
}

ColorButton* Key(const QString& label, QWidget* pad, const QRect& at) {
  auto* key = new ColorButton(label, pad, kKeySizeType);
  key->setGeometry(at);
  return key;
}

// Labels of rows 1 to 3 (ten, nine and seven keys) of each page of the
// character keypad.
struct PageRows {
  const char* row1;
  const char* row2;
  const char* row3;
};
constexpr PageRows kCapitals{"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
constexpr PageRows kLowerCase{"qwertyuiop", "asdfghjkl", "zxcvbnm"};
constexpr PageRows kSymbols{"-=[]\\;',./", "@#$%^?*()", "`~!{}:\""};
// kRowFirstId holds the running sums of kRowKeys: 0, 11, 21, 30. The last row ends at 30 + 7 - 1 =
// 36, just below kSymbolToggle. ShowPage indexes the page strings by these counts, so a row string
// must not be shorter than its count.
constexpr int kRowKeys[4] = {11, 10, 9, 7};
constexpr int kRowFirstId[4] = {0, 11, 21, 30};

}  // namespace

// ---- numeric keypad ---------------------------------------------------------------------------

void NumberInput::SetWindowRepaint(std::function<void()> repaint) {
  WindowRepaint() = std::move(repaint);
}

NumberInput::NumberInput(QWidget* parent) : QWidget(parent, Qt::CustomizeWindowHint) {
  const bool small = IsSmallScreen();
  resize(small ? QSize(345, 155) : QSize(427, 230));
  const int bw = small ? 80 : 100;
  const int bh = small ? 45 : 70;
  const int gap = small ? 6 : 5;
  // On a large screen id 6 is row 1, column 2: x = 5 + 2 x 105 = 215, y = 5 + 75 = 80. Id 9 lands
  // at row 2, column 1, which leaves columns 2 and 3 for Backspace and Confirm.
  auto place = [&](int row, int column) {
    return QRect(5 + column * (bw + gap), 5 + row * (bh + gap), bw, bh);
  };
  pButtonGroup = new QButtonGroup(this);
  static const char* const kDigits[10] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
  for (int id = 0; id < 10; ++id) {
    pDigitKey[id] = Key(tr(kDigits[id]), this, place(id / 4, id % 4));
    pButtonGroup->addButton(pDigitKey[id], id);
  }
  // Backspace and Confirm stay out of the button group, so setContent receives digit ids only.
  pBackspaceKey = Key(LanStr(kBackspaceEntry), this, place(2, 2));
  pConfirmKey = Key(LanStr(kConfirmEntry), this, place(2, 3));
  connect(pButtonGroup, &QButtonGroup::idClicked, this, &NumberInput::setContent);
  connect(pBackspaceKey, &QPushButton::clicked, this, &NumberInput::eraseContent);
  connect(pConfirmKey, &QPushButton::clicked, this, &NumberInput::HideUpdate);
  // An explicit hide keeps a child widget down when its parent is shown later.
  hide();
}

void NumberInput::setContent(int id) {
  const bool replace = isFirstKey;
  // The flag is spent by this key even when there is no target. After eraseAll the text is empty,
  // so replacing differs from appending only if something has filled the edit since.
  isFirstKey = false;
  Type(KeyChar(pButtonGroup->button(id)), replace);
}

void NumberInput::eraseContent() { EraseLast(); }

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
  // This must follow the hide. A login closes the box, whose hideEvent calls HideUpdate again; by
  // then the keypad is hidden and the box no longer visible, so the nested call does nothing.
  if (gpPasswordBox && gpPasswordBox->isVisible()) emit chkpassword();
}

// The empty body is what stops the press: QWidget's own handler would ignore the event, and Qt
// would pass it on to the parent.
void NumberInput::mousePressEvent(QMouseEvent*) {}
void NumberInput::mouseReleaseEvent(QMouseEvent*) {}

void NumberInput::paintEvent(QPaintEvent* event) { PaintKeypad(this, event->rect()); }

// ---- character keypad -------------------------------------------------------------------------

NumCharInput::NumCharInput(QWidget* parent) : QWidget(parent, Qt::CustomizeWindowHint) {
  const bool small = IsSmallScreen();
  const int W = small ? 450 : 785;
  resize(W, small ? 165 : 295);
  const int m = small ? 6 : 10;
  const int d = small ? 37 : 65;
  const int gw = small ? 50 : 80;
  const int s = d + (small ? 3 : 5);
  // The divisions are integer ones: for d = 65 the rows start at 10, 42, 62 and 106, for d = 37 at
  // 6, 24, 34 and 60. Row 3 thus clears the caps toggle, which ends at 90 or 56.
  const int rowX[4] = {m, m + d / 2, m + 4 * (d / 5), m + 3 * (d / 2)};
  auto rowY = [&](int row) { return m + row * s; };

  pButtonGroup = new QButtonGroup(this);
  static const char kRow0[] = "1234567890_";
  for (int row = 0; row < 4; ++row) {
    for (int i = 0; i < kRowKeys[row]; ++i) {
      const int id = kRowFirstId[row] + i;
      // Row 0 gets its labels here for good; the other rows stay blank until ShowPage fills them.
      const QString label = row == 0 ? QString(QLatin1Char(kRow0[i])) : QString();
      pKey[id] = Key(label, this, QRect(rowX[row] + i * s, rowY(row), d, d));
      pButtonGroup->addButton(pKey[id], id);
    }
  }
  pKey[kSymbolToggle] = Key(LanStr(kSymbolEntry), this, QRect(W - m - gw, rowY(2), gw, d));
  pKey[kCapsToggle] = Key(LanStr(kLowercaseEntry), this, QRect(m, rowY(3), gw, d));
  pKey[kBackspace] = Key(LanStr(kBackspaceEntry), this, QRect(W - 2 * gw - 2 * m, rowY(3), gw, d));
  pKey[kConfirm] = Key(LanStr(kConfirmEntry), this, QRect(W - m - gw, rowY(3), gw, d));
  // Needs all keys in place, since it writes the labels of both toggles as well as rows 1 to 3.
  ShowPage(Page::Capitals);

  connect(pButtonGroup, &QButtonGroup::idClicked, this, &NumCharInput::setContent);
  connect(pKey[kSymbolToggle], &QPushButton::clicked, this, &NumCharInput::SlotChgChar_Punc);
  connect(pKey[kCapsToggle], &QPushButton::clicked, this, &NumCharInput::SlotCap);
  connect(pKey[kBackspace], &QPushButton::clicked, this, &NumCharInput::eraseContent);
  connect(pKey[kConfirm], &QPushButton::clicked, this, &NumCharInput::HideUpdate);
  hide();
}

// No field records the page. The toggle labels set at the end are the only trace of it, and the
// two toggle slots read them back.
void NumCharInput::ShowPage(Page page) {
  const PageRows& rows = page == Page::Capitals    ? kCapitals
                         : page == Page::LowerCase ? kLowerCase
                                                   : kSymbols;
  // Row 0 has no page string; the loop starts at 1 and never touches the null entry.
  const char* const labels[4] = {nullptr, rows.row1, rows.row2, rows.row3};
  for (int row = 1; row < 4; ++row)
    for (int i = 0; i < kRowKeys[row]; ++i) {
      ColorButton* key = pKey[kRowFirstId[row] + i];
      key->setText(QString(QLatin1Char(labels[row][i])));
      key->update();
    }
  pKey[kCapsToggle]->setText(LanStr(page == Page::LowerCase ? kCapitalEntry : kLowercaseEntry));
  pKey[kSymbolToggle]->setText(LanStr(page == Page::Symbols ? kCharacterEntry : kSymbolEntry));
}

void NumCharInput::SlotChgChar_Punc() {
  // The test compares label texts, so it relies on entries 441 and 442 reading differently in the
  // language in use.
  ShowPage(pKey[kSymbolToggle]->text() == LanStr(kSymbolEntry) ? Page::Symbols : Page::Capitals);
}

void NumCharInput::SlotCap() {
  ShowPage(pKey[kCapsToggle]->text() == LanStr(kLowercaseEntry) ? Page::LowerCase : Page::Capitals);
}

void NumCharInput::setContent(int id) { Type(KeyChar(pButtonGroup->button(id)), false); }

void NumCharInput::eraseContent() { EraseLast(); }

void NumCharInput::HideUpdate() {
  // A hidden keypad ends the call here, whereas NumberInput::HideUpdate still goes on to the
  // password box.
  if (!isVisible()) return;
  hide();
  if (parentWidget()) parentWidget()->update();
}

void NumCharInput::mousePressEvent(QMouseEvent*) {}
void NumCharInput::mouseReleaseEvent(QMouseEvent*) {}

void NumCharInput::paintEvent(QPaintEvent* event) { PaintKeypad(this, event->rect()); }

// The labels are set before the keypad appears, so the page left by the last use is not seen.
void NumCharInput::showEvent(QShowEvent* event) {
  // Every opening starts on the capitals page: the symbol toggle, labelled
  // as on the symbols page, leads there.
  pKey[kSymbolToggle]->setText(LanStr(kCharacterEntry));
  pKey[kCapsToggle]->setText(LanStr(kLowercaseEntry));
  SlotChgChar_Punc();
  QWidget::showEvent(event);
}
