#pragma once

#include <QByteArray>
#include <QList>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "network/sendqueue.h"

// The platform link's sender: writes the queued messages to the platform
// client one at a time, in queue order, each only after the previous one
// was acknowledged or given up. A message is written, then waits 5 s for
// the client's acknowledgement; unacknowledged it is written once more and
// then dropped. An acknowledgement removes the head of the queue and ends
// the wait at once, also when it arrives before the wait began.
//
// The thread runs from the link's start to its end. Between passes it
// sleeps on a condition until StartSend (a message appended, a connection
// made) wakes it, so a message appended at any moment is sent without
// waiting for another message or connection. Like a sender that ends and
// is started again, it goes to sleep when the client's heartbeat is lost,
// when there is no connection and when the queue is empty, and a wake from
// sleep begins with no tries counted.
//
// The socket belongs to the GUI thread and never reaches this thread: the
// sender hands each write to the writer given at construction (which
// queues it to the GUI thread) and waits at most 5000 ms for it to be
// reported (written()). The waits use the monotonic clock, so a change of
// the system clock neither stalls nor skips them.
//
// The queue's lock and conditions are the standard library's: a wait
// releases and retakes the lock where a race checker sees it, so every
// hand-over between the producers, the GUI thread and the sender is
// visible to it.
//
// Thread: run() on its own thread; every other member on any thread
// (producers: the GUI thread and the image-saving thread; acknowledgement,
// connection and write reports: the GUI thread).
class CNT_Thread : public QThread {
 public:
  // Bounds of the queue: beyond either the oldest messages are dropped.
  static constexpr int kMaxQueuedMessages = 10000;
  static constexpr qint64 kMaxQueuedBytes = 64LL * 1024 * 1024;
  static constexpr int kWriteWaitMs = 5000;  // for a write to be reported
  static constexpr int kAckWaitMs = 5000;    // for the acknowledgement after a write
  static constexpr int kTriesPerMessage = 2;

  // Asked on the sender thread to write bytes on connection `connection`;
  // whoever carries it out reports with written(ticket, ...).
  using Writer = std::function<void(quint64 connection, quint64 ticket, const QByteArray& bytes)>;
  // Whether the client's heartbeat is current (read at each pass).
  using HeartCheck = std::function<bool()>;

  CNT_Thread(Writer writer, HeartCheck heartOk, int maxMessages = kMaxQueuedMessages,
             qint64 maxBytes = kMaxQueuedBytes);
  ~CNT_Thread() override;  // ends the thread and waits for it

  // Appends one framed message and wakes the sender (StartSend); returns
  // how many of the oldest messages were dropped to stay within the bounds.
  int append(const QByteArray& frame);
  // Wakes a sleeping sender when messages wait; a running one goes on.
  void StartSend();
  // The client connection to write to: a new number for each connection,
  // 0 when there is none. A change ends a write or acknowledgement wait at
  // once; the message in flight then gets fresh tries on the next one.
  void setConnection(quint64 connection);
  // The client acknowledged: removes the head of the queue (if any) and
  // ends the acknowledgement wait.
  void acknowledge();
  // Claims the write with this ticket for the one carrying it out: false
  // when the sender no longer waits for it (gave up, or another is due).
  bool claimWrite(quint64 ticket);
  // Reports the write with this ticket as done (written: the bytes went to
  // the socket) or refused.
  void written(quint64 ticket, bool written);
  // Ends the thread (the destructor does it too).
  void stop();

  // For the link's own reports and for tests.
  QList<QByteArray> queued() const;
  int sendTries() const;

 protected:
  void run() override;

 private:
  using Clock = std::chrono::steady_clock;
  using Lock = std::unique_lock<std::mutex>;

  // Sleeps until the predicate holds, the deadline passes or the thread is
  // stopped; with pQueueMutex held by `lock`.
  template <typename Pred>
  void waitFor(Lock& lock, std::condition_variable& cond, Clock::time_point deadline, Pred done);

  Writer writer_;
  HeartCheck heartOk_;

  // pQueueMutex guards everything below it.
  mutable std::mutex pQueueMutex;
  std::condition_variable workCond;  // a sleeping sender has work
  std::condition_variable ackCond;   // a write report, an acknowledgement, a connection change
  SendQueue sendQueue;
  int tries = 0;            // writes of the head without acknowledgement
  quint64 connection_ = 0;  // 0: no client
  quint64 ticket_ = 0;      // the write the sender waits for; 0: none
  bool writeReported_ = false;
  bool acked_ = false;
  bool active_ = false;  // a pass is due or running (false: sleeping)
  bool stopping_ = false;
};
