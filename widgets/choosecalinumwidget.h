#pragma once

#include "widgets/messagebox.h"

class ComboBox;

// The touch-calibration question of the settings dialog: a ChooseBox with a
// list of the point counts " 4 ", " 9 ", " 25 " (indexes 0, 1, 2) at the
// right of its upper half. Its question is painted left-aligned from x = 50,
// clipped at the box's right edge. GUI thread only.
class ChooseCaliNumWidget : public ChooseBox {
  Q_OBJECT
 public:
  explicit ChooseCaliNumWidget(QWidget* parent);
  ~ChooseCaliNumWidget() override = default;

  ComboBox* pPointsCombo;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
