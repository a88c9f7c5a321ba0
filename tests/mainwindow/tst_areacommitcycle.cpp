// The areas an operator commits on the area page decide the next cycle:
// the monitor without cameras, its IO board on the emulator, every press of
// "Trigger 2" putting the next of "cammer11/template0.bmp" ..
// "template4.bmp" (each with a black square in the mould area) into the
// shown view and running the mould detection on it. Without areas the
// cycle releases; after a black-points area is drawn over the square and
// committed with "Return", the next press alarms.
#include <QTest>
#include <QWindow>

#include "app/mojuwizard.h"
#include "cameras/cammerwidget.h"
#include "cameras/drawroiwidget.h"
#include "core/controlport.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/wizardpara.h"
#include "detection/cammersingleton.h"
#include "detection/roitypes.h"
#include "tests/mainwindow/cyclerig.h"
#include "widgets/colorbutton.h"

namespace {
const QRect kMouldArea(1200, 200, 200, 200);
}  // namespace

class TestAreaCommitCycle : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void committedAreaDecidesTheNextCycle();

 private:
  CycleRig* rig = nullptr;  // never freed, like the monitor's own objects
  MoJuWizard* win = nullptr;
};

void TestAreaCommitCycle::initTestCase() {
  rig = new CycleRig;
  const QSize size(CycleRig::kNoCameraWidth, CycleRig::kNoCameraHeight);
  for (int i = 0; i < 5; ++i)
    QVERIFY(!rig->writePicture(QStringLiteral("cammer11/template%1.bmp").arg(i), {kMouldArea}, size)
                 .isEmpty());
  win = rig->start(0,
                   [](WizardPara& p) {
                     p.machineMode = Standard;
                     p.enableProductDetect = 1;
                     // A new first area is a black-points area.
                     p.enableSpotDetect = 0;
                     p.blackPointsCheck = 1;
                     p.autoGenerateArea = 0;
                   },
                   {});
  QVERIFY(win);
  QCOMPARE(numCamera, 2);
  QCOMPARE(gShowW, CycleRig::kNoCameraWidth);  // view and image pixels agree
  win->show();
  QVERIFY(QTest::qWaitForWindowExposed(win));
  rig->setInputs(kDoorClosed);
  QVERIFY(rig->inputsSeen());
  win->userLevel = UserLevel::Advanced;
}

void TestAreaCommitCycle::committedAreaDecidesTheNextCycle() {
  QCOMPARE(win->pCammer[0]->pLiveData->roiCount[1], 0);
  qint64 t = IoBoardEmulator::nowNs();
  win->SlotManualTrig1();
  QVERIFY(rig->holds([](int w) { return !AlarmOn(w); }, t, 1000));

  // The mould detection's area, drawn over the square and committed.
  win->curDetect = 1;
  win->SlotAdjustArea();
  DrawROIWidget* page = win->pDrawROIWidget;
  QVERIFY(page->isVisible());
  QCOMPARE(win->editDetect, 1);
  win->drawTool = DrawTool::Rect;
  const QPoint a = kMouldArea.topLeft() - QPoint(50, 50);
  const QPoint b = kMouldArea.bottomRight() + QPoint(50, 50);
  QTest::mousePress(win->windowHandle(), Qt::LeftButton, {}, a);
  for (int i = 1; i <= 4; ++i) QTest::mouseMove(win->windowHandle(), a + (b - a) * i / 4);
  QTest::mouseRelease(win->windowHandle(), Qt::LeftButton, {}, b);
  QCOMPARE(win->pCammer[0]->pEditData->roiCount[1], 1);
  QCOMPARE(win->pCammer[0]->pEditData->func[1][0], qint32(RoiFunction::BlackPoints));
  rig->fixture.queueAnswer(1);
  QTest::mouseClick(page->pReturnButton, Qt::LeftButton);
  QVERIFY(!page->isVisible());
  QCOMPARE(rig->fixture.questions().last(), LanStr(72));
  QCOMPARE(win->pCammer[0]->pLiveData->roiCount[1], 1);

  t = IoBoardEmulator::nowNs();
  win->SlotManualTrig1();
  QVERIFY(rig->waitOutputs(AlarmOn, t));
  QVERIFY(rig->records().contains(QStringLiteral("Camera 1Alarm")));
}

QTEST_MAIN(TestAreaCommitCycle)
#include "tst_areacommitcycle.moc"
