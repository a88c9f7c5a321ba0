#include "app/mapplication.h"

MApplication::MApplication(int& argc, char** argv) : QApplication(argc, argv) {
  installEventFilter(this);
}

// Seam of the panel devices' touch handling: nothing is handled or consumed.
bool MApplication::eventFilter(QObject* watched, QEvent* event) {
  return QApplication::eventFilter(watched, event);
}
