/*
 * Plays the platform client over a local TCP socket owned by a Worker on its own thread. Commands
 * are posted to that thread, where texts wait in pending_ until pump() may write them, and
 * arriving bytes gather in buffer_ until read() can cut off a whole frame. acknowledge() records
 * the frame and may queue an answer, which takes the same path as any other text. Results and the
 * policy are shared with the test thread under the worker's mutex.
 */
#include "tests/support/linktestclient.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>

namespace {

// Largest header the monitor can send: "<kind>:<bytes>:..!".
constexpr int kMaxHeader = 32;

}  // namespace

class LinkTestClient::Worker : public QObject {
 public:
  // The socket and timers are children, so moveToThread takes them along, and with this as context
  // their handlers run on the worker's thread.
  Worker() : socket_(new QTcpSocket(this)), pump_(new QTimer(this)), heart_(new QTimer(this)) {
    pump_->setSingleShot(true);
    QObject::connect(pump_, &QTimer::timeout, this, [this] { pump(); });
    QObject::connect(heart_, &QTimer::timeout, this, [this] { enqueue(HeartText()); });
    QObject::connect(socket_, &QTcpSocket::connected, this, [this] {
      QMutexLocker lock(&mutex);
      connected = true;
    });
    QObject::connect(socket_, &QTcpSocket::disconnected, this, [this] {
      QMutexLocker lock(&mutex);
      connected = false;
    });
    QObject::connect(socket_, &QTcpSocket::readyRead, this, [this] { read(); });
  }

  void connectTo(quint16 port) {
    buffer_.clear();
    pending_.clear();
    socket_->abort();
    socket_->connectToHost(QHostAddress::LocalHost, port);
  }

  void close() {
    heart_->stop();
    pending_.clear();
    socket_->disconnectFromHost();
    if (socket_->state() != QAbstractSocket::UnconnectedState) socket_->waitForDisconnected(3000);
    socket_->abort();
    // Taken only after abort(): the disconnected handler locks the same mutex, which is not
    // recursive, and may run inside the calls above.
    QMutexLocker lock(&mutex);
    connected = false;
  }

  void enqueue(const QByteArray& text) {
    pending_.append(text);
    pump();
  }

  void heartbeatEvery(int ms) {
    if (ms > 0) heart_->start(ms);
    else heart_->stop();
  }

  // Guarded by mutex: what the test thread reads and sets.
  QMutex mutex;
  QList<Frame> frames;
  QByteArray garbage;
  bool connected = false;
  int writes = 0;
  AckPolicy policy = AckPolicy::Always;
  int param = 0;
  int skipLeft = 0;
  std::atomic<int> writeGap{kGapMs};

 private:
  // Writes the next pending message once the gap since the last write has
  // passed.
  void pump() {
    if (pending_.isEmpty() || socket_->state() != QAbstractSocket::ConnectedState) return;
    const int gap = writeGap.load();
    if (sinceWrite_.isValid() && sinceWrite_.elapsed() < gap) {
      // With a 100 ms gap and 40 ms gone, the timer is set to 61 ms. A timer already running is
      // left alone, as it will send the same head of the queue.
      if (!pump_->isActive()) pump_->start(int(gap - sinceWrite_.elapsed()) + 1);
      return;
    }
    socket_->write(pending_.takeFirst());
    socket_->flush();
    sinceWrite_.start();
    {
      QMutexLocker lock(&mutex);
      ++writes;
    }
    if (!pending_.isEmpty()) pump_->start(gap + 1);
  }

  void read() {
    buffer_ += socket_->readAll();
    static const QRegularExpression header(QStringLiteral("^(\\d+):(\\d+):\\.\\.!"));
    static const QRegularExpression headerStart(QStringLiteral("^[0-9:.!]*$"));
    for (;;) {
      const QString start = QString::fromLatin1(buffer_.left(kMaxHeader));
      const QRegularExpressionMatch m = header.match(start);
      if (!m.hasMatch()) {
        // Too short for a header yet, but each character so far could belong to one, so wait for
        // more. An empty buffer also ends the loop here. Anything else moves the whole buffer to
        // garbage.
        if (buffer_.size() < kMaxHeader && headerStart.match(start).hasMatch()) return;
        QMutexLocker lock(&mutex);
        garbage += buffer_;
        buffer_.clear();
        return;
      }
      const int headLen = int(m.capturedLength(0));
      const int bodyLen = m.captured(2).toInt();
      // "3:12:..!" is 8 bytes of header for a 12-byte body, so 20 bytes must be there. Until then
      // nothing is removed and the header is matched again on the next read.
      if (buffer_.size() < headLen + bodyLen) return;
      Frame f;
      f.kind = m.captured(1).toInt();
      f.body = buffer_.mid(headLen, bodyLen);
      f.atMs = NowMs();
      buffer_.remove(0, headLen + bodyLen);
      acknowledge(f);
    }
  }

  void acknowledge(const Frame& f) {
    AckPolicy p;
    int ms = 0;
    bool ack = true;
    {
      QMutexLocker lock(&mutex);
      frames.append(f);
      p = policy;
      ms = param;
      // With param 2 the first two frames go unanswered and the third is acknowledged.
      if (p == AckPolicy::Skip && skipLeft > 0) {
        --skipLeft;
        ack = false;
      }
    }
    // The lock is released by now because enqueue() can reach pump(), which takes the mutex to
    // count the write.
    if (p == AckPolicy::Never || !ack) return;
    if (p == AckPolicy::Late) QTimer::singleShot(ms, this, [this] { enqueue(AckText()); });
    else enqueue(AckText());
  }

  QTcpSocket* socket_;
  QTimer* pump_;
  QTimer* heart_;
  QByteArray buffer_;
  QList<QByteArray> pending_;
  QElapsedTimer sinceWrite_;
};

LinkTestClient::LinkTestClient() : thread_(std::make_unique<QThread>()), worker_(new Worker) {
  worker_->moveToThread(thread_.get());
  thread_->start();
}

LinkTestClient::~LinkTestClient() {
  Worker* w = worker_;
  // The worker is deleted on its own thread, where its socket and timers live; the blocking call
  // makes sure that is done before the event loop quits.
  QMetaObject::invokeMethod(
      w, [w] { delete w; }, Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
}

qint64 LinkTestClient::NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QByteArray LinkTestClient::AckText() { return "POST /back/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

QByteArray LinkTestClient::HeartText(bool withBlankLine) {
  return withBlankLine ? QByteArray("POST /heart/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                       : QByteArray("POST /heart/ HTTP/1.1\r\nHost: 127.0.0.1\r\n");
}

QByteArray LinkTestClient::RelineText() { return "POST /reline/ HTTP/1.1\r\n\r\n"; }

void LinkTestClient::setAckPolicy(AckPolicy policy, int param) {
  QMutexLocker lock(&worker_->mutex);
  worker_->policy = policy;
  worker_->param = param;
  // Setting Skip again restarts the count. Late acknowledgements already scheduled still go out.
  worker_->skipLeft = policy == AckPolicy::Skip ? param : 0;
}

void LinkTestClient::setWriteGap(int ms) { worker_->writeGap = ms; }

bool LinkTestClient::connectToServer(quint16 port, int timeoutMs) {
  Worker* w = worker_;
  QMetaObject::invokeMethod(
      w, [w, port] { w->connectTo(port); }, Qt::QueuedConnection);
  return QTest::qWaitFor([this] { return isConnected(); }, timeoutMs);
}

void LinkTestClient::disconnectFromServer() {
  Worker* w = worker_;
  // Blocks instead of queueing, so on return heartbeats have stopped and texts not yet written are
  // dropped.
  QMetaObject::invokeMethod(
      w, [w] { w->close(); }, Qt::BlockingQueuedConnection);
}

bool LinkTestClient::isConnected() const {
  QMutexLocker lock(&worker_->mutex);
  return worker_->connected;
}

void LinkTestClient::sendRaw(const QByteArray& text) {
  Worker* w = worker_;
  QMetaObject::invokeMethod(
      w, [w, text] { w->enqueue(text); }, Qt::QueuedConnection);
}

void LinkTestClient::sendHeart(bool withBlankLine) { sendRaw(HeartText(withBlankLine)); }

void LinkTestClient::sendReline() { sendRaw(RelineText()); }

void LinkTestClient::sendReply(const QString& sessionLine, const QByteArray& body) {
  // The session line follows the status line as a header field, and the whole reply is one queue
  // entry, so pump() hands it over in one write.
  sendRaw("HTTP/1.1 200 OK\r\n" + sessionLine.toUtf8() + "\r\n\r\n" + body);
}

void LinkTestClient::heartbeatEvery(int periodMs) {
  Worker* w = worker_;
  QMetaObject::invokeMethod(
      w, [w, periodMs] { w->heartbeatEvery(periodMs); }, Qt::QueuedConnection);
}

int LinkTestClient::writes() const {
  QMutexLocker lock(&worker_->mutex);
  return worker_->writes;
}

QList<LinkTestClient::Frame> LinkTestClient::frames() const {
  QMutexLocker lock(&worker_->mutex);
  // A copy of its own, made under the lock: the worker thread appends to a
  // list it shares with no other thread.
  QList<Frame> copy = worker_->frames;
  copy.detach();
  return copy;
}

void LinkTestClient::clearFrames() {
  QMutexLocker lock(&worker_->mutex);
  worker_->frames.clear();
}

QByteArray LinkTestClient::garbage() const {
  QMutexLocker lock(&worker_->mutex);
  return worker_->garbage;
}

bool LinkTestClient::waitFrames(int count, int timeoutMs) const {
  // Counts the frames held since the last clearFrames(); more than count also passes.
  return QTest::qWaitFor([&] { return frames().size() >= count; }, timeoutMs);
}

void LinkTestClient::spin(int ms) { QTest::qWait(ms); }
