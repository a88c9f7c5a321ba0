#include "cameras/drawroiwidget.h"

#include "core/lanstr.h"
#include "widgets/colorbutton.h"

namespace {
constexpr int kReDetectedEntry = 61;
}

DrawROIWidget::DrawROIWidget(QWidget* window) : QWidget(window), pWin(window) {
  pReCheckButton = new ColorButton(LanStr(kReDetectedEntry), this, 4);
  connect(pReCheckButton, &QPushButton::clicked, this, &DrawROIWidget::SlotReCheck);
  hide();
}

void DrawROIWidget::Reset(bool) { show(); }

void DrawROIWidget::Restart() { hide(); }

void DrawROIWidget::SlotReturn() { hide(); }

void DrawROIWidget::SlotReCheck() { emit reCheckRequested(); }

void DrawROIWidget::SlotTempDeleteAll() {}
