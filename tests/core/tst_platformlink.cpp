#include <QTest>

#include "core/globals.h"
#include "core/platformlink.h"
#include "core/wizardpara.h"

// The core built without the link's library: there is no platform link, so
// nothing may be sent whatever the settings say.
class TestPlatformLink : public QObject {
  Q_OBJECT
 private slots:
  void noLinkMeansNoSend_data() {
    QTest::addColumn<int>("linkOn");
    QTest::newRow("link on") << 1;
    QTest::newRow("link off") << 0;
  }
  void noLinkMeansNoSend() {
    QFETCH(int, linkOn);
    WizardPara para;
    para.cntNetEnable = linkOn;
    gpWPara = &para;
    QCOMPARE(PlatformLink::Current(), nullptr);
    QVERIFY(!PlatformLink::MaySend(false));
    QVERIFY(!PlatformLink::MaySend(true));
    gpWPara = nullptr;
  }
};

QTEST_GUILESS_MAIN(TestPlatformLink)
#include "tst_platformlink.moc"
