#pragma once

#include <QWidget>

#include <functional>

class ColorButton;
class QButtonGroup;

// The two on-screen keypads of the panel, which has no keyboard. A keypad
// holds no text of its own: every key acts on the keypads' target, the Edit
// that last gained the focus (KeypadTarget, the main window's
// MoJuWizard::pCurEdit); with no target a key does nothing. An Edit opens a
// keypad beside itself and makes it a child of its dialog; Confirm, the main
// window, the camera views and the password box close it.
//
// Both are frameless (the customised-window hint is their only flag), built
// hidden, and laid out by screen class; all keys are ColorButtons of size
// type 3. Presses and releases between the keys end at the keypad: they
// never reach the widget below (the password box would submit its entry).
// The keypad paints the area it repaints in red 255, green 251, blue 240 at
// alpha 200 and a 1-pixel frame "#191532"; the keys paint themselves.
// GUI thread only.

// The numeric keypad (gpNumPad): "1" to "9", "0", Backspace, Confirm.
//   small screens: 345 x 155, keys 80 x 45, gap 6;
//   large screens: 427 x 230, keys 100 x 70, gap 5;
// the key in row r and column c at (5 + c (w + gap), 5 + r (h + gap)):
//   row 0 "1" "2" "3" "4", row 1 "5" "6" "7" "8",
//   row 2 "9" "0" Backspace Confirm.
class NumberInput : public QWidget {
  Q_OBJECT
 public:
  explicit NumberInput(QWidget* parent = nullptr);
  ~NumberInput() override = default;

  QButtonGroup* pButtonGroup;  // the digit keys, ids 0 to 9
  ColorButton* pDigitKey[10];  // "1" .. "9", "0": id i is element i
  ColorButton* pConfirmKey;    // entry 121 "Confirm"
  ColorButton* pBackspaceKey;  // entry 157 "Backspace"
  bool isFirstKey = true;      // the next digit replaces the target's text

  // How HideUpdate repaints the main window: installed by the window when it
  // builds the keypads; without it nothing is repainted.
  static void SetWindowRepaint(std::function<void()> repaint);

 signals:
  // Closing the keypad while the password box is up submits the password.
  void chkpassword();

 public slots:
  // Types the digit of key id: the first digit after eraseAll replaces the
  // target's text, later ones are appended; the cursor goes to the end.
  void setContent(int id);
  // The target loses its last character; its cursor goes one place before
  // the end of the new text (0 for an empty text).
  void eraseContent();
  // Empties the target's text, puts its cursor at 0 and arms isFirstKey, so
  // that the next digit replaces the text. An Edit calls it when it opens
  // this keypad.
  void eraseAll();
  // Hides the keypad when it is up and repaints the main window; then, up or
  // not, emits chkpassword() while gpPasswordBox is visible.
  void HideUpdate();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

// The character keypad (gpNumCharPad): digits and "_", letters in capitals
// or lower case, a page of symbols, Backspace and Confirm. Every key appends
// to the target.
//   small screens: 450 x 165, margin 6, gap 3, keys 37 square, wide keys 50;
//   large screens: 785 x 295, margin 10, gap 5, keys 65 square, wide keys 80.
// Rows of character keys (ids): 0 "1234567890_" (0-10), 1 ten keys (11-20),
// 2 nine keys (21-29) and the symbol toggle at the right end, 3 seven keys
// (30-36) with the caps toggle at the left end and Backspace and Confirm at
// the right end. The page (capitals, lower case, symbols) is read from the
// two toggles' labels; every opening shows capitals.
class NumCharInput : public QWidget {
  Q_OBJECT
 public:
  explicit NumCharInput(QWidget* parent = nullptr);
  ~NumCharInput() override = default;

  static constexpr int kSymbolToggle = 37;
  static constexpr int kCapsToggle = 38;
  static constexpr int kBackspace = 39;
  static constexpr int kConfirm = 40;

  QButtonGroup* pButtonGroup;  // the 37 character keys, ids 0 to 36
  ColorButton* pKey[41];       // 0-36 the character keys, then the four above

 public slots:
  // Symbol toggle: from capitals or lower case to symbols, from symbols to
  // capitals.
  void SlotChgChar_Punc();
  // Appends the character of key id; the cursor goes to the end.
  void setContent(int id);
  // As NumberInput::eraseContent.
  void eraseContent();
  // Hides the keypad when it is up and repaints its parent. Emits nothing.
  void HideUpdate();
  // Caps toggle: from capitals or symbols to lower case, from lower case to
  // capitals.
  void SlotCap();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  enum class Page { Capitals, LowerCase, Symbols };
  void ShowPage(Page page);
};

extern NumberInput* gpNumPad;
extern NumCharInput* gpNumCharPad;
