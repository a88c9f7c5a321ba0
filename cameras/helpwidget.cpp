#include "cameras/helpwidget.h"

#include <QMouseEvent>

HelpWidget::HelpWidget(QWidget* parent) : QWidget(parent) { hide(); }

void HelpWidget::mouseReleaseEvent(QMouseEvent* event) {
  close();
  event->accept();
}
