/*
 * Builds a title, step buttons and a number edit in one row and keeps the number within min..max.
 * The edit's text is the only store of the number: the steps and setValue() write it, the edit's
 * textChanged signal brings each change, typed ones too, to CheckRange(), and that corrects the
 * text and emits valueChanged(). The edit starts empty, so value() is 0, whatever min is, until a
 * first number is set.
 */
#include "widgets/editbox.h"

#include <QHBoxLayout>
#include <QLabel>

#include "core/screenclass.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"

namespace {

// Sizes of the box by screen class and size type.
struct BoxSizes {
  Qt::GlobalColor titleColour;
  int pointSize;  // title and edit
  int rowHeight;  // title, buttons and edit
  int titleWidth;
  int buttonWidth;
  int spacing;
};

BoxSizes SizesFor(int sizeType) {
  if (IsSmallScreen()) return {Qt::yellow, 12, 28, 65, 40, 5};
  // Size types other than 3 and 4 are not used; they get the standard size.
  if (sizeType == 4) return {Qt::yellow, 27, 50, 135, 130, 10};
  return {Qt::green, 25, 40, 100, 70, 5};
}

constexpr int kButtonSizeType = 3;
constexpr int kEditFlags = 9;  // numeric keypad, placed in the box's parent

}  // namespace

EditBox::EditBox(int min, int max, QWidget* parent, const QString& title, int sizeType)
    : QWidget(parent), min(min), max(max), sizeType(sizeType), title(title) {
  const BoxSizes s = SizesFor(sizeType);
  const QFont font = PanelFont(s.pointSize);

  pTitle = new QLabel(title, this);
  pTitle->setFixedSize(s.titleWidth, s.rowHeight);
  pTitle->setFont(font);
  QPalette palette = pTitle->palette();
  palette.setColor(QPalette::WindowText, s.titleColour);
  pTitle->setPalette(palette);

  auto makeButton = [this, &s](const char* text, void (EditBox::*step)()) {
    auto* button = new ColorButton(tr(text), this, kButtonSizeType);
    button->setFixedSize(s.buttonWidth, s.rowHeight);
    button->SetRepeat();
    connect(button, &QPushButton::clicked, this, step);
    return button;
  };
  pSubFive = makeButton("- 5", &EditBox::SubFive);
  pSubOne = makeButton("- 1", &EditBox::SubOne);
  pAddOne = makeButton("+ 1", &EditBox::AddOne);
  pAddFive = makeButton("+ 5", &EditBox::AddFive);

  // The box is only one row high and would clip a keypad placed inside it, hence the flag that
  // sends it one level up.
  pEdit = new Edit(kEditFlags, this, 1);
  pEdit->setFixedSize(s.buttonWidth + 20, s.rowHeight);
  pEdit->setFont(font);
  pEdit->setFrame(true);
  pEdit->setAlignment(Qt::AlignCenter);
  connect(pEdit, &QLineEdit::textChanged, this, &EditBox::CheckRange);

  // One row, exactly as large as its contents.
  pLayout = new QHBoxLayout(this);
  pLayout->setContentsMargins(0, 0, 0, 0);
  pLayout->setSpacing(s.spacing);
  for (QWidget* w : {static_cast<QWidget*>(pTitle), static_cast<QWidget*>(pSubFive),
                     static_cast<QWidget*>(pSubOne), static_cast<QWidget*>(pEdit),
                     static_cast<QWidget*>(pAddOne), static_cast<QWidget*>(pAddFive)})
    pLayout->addWidget(w, 0);
  // Hidden buttons take no room in the row, so size type 3 on a large screen comes out at 100 + 70
  // + 90 + 70 plus three gaps of 5, which is 345 px.
  pLayout->setSizeConstraint(QLayout::SetFixedSize);

  if (sizeType == 3) {
    pSubFive->hide();
    pAddFive->hide();
  }
}

void EditBox::AddOne() { setValue(value() + 1); }
void EditBox::SubOne() { setValue(value() - 1); }
void EditBox::AddFive() { setValue(value() + 5); }
void EditBox::SubFive() { setValue(value() - 5); }

int EditBox::value() { return pEdit->value(); }

void EditBox::setValue(int value) { pEdit->setValue(value); }

// With 0..10 and 8 shown, AddFive() writes 13; this slot sets 10, the nested run emits 10, then
// the outer run reads the edit again and emits 10 too. min must not exceed max, or each correction
// would set off the other.
void EditBox::CheckRange(QString) {
  const int v = pEdit->value();
  if (v < min) pEdit->setValue(min);
  else if (v > max) pEdit->setValue(max);
  emit valueChanged(pEdit->value());
}

void EditBox::setText(QString text) { pTitle->setText(text); }

void EditBox::paintEvent(QPaintEvent*) {}
