#pragma once

#include <QCheckBox>
#include <QString>

// Check box of the settings screens: yellow text, a square indicator of 16
// (small screens) or 32 px (large) that shows "images/check.png" when ticked,
// an integer view of its state, and isPressed, which every mouse press on
// the box sets (also one on its text that does not toggle it) and only its
// user clears, to tell a touch from a programmatic change.
// GUI thread only.
class CheckBox : public QCheckBox {
  Q_OBJECT
 public:
  CheckBox(QWidget* parent, const QString& text);
  ~CheckBox() override = default;

  // 1 when ticked, otherwise 0.
  int value() const;
  // Ticks the box for any non-zero value, unticks it for 0; isPressed is
  // left alone.
  void setValue(int value);

  bool isPressed = false;

 protected:
  // Sets isPressed on a press; never consumes the event.
  bool eventFilter(QObject* watched, QEvent* event) override;
};
