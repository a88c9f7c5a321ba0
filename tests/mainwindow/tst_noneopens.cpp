#include <QTest>

#include "app/mojuwizard.h"
#include "cameras/camerasdk.h"
#include "cameras/cammerwidget.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/savefailimage.h"
#include "tests/mainwindow/startupfixture.h"

// Mended: cameras are found but none opens (both positions are bound to
// serials no attached camera carries). The monitor falls back to two views
// without a camera SDK at the resolution found, and both views are complete:
// the second one, whose camera did not open, is completed without a camera.
class TestNoCameraOpens : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void fallsBackToTwoCompleteViews();

 private:
  StartupFixture* f = nullptr;
  MoJuWizard* win = nullptr;
};

void TestNoCameraOpens::initTestCase() {
  f = new StartupFixture;
  QVERIFY(f->useCameras(QStringLiteral(
      R"({"commandFile": "", "cameras": [
      {"serial": "SIMCAM-000A", "width": 320, "height": 240, "fps": 0},
      {"serial": "SIMCAM-000B", "width": 320, "height": 240, "fps": 0}]})")));
  f->setSerial(0, QStringLiteral("ELSEWHERE-1"));
  f->setSerial(1, QStringLiteral("ELSEWHERE-2"));
  win = f->start(0);  // no: the serials stay
  QVERIFY(win);
}

void TestNoCameraOpens::fallsBackToTwoCompleteViews() {
  QCOMPARE(gFindCamera, 2);
  QCOMPARE(gCameraID, static_cast<int>(CameraSdk::None));
  QCOMPARE(numCamera, 2);
  QCOMPARE(gImageW, 320);  // the resolution found at discovery is kept
  QCOMPARE(gImageH, 240);
  QCOMPARE(f->questions(), QStringList{LanStr(134)});
  QCOMPARE(f->serialRow(0), QStringLiteral("ELSEWHERE-1"));
  const QStringList records = f->records();
  QCOMPARE(records.filter(QStringLiteral("Mind Fail = -1")).size(), 2);
  QVERIFY(records.contains(LanStr(150).arg(2)));
  for (int k = 0; k < 2; ++k) {
    CammerWidget* v = win->pCammer[k];
    QVERIFY(!win->isCameraOpen[k]);
    QVERIFY(v->isComplete());
    QVERIFY(v->pCurFrame && v->pDetectFrame && v->pDiffImage && v->pRecong && v->pLiveData &&
            v->pEditData && v->ppTemplate[0]);
    // The ring of recent NG frames and the ignore bitmaps come on first use.
    QVERIFY(!v->pRecentNg[7][4]);
    QVERIFY(v->IgnoreBitmap(7) && v->RecentNgFrame(7, 4));
    QCOMPARE(v->templateCount[0], 1);
    QVERIFY(!v->isHidden());
    QVERIFY(gpFailImage[k][0][0]);
  }
  // The cycle runs over both views without touching a missing buffer.
  win->ResetRun();
  QTest::qWait(30);
  QVERIFY(win->pRunTimer->isActive());
}

QTEST_MAIN(TestNoCameraOpens)
#include "tst_noneopens.moc"
