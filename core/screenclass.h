#pragma once

#include <QFont>
#include <QString>

#include "platform/supportlib/supportglobals.h"

// Screen class of the panel: small up to 1024 pixels wide, large above.
// Reads gShowW, so it is valid once the main window has taken the screen size.
inline bool IsSmallScreen() { return gShowW < 1025; }

// The panel's font ("wqy-microhei") at a point size.
inline QFont PanelFont(int pointSize) {
  QFont font{QStringLiteral("wqy-microhei")};
  font.setPointSize(pointSize);
  return font;
}
