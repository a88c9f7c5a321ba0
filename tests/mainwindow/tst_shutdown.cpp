#include <QMutexLocker>
#include <QTest>

#include "app/mojuwizard.h"
#include "cameras/camerathread.h"
#include "cameras/cammerwidget.h"
#include "core/controlport.h"
#include "core/globals.h"
#include "core/savefailimage.h"
#include "core/wizardpara.h"
#include "tests/mainwindow/cyclerig.h"

// The end of the process: the monitor's worker threads are ended before the
// libraries they use are torn down, and the last cycle's NG image is still
// written. Left running, the result-image thread went on encoding a JPEG
// while the image plug-ins were unloaded and the process crashed on exit.
namespace {

const QRect kArea(60, 60, 100, 100);
}  // namespace

class TestShutdown : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void stopThreadsEndsEveryWorker();

 private:
  CycleRig* rig = nullptr;  // never freed, like the monitor's own objects
  MoJuWizard* win = nullptr;
};

void TestShutdown::initTestCase() {
  rig = new CycleRig;
  win = rig->start(1,
                   [](WizardPara& p) {
                     p.machineMode = Standard;
                     p.trigInDelay[0] = 0;
                     p.enableProductDetect = 1;
                   },
                   {CycleRig::Roi{0, 0, kArea, 0}});
  QVERIFY(win);
  QVERIFY(!rig->writePicture(QStringLiteral("bad.png"), {kArea}).isEmpty());
  rig->setInputs(kDoorClosed);
  QVERIFY(rig->inputsSeen());
}

void TestShutdown::stopThreadsEndsEveryWorker() {
  CammerWidget* view = win->pCammer[0];
  QVERIFY(view && view->isOpen());
  QVERIFY(view->pCamThread && view->pCamThread->isRunning());
  QVERIFY(gpSaveFialImageThread->isRunning());
  QVERIFY(gpControlIO->pIOThread->isRunning());
  const int ngImages = rig->resultImages(1, 1, true).size();

  // A product NG, its held image queued when the safety door has been
  // opened and closed on a good part; the end comes as soon as it is queued
  // (perhaps already written).
  QVERIFY(rig->show(0, QStringLiteral("bad.png")));
  const qint64 t0 = rig->raise(IoInput::Open);
  QVERIFY(rig->waitOutputs(AlarmOn, t0));
  const qint64 tOpen = rig->lower(IoInput::Safety);
  QVERIFY(rig->waitOutputs([](int w) { return !AlarmOn(w); }, tOpen));
  QVERIFY(rig->show(0, QStringLiteral("good.png")));
  const qint64 tClose = rig->raise(IoInput::Safety);
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w) && !AlarmOn(w); }, tClose));
  const auto queued = [] {
    QMutexLocker lock(pMutexSaveFail);
    return gisSaveFail[0][0][0];
  };
  QVERIFY(QTest::qWaitFor(
      [&] { return queued() || rig->resultImages(1, 1, true).size() > ngImages; }, 15000));
  win->StopThreads();

  QVERIFY(gpSaveFialImageThread->isFinished());
  QVERIFY(gpControlIO->pIOThread->isFinished());
  QVERIFY(!view->isOpen());
  QVERIFY(!view->pCamThread);
  QCOMPARE(rig->resultImages(1, 1, true).size(), ngImages + 1);

  // The board is no longer polled: no poll is sent after this point (polls
  // still on their way through the terminal when the thread ended do not
  // count; counting them against a snapshot failed on a loaded machine).
  QVERIFY(!rig->board.waitForPolls(1, 500));

  // A second stop (the application's own, at its end) returns at once:
  // nothing is left to wait for (a wait on a stopped thread that hung would
  // end this test by its time-out).
  win->StopThreads();
}

QTEST_MAIN(TestShutdown)
#include "tst_shutdown.moc"
