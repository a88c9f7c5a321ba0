#pragma once

#include <QRect>
#include <QString>

class QPainter;
class QWidget;

// Frame, geometry and painting shared by the frameless dialogs of the widget
// kit (message boxes, password box, platform dialog). GUI thread only.

// Box rectangle on the screen for the current screen class: centred,
// 420 x 180 on small screens, 750 x 370 on large ones.
QRect DialogBoxGeometry();
// The dialog background picture stretched over the whole box.
void PaintBoxBackground(QPainter& painter, const QWidget* box);
// text in red ("wqy-microhei", 20 pt small, 40 pt large) into rect less
// margins that keep it off the frame, with the given alignment flags;
// "\r\n" and "\n" start new lines, and lines too long for the width wrap
// between words. When the text still does not fit, the font is made smaller
// until it does (down to 8 pt). Returns the rectangle the text covers.
QRect PaintBoxMessage(QPainter& painter, const QString& text, const QRect& rect, int flags);
// The white frame, 5 pixels wide, from (0, 0) to (width - 2, height - 2).
void PaintBoxFrame(QPainter& painter, const QWidget* box);
