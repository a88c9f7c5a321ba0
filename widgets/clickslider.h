#pragma once

#include <QSlider>

// Horizontal slider whose value jumps to where the finger is lifted: within
// 2 % of the width from an end it snaps to that end, elsewhere the value is
// the release position's share of the range (integer arithmetic, truncated).
// Each release emits cChgValue() once with the value as it then stands;
// dragging works as in any slider. Range, page step and geometry are set by
// the user. GUI thread only.
class C_Slider : public QSlider {
  Q_OBJECT
 public:
  explicit C_Slider(QWidget* parent);
  ~C_Slider() override = default;

  // Value for a release at x on a slider of the given width and range
  // (min..max); a slider without width gives min.
  static int ReleaseValue(int x, int width, int min, int max);

 signals:
  void cChgValue(int value);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};
