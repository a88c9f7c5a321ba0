#include "settings/widgetchangecamera.h"

#include "app/mojuwizard.h"

WidgetChangeCamera::WidgetChangeCamera(MoJuWizard* window)
    : QDialog(window, Qt::Dialog | Qt::CustomizeWindowHint), pWin(window) {
  hide();
}
