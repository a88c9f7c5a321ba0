/*
 * Builds the dialog hidden; init() copies eight input and eight output functions from gpWPara, or
 * changes nothing while that is null.
 */
#include "settings/customionamewidget.h"

#include "core/globals.h"
#include "core/wizardpara.h"

CustomIONameWidget::CustomIONameWidget(QWidget* window)
    : QDialog(window, Qt::Dialog | Qt::CustomizeWindowHint), pWin(window) {
  hide();
}

void CustomIONameWidget::init() {
  if (!gpWPara) return;
  for (int k = 0; k < 8; ++k) {
    inputChoice[k] = gpWPara->inputFunc[k];
    outputChoice[k] = gpWPara->outputFunc[k];
  }
}
