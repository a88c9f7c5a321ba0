/*
 * Feeds made-up interface tables, held in strings, to the function that lists interface names and
 * the one that picks those to reset, and compares both results, order included, with each row's
 * expected lists.
 */
#include <QTest>

#include "cameras/netdevlist.h"

namespace {

// The kernel's two header lines.
const QString kHeader = QStringLiteral(
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls "
    "carrier compressed\n");

QString Line(const QString& name,
             const QString& counters = QStringLiteral("    3267      29    0    0")) {
  // rightJustified pads but does not cut: "lo" gets four blanks in front, while "enp3s0" already
  // fills the six columns and gets none.
  return QStringLiteral("%1:%2\n").arg(name.rightJustified(6), counters);
}

}  // namespace

// The interface names of the kernel's interface table and the ones the
// lost-camera recovery resets.
class TestNetDevList : public QObject {
  Q_OBJECT
 private slots:
  void names_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("cycled");
    QTest::newRow("empty") << QString() << QStringList() << QStringList();
    QTest::newRow("header only") << kHeader << QStringList() << QStringList();
    QTest::newRow("panel") << kHeader + Line("lo") + Line("eth0") + Line("eth1") + Line("wlo1")
                           << QStringList{"lo", "eth0", "eth1", "wlo1"}
                           << QStringList{"eth0", "eth1"};
    // Large counters leave no blank between the colon and the first number.
    QTest::newRow("counter against the colon")
        << kHeader + Line("enp3s0", "123456789 12 0 0") + Line("lo", "9 1 0 0")
        << QStringList{"enp3s0", "lo"} << QStringList{"enp3s0"};
    // Expects "lo" anywhere in a name to keep it off the reset list, as with wlo1 above.
    QTest::newRow("names containing lo")
        << kHeader + Line("lo0") + Line("eth0") + Line("vlogw")
        << QStringList{"lo0", "eth0", "vlogw"} << QStringList{"eth0"};
    // eth9 has nothing before it and belongs in neither list; the unpadded enp3s0 row above at
    // least follows a newline.
    QTest::newRow("name at the very start is not preceded by blanks")
        << QStringLiteral("eth9: 1 2\n  eth0: 1 2\n") << QStringList{"eth0"} << QStringList{"eth0"};
  }
  void names() {
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QFETCH(QStringList, cycled);
    // A mismatch here ends the row, leaving the reset list unchecked.
    QCOMPARE(NetDevInterfaceNames(text), names);
    QCOMPARE(NetDevInterfacesToCycle(text), cycled);
  }
};

QTEST_APPLESS_MAIN(TestNetDevList)
#include "tst_netdevlist.moc"
