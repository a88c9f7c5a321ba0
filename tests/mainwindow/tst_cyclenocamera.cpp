#include <QTest>

#include "app/mojuwizard.h"
#include "cameras/camerasdk.h"
#include "core/controlport.h"
#include "core/globals.h"
#include "core/wizardpara.h"
#include "tests/mainwindow/cyclerig.h"

// Without cameras the two views are fed by the manual triggers: each press
// of "Trigger 2" puts the next of "cammer11/template0.bmp" .. "template4.bmp"
// into the shown view and runs the mould detection on it. Template 0 shows
// a defect in the mould area, the others a good part.
namespace {

const QRect kMouldArea(1200, 200, 200, 200);
}  // namespace

class TestCycleNoCamera : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void productTriggerNeedsTheProductDetection();
  void demonstrationImagesInTurn();

 private:
  CycleRig* rig = nullptr;  // never freed, like the monitor's own objects
  MoJuWizard* win = nullptr;
};

void TestCycleNoCamera::initTestCase() {
  rig = new CycleRig;
  const QSize size(CycleRig::kNoCameraWidth, CycleRig::kNoCameraHeight);
  for (int i = 0; i < 5; ++i) {
    const QList<QRect> squares = i == 0 ? QList<QRect>{kMouldArea} : QList<QRect>{};
    QVERIFY(!rig->writePicture(QStringLiteral("cammer11/template%1.bmp").arg(i), squares, size)
                 .isEmpty());
  }
  win = rig->start(0,
                   [](WizardPara& p) {
                     p.machineMode = Standard;
                     p.enableProductDetect = 1;
                   },
                   {CycleRig::Roi{0, 1, kMouldArea, 0}});
  QVERIFY(win);
  QCOMPARE(gCameraID, static_cast<int>(CameraSdk::None));
  QCOMPARE(numCamera, 2);
  QCOMPARE(gImageW, CycleRig::kNoCameraWidth);
  rig->setInputs(kDoorClosed);
  QVERIFY(rig->inputsSeen());
}

void TestCycleNoCamera::productTriggerNeedsTheProductDetection() {
  gpWPara->enableProductDetect = 0;
  const qint64 t0 = IoBoardEmulator::nowNs();
  win->SlotManualTrig0();
  QVERIFY(!rig->fixture.questions().isEmpty());
  QCOMPARE(rig->fixture.questions().last(),
           QStringLiteral("Warning: Prod detection is not enabled!"));
  QVERIFY(rig->holds([](int w) { return !ClampOn(w) && !AlarmOn(w); }, t0, 500));
  gpWPara->enableProductDetect = 1;
}

void TestCycleNoCamera::demonstrationImagesInTurn() {
  // Press 1: template 0, the defect: the alarm.
  qint64 t = IoBoardEmulator::nowNs();
  win->SlotManualTrig1();
  qint64 tNg = 0;
  QVERIFY(rig->waitOutputs([](int w) { return AlarmOn(w) && ClampOn(w); }, t, &tNg));
  QVERIFY(rig->records().contains(QStringLiteral("Camera 1Alarm")));
  // Press 2 puts template 1 into the view while the alarm waits; the door
  // re-checks it and releases.
  win->SlotManualTrig1();
  t = rig->lower(IoInput::Safety);
  QVERIFY(rig->waitOutputs([](int w) { return !AlarmOn(w); }, t));
  t = rig->raise(IoInput::Safety);
  QVERIFY(rig->waitOutputs([](int w) { return !AlarmOn(w) && !ClampOn(w); }, t));
  // Presses 3 to 5: templates 2 to 4, good parts.
  for (int press = 3; press <= 5; ++press) {
    t = IoBoardEmulator::nowNs();
    win->SlotManualTrig1();
    QVERIFY2(rig->holds([](int w) { return !AlarmOn(w); }, t, 500),
             qPrintable(QString::number(press)));
  }
  // Press 6: template 0 again.
  t = IoBoardEmulator::nowNs();
  win->SlotManualTrig1();
  QVERIFY(rig->waitOutputs(AlarmOn, t));
}

QTEST_MAIN(TestCycleNoCamera)
#include "tst_cyclenocamera.moc"
