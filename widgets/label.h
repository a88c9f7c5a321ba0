#pragma once

#include <QLabel>
#include <QPixmap>

// Picture label: its pixmap scaled to the label's size; a left-button press
// emits clicked(), then goes on to the label. GUI thread only.
class Label : public QLabel {
  Q_OBJECT
 public:
  Label(QWidget* parent, QPixmap pixmap);
  ~Label() override = default;

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};
