#pragma once

#include <QDialog>

#include <functional>

class ColorButton;
class Edit;

// The password box (gpPasswordBox): the operator types a password on the
// numeric keypad and the box sets the login level; which operation needs
// which level its callers decide (MoJuWizard::CheckPassword, CheckRoot).
//   level 2 (Advanced): the maintenance password (core/maintenancecode.h),
//                       tried first;
//   level 1 (Primary):  the user password of the settings
//                       (core/userpassword.h);
//   otherwise the level drops to 0, the edit is emptied, the placeholder
//   reads entry 357 and the box stays open for a new entry.
// Comparisons take the whole entry, case-sensitive. exec() returns 1 after a
// login, 0 after Cancel (which leaves the level alone).
//
// Frameless, centred: 420 x 180 at construction and 420 x 240 at every show
// on small screens, 750 x 370 on large ones; painted with the dialog
// background, the label "PWD" (entry 356) in yellow and a white frame.
// The entry is submitted by Confirm, by the numeric keypad closing while the
// box is up (NumberInput::chkpassword) and by a tap on the box's background.
// The settings come from gpWPara; nothing here logs, records, shows or sends
// the entry, the password, its hash or the maintenance code.
// GUI thread only; gpNumPad must exist before the box is built.
class PasswordBox : public QDialog {
  Q_OBJECT
 public:
  explicit PasswordBox(QWidget* parent = nullptr);
  ~PasswordBox() override = default;

  // How the box sets the login level (MoJuWizard::userLevel): installed by
  // the main window; without it a level is set nowhere.
  using LevelSink = std::function<void(int level)>;
  static void SetLevelSink(LevelSink sink);

  ColorButton* pOkButton;      // entry 121 "Confirm": submits the entry
  ColorButton* pCancelButton;  // entry 124 "Cancel": rejects
  Edit* pPswEdit;              // the password edit (numeric keypad, password echo)
  int wrongFlag = 0;           // 2 from a wrong entry until the placeholder shows entry 357

 public slots:
  // Checks the entry and sets the level; closes the box with the accepted
  // result on a login, else keeps it open with the edit emptied.
  void accept() override;
  // Keeps the placeholder: empty while there is text; entry 357 once after a
  // wrong entry (the flag drops), entry 125 "Password:" otherwise.
  void SlotTextChanged(const QString& text);

 protected:
  // A release on the background (outside the buttons and the edit) closes
  // the keypad, which submits the entry.
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  // Show geometry, the edit emptied, placeholder entry 125.
  void showEvent(QShowEvent* event) override;
  // Closes the keypad (the box is no longer visible: nothing is submitted).
  void hideEvent(QHideEvent* event) override;

 private:
  void LoggedIn(int level);
};

extern PasswordBox* gpPasswordBox;
