/*
 * Paints the platform settings dialog and keeps the client's latest product and reminder replies
 * as unparsed text.
 */
#include "network/othernetwidget.h"

#include <QPainter>

#include "widgets/boxpainting.h"

OtherNetWidget::OtherNetWidget(QWidget* parent) : ChooseBox(parent) {}

void OtherNetWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintBoxBackground(painter, this);
  PaintBoxFrame(painter, this);
}

// Goes straight to QDialog's handler, so no showEvent of ChooseBox runs.
void OtherNetWidget::showEvent(QShowEvent* event) { QDialog::showEvent(event); }

void OtherNetWidget::cnt_reset_product(const QString& body) { productReply_ = body; }

void OtherNetWidget::cnt_reset_remind(const QString& body) { remindReply_ = body; }
