#include <QTest>

#include "app/mojuwizard.h"
#include "cameras/camerasdk.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/wizardpara.h"
#include "tests/mainwindow/startupfixture.h"

// Built twice: MM_ANSWER 1 answers the question yes, 0 no.
#ifndef MM_ANSWER
#error "MM_ANSWER must be 0 or 1"
#endif

namespace {
const QStringList kStored = {QStringLiteral("SIMCAM-000A"), QStringLiteral("SIMCAM-000B"),
                             QStringLiteral("SIMCAM-000C")};
}

// Three serials are stored but two cameras are found: the operator is asked
// (entry 360) whether to clear the serials. Yes clears every row and asks
// the host-actions layer for a reboot; no leaves them.
class TestCameraCountChanged : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void questionAndOutcome();

 private:
  StartupFixture* f = nullptr;
  MoJuWizard* win = nullptr;
};

void TestCameraCountChanged::initTestCase() {
  f = new StartupFixture;
  QVERIFY(f->useCameras(QStringLiteral(
      R"({"commandFile": "", "cameras": [
      {"serial": "SIMCAM-000A", "width": 320, "height": 240, "fps": 0},
      {"serial": "SIMCAM-000B", "width": 320, "height": 240, "fps": 0}]})")));
  for (int k = 0; k < kStored.size(); ++k) f->setSerial(k, kStored[k]);
  f->queueAnswer(MM_ANSWER);
  win = f->start(MM_ANSWER);
  QVERIFY(win);
}

void TestCameraCountChanged::questionAndOutcome() {
  QCOMPARE(gCameraID, static_cast<int>(CameraSdk::Mv));
  QCOMPARE(gFindCamera, 2);
  QCOMPARE(gpWPara->serialCount, 3);
  QCOMPARE(numCamera, 2);
  QCOMPARE(f->questions(), QStringList{LanStr(360)});
  const QStringList records = f->records();
  if (MM_ANSWER == 1) {
    for (int k = 0; k < kMaxCameras; ++k) QCOMPARE(f->serialRow(k), QStringLiteral("0"));
    QVERIFY(records.contains(QStringLiteral("Save SN 1: 0")));
    QVERIFY(records.contains(QStringLiteral("Save SN 2: 0")));
    QCOMPARE(f->reboots(), 1);
    QVERIFY(StartupFixture::hostActions().contains(QStringLiteral("reboot")));
  } else {
    for (int k = 0; k < kStored.size(); ++k) QCOMPARE(f->serialRow(k), kStored[k]);
    QVERIFY(records.filter(QStringLiteral("Save SN")).isEmpty());
    QCOMPARE(f->reboots(), 0);
    QVERIFY(!StartupFixture::hostActions().contains(QStringLiteral("reboot")));
  }
  // Either way the start-up went on to its end.
  QVERIFY(records.contains(LanStr(150).arg(2)));
}

QTEST_MAIN(TestCameraCountChanged)
#include "tst_cameracount.moc"
