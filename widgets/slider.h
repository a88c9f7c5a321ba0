#pragma once

#include <QAbstractSlider>
#include <QString>

class ColorButton;
class Edit;

// The parameter slider of the camera views' ROI panel: one row with the
// caption (the object name), the value in a value box, a groove with its
// filled part and handle, and the step buttons "- 1" and "+ 1" (repeating
// while held). The operator drags the handle, steps, or taps the value box,
// which opens the numeric keypad on a value edit of zero width; the typed
// number becomes the value. Minimum, maximum, page step and value are those
// of QAbstractSlider, whose valueChanged(int) announces every change of the
// value, whatever its source (a step, a drag, the keypad, Reset, a new
// range clamping it); every change repaints.
//
// Layout by screen class (W x H the slider's size):
//                  small                  large
//   caption        (0, 0, 64, H)          (0, 0, 120, H)
//   value box      (69, 8, 40, H - 16)    (135, 3, 80, H - 6)
//   groove         (157, 8, span, H - 16) (295, 3, span, H - 6), span W - 202 / W - 370
//   "- 1", "+ 1"   40 x 28 at x 114 and W - 40, y (H - 28) / 2
//                  70 x 41 at x 220 and W - 70, y (H - 28) / 2 - 6
// The filled part starts 3 % of the span right of the groove's left end and
// is 95 % of the span long at the maximum (both truncated). A slider narrower
// than its fixed parts has a span of 0: no groove is drawn and the handle
// cannot be dragged; a range of zero width draws no filled part.
// Pictures: gpPixmapEdit, gpPixmapSliderd (groove), gpPixmapSlideru (fill),
// gpPixmapSlidert (handle). GUI thread only.
class Slider : public QAbstractSlider {
  Q_OBJECT
 public:
  Slider(int min, int max, int pageStep, int value, QWidget* parent, const QString& name);
  ~Slider() override = default;

  // Shows another parameter: object name, minimum, maximum, page step and
  // value in this order; a running drag ends.
  void Reset(int min, int max, int pageStep, int value, const QString& name);

  ColorButton* pAddOne;  // "+ 1"
  ColorButton* pSubOne;  // "- 1"
  Edit* pEdit;           // value edit of zero width, typed into by the keypad
  int trackSpan = 0;     // width of the groove
  int trackStart = 0;    // offset of the filled part from the groove's left end
  int trackLen = 0;      // length of the filled part at the maximum
  // The handle's rectangle as last painted.
  int handleX = 0;
  int handleY = 0;
  int handleW = 0;
  int handleH = 0;
  // The last position of a running drag; -1 when none runs.
  int dragX = -1;
  int dragY = -1;

 public slots:
  void Add();
  void Sub();
  // The value from text read as an unsigned base-10 number (0 when it is
  // none; a number beyond the int range counts as the largest int), kept in
  // the range.
  void SetText(const QString& text);

 protected:
  // A press within 20 px of the handle starts a drag; elsewhere none runs.
  void mousePressEvent(QMouseEvent* event) override;
  // Ends a drag; a release on the value box opens the numeric keypad on the
  // value edit, which it empties (the value drops to the minimum when the
  // edit held an earlier entry, until a digit is typed).
  void mouseReleaseEvent(QMouseEvent* event) override;
  // While a drag runs: the value moves by (dx / trackLen) x (range width),
  // truncated; movements too small for a whole step add up.
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};
