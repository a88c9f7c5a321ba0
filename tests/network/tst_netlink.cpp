#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTest>

#include "core/globals.h"
#include "core/lanstr.h"
#include "core/oprecord.h"
#include "network/netforms.h"
#include "network/netframe.h"
#include "network/network.h"
#include "platform/hostactions/hostactions.h"
#include "tests/support/linkfixture.h"
#include "tests/support/linktestclient.h"
#include "tests/support/logcapture.h"

using Frame = LinkTestClient::Frame;

namespace {

const QString kClient = QStringLiteral("python3.4 ./cnt_net/runNetClient.py");
const QString kStarted = QStringLiteral("started ") + kClient;
const QString kStopped = QStringLiteral("stopped ") + kClient;
const QString kTimeoutLine = QStringLiteral("(hearttimes timeout) 'NetClinet' will restart...");

// Arrival gaps of a non-acknowledged message: the 5 s wait less what the
// delivery of the first copy may have been late by on a loaded machine.
constexpr qint64 kMinResendGapMs = 5000 - 250;

// The starts and ends of the client program in the host-actions log.
QStringList ClientActions() {
  QStringList out;
  for (const QString& line : HostActions::recorded())
    if (line.endsWith(kClient)) out << line;
  return out;
}

const QString kIgnoredMessage = QStringLiteral("CNT: ignored a client message");
const QString kIgnoredReply = QStringLiteral("CNT: ignored a client reply");

int Count(const LogCapture& log, const QString& text) {
  int n = 0;
  for (const QString& m : log.messages()) n += m.contains(text);
  return n;
}

using Policy = LinkTestClient::AckPolicy;

// Connects client with the policy and waits until the link counts it as
// connected and heartbeating.
bool Connect(LinkTestClient& client, const CNT_Net& net, Policy policy = Policy::Always,
             int param = 0) {
  client.setAckPolicy(policy, param);
  return client.connectToServer() && QTest::qWaitFor([&] { return net.isHeartOk.load(); }, 10000);
}

QByteArray Body(int i) { return QByteArray("r") + QByteArray::number(i); }

// Kind 1 with a plain body, straight into the queue.
void Queue(CNT_Net& net, int i) {
  net.CNT_SendRecord(QDateTime::currentDateTime(), QStringLiteral("-"),
                     QString::fromLatin1(Body(i)));
}

}  // namespace

// The platform link against a stand-in platform client on loopback: the
// server, its heartbeat and client restarts, and the sender's turns.
class TestNetLink : public QObject {
  Q_OBJECT

  // The form-text body of record i as Queue sends it, without its time.
  static bool IsRecord(const QByteArray& body, int i) {
    return body.startsWith("device_id=press-07&operater=-&utc=") &&
           body.endsWith("&description=" + Body(i));
  }
  static QList<int> Records(const QList<Frame>& frames) {
    QList<int> out;
    for (const Frame& f : frames) {
      if (f.kind != 1) continue;
      const int at = f.body.lastIndexOf("&description=r");
      out << (at < 0 ? -1 : f.body.mid(at + 14).toInt());
    }
    return out;
  }

 private slots:
  void initTestCase() { FillLanStr(); }
  void init() { HostActions::clearRecorded(); }
  void cleanup() { qunsetenv("MOULD_HEART_PERIOD_MS"); }

  void linkOffListensForNothing() {
    LinkFixture f(false);
    QVERIFY(f.ok);
    QVERIFY(QDir().mkpath(QStringLiteral("cnt_net")));
    QFile stale(QStringLiteral("cnt_net/chknettimes"));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    CNT_Net again;  // constructed with the stale file present
    QVERIFY(!again.isOpen && !again.isListening());
    QVERIFY(again.timerNames.isEmpty());
    QVERIFY(QFileInfo::exists(QStringLiteral("cnt_net/chknettimes")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("cnt_net/data")));
    again.CNT_SendRecord(QDateTime::currentDateTime(), QStringLiteral("-"), QStringLiteral("x"));
    QVERIFY(again.queuedMessages().isEmpty());
    QVERIFY(again.unbuiltCalls().isEmpty());  // no manual-stop or statistics record loaded
    QCOMPARE(again.netCard.hostName, kFixtureHostName);
  }

  void linkOnListensOnLoopbackOnly() {
    LogCapture log;
    LinkFixture f;
    QVERIFY2(f.ok, "the link did not listen: is port 8890 taken?");
    QCOMPARE(f.net->serverAddress(), QHostAddress(QHostAddress::LocalHost));
    QCOMPARE(f.net->serverPort(), quint16(8890));
    QCOMPARE(f.net->timerNames.values(), QStringList{QStringLiteral("heart_timer")});
    QVERIFY(QFileInfo(QStringLiteral("cnt_net/data")).isDir());
    QVERIFY(log.logged({QStringLiteral("CNT: server is alread open...")}));
    QStringList loaded;
    for (const auto& c : f.net->unbuiltCalls()) loaded << c.kind;
    QCOMPARE(loaded,
             (QStringList{QStringLiteral("InitManualStop"), QStringLiteral("InitStatistics")}));
    QCOMPARE(f.net->netCard.cards.keys(), QStringList{QStringLiteral("eth0")});
    QVERIFY(!f.net->isHeartOk);
  }

  // The core's record entry point reaches the client as kind 1 with the
  // device identity, also when queued before the client connected.
  void startUpRecordArrivesAsKindOne() {
    LinkFixture f;
    QVERIFY(f.ok);
    OperationRecord rec;
    QVERIFY(rec.OpenDatabase());
    const QDateTime at(QDate(2024, 12, 16), QTime(7, 45, 3));
    rec.setClock([&] { return at; });
    OperationRecord::Install(&rec);
    InsertRecord(QStringLiteral("The system is ready, there is 2 cameras"));
    OperationRecord::Install(nullptr);
    QCOMPARE(f.net->queuedMessages().size(), 1);
    LinkTestClient client;
    QVERIFY(client.connectToServer());
    QVERIFY(client.waitFrames(1));
    const Frame got = client.frames().first();
    QCOMPARE(got.kind, 1);
    QCOMPARE(QString::fromUtf8(got.body),
             NetForms::RecordBody(kFixtureHostName, OperationRecord::LevelText(0, gLan), at,
                                  QStringLiteral("The system is ready, there is 2 cameras")));
    QTRY_VERIFY(f.net->queuedMessages().isEmpty());
  }

  // Kinds 15 and 16 go out as frames; the header counts UTF-8 bytes.
  void noticeKindsAreFramed() {
    LinkFixture f;
    QVERIFY(f.ok);
    SetParaText(f.para.cntProName, QStringLiteral("产品A"));
    SetParaText(f.para.cntMsgTechName, QStringLiteral("Li Wei"));
    SetParaText(f.para.cntMsgTechNum, QStringLiteral("13900000000"));
    LinkTestClient client;
    QVERIFY(Connect(client, *f.net));
    f.net->CNT_SendSaveNgVideo(1, 1);
    f.net->CNT_SendTelInfo(0, 3);
    QVERIFY(client.waitFrames(2));
    const QList<Frame> got = client.frames();
    QCOMPARE(got[0].kind, 15);
    QCOMPARE(got[0].body,
             QStringLiteral("device_id=press-07&camera_id=1&product=产品A&isng=1").toUtf8());
    QCOMPARE(got[1].kind, 16);
    QCOMPARE(
        got[1].body,
        QByteArray(
            "device_id=press-07&check_id=1&product_count=3&worker_name=Li Wei&mobile=13900000000"));
    QVERIFY(client.garbage().isEmpty());
  }

  // An acknowledging client gets every message once, in queue order; one
  // that acknowledges late gets the next only after its acknowledgement.
  void ackedMessagesGoOutInOrder_data() {
    QTest::addColumn<int>("lateMs");
    QTest::newRow("at once") << 0;
    QTest::newRow("late") << 400;
  }
  void ackedMessagesGoOutInOrder() {
    QFETCH(int, lateMs);
    LinkFixture f;
    QVERIFY(f.ok);
    LinkTestClient client;
    QVERIFY(Connect(client, *f.net, lateMs ? Policy::Late : Policy::Always, lateMs));
    const int n = lateMs ? 5 : 20;
    QList<int> expected;
    for (int i = 0; i < n; ++i) {
      Queue(*f.net, i);
      expected << i;
    }
    QVERIFY(client.waitFrames(n));
    const QList<Frame> got = client.frames();
    QCOMPARE(Records(got), expected);
    for (int i = 1; i < got.size() && lateMs; ++i)
      QVERIFY2(got[i].atMs - got[i - 1].atMs >= lateMs - 50, "written before the acknowledgement");
    LinkTestClient::spin(300);
    QCOMPARE(client.frames().size(), n);  // nothing written twice
    QTRY_VERIFY(f.net->queuedMessages().isEmpty());
  }

  // Without acknowledgements each message arrives exactly twice, at least
  // the 5 s wait apart, then the next one, and the queue empties at that
  // pace; a skipped acknowledgement costs its message one more write.
  void unackedMessagesGoTwiceThenTheNext_data() {
    QTest::addColumn<int>("skip");  // acknowledgements skipped; -1 none given
    QTest::addColumn<QList<int>>("arrivals");
    QTest::newRow("never acknowledged") << -1 << QList<int>{1, 1, 2, 2};
    QTest::newRow("first skipped") << 1 << QList<int>{1, 1, 2};
  }
  void unackedMessagesGoTwiceThenTheNext() {
    QFETCH(int, skip);
    QFETCH(QList<int>, arrivals);
    LinkFixture f;
    QVERIFY(f.ok);
    LinkTestClient client;
    QVERIFY(Connect(client, *f.net, skip < 0 ? Policy::Never : Policy::Skip, skip));
    Queue(*f.net, 1);
    Queue(*f.net, 2);
    QVERIFY(client.waitFrames(arrivals.size(), 40000));
    QTRY_VERIFY_WITH_TIMEOUT(f.net->queuedMessages().isEmpty(), 15000);
    const QList<Frame> got = client.frames();
    QCOMPARE(Records(got), arrivals);
    for (int i = 1; i < got.size(); ++i) {
      if (Records(got)[i] != Records(got)[i - 1]) continue;
      const qint64 gap = got[i].atMs - got[i - 1].atMs;
      QVERIFY2(gap >= kMinResendGapMs, qPrintable(QStringLiteral("resent after %1 ms").arg(gap)));
    }
  }

  // Messages queued while the client is away wait, and go first, in order,
  // once it is back; the one in flight when it left gets two fresh tries.
  void reconnectionDeliversTheWaitingMessagesFirst() {
    LinkFixture f;
    QVERIFY(f.ok);
    LinkTestClient client;
    QVERIFY(Connect(client, *f.net, Policy::Never));
    Queue(*f.net, 0);
    QVERIFY(client.waitFrames(1));
    client.disconnectFromServer();
    QTRY_VERIFY(!f.net->hasClient());
    QVERIFY(!f.net->isHeartOk);
    for (int i = 1; i <= 3; ++i) Queue(*f.net, i);
    QCOMPARE(f.net->queuedMessages().size(), 4);
    client.clearFrames();
    QVERIFY(client.connectToServer());
    QVERIFY(client.waitFrames(2, 20000));  // message 0 twice on the new connection
    client.setAckPolicy(Policy::Always);
    QVERIFY(client.waitFrames(2 + 3, 20000));
    QCOMPARE(Records(client.frames()), (QList<int>{0, 0, 1, 2, 3}));
  }

  // A client that misses its heartbeat window: the timeout line, the copy
  // of the client program that was started is ended and started again, and
  // the connection stays open; a heartbeat sets the flag again.
  void missedHeartbeatRestartsTheClient() {
    qputenv("MOULD_HEART_PERIOD_MS", "1500");
    LogCapture log;
    LinkFixture f;
    QVERIFY(f.ok);
    f.net->CNT_ReStart();  // as at start-up
    QCOMPARE(ClientActions(), QStringList{kStarted});
    LinkTestClient client;
    QVERIFY(Connect(client, *f.net));
    QTRY_VERIFY_WITH_TIMEOUT(log.logged({kTimeoutLine}), 15000);
    // Each timeout ends the running copy, then starts one.
    const QStringList lines = log.messages();
    const int timeouts = int(std::count_if(
        lines.begin(), lines.end(), [](const QString& m) { return m.contains(kTimeoutLine); }));
    QStringList expected{kStarted};
    for (int i = 0; i < timeouts; ++i) expected << kStopped << kStarted;
    QCOMPARE(ClientActions(), expected);
    QVERIFY(!f.net->isHeartOk);
    QVERIFY(client.isConnected());
    QVERIFY(f.net->hasClient());
    client.sendHeart();
    QTRY_VERIFY(f.net->isHeartOk);
  }

  // A client that heartbeats within every window keeps the flag and is
  // never restarted.
  void heartbeatsKeepTheClient() {
    qputenv("MOULD_HEART_PERIOD_MS", "1500");
    LogCapture log;
    LinkFixture f;
    QVERIFY(f.ok);
    LinkTestClient client;
    QVERIFY(Connect(client, *f.net));
    client.heartbeatEvery(250);
    for (int i = 0; i < 8; ++i) {
      LinkTestClient::spin(500);
      QVERIFY(f.net->isHeartOk);
    }
    QVERIFY(!log.logged({kTimeoutLine}));
    QVERIFY(ClientActions().isEmpty());
  }

  // "/reline/" clears the heartbeat; it restarts the client only while the
  // link is switched on in the settings.
  void relineRestartsOnlyWithTheLinkOn() {
    LogCapture log;
    LinkFixture f;
    QVERIFY(f.ok);
    LinkTestClient client;
    QVERIFY(Connect(client, *f.net));
    f.para.cntNetEnable = 0;
    client.sendReline();
    QTRY_VERIFY(!f.net->isHeartOk);
    QVERIFY(ClientActions().isEmpty());
    f.para.cntNetEnable = 1;
    client.sendHeart();
    QTRY_VERIFY(f.net->isHeartOk);
    client.sendReline();
    QTRY_VERIFY(!f.net->isHeartOk);
    QVERIFY(log.logged({QStringLiteral("(recv info) 'NetClinet' will restart...")}));
    QCOMPARE(ClientActions(), QStringList{kStarted});
    client.sendHeart();
    QTRY_VERIFY(f.net->isHeartOk);
    client.sendReline();
    QTRY_COMPARE(ClientActions(), (QStringList{kStarted, kStopped, kStarted}));
    QVERIFY(client.isConnected());
  }

  // Replies 14 and 17 reach the handler with their body unchanged; other
  // replies are logged and ignored. Each is sent once the previous one was
  // read, so that every read holds one message.
  void repliesReachTheirHandler() {
    LogCapture log;
    LinkFixture f;
    QVERIFY(f.ok);
    QList<QPair<int, QString>> seen;
    f.net->sessionHandler = [&](int session, const QString& body) { seen.append({session, body}); };
    LinkTestClient client;
    QVERIFY(client.connectToServer());
    const QByteArray products =
        QStringLiteral("{\"result\":[{\"product_name\":\"产品A\"}]}").toUtf8();
    client.sendReply(QStringLiteral("SessionId:14"), products);
    QTRY_COMPARE(seen.size(), 1);
    client.sendReply(QStringLiteral("SessionId: 17"), "{\"result\":[]}");
    QTRY_COMPARE(seen.size(), 2);
    client.sendReply(QStringLiteral("SessionId:a:b"), "ignored");
    QTRY_COMPARE(Count(log, kIgnoredReply), 1);
    client.sendReply(QStringLiteral("SessionId:15"), "ignored");
    QTRY_COMPARE(Count(log, kIgnoredReply), 2);
    client.sendReply(QStringLiteral("SessionId:14"), "last");
    QTRY_COMPARE(seen.size(), 3);
    QCOMPARE(seen[0], qMakePair(14, QString::fromUtf8(products)));
    QCOMPARE(seen[1], qMakePair(17, QStringLiteral("{\"result\":[]}")));
    QCOMPARE(seen[2], qMakePair(14, QStringLiteral("last")));
  }

  // Malformed input changes nothing and is logged, each read as one; the
  // link reads on. An acknowledgement on an empty queue removes nothing and
  // the next message still goes out once.
  void malformedInputChangesNothing() {
    LogCapture log;
    LinkFixture f;
    QVERIFY(f.ok);
    LinkTestClient client;
    QVERIFY(Connect(client, *f.net, Policy::Never));
    f.para.cntNetEnable = 0;
    client.sendReline();  // clears the flag without a restart
    QTRY_VERIFY(!f.net->isHeartOk);
    f.para.cntNetEnable = 1;
    const QList<QPair<QByteArray, int>> bad{
        // text, reads it takes
        {LinkTestClient::HeartText(false), 1},
        {LinkTestClient::HeartText() + LinkTestClient::AckText(), 1},
        {"POST /heart/\r\n\r\nbody\r\n\r\nmore", 1},
        {QByteArray("\0POST /heart/\r\n\r\n", 18), 1},
        {QByteArray(70000, 'x'), 2},  // at most 65535 bytes a read
        {"\xff\xfe /heart/ \xc3", 1},
    };
    int ignored = 0;
    for (const auto& [text, reads] : bad) {
      client.sendRaw(text);
      ignored += reads;
      QTRY_COMPARE(Count(log, kIgnoredMessage), ignored);
    }
    QVERIFY(!f.net->isHeartOk);
    QVERIFY(ClientActions().isEmpty());
    QVERIFY(f.net->queuedMessages().isEmpty());
    client.sendRaw(LinkTestClient::AckText());  // on an empty queue
    client.sendHeart();
    QTRY_VERIFY(f.net->isHeartOk);
    QVERIFY(f.net->queuedMessages().isEmpty());
    client.setAckPolicy(Policy::Always);
    Queue(*f.net, 5);
    Queue(*f.net, 6);
    QVERIFY(client.waitFrames(2));
    LinkTestClient::spin(300);
    QCOMPARE(Records(client.frames()), (QList<int>{5, 6}));
  }

  // A newer connection replaces the older one, which is closed; the end of
  // the older one never releases the newer.
  void newerConnectionReplacesTheOlder() {
    LogCapture log;
    LinkFixture f;
    QVERIFY(f.ok);
    LinkTestClient first, second;
    QVERIFY(first.connectToServer());
    QTRY_VERIFY(f.net->hasClient());
    QVERIFY(second.connectToServer());
    QTRY_VERIFY(!first.isConnected());
    QVERIFY(log.logged({QStringLiteral("CNT: a newer connection replaces the older one")}));
    LinkTestClient::spin(200);
    QVERIFY(f.net->hasClient());
    QVERIFY(f.net->isHeartOk);
    Queue(*f.net, 3);
    QVERIFY(second.waitFrames(1));
    QCOMPARE(Records(second.frames()), QList<int>{3});
    QVERIFY(first.frames().isEmpty());
  }

  // A client that reads nothing: the first message fills the socket, and
  // its second try is not written on top of what is still unsent, so the
  // socket never holds more than one message; the link keeps serving.
  void clientThatDoesNotReadGetsNothingMore() {
    LogCapture log;
    LinkFixture f;
    QVERIFY(f.ok);
    QTcpSocket silent;
    silent.setReadBufferSize(1);  // takes at most a byte off the kernel
    silent.connectToHost(QHostAddress::LocalHost, CNT_Net::kPort);
    QVERIFY(silent.waitForConnected(10000));
    QTRY_VERIFY(f.net->isHeartOk);
    const QString big(8 * 1024 * 1024, QLatin1Char('x'));  // beyond the socket buffers
    f.net->CNT_SendRecord(QDateTime::currentDateTime(), QStringLiteral("-"), big);
    QTRY_VERIFY_WITH_TIMEOUT(log.logged({QStringLiteral("CNT: the client does not read")}), 20000);
    QVERIFY(f.net->hasClient());
    QCOMPARE(f.net->queuedMessages().size(), 1);
  }

  // The queue keeps at most its bound of messages: beyond, the oldest go
  // and the file log says how many.
  void fullQueueDropsTheOldest() {
    LogCapture log;
    LinkFixture f;
    QVERIFY(f.ok);
    const int bound = 10000;
    for (int i = 0; i < bound + 100; ++i) Queue(*f.net, i);
    const QList<QByteArray> kept = f.net->queuedMessages();
    QCOMPARE(kept.size(), bound);
    QCOMPARE(f.net->droppedMessages(), 100);
    QVERIFY(IsRecord(kept.first().mid(kept.first().indexOf(":..!") + 4), 100));
    QVERIFY(IsRecord(kept.last().mid(kept.last().indexOf(":..!") + 4), bound + 99));
    QVERIFY(log.logged({QStringLiteral("CNT: send queue full"), QStringLiteral(" 1 dropped")}));
    QVERIFY(log.logged({QStringLiteral("CNT: send queue full"), QStringLiteral(" 100 dropped")}));
  }
};

QTEST_GUILESS_MAIN(TestNetLink)
#include "tst_netlink.moc"
