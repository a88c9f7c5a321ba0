#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <deque>

// Passes the camera views' repaints on one view at a time, so that the
// repaints the views ask for together (new frames of several cameras taken
// in one cycle pass) are not all painted in one go. A view given to Request() gets
// its update() once the views given before it have had theirs and the
// window's update request that paints the last of them has been handled:
// the queue moves on by a posted event of low priority, which the event
// loop delivers after the update request (posted at low priority before it)
// and after every event of normal priority posted meanwhile (an input
// change's cycle pass). Paints of other widgets, and update() called on a
// view directly, are not held back.
//
// Ownership: the queue holds no widget; a view destroyed while it waits is
// skipped. Thread: GUI thread only.
class RepaintQueue : public QObject {
 public:
  // The queue of the camera views (made on first use, a child of the
  // application object).
  static RepaintQueue& Views();

  // Passes w's update() on at once when no view's repaint is under way,
  // else after the views waiting before it; nothing more when w waits
  // already.
  void Request(QWidget* w);
  // Views waiting for their update().
  int waiting() const { return int(waiting_.size()); }

 protected:
  void customEvent(QEvent* event) override;

 private:
  explicit RepaintQueue(QObject* parent) : QObject(parent) {}
  // update() of the first waiting view that still exists, and the event
  // that moves on after its paint; with none, the queue is idle.
  void passNext();

  std::deque<QPointer<QWidget>> waiting_;
  bool underWay_ = false;  // a view's update() is passed on, its paint not yet handled
};
