/*
 * Adds a point-count list to the question box and paints the box itself, with the frame last so
 * that it lies over the picture and the text.
 */
#include "widgets/choosecalinumwidget.h"

#include <QPainter>

#include "core/screenclass.h"
#include "widgets/boxpainting.h"
#include "widgets/combobox.h"

ChooseCaliNumWidget::ChooseCaliNumWidget(QWidget* parent) : ChooseBox(parent) {
  pPointsCombo = new ComboBox(this);
  // On small screens the list reaches past the box's right edge (clipped).
  pPointsCombo->move(width() / 2 + 100, height() / 4 - 30);
  pPointsCombo->addItem(QStringLiteral(" 4 "));
  pPointsCombo->addItem(QStringLiteral(" 9 "));
  pPointsCombo->addItem(QStringLiteral(" 25 "));
  pPointsCombo->setFixedSize(200, 50);
  pPointsCombo->setFont(PanelFont(IsSmallScreen() ? 16 : 33));
  pPointsCombo->setItemHeight(50);
}

void ChooseCaliNumWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintBoxBackground(painter, this);
  PaintBoxMessage(painter, text(), QRect(50, 0, width(), height() / 2),
                  Qt::AlignLeft | Qt::AlignVCenter);
  PaintBoxFrame(painter, this);
}
