#include <QTest>

#include "app/mojuwizard.h"
#include "core/controlport.h"
#include "core/globals.h"
#include "core/wizardpara.h"
#include "tests/mainwindow/cyclerig.h"

// The Standard machine whose mould is already open, its safety door closed,
// when the monitor starts: the board reports both before the first pass, so
// the pass that first reads the door also reads the mould opening, runs the
// product detection at once and raises the alarm. The door closed all along
// is no door round: the machine stays held until the operator opens the
// door and closes it again.
namespace {

const QRect kArea(60, 60, 100, 100);
// Darker than this is a black point: the whole grey part is one.
constexpr int kDarkLevel = CycleRig::kGood + 30;
constexpr int kHoldMs = 500;

}  // namespace

class TestMouldOpenAtStart : public QObject {
  Q_OBJECT
 private slots:
  void closedDoorIsNoDoorRound();
};

void TestMouldOpenAtStart::closedDoorIsNoDoorRound() {
  auto* rig = new CycleRig;  // never freed, like the monitor's own objects
  rig->setInputs(kDoorClosed | 1 << IoInput::Open);
  CycleRig::Roi area{0, 0, kArea, 0};
  area.greyLevel = kDarkLevel;
  MoJuWizard* win = rig->start(1,
                               [](WizardPara& p) {
                                 p.machineMode = Standard;
                                 p.trigInDelay[0] = 0;
                                 p.enableProductDetect = 1;
                               },
                               {area});
  QVERIFY(win);

  // The alarm of the first pass holds the machine.
  qint64 tNg = 0;
  QVERIFY(rig->waitOutputs(AlarmOn, 0, &tNg));
  QVERIFY(rig->holds([](int w) { return AlarmOn(w) && ClampOn(w); }, tNg, kHoldMs));
  QCOMPARE(win->displayState == DisplayState::Alarm, true);

  // The operator's door round re-checks on the mould detection and releases.
  const qint64 tOpen = rig->lower(IoInput::Safety);
  QVERIFY(rig->waitOutputs([](int w) { return !AlarmOn(w) && ClampOn(w); }, tOpen));
  const qint64 tClose = rig->raise(IoInput::Safety);
  QVERIFY(rig->waitOutputs([](int w) { return !AlarmOn(w) && !ClampOn(w); }, tClose));
  QCOMPARE(win->displayState == DisplayState::Alarm, false);
}

QTEST_MAIN(TestMouldOpenAtStart)
#include "tst_mouldopenatstart.moc"
