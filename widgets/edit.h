#pragma once

#include <QLineEdit>
#include <QString>

// The line edit of every screen, typed on by the on-screen keypads.
//
// Gaining the focus makes it the keypads' target (KeypadTarget, the main
// window's MoJuWizard::pCurEdit); a password edit is also emptied, gives the
// focus up again and shows the placeholder "Password:" (entry 125). A tap
// (any mouse-button release) opens a keypad next to it:
//   flag 2: the character keypad gpNumCharPad, text kept; otherwise the
//           numeric keypad gpNumPad, which empties the edit first;
//   flag 8: the keypad goes into the edit's grandparent, with the parent's
//           position added (edits inside a composite widget); otherwise into
//           the parent.
// Flags 1 and 4 have no effect here. Callers pass 9, 5 or 6. The keypad
// stands 5 px below the edit; it moves above the edit when it would reach
// within 49 px of the screen's bottom (gShowH), and is pushed back inside the
// host's right and bottom edges.
//
// The '.' key (and key code 13) emits sig_Dot(); Return closes the keypad
// that is up, or opens the edit's own keypad when none is.
//
// With a range set (setRange; -1 in either bound means none) every text
// change is clamped: reversed bounds are swapped first, a text that is not a
// base-10 number counts as 0.
//
// An Edit needs a parent, and with flag 8 a grandparent; without the host
// the tap opens nothing. GUI thread only.
class Edit : public QLineEdit {
  Q_OBJECT
 public:
  // styled 1: the line-edit sheet of the Blue scheme.
  Edit(int flags, QWidget* parent, int styled);
  ~Edit() override;

  // The text as a base-10 integer; 0 when it is not a number.
  int value() const;
  void setValue(int value);
  // Bounds of the clamp, applied from the next text change on.
  void setRange(int min, int max);
  // Empties the text.
  void init();

  int flags;
  int min = -1;
  int max = -1;

 signals:
  void sig_Dot();

 public slots:
  // The range clamp, run on every text change.
  void SlotRange(QString text);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OpenKeypad();
};

// A text read as a base-10 integer; 0 when it is not a number.
int TextNumber(const QString& text);
