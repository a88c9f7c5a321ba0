#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QVariantList>
#include <QVector>

#include <functional>

#include "core/paramroi.h"
#include "core/platformlink.h"
#include "network/netcard.h"

class CNT_Thread;
class QTcpSocket;
class QTimerEvent;
class TrackedProcess;
struct cJSON;

// The plant data platform link (gpNet): a TCP server on 127.0.0.1 port 8890
// that the platform client program ("./cnt_net/runNetClient.py", started by
// the link) connects to. The monitor's parts hand it records, settings, ROI
// parameters, pictures, per-shot results and statistics; each send frames
// one message, appends it to the send queue and returns at once; the sender
// thread (CNT_Thread) writes the messages one at a time and waits for the
// client's acknowledgement of each.
//
// It is the core's PlatformLink: making one points PlatformLink::Current()
// at gpNet, so the core's records, settings and result pictures reach the
// link gpNet holds.
//
// Start-up: the settings row "CntNet" of "PARAM.db" (its first number) is
// read on a connection of its own. With 0 nothing listens and nothing runs
// (isOpen false). Otherwise the server listens, the sender thread runs and
// a heartbeat check ticks every minute: a client whose heartbeat is older
// than 59001 ms at a tick loses isHeartOk and the client program is started
// anew (the copy the link started is ended first). A test may shorten the
// period with MOULD_HEART_PERIOD_MS (the window scales with it).
//
// Clients: only a loopback peer is served, one at a time; a newer
// connection replaces the older one, which is closed. Each read of the
// socket is one message (head, blank line, body): an acknowledgement, a
// heartbeat, a restart request or a reply (ParsingBackBuf).
//
// Callers send only while WizardPara::cntNetEnable of gpWPara is on and
// isOpen is set; every send except CNT_SendRecord, CNT_AddNgTimes and
// CNT_SendCancle also needs isHeartOk (PlatformLink::MaySend).
//
// Thread: made and used on the GUI thread; the send operations may also be
// called from the image-saving thread: they only append under the queue's
// mutex. MaySend and isOpen belong to the GUI thread (MaySend reads the
// settings in force, which only that thread may read while they change);
// the saver gets the link's state with each queued image (QueueFailImage).
// isHeartOk is atomic; it is read by the sender thread.
class CNT_Net : public QTcpServer, public PlatformLink {
  Q_OBJECT
 public:
  static constexpr quint16 kPort = 8890;
  static constexpr int kHeartPeriodMs = 60000;
  static constexpr int kHeartWindowMs = 59001;
  static constexpr int kMaxReadBytes = 65535;
  static constexpr int kClientGraceMs = 1000;  // for the client program to end

  explicit CNT_Net(QObject* parent = nullptr);
  ~CNT_Net() override;

  NetCard netCard;      // in force; hostName is the messages' "device_id"
  NetCard netCardEdit;  // the settings dialog's copy
  bool isMemInfoSent = false;
  bool isMemInfoReady = false;
  bool isServerChanged = false;
  qint64 lastOnceUtc = 0;
  QVector<int> durationHistory;
  QMap<int, QString> timerNames;  // timer id to "heart_timer", "send_timer"

  // Card map from the system's interface file and card list (read under
  // the host-actions layer's system root); no state of the object.
  static QMap<QString, QStringList> getNewNetCardInfo();
  // The machine's host name; under a system root, its "/etc/hostname"
  // when that holds one.
  static QString getNetHostName();

  // Starts the platform client program when "./cnt_net/runNetClient.py"
  // exists, ending the copy this link started first; otherwise nothing.
  void CNT_ReStart();
  // Wakes the sender for the waiting messages.
  void StartSend();
  // Interprets one message of the client (see ClientMessage).
  void ParsingBackBuf(const QString& text);

  // Messages. Kinds 1, 15 and 16 are framed and queued.
  void CNT_SendRecord(const QDateTime& time, const QString& level, const QString& text) override;
  void CNT_SendSaveNgVideo(int camera, int isNg);
  void CNT_SendTelInfo(int detection, int count);

  // JSON members of the message bodies: a number, and a text as its
  // Latin-1 bytes (characters beyond Latin-1 become "?").
  static void ccJSON_AddItemToObject(cJSON* object, const char* name, const long& value);
  static void ccJSON_AddItemToObject(cJSON* object, const char* name, const QString& value);

  // Operations whose messages are not built yet. Each records its call
  // (unbuiltCalls) so that its callers' gating can be checked; an operation
  // leaves this list when its message is built.
  void CNT_FirstInit();
  void CNT_SendMemoryInfo();
  void CNT_SendParam() override;
  void CNT_SendROIParam(int camera, int detect);
  void CNT_SendAlarmPic(const QString& path) override;
  // A template or ignore-point bitmap was written at path (absolute).
  void CNT_SendTempPic(const QString& path);
  // Registers a camera's display picture (width x height, 32-bit) as shared video.
  void CNT_AddUseMemory(int camera, int width, int height, unsigned char* picture);
  void CNT_SendStatistics_Once(const QList<param_roi>& list, bool ng, int trigSource);
  void ChkandAddStaticticsItem(int camera, int detection, int roi);
  void CNT_SendStatistics();
  void CNT_AddNgTimes(int ms);
  void CNT_SendCancle();
  void CNT_SendManualStop();
  void InitManualStop();
  void InitStatistics();

  struct UnbuiltCall {
    QString kind;       // operation name, e.g. "CNT_SendParam"
    QVariantList args;  // its arguments
  };
  QList<UnbuiltCall> unbuiltCalls() const;
  void clearUnbuiltCalls();

  // Replies the client sends with "SessionId" 14 (the product list) and 17
  // (the reminder list) go to this handler with their body; the main window
  // routes them to its platform settings dialog. GUI thread.
  std::function<void(int session, const QString& body)> sessionHandler;

  // Only a loopback peer is served.
  static bool IsServedPeer(const QHostAddress& peer);

  // --- for tests and the link's reports ---
  QList<QByteArray> queuedMessages() const;  // framed, oldest first
  int sendTries() const;
  bool hasClient() const { return pClient != nullptr; }
  // Messages dropped because the queue was full, since start-up.
  int droppedMessages() const;
  static int HeartPeriodMs();  // MOULD_HEART_PERIOD_MS or kHeartPeriodMs
  static int HeartWindowMs();  // kHeartWindowMs scaled with the period

 public slots:
  void SlotDisConnetced();
  void SlotReadyRead();

 protected:
  void timerEvent(QTimerEvent* event) override;
  void incomingConnection(qintptr socketDescriptor) override;

 private:
  void HeartCheck();
  void QueueFrame(const QByteArray& frame);
  void WriteToClient(quint64 connection, quint64 ticket, const QByteArray& bytes);
  void DropSocket(QTcpSocket* socket);
  bool LinkSwitchedOn() const;
  void record(const QString& kind, const QVariantList& args);

  QTcpSocket* pClient = nullptr;
  quint64 connection_ = 0;    // number of the current connection (pClient)
  bool stallLogged_ = false;  // the client's not reading was logged for this connection
  CNT_Thread* pSender = nullptr;
  TrackedProcess* clientProgram_ = nullptr;
  QElapsedTimer lastHeart;  // monotonic: the last heartbeat, connection, request or tick
  mutable QMutex dropMutex_;
  int dropped_ = 0;

  mutable QMutex callsMutex_;
  QList<UnbuiltCall> calls_;
};

extern CNT_Net* gpNet;  // the platform link the monitor uses
