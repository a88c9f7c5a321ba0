/*
 * Holds the geometry and the drawing steps that dialogs share. The paint functions work on the
 * caller's painter and leave their pen, brush or font set on it, so a caller must not rely on its
 * earlier settings.
 */
#include "widgets/boxpainting.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QWidget>

#include "core/screenclass.h"
#include "widgets/skin.h"

QRect DialogBoxGeometry() {
  // w and h are half the screen; the offsets below are half the box, such as 210 and 90 for 420 x
  // 180.
  const int w = gShowW / 2;
  const int h = gShowH / 2;
  if (IsSmallScreen()) return QRect(w - 210, h - 90, 420, 180);
  return QRect(w - 375, h - 185, 750, 370);
}

void PaintBoxBackground(QPainter& painter, const QWidget* box) {
  if (gpPixmapBG && !gpPixmapBG->isNull())
    painter.drawPixmap(box->rect(), *gpPixmapBG, gpPixmapBG->rect());
}

QRect PaintBoxMessage(QPainter& painter, const QString& text, const QRect& rect, int flags) {
  constexpr int kMargin = 12;     // at the sides, beyond the 5-pixel frame
  constexpr int kFrameClear = 6;  // above and below
  constexpr int kSmallestPoints = 8;
  QString lines = text;
  // The pair is replaced first; otherwise "\r\n" would become two line breaks.
  lines.replace(QLatin1String("\r\n"), QLatin1String("\n"))
      .replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const QRect area = rect.adjusted(kMargin, kFrameClear, -kMargin, -kFrameClear);
  const int wrapped = flags | Qt::TextWordWrap;
  QFont font;
  for (int points = IsSmallScreen() ? 20 : 40; points >= kSmallestPoints; --points) {
    // If no size fits, the loop ends with the 8-point font still set, and the text is drawn with
    // that.
    font = PanelFont(points);
    if (area.contains(QFontMetrics(font, painter.device()).boundingRect(area, wrapped, lines)))
      break;
  }
  painter.setPen(Qt::red);
  painter.setFont(font);
  QRect covered;
  painter.drawText(area, wrapped, lines, &covered);
  return covered;
}

void PaintBoxFrame(QPainter& painter, const QWidget* box) {
  painter.setPen(QPen(Qt::white, 5));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRect(QPoint(0, 0), QPoint(box->width() - 2, box->height() - 2)));
}
