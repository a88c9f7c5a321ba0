/*
 * Keeps the byte total in step with the frames as they enter, are dropped or leave.
 */
#include "network/sendqueue.h"

SendQueue::SendQueue(int maxMessages, qint64 maxBytes)
    : maxMessages_(maxMessages), maxBytes_(maxBytes) {}

int SendQueue::append(const QByteArray& frame) {
  items_.append(frame);
  bytes_ += frame.size();
  int dropped = 0;
  for (;;) {
    const bool over = items_.size() > maxMessages_ || bytes_ > maxBytes_;
    const int oldest = headInFlight_ ? 1 : 0;  // first message that may go
    // With two messages and the head in flight, oldest and the last index are both 1: nothing
    // goes, even over a bound.
    if (!over || oldest >= items_.size() - 1) break;
    bytes_ -= items_.at(oldest).size();
    items_.removeAt(oldest);
    ++dropped;
  }
  return dropped;
}

void SendQueue::removeHead() {
  headInFlight_ = false;
  if (items_.isEmpty()) return;
  bytes_ -= items_.first().size();
  items_.removeFirst();
}
