#include "core/mapplication.h"

#include <QEvent>

MApplication::MApplication(int& argc, char** argv) : QApplication(argc, argv) {
  installEventFilter(this);
}

bool MApplication::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      // Raw input of a top-level window; handled by the panel devices code.
      break;
    default:
      break;
  }
  return QApplication::eventFilter(watched, event);
}
