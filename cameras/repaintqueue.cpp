#include "cameras/repaintqueue.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

namespace {

// Posted to the queue after a view's update(): handled once the update
// request that paints the view has been.
const QEvent::Type kPassNext = QEvent::Type(QEvent::registerEventType());

}  // namespace

RepaintQueue& RepaintQueue::Views() {
  // A child of the application object: gone with it, made again for the next.
  static QPointer<RepaintQueue> queue;
  if (!queue) queue = new RepaintQueue(QCoreApplication::instance());
  return *queue;
}

void RepaintQueue::Request(QWidget* w) {
  if (!w) return;
  if (std::find(waiting_.begin(), waiting_.end(), w) != waiting_.end()) return;
  waiting_.emplace_back(w);
  if (!underWay_) passNext();
}

void RepaintQueue::passNext() {
  underWay_ = false;
  while (!waiting_.empty()) {
    const QPointer<QWidget> w = waiting_.front();
    waiting_.pop_front();
    if (!w) continue;  // destroyed while it waited
    w->update();
    underWay_ = true;
    QCoreApplication::postEvent(this, new QEvent(kPassNext), Qt::LowEventPriority);
    return;
  }
}

void RepaintQueue::customEvent(QEvent* event) {
  if (event->type() == kPassNext) passNext();
}
