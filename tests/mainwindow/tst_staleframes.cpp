#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <string>

#include "app/mojuwizard.h"
#include "cameras/cammerwidget.h"
#include "core/globals.h"
#include "tests/mainwindow/lostcamerarig.h"

using R = LostCameraRig;

namespace {
// The file log's line when a frame too old would be judged.
const QString kStaleLine = QStringLiteral("would judge it; the cameras are lost");
}  // namespace

// Besides the detection at the trigger, the re-check at the safety door and
// the resampling of templates never take a stalled camera's last frame for
// the part in the mould: the cameras are lost, nothing is stored from the
// frame and nothing is released.
class TestStaleFrames : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QVERIFY(t.start()); }
  void init() {
    QVERIFY(t.camerasBack());
    QVERIFY(t.rig->showAll(R::kGood));
  }
  void cleanup() { QVERIFY(t.rescue()); }
  void doorReCheckDoesNotJudgeAStalledCamera();
  void resamplingStoresNoTemplateFromAStalledCamera();

 private:
  // Camera 2 stops delivering; its last frame (the good part) ages past
  // what may be judged.
  void stallCamera2(int waitMs) {
    QCOMPARE(t.sim(QStringLiteral("stall 1")), std::string("ok"));
    QTest::qWait(waitMs);
  }

  LostCameraRig t;
};

void TestStaleFrames::doorReCheckDoesNotJudgeAStalledCamera() {
  // A defective part on camera 1: the alarm holds the machine.
  QVERIFY(t.rig->show(0, R::kBad));
  const qint64 t0 = t.rig->raise(IoInput::Open);
  QVERIFY(t.rig->waitOutputs(AlarmOn, t0));
  t.rig->lower(IoInput::Open);
  QVERIFY(t.rig->inputsSeen());
  // The operator takes the part out (camera 1 sees the good one) while
  // camera 2 stalls, opens the safety door and closes it: the re-check.
  QVERIFY(t.rig->show(0, R::kGood));
  stallCamera2(1300);
  const int losses = t.records(R::kLostRecord);
  const int stale = t.logLines(kStaleLine);
  t.rig->lower(IoInput::Safety);
  QVERIFY(t.rig->inputsSeen());
  const qint64 tClose = t.rig->raise(IoInput::Safety);
  // Judged on its last frame, camera 2 would let the mould close.
  QVERIFY(t.rig->holds(ClampOn, tClose, 1000));
  QVERIFY(t.rig->waitOutputs(AlarmOn, tClose));
  QCOMPARE(t.records(R::kLostRecord), losses + 1);
  QCOMPARE(t.logLines(kStaleLine), stale + 1);
  QCOMPARE(t.win->displayState, int(DisplayState::Alarm));
}

void TestStaleFrames::resamplingStoresNoTemplateFromAStalledCamera() {
  const QString templates[2] = {
      t.rig->fixture.wd.filePath(QStringLiteral("cammer11/template0.bmp")),
      t.rig->fixture.wd.filePath(QStringLiteral("cammer21/template0.bmp"))};
  t.win->SlotReTrain();  // the question is answered yes
  QCOMPARE(t.win->runState, int(RunState::Resampling));
  for (const QString& path : templates) QFile::remove(path);
  stallCamera2(300);
  const int losses = t.records(R::kLostRecord);
  const int stale = t.logLines(kStaleLine);
  const qint64 t0 = t.rig->raise(IoInput::Open);
  // The product detection is NG: the ejector and clamping stay forbidden,
  // no template is stored and camera 2 still has its template to take.
  QVERIFY(QTest::qWaitFor([&] { return t.logLines(kStaleLine) > stale; }, 5000));
  QVERIFY(t.rig->holds([](int w) { return ClampOn(w) && ThimOn(w); }, t0, 1000));
  QVERIFY(t.noRelease(t0, IoBoardEmulator::nowNs()));
  QCOMPARE(t.records(R::kLostRecord), losses + 1);
  for (const QString& path : templates) QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
  QVERIFY(t.win->pCammer[1]->isResamplePending[0]);
  t.rig->lower(IoInput::Open);
}

QTEST_MAIN(TestStaleFrames)
#include "tst_staleframes.moc"
