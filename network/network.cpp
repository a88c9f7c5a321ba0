/*
 * Serves the platform client on a loopback port and keeps it alive. Outgoing messages are framed,
 * queued in CNT_Thread and come back to this object's thread as WriteToClient calls, since the
 * socket is used only here. Incoming reads pass through ParsingBackBuf, which acknowledges the
 * queue head, renews the heartbeat, restarts the client program or hands a reply to
 * sessionHandler. The sender, the heartbeat timer and the listening port exist only when the
 * stored switch is on; otherwise pSender stays null and the sending methods queue nothing.
 * Operations whose messages are not built are recorded in calls_ instead.
 */
#include "network/network.h"

#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTimerEvent>

#include <cjson/cJSON.h>
#include <glog/logging.h>

#include "core/globals.h"
#include "core/wizardpara.h"
#include "network/clientmessage.h"
#include "network/cntthread.h"
#include "network/netforms.h"
#include "network/netframe.h"
#include "platform/hostactions/hostactions.h"
#include "platform/hostactions/trackedprocess.h"

CNT_Net* gpNet = nullptr;

namespace {

const char* const kHeartTimer = "heart_timer";
const char* const kClientFile = "./cnt_net/runNetClient.py";

// Reads gpNet at each call, so the lookup registered in the constructor also follows a later
// assignment; until then it gives null.
PlatformLink* MonitorLink() { return gpNet; }

// First number of the settings row "CntNet", read on a connection of our own
// before the settings are loaded. The file is opened read-only so that a
// missing "PARAM.db" is never created empty here. -1 when it cannot be read.
int ReadLinkSwitch() {
  const QString name = QStringLiteral("isopen");
  int value = -1;
  {
    // A named connection leaves the default one alone. The inner block destroys the query and the
    // database handle before removeDatabase, which must not run while either still uses the
    // connection.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(QStringLiteral("PARAM.db"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (QFileInfo(QStringLiteral("PARAM.db")).isFile() && db.open()) {
      QSqlQuery q(db);
      q.setForwardOnly(true);
      q.prepare(QStringLiteral("SELECT value FROM sysparam WHERE name = ?"));
      q.addBindValue(QStringLiteral("CntNet"));
      // From here the file is open, so a missing row, a failed query or a text that is no number
      // counts as 0 (off), not -1. A value of " 1 0 5" gives 1, because empty sections are
      // skipped.
      value = 0;
      if (q.exec() && q.next()) {
        const QString first =
            q.value(0).toString().section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        value = first.toInt();
      }
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(name);
  return value;
}

// A file that cannot be opened reads as empty text. For the kernel's card list that means no cards
// at all, as ParseNetCards keeps only listed names.
QString ReadSystemFile(const QString& path) {
  QFile f(HostActions::SystemPath(path));
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

std::string Std(const QString& s) { return s.toStdString(); }

}  // namespace

int CNT_Net::HeartPeriodMs() {
  bool ok = false;
  const int ms = qEnvironmentVariableIntValue("MOULD_HEART_PERIOD_MS", &ok);
  // An unset, non-numeric, zero or negative value falls back to the built-in period.
  return ok && ms > 0 ? ms : kHeartPeriodMs;
}

int CNT_Net::HeartWindowMs() {
  // Scales the window with the period, so halving the period halves the window. The product is
  // taken in 64 bits because two millisecond counts can exceed an int.
  return int(qint64(kHeartWindowMs) * HeartPeriodMs() / kHeartPeriodMs);
}

bool CNT_Net::IsServedPeer(const QHostAddress& peer) {
  bool mapped = false;
  const quint32 v4 = peer.toIPv4Address(&mapped);
  if (mapped) return QHostAddress(v4).isLoopback();
  return peer.isLoopback();
}

QMap<QString, QStringList> CNT_Net::getNewNetCardInfo() {
  return ParseNetCards(ReadSystemFile(QStringLiteral("/etc/network/interfaces")),
                       ReadSystemFile(QStringLiteral("/proc/net/dev")));
}

QString CNT_Net::getNetHostName() {
  const QString file = QStringLiteral("/etc/hostname");
  // The file is read only when SystemPath redirects it; on the real path, or when the redirected
  // file has an empty first line, the system's own host name is used.
  if (HostActions::SystemPath(file) != file) {
    const QString name = ReadSystemFile(file).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (!name.isEmpty()) return name;
  }
  return QHostInfo::localHostName();
}

CNT_Net::CNT_Net(QObject* parent) : QTcpServer(parent) {
  PlatformLink::SetLookup(&MonitorLink);
  // Cards and host name are filled before the switch is looked at, so they are available with the
  // link off too.
  netCard.cards = getNewNetCardInfo();
  netCard.hostName = getNetHostName();
  clientProgram_ = new TrackedProcess(QStringLiteral("python3.4"), {QLatin1String(kClientFile)},
                                      kClientGraceMs, this);
  const int link = ReadLinkSwitch();
  if (link < 0) {
    LOG(INFO) << "ErrorOpen";
    return;
  }
  if (link == 0) return;
  HostActions::makePath(QStringLiteral("./cnt_net/data/"));
  HostActions::removeFile(QStringLiteral("./cnt_net/chknettimes"));
  if (!listen(QHostAddress::LocalHost, kPort))
    LOG(INFO) << "CNT: cannot listen on 127.0.0.1:" << kPort << ": " << Std(errorString());
  LOG(INFO) << "CNT: server is alread open...";

  // Both functions run on the sender thread. The write is posted to this object's thread with its
  // own copy of the arguments, because the sender may have given up and moved on before it is
  // carried out.
  pSender = new CNT_Thread(
      [this](quint64 connection, quint64 ticket, const QByteArray& bytes) {
        QMetaObject::invokeMethod(
            this, [=] { WriteToClient(connection, ticket, bytes); }, Qt::QueuedConnection);
      },
      [this] { return isHeartOk.load(); });
  pSender->start();

  lastHeart.start();
  timerNames.insert(startTimer(HeartPeriodMs()), QLatin1String(kHeartTimer));
  InitManualStop();
  InitStatistics();
  isOpen = true;
}

CNT_Net::~CNT_Net() {
  // The thread must have ended before the members its two functions use are destroyed. Writes
  // already posted are discarded along with this object.
  delete pSender;  // ends the sender thread first: it posts writes to this object
  pSender = nullptr;
  if (pClient) DropSocket(pClient);
  pClient = nullptr;
  close();
}

bool CNT_Net::LinkSwitchedOn() const { return gpWPara && gpWPara->cntNetEnable != 0 && isOpen; }

// --- connection -------------------------------------------------------------

void CNT_Net::incomingConnection(qintptr socketDescriptor) {
  auto* socket = new QTcpSocket(this);
  if (!socket->setSocketDescriptor(socketDescriptor)) {
    LOG(INFO) << "CNT: a connection could not be taken: " << Std(socket->errorString());
    delete socket;
    return;
  }
  // Checked before pClient is touched, so a refused peer cannot displace the client being served.
  if (!IsServedPeer(socket->peerAddress())) {
    LOG(INFO) << "CNT: refused a connection from " << Std(socket->peerAddress().toString())
              << ": only a loopback peer is served";
    DropSocket(socket);
    return;
  }
  // Set before the sender is woken: a pass that finds the heartbeat lost goes straight back to
  // sleep.
  isHeartOk = true;
  lastHeart.restart();
  LOG(INFO) << "CNT: new connected";
  if (pClient) {
    LOG(INFO) << "CNT: a newer connection replaces the older one, which is closed";
    DropSocket(pClient);
  }
  pClient = socket;
  stallLogged_ = false;
  connect(socket, &QTcpSocket::disconnected, this, &CNT_Net::SlotDisConnetced);
  connect(socket, &QTcpSocket::readyRead, this, &CNT_Net::SlotReadyRead);
  if (gpWPara && gpWPara->videoType != 0) CNT_SendMemoryInfo();
  // The new number makes writes still posted for the previous connection fail the test in
  // WriteToClient. It is set before StartSend, since a pass that finds connection 0 goes to sleep.
  if (pSender) pSender->setConnection(++connection_);
  StartSend();
}

// Closes a socket that is not (or no longer) the served client; its
// signals are cut first, so its end never reaches SlotDisConnetced.
void CNT_Net::DropSocket(QTcpSocket* socket) {
  socket->disconnect(this);
  socket->abort();
  // Deletion is left to the event loop, as the socket may still be on the call stack.
  socket->deleteLater();
}

void CNT_Net::SlotDisConnetced() {
  auto* socket = qobject_cast<QTcpSocket*>(sender());
  if (!socket || socket != pClient) return;  // an older connection never releases the current one
  LOG(INFO) << "CNT: has disconnect";
  socket->disconnect(this);
  socket->deleteLater();
  pClient = nullptr;
  // Ends the sender's current wait at once. The message in flight stays at the head of the queue
  // and gets fresh tries on the next connection.
  if (pSender) pSender->setConnection(0);
  isMemInfoSent = false;
  isHeartOk = false;
}

void CNT_Net::SlotReadyRead() {
  if (!pClient) return;
  const QByteArray bytes = pClient->read(kMaxReadBytes);
  ParsingBackBuf(DecodeClientRead(bytes));
  // Bytes beyond one read wait in the socket: read them as the next message.
  if (pClient && pClient->bytesAvailable() > 0)
    QMetaObject::invokeMethod(this, &CNT_Net::SlotReadyRead, Qt::QueuedConnection);
}

void CNT_Net::ParsingBackBuf(const QString& text) {
  const ClientMessage m = ParseClientMessage(text);
  if (!m.valid) {
    LOG(INFO) << "CNT: ignored a client message that is not one head and one body ("
              << text.toUtf8().size() << " bytes)";
    return;
  }
  switch (m.kind) {
    case ClientReply::Ack:
      // Removes the queue head whichever message it is: the acknowledgement is not matched against
      // a message number.
      if (pSender) pSender->acknowledge();
      break;
    case ClientReply::Heart:
      isHeartOk = true;
      lastHeart.restart();
      break;
    case ClientReply::Reline:
      isHeartOk = false;
      if (LinkSwitchedOn()) {
        LOG(INFO) << "(recv info) 'NetClinet' will restart...";
        CNT_ReStart();
      }
      // Gives the restarted client a full window before HeartCheck can find it late.
      lastHeart.restart();
      break;
    case ClientReply::Session:
      // These are the values of CNT_MsgKind::GetProduct and CNT_MsgKind::GetRemindList. A reply
      // without a readable SessionId has session 0 and ends here.
      if (m.session != 14 && m.session != 17) {
        LOG(INFO) << "CNT: ignored a client reply without SessionId 14 or 17 (" << m.session << ")";
        break;
      }
      if (sessionHandler) sessionHandler(m.session, m.body);
      break;
  }
}

// --- heartbeat and client program -------------------------------------------

void CNT_Net::timerEvent(QTimerEvent* event) {
  if (timerNames.value(event->timerId()) == QLatin1String(kHeartTimer)) HeartCheck();
  QTcpServer::timerEvent(event);
}

void CNT_Net::HeartCheck() {
  // The clock is restarted by a heartbeat, a new connection, a restart request and each check. The
  // time measured is therefore since the latest of these, and a lapse shows only when the window
  // is shorter than that gap.
  if (lastHeart.isValid() && lastHeart.elapsed() < HeartWindowMs()) {
    lastHeart.restart();
    isHeartOk = true;
    return;
  }
  isHeartOk = false;
  if (LinkSwitchedOn()) {
    LOG(INFO) << "(hearttimes timeout) 'NetClinet' will restart...";
    CNT_ReStart();
  }
  lastHeart.restart();
}

void CNT_Net::CNT_ReStart() {
  // The path is relative, so the working directory decides whether the script is found; without it
  // nothing is restarted.
  if (QFileInfo::exists(QLatin1String(kClientFile))) clientProgram_->restart();
}

// --- sending ----------------------------------------------------------------

void CNT_Net::StartSend() {
  if (pSender) pSender->StartSend();
}

void CNT_Net::QueueFrame(const QByteArray& frame) {
  if (!pSender) return;  // the link is off: nothing would ever send it
  const int dropped = pSender->append(frame);
  if (dropped == 0) return;
  int total = 0;
  {
    QMutexLocker lock(&dropMutex_);
    // The sum is taken under the lock because messages are queued from more than one thread, and
    // each caller must judge its own step. Going from 198 by 3 to 201 passes 200 and is logged;
    // going on to 204 is not.
    total = dropped_ += dropped;
  }
  // The first drop and every hundredth: a client away for months fills the
  // log no faster than it fills the queue.
  if (total == dropped || total / 100 != (total - dropped) / 100)
    LOG(INFO) << "CNT: send queue full (" << CNT_Thread::kMaxQueuedMessages << " messages or "
              << CNT_Thread::kMaxQueuedBytes << " bytes): the oldest messages are dropped, "
              << total << " dropped since start-up";
}

// GUI thread: carries out one write the sender asked for, on the connection
// it was meant for. A client that has not taken the previous message off
// the socket gets nothing more, so a client that stops reading never fills
// memory.
void CNT_Net::WriteToClient(quint64 connection, quint64 ticket, const QByteArray& bytes) {
  if (!pSender) return;
  bool done = false;
  // claimWrite is false once the sender has stopped waiting for this ticket, so a write that comes
  // late is not sent after its turn.
  if (pClient && connection == connection_ && pSender->claimWrite(ticket)) {
    if (pClient->bytesToWrite() == 0) {
      done = pClient->write(bytes) == bytes.size();
      pClient->flush();
    } else if (!stallLogged_) {
      stallLogged_ = true;  // once per connection
      LOG(INFO) << "CNT: the client does not read; messages are not written until it has read "
                   "the previous one";
    }
  }
  // Reported even when nothing was written, so the sender does not sit out its write wait. It
  // ignores the flag: a refused write still uses up one of the message's tries.
  pSender->written(ticket, done);
}

void CNT_Net::CNT_SendRecord(const QDateTime& time, const QString& level, const QString& text) {
  QueueFrame(NetFrame::Frame(CNT_MsgKind::Record,
                             NetForms::RecordBody(netCard.hostName, level, time, text)));
}

void CNT_Net::CNT_SendSaveNgVideo(int camera, int isNg) {
  const QString product = gpWPara ? ParaText(gpWPara->cntProName) : QString();
  QueueFrame(NetFrame::Frame(CNT_MsgKind::SaveNgVideo,
                             NetForms::SaveNgVideoBody(netCard.hostName, camera, product, isNg)));
}

void CNT_Net::CNT_SendTelInfo(int detection, int count) {
  const QString name = gpWPara ? ParaText(gpWPara->cntMsgTechName) : QString();
  const QString phone = gpWPara ? ParaText(gpWPara->cntMsgTechNum) : QString();
  // Detections count from 0 here and from 1 in the message: detection 0 is sent as check_id=1.
  QueueFrame(
      NetFrame::Frame(CNT_MsgKind::TelInfo,
                      NetForms::TelInfoBody(netCard.hostName, detection + 1, count, name, phone)));
}

void CNT_Net::ccJSON_AddItemToObject(cJSON* object, const char* name, const long& value) {
  cJSON_AddNumberToObject(object, name, double(value));
}

void CNT_Net::ccJSON_AddItemToObject(cJSON* object, const char* name, const QString& value) {
  // cJSON copies the string, so the temporary byte array may end with this statement.
  cJSON_AddStringToObject(object, name, value.toLatin1().constData());
}

QList<QByteArray> CNT_Net::queuedMessages() const {
  return pSender ? pSender->queued() : QList<QByteArray>();
}

int CNT_Net::sendTries() const { return pSender ? pSender->sendTries() : 0; }

int CNT_Net::droppedMessages() const {
  QMutexLocker lock(&dropMutex_);
  return dropped_;
}

// --- operations whose messages are not built yet ----------------------------

void CNT_Net::record(const QString& kind, const QVariantList& args) {
  QMutexLocker lock(&callsMutex_);
  calls_.append(UnbuiltCall{kind, args});
}

QList<CNT_Net::UnbuiltCall> CNT_Net::unbuiltCalls() const {
  QMutexLocker lock(&callsMutex_);
  // A list of its own, sharing no data with calls_: the caller drops it on
  // its thread while the saver's thread may be appending.
  return QList<UnbuiltCall>(calls_.cbegin(), calls_.cend());
}

void CNT_Net::clearUnbuiltCalls() {
  QMutexLocker lock(&callsMutex_);
  calls_.clear();
}

void CNT_Net::CNT_FirstInit() { record(QStringLiteral("CNT_FirstInit"), {}); }

void CNT_Net::CNT_SendMemoryInfo() { record(QStringLiteral("CNT_SendMemoryInfo"), {}); }

void CNT_Net::CNT_SendParam() { record(QStringLiteral("CNT_SendParam"), {}); }

void CNT_Net::CNT_SendROIParam(int camera, int detect) {
  record(QStringLiteral("CNT_SendROIParam"), {camera, detect});
}

void CNT_Net::CNT_SendAlarmPic(const QString& path) {
  record(QStringLiteral("CNT_SendAlarmPic"), {path});
}

void CNT_Net::CNT_SendTempPic(const QString& path) {
  record(QStringLiteral("CNT_SendTempPic"), {path});
}

void CNT_Net::CNT_AddUseMemory(int camera, int width, int height, unsigned char*) {
  // The image pointer is left out of the record, so the buffer is neither read nor kept after the
  // call.
  record(QStringLiteral("CNT_AddUseMemory"), {camera, width, height});
}

void CNT_Net::CNT_SendStatistics_Once(const QList<param_roi>& list, bool ng, int trigSource) {
  QVariantList rows;
  for (const param_roi& p : list) {
    rows.append(QVariantList{p.camIndex, p.detectIndex, p.roiIndex, p.algorithmType,
                             p.algorithmResult, p.algorithmPremin, p.algorithmPremax, p.resultOk});
  }
  // Wrapping rows in one QVariant keeps the regions together as the first argument; ng and
  // trigSource are then second and third, however long the list is.
  record(QStringLiteral("CNT_SendStatistics_Once"), {QVariant(rows), ng, trigSource});
}

void CNT_Net::ChkandAddStaticticsItem(int camera, int detection, int roi) {
  record(QStringLiteral("ChkandAddStaticticsItem"), {camera, detection, roi});
}

void CNT_Net::CNT_SendStatistics() { record(QStringLiteral("CNT_SendStatistics"), {}); }

void CNT_Net::CNT_AddNgTimes(int ms) { record(QStringLiteral("CNT_AddNgTimes"), {ms}); }

void CNT_Net::CNT_SendCancle() { record(QStringLiteral("CNT_SendCancle"), {}); }

void CNT_Net::CNT_SendManualStop() { record(QStringLiteral("CNT_SendManualStop"), {}); }

// The constructor calls this and InitStatistics once the sender is running; with the link off it
// returns before reaching them.
void CNT_Net::InitManualStop() { record(QStringLiteral("InitManualStop"), {}); }

void CNT_Net::InitStatistics() { record(QStringLiteral("InitStatistics"), {}); }
