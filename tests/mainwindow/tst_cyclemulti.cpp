#include <QTest>

#include "app/mojuwizard.h"
#include "core/controlport.h"
#include "core/globals.h"
#include "core/wizardpara.h"
#include "tests/mainwindow/cyclerig.h"

// The multi-detection machine with three detections: 0 and 1 on trigger row
// 1 (custom input 1, board input 0), 2 on row 2 (custom input 2, board input
// 2), each row cutting every later output. Detection 0 drives output 1,
// detection 1 output 3, the last detection output 0 (clamping); each waits
// 0.5 s and tests its own area (A, B, C).
namespace {

const QRect kAreaA(60, 60, 100, 100);
const QRect kAreaB(400, 60, 100, 100);
const QRect kAreaC(60, 300, 100, 100);
constexpr int kDelay = 5;
constexpr int kOut0 = 1, kOut1 = 3, kOut2 = 0;  // outputs of detections 0, 1, 2
}  // namespace

class TestCycleMulti : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void chainReleasesEachOutputInTurn();
  void ngHoldsTheChainUntilTheDoorRechecks();

 private:
  CycleRig* rig = nullptr;  // never freed, like the monitor's own objects
  MoJuWizard* win = nullptr;
  WizardPara settings;
};

void TestCycleMulti::initTestCase() {
  rig = new CycleRig;
  QList<CycleRig::Roi> rois;
  rois << CycleRig::Roi{0, 0, kAreaA, 0} << CycleRig::Roi{0, 1, kAreaB, 0}
       << CycleRig::Roi{0, 2, kAreaC, 0};
  win = rig->start(
      1,
      [](WizardPara& p) {
        p.machineMode = MultiDetect;
        p.enableProductDetect = 1;
        p.customDetectNum = 3;
        const int source[8] = {0, 0, 1, -1, -1, -1, -1, -1};
        for (int i = 0; i < 8; ++i) {
          p.customDetectSource[i] = source[i];
          p.customInputMap[i] = i;
          p.customCutMode[i] = CutAll;
          p.trigInDelay[i] = kDelay;
        }
      },
      rois);
  QVERIFY(win);
  settings = *gpWPara;
  QCOMPARE(gDNum, 3);
  QCOMPARE(gpWPara->detectTrigger[0], 0);
  QCOMPARE(gpWPara->detectTrigger[1], 0);
  QCOMPARE(gpWPara->detectTrigger[2], 2);
  QVERIFY(!rig->writePicture(QStringLiteral("secondbad.png"), {kAreaB}).isEmpty());
  rig->setInputs(kDoorClosed);
  QVERIFY(rig->inputsSeen());
}

void TestCycleMulti::init() { QVERIFY(rig->show(0, QStringLiteral("good.png"))); }

void TestCycleMulti::cleanup() { QVERIFY(rig->restore(settings, kDoorClosed)); }

void TestCycleMulti::chainReleasesEachOutputInTurn() {
  const QList<qint64> before = rig->counts();
  const qint64 t0 = rig->raise(IoInput::Open);
  qint64 tCut = 0, t1 = 0, t2 = 0, t3 = 0;
  // The chain starts: every output of the chain is cut in one word.
  QVERIFY(rig->waitOutputs([](int w) { return On(w, kOut0) && On(w, kOut1) && On(w, kOut2); }, t0,
                           &tCut));
  QCOMPARE(rig->wordsAfter(t0).first(), rig->wordsAfter(tCut).first());
  // Detection 0 releases its output, then detection 1 follows on the same
  // input without a new edge and releases its own.
  QVERIFY(rig->waitOutputs([](int w) { return !On(w, kOut0) && On(w, kOut1) && On(w, kOut2); },
                           tCut, &t1));
  QVERIFY(t1 >= NotBefore(t0, kDelay));
  QVERIFY(rig->waitOutputs([](int w) { return !On(w, kOut0) && !On(w, kOut1) && On(w, kOut2); }, t1,
                           &t2));
  QVERIFY(t2 >= NotBefore(t0, 2 * kDelay));
  // The last detection waits for its own input; clamping stays forbidden.
  QVERIFY(rig->holds([](int w) { return On(w, kOut2); }, t2, 1000));
  const qint64 tIn = rig->raise(IoInput::Back);
  QVERIFY(rig->waitOutputs([](int w) { return !On(w, kOut2); }, tIn, &t3));
  QVERIFY(t3 >= NotBefore(tIn, kDelay));
  for (int w : rig->wordsAfter(t0)) QVERIFY(!AlarmOn(w));
  QVERIFY(QTest::qWaitFor([&] { return rig->counts().value(0) == before.value(0) + 1; }, 5000));
}

void TestCycleMulti::ngHoldsTheChainUntilTheDoorRechecks() {
  const int alarms = rig->records().count(QStringLiteral("Camera 1Alarm"));
  QVERIFY(rig->show(0, QStringLiteral("secondbad.png")));
  const qint64 t0 = rig->raise(IoInput::Open);
  qint64 t1 = 0, tNg = 0;
  QVERIFY(rig->waitOutputs([](int w) { return !On(w, kOut0) && On(w, kOut1); }, t0, &t1));
  QVERIFY(rig->waitOutputs(AlarmOn, t1, &tNg));
  QVERIFY(tNg >= NotBefore(t0, 2 * kDelay));
  QVERIFY(rig->holds([](int w) { return AlarmOn(w) && On(w, kOut1) && On(w, kOut2); }, tNg, 500));
  QCOMPARE(rig->records().count(QStringLiteral("Camera 1Alarm")), alarms + 1);
  // The door clears the alarm and re-checks detection 1 on a good part.
  const qint64 tOpen = rig->lower(IoInput::Safety);
  QVERIFY(rig->waitOutputs([](int w) { return !AlarmOn(w) && On(w, kOut1); }, tOpen));
  QVERIFY(rig->show(0, QStringLiteral("good.png")));
  const qint64 tClose = rig->raise(IoInput::Safety);
  qint64 tRelease = 0;
  QVERIFY(rig->waitOutputs([](int w) { return !AlarmOn(w) && !On(w, kOut1) && On(w, kOut2); },
                           tClose, &tRelease));
  // The last detection is still pending: input 0 starts no new chain.
  rig->lower(IoInput::Open);
  QVERIFY(rig->inputsSeen());
  const qint64 tAgain = rig->raise(IoInput::Open);
  QVERIFY(rig->holds([](int w) { return !On(w, kOut0) && !On(w, kOut1) && On(w, kOut2); }, tAgain,
                     1000));
  // Its own input ends the cycle.
  const qint64 tIn = rig->raise(IoInput::Back);
  QVERIFY(rig->waitOutputs([](int w) { return !On(w, kOut2); }, tIn));
}

QTEST_MAIN(TestCycleMulti)
#include "tst_cyclemulti.moc"
