/*
 * Exercises the conversions between the program's values and the bytes on the wire, in both
 * directions. Outgoing, a form or JSON text is built and then wrapped with its kind and byte
 * count. Incoming, the bytes of one read are decoded to text, and such text is parsed into a kind,
 * a session number and a body. The last table decides which peer addresses are served. The slots
 * share no state and can run in any order.
 */
#include <QHostAddress>
#include <QTest>

#include <cjson/cJSON.h>

#include <memory>

#include "network/clientmessage.h"
#include "network/netforms.h"
#include "network/netframe.h"
#include "network/network.h"

// Lets the enum be a column of test data. The macro has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(ClientReply)

namespace {
using Json = std::unique_ptr<cJSON, void (*)(cJSON*)>;
// The returned pointer owns the whole tree: cJSON_Delete also frees the items added to it, so they
// must not be freed separately.
Json Object() { return Json(cJSON_CreateObject(), cJSON_Delete); }
}  // namespace

// The link's wire formats, apart from any socket: the frames the monitor
// sends and the messages the client sends back.
class TestNetCodecs : public QObject {
  Q_OBJECT
 private slots:
  void frames_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("frame");
    // An empty body still gets a complete header, with a count of 0.
    QTest::newRow("empty body") << 14 << QString() << QByteArray("14:0:..!");
    QTest::newRow("ascii") << 1 << QStringLiteral("device_id=p7")
                           << QByteArray("1:12:..!device_id=p7");
    // "产品A": three bytes for each Chinese character, one for the letter.
    QTest::newRow("utf-8 counts bytes") << 15 << QStringLiteral("product=产品A")
                                        << QByteArray(
                                               "15:15:..!product=\xe4\xba\xa7\xe5\x93\x81"
                                               "A");
    // The body is not escaped, although it contains the header's own separator. Its end follows
    // from the count alone: "a:1:..!b!" is 9 bytes.
    QTest::newRow("header characters in the body")
        << 16 << QStringLiteral("a:1:..!b!") << QByteArray("16:9:..!a:1:..!b!");
  }
  void frames() {
    QFETCH(int, kind);
    QFETCH(QString, body);
    QFETCH(QByteArray, frame);
    QCOMPARE(NetFrame::Frame(kind, body), frame);
  }

  // A JSON body is cJSON's formatted print; numbers print without a
  // fraction, 13-digit times included; the Latin-1 helper turns what
  // Latin-1 cannot hold into "?"; the header counts the UTF-8 bytes.
  void jsonBody() {
    Json doc = Object();
    CNT_Net::ccJSON_AddItemToObject(doc.get(), "device_id", QStringLiteral("press-07"));
    // cJSON stores numbers as double, which holds a 13-digit integer exactly.
    CNT_Net::ccJSON_AddItemToObject(doc.get(), "utc", 1700000000123L);
    CNT_Net::ccJSON_AddItemToObject(doc.get(), "count", -3L);
    CNT_Net::ccJSON_AddItemToObject(doc.get(), "latin", QStringLiteral("eth0 产"));
    // Added as raw UTF-8, past the Latin-1 helper, so the characters survive. The literal is split
    // before "A" because that letter is a hex digit and would be read as part of the escape
    // "\x93".
    cJSON_AddStringToObject(doc.get(), "product_name",
                            "\xe4\xba\xa7\xe5\x93\x81"
                            "A");
    const QString text = NetFrame::JsonText(doc.get());
    QCOMPARE(text, QStringLiteral("{\n\t\"device_id\":\t\"press-07\",\n\t\"utc\":\t1700000000123,\n"
                                  "\t\"count\":\t-3,\n\t\"latin\":\t\"eth0 ?\",\n"
                                  "\t\"product_name\":\t\"产品A\"\n}"));
    const QByteArray frame = NetFrame::Frame(CNT_MsgKind::StatisticsOnce, text);
    // The first ":..!" is the header's, and the body starts after its 4 characters.
    const QByteArray body = frame.mid(frame.indexOf(":..!") + 4);
    QVERIFY(frame.startsWith("18:" + QByteArray::number(body.size()) + ":..!"));
    // Two characters become six bytes, so the body is 4 longer than the text; a header counting
    // characters would come out short.
    QVERIFY(body.size() > text.size());  // the Chinese characters take 3 bytes each
    QCOMPARE(NetFrame::JsonText(nullptr), QString());
  }

  void formBodies() {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(1700000000123LL, Qt::UTC);
    // Values are inserted as they stand, so the "=" and "&" of the description reach the client
    // unescaped. The time keeps its milliseconds.
    QCOMPARE(NetForms::RecordBody(QStringLiteral("press-07"), QStringLiteral("Advanced"), t,
                                  QStringLiteral("a=b & c")),
             QStringLiteral(
                 "device_id=press-07&operater=Advanced&utc=1700000000123&description=a=b & c"));
    QCOMPARE(NetForms::SaveNgVideoBody(QStringLiteral("p"), 1, QStringLiteral("产品A"), 0),
             QStringLiteral("device_id=p&camera_id=1&product=产品A&isng=0"));
    // The check number is written as passed in, without a shift to counting from one.
    QCOMPARE(NetForms::TelInfoBody(QStringLiteral("p"), 2, 5, QStringLiteral("Li"),
                                   QStringLiteral("139")),
             QStringLiteral("device_id=p&check_id=2&product_count=5&worker_name=Li&mobile=139"));
  }

  // A text is valid when exactly one blank line divides head from body. The first line then
  // decides the kind, and whatever is not recognised becomes a Session with number 0 unless a
  // session line gives another.
  void clientMessages_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<ClientReply>("kind");
    QTest::addColumn<int>("session");
    QTest::addColumn<QString>("body");
    const auto S = ClientReply::Session;
    QTest::newRow("ack") << "POST /back/ HTTP/1.1\r\nHost: x\r\n\r\n"
                         << true << ClientReply::Ack << 0 << "";
    QTest::newRow("ack is case-sensitive") << "POST /BACK/ HTTP/1.1\r\n\r\n"
                                           << true << S << 0 << "";
    QTest::newRow("heart") << "POST /heart/ HTTP/1.1\r\n\r\n"
                           << true << ClientReply::Heart << 0 << "";
    QTest::newRow("heart without blank line") << "POST /heart/ HTTP/1.1\r\n"
                                              << false << S << 0 << "";
    // Only the path counts: GET is accepted here just as POST is above.
    QTest::newRow("reline") << "GET /reline/\r\n\r\n" << true << ClientReply::Reline << 0 << "";
    // The path stands in the second line, where it is not looked for.
    QTest::newRow("first line decides") << "HTTP/1.1 200\r\n/back/\r\n\r\n" << true << S << 0 << "";
    // With both paths in the first line the acknowledgement is chosen, whichever comes first.
    QTest::newRow("ack before heart") << "/heart/ /back/\r\n\r\n"
                                      << true << ClientReply::Ack << 0 << "";
    QTest::newRow("session 14") << "HTTP/1.1 200 OK\r\nSessionId:14\r\n\r\n{\"result\":[]}" << true
                                << S << 14 << "{\"result\":[]}";
    QTest::newRow("session blank 17")
        << "HTTP/1.1 200 OK\r\nSessionId: 17\r\n\r\nx" << true << S << 17 << "x";
    // Splitting at colons gives three parts instead of two, so the line is passed over and the
    // number stays 0.
    QTest::newRow("session two colons") << "R\r\nSessionId:a:b\r\n\r\nx" << true << S << 0 << "x";
    // A passed-over line does not end the search; the well-formed one after it still counts.
    QTest::newRow("two colons then one")
        << "R\r\nSessionId:1:2\r\nSessionId:14\r\n\r\nx" << true << S << 14 << "x";
    QTest::newRow("last line wins")
        << "R\r\nSessionId:14\r\nSessionId:17\r\n\r\nx" << true << S << 17 << "x";
    QTest::newRow("not a number") << "R\r\nSessionId:abc\r\n\r\nx" << true << S << 0 << "x";
    QTest::newRow("no session line") << "HTTP/1.1 200 OK\r\n\r\nbody" << true << S << 0 << "body";
    // Two blank lines make the whole read invalid, so neither message is acted on.
    QTest::newRow("two messages in one read") << "POST /back/\r\n\r\nPOST /heart/\r\n\r\n"
                                              << false << S << 0 << "";
    // The same rule applies to a reply whose body contains a blank line.
    QTest::newRow("body with blank line")
        << "R\r\nSessionId:14\r\n\r\na\r\n\r\nb" << false << S << 0 << "";
    QTest::newRow("empty") << "" << false << S << 0 << "";
    // The smallest valid text: head and body are both empty.
    QTest::newRow("only blank line") << "\r\n\r\n" << true << S << 0 << "";
  }
  void clientMessages() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(ClientReply, kind);
    QFETCH(int, session);
    QFETCH(QString, body);
    const ClientMessage m = ParseClientMessage(text);
    QCOMPARE(m.valid, valid);
    // For invalid rows the remaining columns are only fillers and are not compared.
    if (!valid) return;
    QCOMPARE(m.kind, kind);
    QCOMPARE(m.session, session);
    QCOMPARE(m.body, body);
  }

  void readsEndAtTheFirstZeroByte() {
    // The length is given because the constructor would otherwise stop at the zero byte itself: 6
    // bytes of text, the zero and 4 of "junk" make 11.
    QCOMPARE(DecodeClientRead(QByteArray("a\r\n\r\nb\0junk", 11)), QStringLiteral("a\r\n\r\nb"));
    QCOMPARE(DecodeClientRead("\xe4\xba\xa7"), QStringLiteral("产"));
    // A zero in first place leaves nothing, whatever follows it.
    QCOMPARE(DecodeClientRead(QByteArray("\0x", 2)), QString());
  }

  void onlyLoopbackPeersAreServed_data() {
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("served");
    QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
    // The whole 127.x.x.x range counts as loopback, not just 127.0.0.1.
    QTest::newRow("127.1.2.3") << "127.1.2.3" << true;
    QTest::newRow("::1") << "::1" << true;
    // An IPv6 socket can report an IPv4 peer in this mapped form, so the address inside decides:
    // loopback is served, the mapped LAN address below is not.
    QTest::newRow("mapped loopback") << "::ffff:127.0.0.1" << true;
    QTest::newRow("lan") << "192.168.0.5" << false;
    QTest::newRow("mapped lan") << "::ffff:192.168.0.5" << false;
    QTest::newRow("v6 lan") << "fe80::1" << false;
  }
  void onlyLoopbackPeersAreServed() {
    QFETCH(QString, peer);
    QFETCH(bool, served);
    QCOMPARE(CNT_Net::IsServedPeer(QHostAddress(peer)), served);
  }
};

// Needs only a core application, so the test runs without a display.
QTEST_GUILESS_MAIN(TestNetCodecs)
#include "tst_netcodecs.moc"
