#include <QMutexLocker>
#include <QTest>
#include <QTimer>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "app/mojuwizard.h"
#include "cameras/cameraidentity.h"
#include "cameras/camerasdk.h"
#include "cameras/camerathread.h"
#include "cameras/cammerwidget.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/wizardpara.h"
#include "tests/mainwindow/startupfixture.h"
#include "widgets/indexbutton.h"

namespace {

const QString kSerialA = QStringLiteral("SIMCAM-000A");
const QString kSerialB = QStringLiteral("SIMCAM-000B");

// Two grey MV cameras of 640 x 480, each showing its own picture.
QString TwoCameras() {
  return QStringLiteral(
             R"({"commandFile": "", "version": "camsim test SDK", "cameras": [
      {"serial": "%1", "width": 640, "height": 480, "fps": 50, "frames": ["a.png"], "frameMode": "hold", "upsideDown": true},
      {"serial": "%2", "width": 640, "height": 480, "fps": 50, "frames": ["b.png"], "frameMode": "hold", "upsideDown": true}]})")
      .arg(kSerialA, kSerialB);
}

cv::Mat Flat(int value) { return cv::Mat(480, 640, CV_8UC1, cv::Scalar(value)); }

}  // namespace

// The start-up with two simulated cameras whose serials are bound to the
// positions in swapped order: each position opens its own camera, the views
// are complete and take frames, and the record tells two cameras.
class TestSimulatedCameras : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void serialsBindThePositions();
  void viewsAreCompleteAndTakeFrames();
  void startupRecords();
  void serialCheckFindsAnExchangedCamera();
  void tapsCallThePanelThenEnlargeTheCamera();

 private:
  StartupFixture* f = nullptr;
  MoJuWizard* win = nullptr;
};

void TestSimulatedCameras::initTestCase() {
  f = new StartupFixture;
  cv::imwrite(f->wd.filePath(QStringLiteral("a.png")).toStdString(), Flat(40));
  cv::imwrite(f->wd.filePath(QStringLiteral("b.png")).toStdString(), Flat(200));
  QVERIFY(f->useCameras(TwoCameras()));
  f->setSerial(0, kSerialB);
  f->setSerial(1, kSerialA);
  win = f->start(0);
  QVERIFY(win);
}

void TestSimulatedCameras::serialsBindThePositions() {
  QCOMPARE(gCameraID, static_cast<int>(CameraSdk::Mv));
  QCOMPARE(gFindCamera, 2);
  QCOMPARE(gpWPara->serialCount, 2);
  QVERIFY(f->questions().isEmpty());  // the count matches: nothing asked
  std::string serial;
  QCOMPARE(win->pCammer[0]->ReadSerial(&serial), 0);
  QCOMPARE(QString::fromStdString(serial), kSerialB);
  QCOMPARE(win->pCammer[1]->ReadSerial(&serial), 0);
  QCOMPARE(QString::fromStdString(serial), kSerialA);
  const QStringList records = f->records();
  QVERIFY(records.contains(QStringLiteral("Mind Open 1 = %1").arg(kSerialB)));
  QVERIFY(records.contains(QStringLiteral("Mind Open 2 = %1").arg(kSerialA)));
  // Binding again (as resampling does) stores the cameras now in view.
  gCamNO[0] = 1;
  gCamNO[1] = 0;
  SaveSN(0);
  QCOMPARE(f->serialRow(0), kSerialA);
  QCOMPARE(f->serialRow(1), kSerialB);
  QCOMPARE(f->serialRow(2), QStringLiteral("0"));
  gCamNO[0] = 0;
  gCamNO[1] = 1;
  SaveSN(0);
  QCOMPARE(f->serialRow(0), kSerialB);
  QCOMPARE(f->serialRow(1), kSerialA);
}

void TestSimulatedCameras::viewsAreCompleteAndTakeFrames() {
  QCOMPARE(numCamera, 2);
  QCOMPARE(win->showCamera, 2);
  QCOMPARE(gImageW, 640);
  QCOMPARE(gImageH, 480);
  for (int k = 0; k < 2; ++k) {
    QVERIFY(win->isCameraOpen[k]);
    QVERIFY(win->pCammer[k]->isComplete());
    QVERIFY(win->pCammer[k]->pCamThread && win->pCammer[k]->pCamThread->isRunning());
  }
  for (int k = 2; k < kMaxCameras; ++k)
    QVERIFY(!win->isCameraOpen[k] && !win->pCammer[k]->isComplete());
  // The cycle takes the frames over: view 0 shows camera B's picture.
  QVERIFY(QTest::qWaitFor([&] { return win->frameCount[0] > 0 && win->frameCount[1] > 0; }, 10000));
  QCOMPARE(win->pCammer[0]->meanGray, 200);
  QCOMPARE(win->pCammer[1]->meanGray, 40);
  QCOMPARE(int(win->pCammer[0]->pViewFrame[gImageLen / 2]), 200);
}

void TestSimulatedCameras::startupRecords() {
  const QStringList records = f->records();
  QVERIFY2(records.contains(LanStr(150).arg(2)), qPrintable(records.join(QLatin1Char('|'))));
  QVERIFY(records.contains(QStringLiteral("camsim test SDK")));
  QCOMPARE(f->reboots(), 0);
}

void TestSimulatedCameras::serialCheckFindsAnExchangedCamera() {
  // All serials as stored: one round, nothing found.
  win->checkSNRounds = 1;
  win->pCheckSNTimer->start();
  win->ChecSN();
  QVERIFY(!win->pCheckSNTimer->isActive());
  QVERIFY(f->records().filter(QStringLiteral("Exchange")).isEmpty());
  // Camera B (position 0) now answers with another serial.
  QCOMPARE(f->sim.command("serial 1 SIMCAM-OTHER"), std::string("ok"));
  win->checkSNRounds = 5;
  win->pCheckSNTimer->start();
  win->ChecSN();
  QVERIFY(!win->pCheckSNTimer->isActive());
  QVERIFY(
      f->records().contains(QStringLiteral("Mind = 0, Exchange %1 - SIMCAM-OTHER").arg(kSerialB)));
}

// The operator taps the camera grid: the first tap calls the side panel up
// (its auto-hide timer running), the next enlarges the tapped camera to the
// whole screen.
void TestSimulatedCameras::tapsCallThePanelThenEnlargeTheCamera() {
  win->show();
  QVERIFY(QTest::qWaitForWindowExposed(win));
  IndexButton* panel = win->pIndexButton;
  QCOMPARE(win->showCamera, 2);
  QVERIFY(!panel->isVisible());
  CammerWidget* second = win->pCammer[1];
  QCOMPARE(second->geometry(), QRect(gShowW / 2, 0, gShowW / 2, gShowH));

  QTest::mouseClick(second, Qt::LeftButton, {}, second->rect().center());
  QVERIFY(panel->GetShowFlag());
  QVERIFY(panel->isVisible());
  QVERIFY(panel->pHideTimer->isActive());
  QCOMPARE(win->showCamera, 2);
  QVERIFY(win->pCammer[0]->isVisible());

  QTest::mouseClick(second, Qt::LeftButton, {}, second->rect().center());
  QCOMPARE(win->showCamera, 1);
  QCOMPARE(second->geometry(), QRect(0, 0, gShowW, gShowH));
  QVERIFY(second->isVisible());
  QVERIFY(!win->pCammer[0]->isVisible());
}

QTEST_MAIN(TestSimulatedCameras)
#include "tst_simcameras.moc"
