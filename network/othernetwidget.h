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

  // Replies of the platform client, routed here by the main window: the
  // product list (SessionId 14) and the reminder list (SessionId 17), each
  // a JSON text. The dialog keeps the latest of each for its product and
  // reminder pages, which read them.
  void cnt_reset_product(const QString& body);
  void cnt_reset_remind(const QString& body);
  const QString& productReply() const { return productReply_; }
  const QString& remindReply() const { return remindReply_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QString productReply_;
  QString remindReply_;
};
