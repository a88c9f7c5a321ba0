#pragma once

#include <QPushButton>
#include <QString>

// The push button of every screen: drawn from the skin faces gpPixmapButton
// (up, held down) with a white centred label whose font size follows the
// screen class, the language in force and the size type (3 standard, 4 large).
// The creator places it with setGeometry. GUI thread only.
class ColorButton : public QPushButton {
  Q_OBJECT
 public:
  ColorButton(const QString& text, QWidget* parent, int sizeType);
  ~ColorButton() override = default;

  // Auto-repeat: first click after 300 ms, then one every 50 ms while held.
  void SetRepeat();

  // Label point size for a size type in the current screen class and gLan.
  static int LabelPointSize(int sizeType);

  int sizeType;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
