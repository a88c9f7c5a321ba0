#pragma once

#include "widgets/messagebox.h"

class EditDateTime;

// The clock question of the settings dialog: a ChooseBox holding the date and
// time editors (empty title) in its upper part, its buttons relabelled
// "Confirm" (accepts, exec() returns 1) and "Cancel" (0). It paints only the
// dialog background: no text, no frame. Its user loads the current time into
// the editors, runs it and, on 1, sets the clock from them
// (EditDateTime::setSysDateTime). GUI thread only.
class ModifyTimeWidget : public ChooseBox {
  Q_OBJECT
 public:
  explicit ModifyTimeWidget(QWidget* parent);
  ~ModifyTimeWidget() override = default;

  EditDateTime* pDateTimeEdit;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
