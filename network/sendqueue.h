#pragma once

#include <QByteArray>
#include <QList>

// The framed messages waiting for the platform client, oldest first.
// Bounded by a message count and a byte total: an append beyond either
// drops the oldest messages, never the newest one and never the head while
// it is being sent (an acknowledgement removes the head, so dropping it
// then would make the client's acknowledgement remove the wrong message).
// Not thread-safe: the sender's queue mutex guards it.
class SendQueue {
 public:
  SendQueue(int maxMessages, qint64 maxBytes);

  // Appends frame; returns how many older messages were dropped for it.
  int append(const QByteArray& frame);
  // Removes the head, if any, and ends its in-flight mark.
  void removeHead();
  const QByteArray& head() const { return items_.first(); }  // not empty only

  // The head is being written or waits for its acknowledgement.
  void setHeadInFlight(bool inFlight) { headInFlight_ = inFlight && !items_.isEmpty(); }
  bool headInFlight() const { return headInFlight_; }

  bool isEmpty() const { return items_.isEmpty(); }
  int size() const { return int(items_.size()); }
  qint64 bytes() const { return bytes_; }
  const QList<QByteArray>& messages() const { return items_; }

 private:
  QList<QByteArray> items_;
  qint64 bytes_ = 0;
  bool headInFlight_ = false;
  int maxMessages_;
  qint64 maxBytes_;
};
