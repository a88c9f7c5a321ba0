#include <QTest>

#include <QThread>

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "app/mojuwizard.h"
#include "cameras/cammerwidget.h"
#include "core/controlport.h"
#include "core/detectionplan.h"
#include "core/globals.h"
#include "core/paramroi.h"
#include "core/wizardpara.h"
#include "core/workerpool.h"
#include "tests/mainwindow/cyclerig.h"

// Eight simulated cameras on the Standard machine, mould detection 0.5 s
// after the mould opens: the cameras' engines run side by side at a
// trigger, and what they leave is applied camera after camera, so the
// alarm names the NG cameras in order, the counters and recent NG frames
// are those of the NG cameras, the records of untestable areas come in
// camera order and the shot's per-ROI results camera after camera.
namespace {

constexpr int kCameras = 8;
const QRect kArea(400, 60, 100, 100);  // every camera, mould detection
const QRect kNoShape(60, 300, 50,
                     50);  // cameras 3 and 6, product detection: a shape kind without mask
constexpr int kMouldDelay = 5;
const QString kGood = QStringLiteral("good.png");
const QString kBad = QStringLiteral("bad.png");

}  // namespace

class TestCycleParallel : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void goodCycleCountsEveryCamera();
  void ngCamerasAlarmInCameraOrder();
  void untestableAreasAreRecordedInCameraOrder();
  void shotResultsComeCameraAfterCamera_data();
  void shotResultsComeCameraAfterCamera();
  void theCountdownPreWakesTheWorkers();
  void aTriggerLeavesEachViewItsFrameAndItsDefects();

 private:
  bool showBad(const QList<int>& cameras) {
    for (int c : cameras)
      if (!rig->show(c, kBad)) return false;
    return true;
  }
  // Position of the last record equal to text, -1 when none.
  int lastRecord(const QString& text) const { return rig->records().lastIndexOf(text); }

  CycleRig* rig = nullptr;  // never freed, like the monitor's own objects
  WizardPara settings;
  MoJuWizard* win = nullptr;
};

void TestCycleParallel::initTestCase() {
  rig = new CycleRig;
  rig->cameraFps = 20;
  QList<CycleRig::Roi> rois;
  for (int c = 0; c < kCameras; ++c) rois << CycleRig::Roi{c, 1, kArea, 0};
  for (int c : {2, 5}) {
    CycleRig::Roi noShape{c, 0, kNoShape, 0};
    noShape.kind = 3;
    rois << noShape;
  }
  win = rig->start(
      kCameras,
      [](WizardPara& p) {
        p.machineMode = Standard;
        p.enableProductDetect = 0;
        p.trigInDelay[0] = kMouldDelay;
        p.trigInDelay[1] = kMouldDelay;
      },
      rois);
  QVERIFY(win);
  QCOMPARE(numCamera, kCameras);
  settings = *gpWPara;
  // Two workers for every camera but the GUI thread's, as far as there
  // are cores.
  QVERIFY(win->CameraWorkers());
  QCOMPARE(win->CameraWorkers()->size(),
           std::min(2 * (kCameras - 1), QThread::idealThreadCount() - 1));
  // Each bound to a processor of its own, so that a trigger's jobs start
  // together: on the processors in turn after the first, when the process
  // may run on more processors than there are workers.
  const WorkerPool& workers = *win->CameraWorkers();
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  QVERIFY(sched_getaffinity(0, sizeof allowed, &allowed) == 0);
  if (workers.size() > 0 && CPU_COUNT(&allowed) > workers.size()) {
    std::set<int> processors;
    for (int i = 0; i < workers.size(); ++i) {
      QVERIFY2(workers.processorOf(i) >= 0, qPrintable(QString::number(i)));
      processors.insert(workers.processorOf(i));
    }
    QCOMPARE(int(processors.size()), workers.size());
  }
  QVERIFY(!rig->writePicture(kBad, {kArea}).isEmpty());
  rig->setInputs(kDoorClosed);
  QVERIFY(rig->inputsSeen());
}

void TestCycleParallel::init() { QVERIFY(rig->showAll(kGood)); }

void TestCycleParallel::cleanup() { QVERIFY(rig->restore(settings, kDoorClosed)); }

void TestCycleParallel::goodCycleCountsEveryCamera() {
  const QList<qint64> before = rig->counts();
  const qint64 t0 = rig->raise(IoInput::Open);
  qint64 tRelease = 0;
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w); }, t0, &tRelease));
  for (int w : rig->wordsAfter(t0)) QVERIFY(!AlarmOn(w));
  // "count.txt": per camera its cycles and its NG cycles.
  QVERIFY(QTest::qWaitFor([&] { return rig->counts().value(0) == before.value(0) + 1; }, 5000));
  const QList<qint64> after = rig->counts();
  QCOMPARE(after.size(), 2 * kCameras);
  for (int c = 0; c < kCameras; ++c) {
    QCOMPARE(after[2 * c], before.value(2 * c) + 1);
    QCOMPARE(after[2 * c + 1], before.value(2 * c + 1));
    QVERIFY(win->pCammer[c]->isCamOK);
  }
}

void TestCycleParallel::ngCamerasAlarmInCameraOrder() {
  const QList<int> ng = {1, 4, 7};
  const QString alarm = QStringLiteral("Camera 2 Camera 5 Camera 8Alarm");
  const int alarms = rig->records().count(alarm);
  quint32 all[kCameras], fail[kCameras];
  int recent[kCameras];
  for (int c = 0; c < kCameras; ++c) {
    all[c] = gAllNum[c];
    fail[c] = gFailNum[c];
    recent[c] = win->pCammer[c]->recentNgCount[1];
  }
  QVERIFY(showBad(ng));
  const qint64 t0 = rig->raise(IoInput::Open);
  qint64 tAlarm = 0;
  QVERIFY(rig->waitOutputs(AlarmOn, t0, &tAlarm));
  QVERIFY(QTest::qWaitFor([&] { return win->displayState == DisplayState::Alarm; }, 5000));
  QVERIFY(rig->allBetween(ClampOn, tAlarm, IoBoardEmulator::nowNs()));
  QCOMPARE(rig->records().count(alarm), alarms + 1);
  for (int c = 0; c < kCameras; ++c) {
    const bool isNg = ng.contains(c);
    QCOMPARE(win->pCammer[c]->isCamOK, !isNg);
    QCOMPARE(win->pCammer[c]->isRoiOK[1][0], !isNg);
    QCOMPARE(gAllNum[c], all[c] + 1);
    QCOMPARE(gFailNum[c], fail[c] + (isNg ? 1 : 0));
    QCOMPARE(win->pCammer[c]->recentNgCount[1], recent[c] + (isNg ? 1 : 0));
  }
}

void TestCycleParallel::untestableAreasAreRecordedInCameraOrder() {
  gpWPara->enableProductDetect = 1;
  ApplyDetectionPlan(*gpWPara);
  const QString first = QStringLiteral("REG RUN ERROR = 2, 0, -1");
  const QString second = QStringLiteral("REG RUN ERROR = 5, 0, -1");
  const QString alarm = QStringLiteral("Camera 3 Camera 6Alarm");
  const int size = rig->records().size();
  const qint64 t0 = rig->raise(IoInput::Open);
  QVERIFY(rig->waitOutputs(AlarmOn, t0));
  QVERIFY(QTest::qWaitFor([&] { return lastRecord(alarm) >= size; }, 5000));
  const int a = lastRecord(first), b = lastRecord(second), c = lastRecord(alarm);
  QVERIFY2(a >= size && a < b && b < c,
           qPrintable(rig->records().mid(size).join(QLatin1Char('|'))));
}

// The shot's per-ROI results (reported to the platform) are collected
// camera after camera: one per camera's area, in camera order, whether the
// workers were asleep or pre-woken (polling) when the batch came.
void TestCycleParallel::shotResultsComeCameraAfterCamera_data() {
  QTest::addColumn<bool>("preWoken");
  QTest::newRow("workers asleep") << false;
  QTest::newRow("workers pre-woken") << true;
}

void TestCycleParallel::shotResultsComeCameraAfterCamera() {
  QFETCH(bool, preWoken);
  QVERIFY(showBad({3}));
  gpWPara->cntNetEnable = 1;
  g_listParamROI.clear();
  win->trigSource = 1;
  const int preWakes = win->PreWakeCount();
  if (preWoken) win->PreWakeCameraWorkers();
  QCOMPARE(win->PreWakeCount(), preWakes + (preWoken ? 1 : 0));
  win->RunCameras((1 << kCameras) - 1, 1);
  const QList<param_roi> shots = g_listParamROI;
  g_listParamROI.clear();
  win->trigSource = 0;
  QCOMPARE(shots.size(), kCameras);
  for (int c = 0; c < kCameras; ++c) {
    QCOMPARE(shots[c].camIndex, c);
    QCOMPARE(shots[c].detectIndex, 1);
    QCOMPARE(shots[c].roiIndex, 0);
    QCOMPARE(shots[c].resultOk, c == 3 ? 0 : 1);
  }
}

// A counted-down detection wakes the camera workers once, after its delay
// started and before the detection's release goes out; the workers poll
// for a bounded time only, so they are all asleep again afterwards.
void TestCycleParallel::theCountdownPreWakesTheWorkers() {
  const int preWakes = win->PreWakeCount();
  const qint64 t0 = rig->raise(IoInput::Open);
  qint64 tRelease = 0;
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w); }, t0, &tRelease));
  QCOMPARE(win->PreWakeCount(), preWakes + 1);
  QVERIFY(win->LastPreWakeNs() > win->DelayStartNs(1));
  QVERIFY(win->DelayStartNs(1) > t0);
  QVERIFY(win->LastPreWakeNs() < tRelease);
  QTRY_COMPARE_WITH_TIMEOUT(win->CameraWorkers()->pollingWorkers(), 0, 20000);
}

// After a trigger each view shows the frame it tested and its difference
// image holds that frame's defect pixels and nothing else, whatever the two
// held before: a view frame that differs from the current frame in a single
// byte or in a whole stripe, a difference image with marks left outside
// the areas (from another area set or a preview).
void TestCycleParallel::aTriggerLeavesEachViewItsFrameAndItsDefects() {
  const QList<int> ng = {0, 6};
  QVERIFY(showBad(ng));
  const int len = gImageLen;
  QVERIFY(kArea.bottom() + 40 < gImageH - 3);  // the marks and the stripe lie below the area
  for (int c = 0; c < kCameras; ++c) {
    CammerWidget* v = win->pCammer[c];
    std::memcpy(v->pViewFrame, v->pCurFrame, std::size_t(gColorLen));
    // Camera c's view frame: one byte off in the middle, and for the odd
    // cameras a stripe of rows as well.
    v->pViewFrame[len / 2 + c] = uchar(v->pViewFrame[len / 2 + c] ^ 0xff);
    if (c % 2) std::memset(v->pViewFrame + len - 3 * gImageW, 0x33, std::size_t(2 * gImageW));
    // Marks outside the area: the first byte, a byte below it, the last byte.
    std::memset(v->pDiffImage, 0, std::size_t(len));
    v->pDiffImage[0] = 255;
    v->pDiffImage[(kArea.bottom() + 40) * gImageW + kArea.left()] = 255;
    v->pDiffImage[len - 1] = 255;
  }
  win->RunCameras((1 << kCameras) - 1, 1);
  for (int c = 0; c < kCameras; ++c) {
    const CammerWidget* v = win->pCammer[c];
    const QByteArray camera = QByteArray::number(c);
    QVERIFY2(std::memcmp(v->pViewFrame, v->pCurFrame, std::size_t(gColorLen)) == 0, camera);
    int outside = 0, inside = 0;
    for (int y = 0; y < gImageH; ++y)
      for (int x = 0; x < gImageW; ++x) {
        if (!v->pDiffImage[y * gImageW + x]) continue;
        (kArea.contains(x, y) ? inside : outside) += 1;
      }
    QVERIFY2(outside == 0, camera);
    QVERIFY2((inside > 0) == ng.contains(c), camera);
    QCOMPARE(v->isCamOK, !ng.contains(c));
  }
}

QTEST_MAIN(TestCycleParallel)
#include "tst_cycleparallel.moc"
