/*
 * Fits a keypad beside its edit in three ordered corrections, so the host's bottom edge is applied
 * last.
 */
#include "widgets/keypadplacement.h"

QPoint KeypadPlace(QPoint at, QSize pad, QSize host, int screenH) {
  int x = at.x();
  int y = at.y();
  if (x + pad.width() > host.width()) x = host.width() - pad.width();
  if (y + pad.height() >= screenH - 49) y = y - pad.height() - 45;
  if (y + pad.height() > host.height()) y = host.height() - pad.height();
  return QPoint(x, y);
}
