#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QThread>

#include <memory>

// A stand-in for the platform client program, on a thread of its own so
// that its arrival times do not depend on the monitor's GUI thread. It
// connects to the link on 127.0.0.1 (port 8890), takes the monitor's
// frames off the stream ("<kind>:<bytes>:..!" and the body, however the
// stream is cut), records each with its arrival time, acknowledges them by
// a policy, and sends heartbeats, restart requests, replies and raw texts,
// each in one write of its own and by default at least kGapMs after its
// previous one, so that the monitor reads them one by one.
//
// Waits spin the calling thread's event loop (the monitor runs there).
// Thread: every member is called from one test thread.
class LinkTestClient {
 public:
  static constexpr int kGapMs = 100;

  enum class AckPolicy {
    Always,  // each frame at once
    Never,
    Late,  // each frame after `param` ms
    Skip,  // not the next `param` frames, then each at once
  };

  struct Frame {
    int kind = 0;
    QByteArray body;  // the body's bytes as received
    qint64 atMs = 0;  // arrival, steady clock in ms (NowMs)
  };

  LinkTestClient();
  ~LinkTestClient();
  LinkTestClient(const LinkTestClient&) = delete;
  LinkTestClient& operator=(const LinkTestClient&) = delete;

  void setAckPolicy(AckPolicy policy, int param = 0);
  // Least time between two writes (kGapMs unless set).
  void setWriteGap(int ms);

  // Connects and waits for the connection; false after timeoutMs.
  bool connectToServer(quint16 port = 8890, int timeoutMs = 10000);
  // Closes the connection and waits until it is closed.
  void disconnectFromServer();
  bool isConnected() const;

  // Messages of the client, queued for writing in order.
  void sendHeart(bool withBlankLine = true);
  void sendReline();
  void sendReply(const QString& sessionLine, const QByteArray& body);
  void sendRaw(const QByteArray& text);
  // A heartbeat every periodMs from now on (0 stops it).
  void heartbeatEvery(int periodMs);
  // Messages written so far (acknowledgements included).
  int writes() const;

  QList<Frame> frames() const;
  void clearFrames();
  // Stream bytes that did not parse as a frame header (should stay empty).
  QByteArray garbage() const;
  // Spins the event loop until count frames have arrived.
  bool waitFrames(int count, int timeoutMs = 20000) const;
  // Spins the event loop for ms, the monitor running.
  static void spin(int ms);

  static qint64 NowMs();

  // Texts the client sends (also used to build malformed variants).
  static QByteArray AckText();
  static QByteArray HeartText(bool withBlankLine = true);
  static QByteArray RelineText();

 private:
  class Worker;
  std::unique_ptr<QThread> thread_;
  Worker* worker_;  // lives on thread_
};
