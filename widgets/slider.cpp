/*
 * Draws a horizontal slider and turns mouse, button and keypad input into its value. Buttons,
 * drags and edit text end in setValue, which clamps to the range and schedules a repaint on a
 * change. resizeEvent works out the groove's measures; paintEvent combines them with the value and
 * stores the handle's place. The press handler tests against that stored place, so it follows the
 * last paint.
 */
#include "widgets/slider.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <climits>

#include "core/screenclass.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/skin.h"

namespace {

// Left end of the groove and the value box's span of x, by screen class.
int GrooveX() { return IsSmallScreen() ? 157 : 295; }
// Shared by painting and the release test, so the drawn box and the span that reacts to a tap stay
// the same.
QRect ValueBox(int h) {
  return IsSmallScreen() ? QRect(69, 8, 40, h - 16) : QRect(135, 3, 80, h - 6);
}

// A skin picture drawn whole, scaled into rect; nothing for an empty rect.
void DrawSkin(QPainter& painter, const QRect& rect, const QPixmap* picture) {
  // The pointer is null before LoadSkinPixmaps has run; isNull() catches a file that failed to
  // load.
  if (rect.width() <= 0 || rect.height() <= 0 || !picture || picture->isNull()) return;
  painter.drawPixmap(rect, *picture, picture->rect());
}

}  // namespace

Slider::Slider(int min, int max, int pageStep, int value, QWidget* parent, const QString& name)
    : QAbstractSlider(parent) {
  setOrientation(Qt::Horizontal);
  setObjectName(name);
  setMinimum(min);
  setMaximum(max);
  setPageStep(pageStep);
  // Comes after the range, because setValue clamps to the range in force: with QAbstractSlider's
  // default of 0 to 99, a value of 500 would become 99.
  setValue(value);
  const bool small = IsSmallScreen();
  const QSize buttonSize = small ? QSize(40, 28) : QSize(70, 41);
  pAddOne = new ColorButton(tr("+ 1"), this, 3);
  pSubOne = new ColorButton(tr("- 1"), this, 3);
  for (ColorButton* b : {pAddOne, pSubOne}) {
    b->setFixedSize(buttonSize);
    b->SetRepeat();
  }
  connect(pAddOne, &QPushButton::clicked, this, &Slider::Add);
  connect(pSubOne, &QPushButton::clicked, this, &Slider::Sub);
  pEdit = new Edit(9, this, 1);
  pEdit->setGeometry(0, 0, 0, small ? 40 : 60);
  connect(pEdit, &QLineEdit::textChanged, this, &Slider::SetText);
}

void Slider::Reset(int min, int max, int pageStep, int value, const QString& name) {
  setObjectName(name);
  // Going from 0..100 at 50 to 200..300, this raises the old maximum and the value to 200, so
  // valueChanged can fire before the final value is set.
  setMinimum(min);
  setMaximum(max);
  setPageStep(pageStep);
  setValue(value);
  dragX = dragY = -1;
  update();  // the caption
}

// The INT_MAX test prevents signed overflow; stopping at the maximum is left to setValue.
void Slider::Add() { setValue(value() + (value() < INT_MAX ? 1 : 0)); }

void Slider::Sub() { setValue(value() - (value() > INT_MIN ? 1 : 0)); }

void Slider::SetText(const QString& text) {
  bool ok = false;
  const qulonglong n = text.toULongLong(&ok, 10);
  // The size test precedes the cast, so 3000000000 becomes INT_MAX and then the maximum.
  setValue(!ok ? 0 : n > qulonglong(INT_MAX) ? INT_MAX : int(n));
}

void Slider::mousePressEvent(QMouseEvent* event) {
  const int x = event->position().toPoint().x();
  // With the handle painted at 511 and 10 wide, presses from 491 to 540 count.
  if (x >= handleX - 20 && x <= handleX + handleW + 19) {
    dragX = x;
    dragY = event->position().toPoint().y();
  } else {
    dragX = dragY = -1;
  }
  event->accept();
}

void Slider::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (dragX <= 0 || trackLen <= 0) return;
  const QPoint at = event->position().toPoint();
  // Single precision, truncated toward zero, as the step is defined.
  const float range = float(qint64(maximum()) - qint64(minimum()));
  // With trackLen 408 and a range of 0 to 100, 4 px give 0.98, hence no step, and 5 px give 1.
  // dragX stays put on a zero step so that short moves accumulate.
  const qint64 delta = qint64(float(at.x() - dragX) / float(trackLen) * range);
  if (delta == 0) return;
  setValue(int(qBound(qint64(minimum()), qint64(value()) + delta, qint64(maximum()))));
  dragX = at.x();
  dragY = at.y();
}

void Slider::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  dragX = dragY = -1;
  const QRect box = ValueBox(height());
  const int x = event->position().toPoint().x();
  if (x < box.left() || x > box.right()) return;
  // The value edit becomes the keypads' target and opens the numeric keypad
  // below the slider, as a tap on it would.
  QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
  QCoreApplication::sendEvent(pEdit, &focusIn);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(0, 0), pEdit->mapToGlobal(QPointF(0, 0)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  // sendEvent delivers before returning and takes no ownership, so both events can live on the
  // stack.
  QCoreApplication::sendEvent(pEdit, &release);
}

void Slider::resizeEvent(QResizeEvent* event) {
  const bool small = IsSmallScreen();
  const int w = width();
  const int h = height();
  // The groove ends 5 px before "+ 1": 295 + 70 + 5 = 370, or 157 + 40 + 5 = 202 on a small
  // screen.
  trackSpan = qMax(0, w - (small ? 202 : 370));
  const int y = small ? (h - 28) / 2 : (h - 28) / 2 - 6;
  pAddOne->move(w - (small ? 40 : 70), y);
  pSubOne->move(small ? 114 : 220, y);
  trackStart = trackSpan * 3 / 100;
  // A width of 800 on a large screen gives span 430, start 12 and length 408, leaving 10 px for
  // the handle at the maximum.
  trackLen = trackSpan * 95 / 100;
  QAbstractSlider::resizeEvent(event);
}

void Slider::paintEvent(QPaintEvent*) {
  const bool small = IsSmallScreen();
  const int h = height();
  QPainter painter(this);
  painter.setPen(Qt::green);
  painter.setFont(PanelFont(small ? 14 : 30));
  painter.drawText(QRect(0, 0, small ? 64 : 120, h), Qt::AlignLeft | Qt::AlignVCenter,
                   objectName());
  const QRect box = ValueBox(h);
  DrawSkin(painter, box, gpPixmapEdit);
  painter.drawText(box, Qt::AlignCenter, QString::number(value()));
  const int x0 = GrooveX();
  DrawSkin(painter, small ? QRect(x0, 8, trackSpan, h - 16) : QRect(x0, 3, trackSpan, h - 6),
           gpPixmapSliderd);
  // The filled length, in single precision and truncated; none for a range
  // of zero width.
  const qint64 width = qint64(maximum()) - qint64(minimum());
  // The 64-bit differences keep a range wider than int from overflowing, and the test avoids
  // dividing by zero.
  const int fill =
      width > 0 ? int(float(qint64(value()) - qint64(minimum())) / float(width) * float(trackLen))
                : 0;
  DrawSkin(
      painter,
      small ? QRect(x0 + trackStart, 16, fill, h - 32) : QRect(x0 + trackStart, 11, fill, h - 22),
      gpPixmapSlideru);
  // Kept for mousePressEvent; value 50 of 0 to 100 at length 408 gives 295 + 12 + 204 = 511.
  handleX = x0 + trackStart + fill;
  handleY = 3;
  handleW = 10;
  handleH = h - 6;
  DrawSkin(painter, QRect(handleX, handleY, handleW, handleH), gpPixmapSlidert);
}
