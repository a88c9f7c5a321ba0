/*
 * Checks how network settings are gathered from text files and how commands are run, without
 * touching the real machine. The table-driven test feeds made-up interface text and a kernel card
 * list straight to the parser. A later test puts the same kinds of text in a temporary directory
 * tree and reads them through the link's static calls and its constructor, which must agree. The
 * last one replaces command execution with configured results. The system root variable and the
 * host-action records are shared by the whole process, so they are cleared between uses.
 */
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QTest>

#include "network/netcard.h"
#include "network/network.h"
#include "platform/hostactions/hostactions.h"
#include "tests/support/tempworkdir.h"

using CardMap = QMap<QString, QStringList>;

namespace {

// In the order of the map's values: address, mask, gateway. A card gets these for whatever the
// interface text does not supply.
const QStringList kDefaults{QStringLiteral("192.168.0.5"), QStringLiteral("255.255.255.0"),
                            QStringLiteral("192.168.0.1")};

// The kernel's card list as "/proc/net/dev" shows it, one line per card.
QString ProcNetDev(const QStringList& cards) {
  // The two heading lines hold no colon, whereas in a card line the colon ends the name.
  QString text = QStringLiteral(
      "Inter-|   Receive                            |  Transmit\n"
      " face |bytes    packets errs drop fifo frame |bytes    packets errs\n");
  for (const QString& c : cards) text += QStringLiteral("  %1: 1234 5 0 0 0 0 99 1 0\n").arg(c);
  return text;
}

// A card block as the network page writes it.
QString Block(const QString& card, const QString& address, const QString& mask, const QString& gw) {
  return QStringLiteral("auto %1\niface %1 inet static\naddress %2\nnetmask %3\ngateway %4\n")
      .arg(card, address, mask, gw);
}

// QFile does not create missing directories, so the path is made first. Empty text counts as
// success, since zero bytes written is not an error.
bool Write(const QString& path, const QString& text) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0;
}

}  // namespace

// The network-card map from the interface file and the kernel's card list,
// the host name, and the command runner of the network code.
class TestNetCard : public QObject {
  Q_OBJECT
 private slots:
  // Runs after each slot and each data row, also after a failed one, so a temporary root never
  // reaches the next test.
  void cleanup() { qunsetenv("MOULD_SYSTEM_ROOT"); }

  void cardMap_data() {
    QTest::addColumn<QString>("interfaces");
    QTest::addColumn<QStringList>("kernel");
    QTest::addColumn<CardMap>("expected");
    // These lines end in "\r\n" and the card blocks in "\n", so the first row mixes both endings.
    // The loopback card must not appear in the result.
    const QString lo = QStringLiteral("auto lo\r\niface lo inet loopback\r\n\r\n");
    QTest::newRow("written by the network page")
        << lo + Block("eth0", "10.0.0.2", "255.0.0.0", "10.0.0.1") + "\n" +
               Block("eth1", "172.16.1.9", "255.255.0.0", "172.16.1.1")
        << QStringList{"lo", "eth0", "eth1"}
        << CardMap{{"eth0", {"10.0.0.2", "255.0.0.0", "10.0.0.1"}},
                   {"eth1", {"172.16.1.9", "255.255.0.0", "172.16.1.1"}}};
    // A dhcp block has no address, netmask or gateway line, so all three values stay at the
    // defaults.
    QTest::newRow("dhcp") << "auto eth0\niface eth0 inet dhcp\n"
                          << QStringList{"eth0"} << CardMap{{"eth0", kDefaults}};
    QTest::newRow("only loopback") << "auto lo\niface lo inet loopback\n"
                                   << QStringList{"lo"} << CardMap{};
    QTest::newRow("indented address is misread")
        << "auto eth0\niface eth0 inet static\n    address 10.0.0.2\n"
        << QStringList{"eth0"} << CardMap{{"eth0", {"ess 10.0.0.2", kDefaults[1], kDefaults[2]}}};
    // The block is complete, yet none of its values is taken over for this card.
    QTest::newRow("wireless keeps the defaults")
        << Block("wlan0", "10.1.1.1", "255.0.0.0", "10.1.1.254") << QStringList{"lo", "wlan0"}
        << CardMap{{"wlan0", kDefaults}};
    // The kernel list decides which cards exist: eth1 has a full block but is left out.
    QTest::newRow("card the kernel lacks")
        << Block("eth0", "10.0.0.2", "255.0.0.0", "10.0.0.1") + "\n" +
               Block("eth1", "10.0.1.2", "255.0.0.0", "10.0.1.1")
        << QStringList{"eth0", "lo"} << CardMap{{"eth0", {"10.0.0.2", "255.0.0.0", "10.0.0.1"}}};
    QTest::newRow("kernel card not in the file")
        << QString() << QStringList{"lo", "enp3s0", "wlan1"}
        << CardMap{{"enp3s0", kDefaults}, {"wlan1", kDefaults}};
    // The commented line opens no block, so the address below it belongs to no card.
    QTest::newRow("commented auto line") << "#auto eth0\naddress 10.0.0.2\n"
                                         << QStringList{"eth0"} << CardMap{{"eth0", kDefaults}};
  }
  void cardMap() {
    QFETCH(QString, interfaces);
    QFETCH(QStringList, kernel);
    QFETCH(CardMap, expected);
    QCOMPARE(ParseNetCards(interfaces, ProcNetDev(kernel)), expected);
  }

  void kernelNamesWithoutBlankAfterTheColon() {
    // The name ends at the colon even when a digit follows directly. The extra parentheses keep
    // the macro from splitting its argument at the commas inside the braces.
    QCOMPARE(ParseNetCards(QString(), QStringLiteral("eth0:123 4\nlo:5 6\n")),
             (CardMap{{QStringLiteral("eth0"), kDefaults}}));
  }

  // The link reads the system's files under the system root, and the host
  // name from its "/etc/hostname".
  void systemFilesUnderTheRoot() {
    TempWorkDir wd(false);
    const QString root = wd.filePath(QStringLiteral("root"));
    QVERIFY(Write(root + "/etc/network/interfaces",
                  Block("eth0", "10.0.0.2", "255.0.0.0", "10.0.0.1")));
    QVERIFY(Write(root + "/proc/net/dev", ProcNetDev({"lo", "eth0", "eth2"})));
    QVERIFY(Write(root + "/etc/hostname", QStringLiteral("press-07\n")));
    // The root ends in a slash and the system path begins with one; the next check expects a
    // single slash where they meet.
    qputenv("MOULD_SYSTEM_ROOT", root.toUtf8() + '/');
    QCOMPARE(HostActions::SystemPath(QStringLiteral("/proc/net/dev")), root + "/proc/net/dev");
    const CardMap expected{{"eth0", {"10.0.0.2", "255.0.0.0", "10.0.0.1"}}, {"eth2", kDefaults}};
    QCOMPARE(CNT_Net::getNewNetCardInfo(), expected);
    QCOMPARE(CNT_Net::getNetHostName(), QStringLiteral("press-07"));
    CNT_Net net;  // factory-less directory: the link stays off, the cards are read
    QCOMPARE(net.netCard.cards, expected);
    QCOMPARE(net.netCard.hostName, QStringLiteral("press-07"));
    // Constructing the link fills only netCard; the edit copy stays empty.
    QVERIFY(net.netCardEdit.cards.isEmpty());

    // Without the file the name comes from Qt's own lookup instead.
    QVERIFY(QFile::remove(root + "/etc/hostname"));
    QCOMPARE(CNT_Net::getNetHostName(), QHostInfo::localHostName());
    // With no interface text the kernel's list alone makes the map, so eth0 loses its configured
    // values too.
    QVERIFY(QFile::remove(root + "/etc/network/interfaces"));
    QCOMPARE(CNT_Net::getNewNetCardInfo(), (CardMap{{"eth0", kDefaults}, {"eth2", kDefaults}}));
  }

  // Commands run as argument lists through the host-actions layer: recorded,
  // the configured output returned; one that cannot start gives nothing.
  void commandsGoThroughTheHostActions() {
    TempWorkDir wd(false);
    HostActions::clearRecorded();
    HostResult printed;
    printed.output = "inet 10.0.0.2/8\n";
    HostActions::setResult(QStringLiteral("ip"), printed);
    // The semicolon has no effect because no shell parses the text: the third argument stays
    // whole, and the record quotes it to show that.
    QCOMPARE(cls_cmd(QStringLiteral("ip"), {QStringLiteral("addr"), QStringLiteral("show"),
                                            QStringLiteral("eth0; reboot")}),
             QByteArray("inet 10.0.0.2/8\n"));
    QCOMPARE(HostActions::recorded(), QStringList{QStringLiteral("ip addr show 'eth0; reboot'")});
    HostResult missing;
    // The failed start outweighs the configured output, which must not be returned.
    missing.started = false;
    missing.output = "never shown";
    HostActions::setResult(QStringLiteral("ping"), missing);
    QCOMPARE(cls_cmd(QStringLiteral("ping"), {QStringLiteral("-c1"), QStringLiteral("10.0.0.1")}),
             QByteArray());
    QCOMPARE(cls_cmd(QStringLiteral("true"), {}), QByteArray());
    HostActions::clearResults();
  }
};

QTEST_GUILESS_MAIN(TestNetCard)
#include "tst_netcard.moc"
