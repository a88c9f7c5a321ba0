#pragma once

#include <QDialog>

class ColorButton;

// Seam of the password box (gpPasswordBox): frameless and centred like the
// message boxes, with Confirm and Cancel; it has no password entry yet, so a
// confirmation ends the box like Cancel (exec() returns 0) and the login
// level MoJuWizard::userLevel stays as it was: nothing guarded opens.
// The numeric keypad's chkpassword() reaches accept() as on the full box.
// GUI thread only.
class PasswordBox : public QDialog {
  Q_OBJECT
 public:
  explicit PasswordBox(QWidget* parent = nullptr);
  ~PasswordBox() override = default;

  ColorButton* pOkButton;      // "Confirm"
  ColorButton* pCancelButton;  // "Cancel"

 public slots:
  void accept() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
};

extern PasswordBox* gpPasswordBox;
