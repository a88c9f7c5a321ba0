#include "widgets/boxpainting.h"

#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QWidget>

#include "core/screenclass.h"
#include "widgets/skin.h"

QRect DialogBoxGeometry() {
  const int w = gShowW / 2;
  const int h = gShowH / 2;
  if (IsSmallScreen()) return QRect(w - 210, h - 90, 420, 180);
  return QRect(w - 375, h - 185, 750, 370);
}

void PaintBoxBackground(QPainter& painter, const QWidget* box) {
  if (gpPixmapBG && !gpPixmapBG->isNull())
    painter.drawPixmap(box->rect(), *gpPixmapBG, gpPixmapBG->rect());
}

void PaintBoxMessage(QPainter& painter, const QString& text, const QRect& rect, int flags) {
  painter.setPen(Qt::red);
  painter.setFont(PanelFont(IsSmallScreen() ? 20 : 40));
  QString lines = text;
  lines.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  painter.drawText(rect, flags, lines);
}

void PaintBoxFrame(QPainter& painter, const QWidget* box) {
  painter.setPen(QPen(Qt::white, 5));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRect(QPoint(0, 0), QPoint(box->width() - 2, box->height() - 2)));
}
