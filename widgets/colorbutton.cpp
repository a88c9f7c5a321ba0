/*
 * Paints a button from a skin picture and a label, without the base class's drawing. The font size
 * is worked out at each paint, so a change of gLan shows at the next repaint.
 */
#include "widgets/colorbutton.h"

#include <QPainter>
#include <QPixmap>

#include "core/globals.h"
#include "core/screenclass.h"
#include "widgets/skin.h"

ColorButton::ColorButton(const QString& text, QWidget* parent, int sizeType)
    : QPushButton(text, parent), sizeType(sizeType) {}

void ColorButton::SetRepeat() {
  setAutoRepeat(true);
  setAutoRepeatDelay(300);
  setAutoRepeatInterval(50);
}

int ColorButton::LabelPointSize(int sizeType) {
  const bool english = gLan == 1;
  // Small screens ignore the size type; only the language matters there.
  if (IsSmallScreen()) return english ? 13 : 16;
  // Size types other than 3 and 4 are not used; they get the standard size.
  if (sizeType == 4) return english ? 30 : 33;
  return english ? 22 : 27;
}

void ColorButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPixmap* face = gpPixmapButton[isDown() ? 1 : 0];
  // Without a loaded face only the label is drawn.
  if (face && !face->isNull()) painter.drawPixmap(rect(), *face, face->rect());
  painter.setPen(Qt::white);
  painter.setFont(PanelFont(LabelPointSize(sizeType)));
  painter.drawText(rect(), Qt::AlignCenter, text());
}
