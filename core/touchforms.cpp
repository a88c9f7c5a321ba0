/*
 * Sorts pointer events into a few forms, then uses them to swallow one whole touch. Classify()
 * keeps no state; TouchSwallow remembers whether the last counted event was taken, so that a
 * mirror shares the fate of its original.
 */
#include "core/touchforms.h"

#include <QEvent>
#include <QInputDevice>
#include <QMouseEvent>
#include <QObject>
#include <QTouchEvent>

namespace TouchForms {

Form Classify(const QObject* watched, const QEvent* event) {
  if (!watched || !watched->isWindowType()) return Form::None;
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate: return Form::Press;
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: return Form::Release;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::MouseButtonDblClick: {
      const auto* mouse = static_cast<const QMouseEvent*>(event);
      // Made by Qt (or a program) from touch events, which were counted themselves.
      const QInputDevice* device = mouse->device();
      if (mouse->source() == Qt::MouseEventSynthesizedByQt ||
          mouse->source() == Qt::MouseEventSynthesizedByApplication ||
          (device && device->type() == QInputDevice::DeviceType::TouchScreen))
        return Form::Mirror;
      if (event->type() == QEvent::MouseButtonDblClick) return Form::Mirror;  // follows its press
      // The comparison is exact: left and right held together give Other. It comes before the
      // release test, so letting go of the right button while the left stays down is still a
      // Press.
      if (mouse->buttons() == Qt::LeftButton) return Form::Press;
      if (event->type() == QEvent::MouseButtonRelease) return Form::Release;
      return Form::Other;
    }
    default: return Form::None;
  }
}

}  // namespace TouchForms

void TouchSwallow::Start() {
  active_ = true;
  // Set here too, because mirrors of the waking press may arrive before another counted event.
  lastTaken_ = true;
}

bool TouchSwallow::Takes(TouchForms::Form form) {
  using TouchForms::Form;
  if (form == Form::None) return false;
  if (form == Form::Mirror) return lastTaken_;
  // Stored before active_ is cleared, so the release itself and its mirrors are taken, while the
  // next press is not.
  lastTaken_ = active_;
  if (active_ && form == Form::Release) active_ = false;
  return lastTaken_;
}
