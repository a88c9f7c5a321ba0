#include "network/othernetwidget.h"

#include <QPainter>

#include "widgets/boxpainting.h"

OtherNetWidget::OtherNetWidget(QWidget* parent) : ChooseBox(parent) {}

void OtherNetWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintBoxBackground(painter, this);
  PaintBoxFrame(painter, this);
}

void OtherNetWidget::showEvent(QShowEvent* event) { QDialog::showEvent(event); }
