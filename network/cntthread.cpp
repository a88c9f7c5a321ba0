#include "network/cntthread.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

CNT_Thread::CNT_Thread(Writer writer, HeartCheck heartOk, int maxMessages, qint64 maxBytes)
    : writer_(std::move(writer)), heartOk_(std::move(heartOk)), sendQueue(maxMessages, maxBytes) {}

CNT_Thread::~CNT_Thread() {
  stop();
  wait();
}

void CNT_Thread::stop() {
  QMutexLocker lock(&pQueueMutex);
  stopping_ = true;
  workCond.wakeAll();
  ackCond.wakeAll();
}

int CNT_Thread::append(const QByteArray& frame) {
  QMutexLocker lock(&pQueueMutex);
  const int dropped = sendQueue.append(frame);
  if (!active_) {
    active_ = true;
    tries = 0;
    workCond.wakeAll();
  }
  return dropped;
}

void CNT_Thread::StartSend() {
  QMutexLocker lock(&pQueueMutex);
  if (active_ || sendQueue.isEmpty()) return;
  active_ = true;
  tries = 0;
  workCond.wakeAll();
}

void CNT_Thread::setConnection(quint64 connection) {
  QMutexLocker lock(&pQueueMutex);
  connection_ = connection;
  ackCond.wakeAll();
}

void CNT_Thread::acknowledge() {
  QMutexLocker lock(&pQueueMutex);
  // The sender adds one after its wait: -1 gives the next message 0 tries.
  // Outside a wait nothing is added, so the next message starts at 0 now.
  tries = sendQueue.headInFlight() ? -1 : 0;
  sendQueue.removeHead();
  acked_ = true;
  ackCond.wakeAll();
}

bool CNT_Thread::claimWrite(quint64 ticket) {
  QMutexLocker lock(&pQueueMutex);
  return ticket != 0 && ticket == ticket_ && !writeReported_;
}

// Refused or done, the write wait ends: the acknowledgement wait follows.
void CNT_Thread::written(quint64 ticket, bool) {
  QMutexLocker lock(&pQueueMutex);
  if (ticket != ticket_) return;
  writeReported_ = true;
  ackCond.wakeAll();
}

QList<QByteArray> CNT_Thread::queued() const {
  QMutexLocker lock(&pQueueMutex);
  return sendQueue.messages();
}

int CNT_Thread::sendTries() const {
  QMutexLocker lock(&pQueueMutex);
  return tries;
}

template <typename Pred>
void CNT_Thread::waitFor(QWaitCondition& cond, QDeadlineTimer deadline, Pred done) {
  while (!stopping_ && !done()) {
    if (!cond.wait(&pQueueMutex, deadline)) return;
  }
}

void CNT_Thread::run() {
  QMutexLocker lock(&pQueueMutex);
  while (!stopping_) {
    if (!active_) {
      workCond.wait(&pQueueMutex);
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
    lock.relock();
    const auto connectionChanged = [&] { return connection_ != connection; };
    waitFor(ackCond, QDeadlineTimer(kWriteWaitMs, Qt::PreciseTimer),
            [&] { return writeReported_ || connectionChanged(); });
    ticket_ = 0;  // a write not carried out by now is not carried out later
    waitFor(ackCond, QDeadlineTimer(kAckWaitMs, Qt::PreciseTimer),
            [&] { return acked_ || connectionChanged(); });
    sendQueue.setHeadInFlight(false);
    if (connection_ != connection) {
      tries = 0;  // written to a connection that has gone: fresh tries
      continue;
    }
    ++tries;
  }
}
