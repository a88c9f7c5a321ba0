/*
 * Extends ChooseBox with a date and time editor and relabels the two inherited buttons, whose
 * accept and reject connections stay as they are.
 */
#include "widgets/modifytimewidget.h"

#include <QPainter>

#include "core/lanstr.h"
#include "core/screenclass.h"
#include "widgets/boxpainting.h"
#include "widgets/colorbutton.h"
#include "widgets/editdatetime.h"

namespace {
constexpr int kConfirmEntry = 121;
constexpr int kCancelEntry = 124;
}  // namespace

ModifyTimeWidget::ModifyTimeWidget(QWidget* parent) : ChooseBox(parent) {
  pDateTimeEdit = new EditDateTime(QString(), this);
  // The editors lay themselves out at their fixed size; the place counts.
  if (IsSmallScreen()) pDateTimeEdit->setGeometry(0, 0, 150, 40);
  else pDateTimeEdit->setGeometry(0, 50, 280, 60);
  pYesButton->setText(LanStr(kConfirmEntry));
  pNoButton->setText(LanStr(kCancelEntry));
}

// Replaces the base painting, so text given to setText is stored but not drawn, and messageRect()
// stays empty.
void ModifyTimeWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintBoxBackground(painter, this);
}
