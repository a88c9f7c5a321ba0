/*
 * Builds the dialog hidden, with the default window title hints turned off.
 */
#include "settings/widgetchangecamera.h"

WidgetChangeCamera::WidgetChangeCamera(QWidget* window)
    : QDialog(window, Qt::Dialog | Qt::CustomizeWindowHint), pWin(window) {
  hide();
}
