/*
 * Styles a check box for the screen class and makes it its own event filter, so that presses are
 * noted before the normal handling. setValue creates no mouse event and so cannot set isPressed.
 */
#include "widgets/checkbox.h"

#include <QEvent>

#include "core/screenclass.h"

CheckBox::CheckBox(QWidget* parent, const QString& text) : QCheckBox(text, parent) {
  const bool small = IsSmallScreen();
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, Qt::yellow);
  setPalette(palette);
  setFont(PanelFont(small ? 14 : 28));
  const int side = small ? 16 : 32;
  setStyleSheet(
      QStringLiteral(
          "QCheckBox::indicator {width: %1px; height: %2px;} QCheckBox::indicator:checked {image: url(images/check.png);}")
          .arg(side)
          .arg(side));
  installEventFilter(this);
}

// A partially checked state also counts as 0.
int CheckBox::value() const { return checkState() == Qt::Checked ? 1 : 0; }

void CheckBox::setValue(int value) { setCheckState(value != 0 ? Qt::Checked : Qt::Unchecked); }

bool CheckBox::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) isPressed = true;
  // The base result is passed on, so the press still reaches the box and can toggle it.
  return QCheckBox::eventFilter(watched, event);
}
