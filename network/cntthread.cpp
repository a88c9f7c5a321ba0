#include "network/cntthread.h"

CNT_Thread::CNT_Thread(Writer writer, HeartCheck heartOk, int maxMessages, qint64 maxBytes)
    : writer_(std::move(writer)), heartOk_(std::move(heartOk)), sendQueue(maxMessages, maxBytes) {}

CNT_Thread::~CNT_Thread() {
  stop();
  wait();
  // run() let go of the lock last: taking it once orders everything the
  // thread did before the members are destroyed, also for a race checker
  // that cannot see inside QThread::wait().
  const std::lock_guard<std::mutex> lock(pQueueMutex);
}

void CNT_Thread::stop() {
  const std::lock_guard<std::mutex> lock(pQueueMutex);
  stopping_ = true;
  workCond.notify_all();
  ackCond.notify_all();
}

int CNT_Thread::append(const QByteArray& frame) {
  const std::lock_guard<std::mutex> lock(pQueueMutex);
  const int dropped = sendQueue.append(frame);
  if (!active_) {
    active_ = true;
    tries = 0;
    workCond.notify_all();
  }
  return dropped;
}

void CNT_Thread::StartSend() {
  const std::lock_guard<std::mutex> lock(pQueueMutex);
  if (active_ || sendQueue.isEmpty()) return;
  active_ = true;
  tries = 0;
  workCond.notify_all();
}

void CNT_Thread::setConnection(quint64 connection) {
  const std::lock_guard<std::mutex> lock(pQueueMutex);
  connection_ = connection;
  ackCond.notify_all();
}

void CNT_Thread::acknowledge() {
  const std::lock_guard<std::mutex> lock(pQueueMutex);
  // The sender adds one after its wait: -1 gives the next message 0 tries.
  // Outside a wait nothing is added, so the next message starts at 0 now.
  tries = sendQueue.headInFlight() ? -1 : 0;
  sendQueue.removeHead();
  acked_ = true;
  ackCond.notify_all();
}

bool CNT_Thread::claimWrite(quint64 ticket) {
  const std::lock_guard<std::mutex> lock(pQueueMutex);
  return ticket != 0 && ticket == ticket_ && !writeReported_;
}

// Refused or done, the write wait ends: the acknowledgement wait follows.
void CNT_Thread::written(quint64 ticket, bool) {
  const std::lock_guard<std::mutex> lock(pQueueMutex);
  if (ticket != ticket_) return;
  writeReported_ = true;
  ackCond.notify_all();
}

QList<QByteArray> CNT_Thread::queued() const {
  const std::lock_guard<std::mutex> lock(pQueueMutex);
  return sendQueue.messages();
}

int CNT_Thread::sendTries() const {
  const std::lock_guard<std::mutex> lock(pQueueMutex);
  return tries;
}

template <typename Pred>
void CNT_Thread::waitFor(Lock& lock, std::condition_variable& cond, Clock::time_point deadline,
                         Pred done) {
  while (!stopping_ && !done()) {
    if (cond.wait_until(lock, deadline) == std::cv_status::timeout) return;
  }
}

void CNT_Thread::run() {
  Lock lock(pQueueMutex);
  while (!stopping_) {
    if (!active_) {
      workCond.wait(lock);
      continue;
    }
    // One pass: stop on a lost heartbeat or an empty queue, drop a message
    // written twice, stop without a connection, else write the head.
    if (!heartOk_()) {
      active_ = false;
      continue;
    }
    if (sendQueue.isEmpty()) {
      tries = 0;
      active_ = false;
      continue;
    }
    if (tries >= kTriesPerMessage) {
      sendQueue.removeHead();
      tries = 0;
      continue;
    }
    if (connection_ == 0) {
      active_ = false;
      continue;
    }
    const quint64 connection = connection_;
    const quint64 ticket = ++ticket_;
    const QByteArray message = sendQueue.head();
    sendQueue.setHeadInFlight(true);
    writeReported_ = false;
    acked_ = false;  // from here on an acknowledgement counts for this write
    lock.unlock();
    writer_(connection, ticket, message);
    lock.lock();
    const auto connectionChanged = [&] { return connection_ != connection; };
    waitFor(lock, ackCond, Clock::now() + std::chrono::milliseconds(kWriteWaitMs),
            [&] { return writeReported_ || connectionChanged(); });
    ticket_ = 0;  // a write not carried out by now is not carried out later
    waitFor(lock, ackCond, Clock::now() + std::chrono::milliseconds(kAckWaitMs),
            [&] { return acked_ || connectionChanged(); });
    sendQueue.setHeadInFlight(false);
    if (connection_ != connection) {
      tries = 0;  // written to a connection that has gone: fresh tries
      continue;
    }
    ++tries;
  }
}
