#pragma once

#include <QWidget>

#include <functional>

// Seam of the numeric keypad (gpNumPad): frameless, built hidden, of its
// size per screen class (345 x 155 small, 427 x 230 large), with the closing
// operation the other screens call, the password signal and the emptying of
// its target; its keys and their typing into the target (KeypadTarget, the
// main window's MoJuWizard::pCurEdit) come with the full keypad.
// GUI thread only.
class NumberInput : public QWidget {
  Q_OBJECT
 public:
  explicit NumberInput(QWidget* parent = nullptr);
  ~NumberInput() override = default;

  bool isFirstKey = true;  // the next digit replaces the target's text

  // How HideUpdate repaints the main window: installed by the window when it
  // builds the keypads; without it nothing is repainted.
  static void SetWindowRepaint(std::function<void()> repaint);

 signals:
  // Closing the keypad while the password box is up submits the password.
  void chkpassword();

 public slots:
  // Hides the keypad when it is up and repaints the main window; then, up or
  // not, emits chkpassword() while gpPasswordBox is visible.
  void HideUpdate();
  // Empties the target's text, puts its cursor at 0 and arms isFirstKey, so
  // that the next digit replaces the text; with no target it does nothing.
  // An Edit calls it when it opens this keypad.
  void eraseAll();
};

// Seam of the character keypad (gpNumCharPad): frameless, built hidden, of
// its size per screen class (450 x 165 small, 785 x 295 large), with the
// closing operation; its keys and pages come with the full keypad.
// GUI thread only.
class NumCharInput : public QWidget {
  Q_OBJECT
 public:
  explicit NumCharInput(QWidget* parent = nullptr);
  ~NumCharInput() override = default;

 public slots:
  // Hides the keypad when it is up and repaints its parent. Emits nothing.
  void HideUpdate();
};

extern NumberInput* gpNumPad;
extern NumCharInput* gpNumCharPad;
