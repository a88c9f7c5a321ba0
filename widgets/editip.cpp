/*
 * Edits an IPv4 address as four number edits and reports the whole address on each change.
 * Whatever writes an octet, be it keyboard, keypad or setTextIP(), ends in its textChanged signal,
 * which runs through SlotTextChg_0..3 to OctetChanged(); there the number is corrected and
 * getTextIP() joins all four for textchange(). The octets themselves hold the address, and ipText
 * is just the copy made by the last getTextIP().
 */
#include "widgets/editip.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QStringList>

#include "core/screenclass.h"
#include "widgets/edit.h"

namespace {

constexpr int kOctetFlags = 9;  // numeric keypad, placed in the editor's parent

QFont IpFont() {
  QFont font{QStringLiteral("wenquanyi")};
  font.setPointSize(IsSmallScreen() ? 17 : 30);
  return font;
}

void SetTextColour(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

}  // namespace

EditIP::EditIP(const QString& title, QWidget* parent) : QWidget(parent), titleColor(Qt::yellow) {
  const bool small = IsSmallScreen();
  const QSize octetSize = small ? QSize(50, 30) : QSize(100, 50);
  const QFont font = IpFont();
  setFixedHeight(small ? 50 : 80);

  pLayout = new QHBoxLayout(this);

  pTitle = new QLabel(title, this);
  pTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  pTitle->setFont(font);
  // Two octet widths, in line with the stretch of 10 for the title against 5 for an octet.
  pTitle->setFixedWidth(2 * octetSize.width());
  SetTextColour(pTitle, titleColor);

  auto makeDot = [this, &font] {
    auto* dot = new QLabel(QStringLiteral("."), this);
    dot->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    dot->setFont(font);
    SetTextColour(dot, titleColor);
    return dot;
  };
  pDot1 = makeDot();
  pDot2 = makeDot();
  pDot3 = makeDot();

  auto makeOctet = [this, &font, &octetSize] {
    auto* octet = new Edit(kOctetFlags, this, 1);
    octet->setFont(font);
    octet->setFixedSize(octetSize);
    // Filters what a keyboard types; texts set by the keypads or by
    // setTextIP pass through the octet change instead.
    octet->setValidator(new QIntValidator(0, 255, octet));
    return octet;
  };
  pOctet0 = makeOctet();
  pOctet1 = makeOctet();
  pOctet2 = makeOctet();
  pOctet3 = makeOctet();
  connect(pOctet0, &QLineEdit::textChanged, this, &EditIP::SlotTextChg_0);
  connect(pOctet1, &QLineEdit::textChanged, this, &EditIP::SlotTextChg_1);
  connect(pOctet2, &QLineEdit::textChanged, this, &EditIP::SlotTextChg_2);
  connect(pOctet3, &QLineEdit::textChanged, this, &EditIP::SlotTextChg_3);
  // The fourth octet has no such connection, as no octet follows it.
  connect(pOctet0, &Edit::sig_Dot, this, &EditIP::SlotPressDot_0);
  connect(pOctet1, &Edit::sig_Dot, this, &EditIP::SlotPressDot_1);
  connect(pOctet2, &Edit::sig_Dot, this, &EditIP::SlotPressDot_2);

  pLayout->addWidget(pTitle, 10);
  pLayout->addWidget(pOctet0, 5);
  pLayout->addWidget(pDot1, 0);
  pLayout->addWidget(pOctet1, 5);
  pLayout->addWidget(pDot2, 0);
  pLayout->addWidget(pOctet2, 5);
  pLayout->addWidget(pDot3, 0);
  pLayout->addWidget(pOctet3, 5);
}

// k must be 0..3; it is not checked.
Edit* EditIP::Octet(int k) const {
  Edit* const octets[] = {pOctet0, pOctet1, pOctet2, pOctet3};
  return octets[k];
}

QString EditIP::getTextIP() {
  QStringList parts;
  for (int k = 0; k < 4; ++k) parts << QString::number(Octet(k)->value());
  ipText = parts.join(QLatin1Char('.'));
  return ipText;
}

// Each character rewrites the octet with the text gathered so far, so "192" passes through 1, 19
// and 192, and textchange() also reports these interim addresses. The text is gathered in work,
// apart from the edit, so a correction there does not disturb it. "1.2.3.4.5" ends as 1.2.3.5.
void EditIP::setTextIP(const QString& text) {
  QString work;
  int k = 0;
  for (const QChar c : text) {
    if (c == QLatin1Char('.')) {
      work.clear();
      if (k < 3) ++k;
    } else {
      work.append(c);
      Octet(k)->setText(work);
    }
  }
}

// QWidget::setGeometry is not virtual, so a call through a QWidget pointer bypasses this one. The
// fixed height outranks h, and rect() is therefore read only after the base call has settled the
// real size.
void EditIP::setGeometry(int x, int y, int w, int h) {
  QWidget::setGeometry(x, y, w, h);
  pLayout->setGeometry(rect());
}

void EditIP::setTitleColor(const QColor& color) {
  titleColor = color;
  SetTextColour(pTitle, color);
}

// "300" becomes 255 and "007" becomes 7. A corrected text emits textchange() twice with the same
// address, first from the nested change and then from this one.
void EditIP::OctetChanged(Edit* octet, const QString& text) {
  int v = TextNumber(text);
  if (v > 255) v = 255;
  if (v < 0) v = 0;  // a signed text ("-5") is no octet either
  // An emptied octet shows 0 and leading zeros vanish; the nested change
  // this causes finds nothing more to correct.
  const QString shown = QString::number(v);
  if (shown != text) octet->setText(shown);
  emit textchange(getTextIP());
}

void EditIP::SlotTextChg_0(QString text) { OctetChanged(pOctet0, text); }
void EditIP::SlotTextChg_1(QString text) { OctetChanged(pOctet1, text); }
void EditIP::SlotTextChg_2(QString text) { OctetChanged(pOctet2, text); }
void EditIP::SlotTextChg_3(QString text) { OctetChanged(pOctet3, text); }

// The 0 need not be deleted before typing: a 7 typed after it gives "07", which OctetChanged()
// turns into 7. Taking the focus makes the octet the keypads' target through Edit::event(); an
// open keypad stays where it is, since only a mouse release or Return places one.
void EditIP::DotPressed(Edit* next) {
  next->setText(QStringLiteral("0"));
  next->setFocus(Qt::OtherFocusReason);
}

void EditIP::SlotPressDot_0() { DotPressed(pOctet1); }
void EditIP::SlotPressDot_1() { DotPressed(pOctet2); }
void EditIP::SlotPressDot_2() { DotPressed(pOctet3); }
