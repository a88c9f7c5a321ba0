/*
 * Binds camera views by index and keeps a step counter that both step methods move through
 * UpdateState.
 */
#include "cameras/newuserwidget.h"

ImageWidget::ImageWidget(NewUserWidget* wizard) : QWidget(wizard) {}

NewUserWidget::NewUserWidget(QWidget* window) : QWidget(window), pWin(window) {
  pImageWidget = new ImageWidget(this);
  hide();
}

void NewUserWidget::SetImagePtr(int index, CammerWidget* view) {
  if (index < 0 || index >= 8) return;
  pCamera[index] = view;
}

void NewUserWidget::UpdateState(int& s) {
  // LastState at step 0 passes -1, which becomes 0 again.
  s = qBound(0, s, 2);
  step = s;
  if (step == 2) hide();
}

void NewUserWidget::NextState() {
  int s = step + 1;
  UpdateState(s);
}

void NewUserWidget::LastState() {
  int s = step - 1;
  UpdateState(s);
}
