#pragma once

#include "widgets/messagebox.h"

// Seam of the platform settings dialog (MoJuWizard::pOtherNetWidget): the
// question box's frame, geometry and YES and NO buttons, painted with the
// background and frame only, and not centred again when shown; its six
// pages come with the full dialog. The main window creates it as its child
// and does not show it. GUI thread only.
class OtherNetWidget : public ChooseBox {
  Q_OBJECT
 public:
  explicit OtherNetWidget(QWidget* parent);
  ~OtherNetWidget() override = default;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
};
