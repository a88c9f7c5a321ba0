/*
 * A mouse release closes the widget and is accepted, so the parent doesn't receive it.
 */
#include "cameras/helpwidget.h"

#include <QMouseEvent>

int gHelpC = 0;

HelpWidget::HelpWidget(QWidget* parent) : QWidget(parent) { hide(); }

void HelpWidget::mouseReleaseEvent(QMouseEvent* event) {
  close();
  event->accept();
}
