#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "core/globals.h"
#include "core/platformlink.h"
#include "core/wizardpara.h"
#include "network/network.h"
#include "platform/hostactions/hostactions.h"
#include "tests/support/linkfixture.h"
#include "tests/support/tempworkdir.h"

// The platform link as the core sees it: its start-up switch, and the gating
// every caller applies before sending.
class TestNetSeam : public QObject {
  Q_OBJECT
 private slots:
  void init() { HostActions::clearRecorded(); }

  void switchOffLeavesTheServerClosed() {
    TempWorkDir wd;
    CNT_Net net;
    QVERIFY(!net.isOpen);
    QVERIFY(!QFileInfo::exists(QStringLiteral("cnt_net/data")));
  }

  void switchOnOpensTheServer() {
    TempWorkDir wd;
    QVERIFY(SetLinkRow(QStringLiteral("PARAM.db"), kLinkOnRow));
    QVERIFY(QDir().mkpath(QStringLiteral("cnt_net")));
    QFile stale(QStringLiteral("cnt_net/chknettimes"));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    CNT_Net net;
    QVERIFY(net.isOpen);
    QVERIFY(QFileInfo(QStringLiteral("cnt_net/data")).isDir());
    QVERIFY(!QFileInfo::exists(QStringLiteral("cnt_net/chknettimes")));
  }

  void missingDatabaseIsNotCreated() {
    TempWorkDir wd;
    QVERIFY(QFile::remove(QStringLiteral("PARAM.db")));
    CNT_Net net;
    QVERIFY(!net.isOpen);
    QVERIFY(!QFileInfo::exists(QStringLiteral("PARAM.db")));
  }

  void gating_data() {
    QTest::addColumn<int>("linkOn");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("heart");
    QTest::addColumn<bool>("mayRecord");  // sends that need no heartbeat
    QTest::addColumn<bool>("mayOther");   // every other send
    QTest::newRow("all on") << 1 << true << true << true << true;
    QTest::newRow("no client") << 1 << true << false << true << false;
    QTest::newRow("server closed") << 1 << false << true << false << false;
    QTest::newRow("link off") << 0 << true << true << false << false;
  }
  void gating() {
    QFETCH(int, linkOn);
    QFETCH(bool, open);
    QFETCH(bool, heart);
    QFETCH(bool, mayRecord);
    QFETCH(bool, mayOther);
    TempWorkDir wd;
    WizardPara para;
    para.cntNetEnable = linkOn;
    gpWPara = &para;
    CNT_Net net;
    net.isOpen = open;
    net.isHeartOk = heart;
    gpNet = &net;
    QCOMPARE(CNT_Net::MaySend(false), mayRecord);
    QCOMPARE(CNT_Net::MaySend(true), mayOther);
    gpNet = nullptr;
    gpWPara = nullptr;
  }

  // The core reaches the link only as PlatformLink::Current(): whatever
  // gpNet holds, and nothing while it holds nothing.
  void coreSendsToTheLinkGpNetHolds() {
    TempWorkDir wd;
    WizardPara para;
    para.cntNetEnable = 1;
    gpWPara = &para;
    CNT_Net net;
    net.isOpen = net.isHeartOk = true;
    gpNet = nullptr;
    QCOMPARE(PlatformLink::Current(), nullptr);
    QVERIFY(!PlatformLink::MaySend(false));
    gpNet = &net;
    QCOMPARE(PlatformLink::Current(), static_cast<PlatformLink*>(&net));
    QVERIFY(PlatformLink::MaySend(true));
    PlatformLink::Current()->CNT_SendAlarmPic(QStringLiteral("/pictures/ng.jpg"));
    const auto calls = net.unbuiltCalls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].kind, QStringLiteral("CNT_SendAlarmPic"));
    QCOMPARE(calls[0].args, QVariantList{QStringLiteral("/pictures/ng.jpg")});
    gpNet = nullptr;
    QCOMPARE(PlatformLink::Current(), nullptr);
    gpWPara = nullptr;
  }

  // A record is queued as its frame: kind 1, the UTF-8 byte count, the
  // form text with the device identity, unescaped.
  void recordIsQueuedAsItsFrame() {
    LinkFixture f;
    QVERIFY(f.ok);
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(1700000000123LL, Qt::UTC);
    f.net->CNT_SendRecord(t, QStringLiteral("Advanced"), QStringLiteral("a=b & c 产品"));
    const QByteArray body =
        QStringLiteral(
            "device_id=press-07&operater=Advanced&utc=1700000000123&description=a=b & c 产品")
            .toUtf8();
    QCOMPARE(f.net->queuedMessages(),
             QList<QByteArray>{"1:" + QByteArray::number(body.size()) + ":..!" + body});
  }

  // The client program starts as an argument list, never through a shell,
  // only when its file exists; a restart ends the copy started before.
  void clientStartsOnlyWhenItsFileExists() {
    TempWorkDir wd;
    CNT_Net net;
    net.CNT_ReStart();
    QVERIFY(HostActions::recorded().isEmpty());
    QVERIFY(QDir().mkpath(QStringLiteral("cnt_net")));
    QFile client(QStringLiteral("cnt_net/runNetClient.py"));
    QVERIFY(client.open(QIODevice::WriteOnly));
    client.close();
    net.CNT_ReStart();
    const QString started = QStringLiteral("started python3.4 ./cnt_net/runNetClient.py");
    const QString stopped = QStringLiteral("stopped python3.4 ./cnt_net/runNetClient.py");
    QCOMPARE(HostActions::recorded(), QStringList{started});
    net.CNT_ReStart();
    QCOMPARE(HostActions::recorded(), (QStringList{started, stopped, started}));
  }
};

QTEST_GUILESS_MAIN(TestNetSeam)
#include "tst_netseam.moc"
