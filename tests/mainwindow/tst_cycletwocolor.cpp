#include <QTest>

#include "app/mojuwizard.h"
#include "core/controlport.h"
#include "core/globals.h"
#include "core/wizardpara.h"
#include "network/network.h"
#include "tests/mainwindow/cyclerig.h"
#include "tests/support/linktestclient.h"

// The two-colour machine with both moulds inspected: input 0 opens the
// mould (product detection of the side in use), input 2 or 3 says which
// mould is open (left or right: mould detection of that side). Left side:
// detections 0 (area A) and 1 (area B); right side: detections 2 (areas D
// and A, the latter in group N3) and 3 (area B).
namespace {

const QRect kAreaA(60, 60, 100, 100);
const QRect kAreaB(400, 60, 100, 100);
const QRect kAreaD(400, 300, 100, 100);
constexpr int kProdDelay = 10;
constexpr int kMouldDelay = 5;
constexpr int kLeftMould = IoInput::Back;    // input 2
constexpr int kRightMould = IoInput::Spare;  // input 3
}  // namespace

class TestCycleTwoColor : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void leftMouldCycle();
  void rightMouldCycle();
  void rightProductNgPulsesItsOwnAreaGroups();
  void rightProductNoticeCountsItsOwnAreas();

 private:
  // Mould open, product released, then the side's mould input: the mould
  // detection's delay counts from that input.
  void sideCycle(int sideInput);

  CycleRig* rig = nullptr;  // never freed, like the monitor's own objects
  MoJuWizard* win = nullptr;
  WizardPara settings;
};

void TestCycleTwoColor::initTestCase() {
  rig = new CycleRig;
  QList<CycleRig::Roi> rois;
  rois << CycleRig::Roi{0, 0, kAreaA, 0} << CycleRig::Roi{0, 1, kAreaB, 0}
       << CycleRig::Roi{0, 2, kAreaD, 0} << CycleRig::Roi{0, 2, kAreaA, 2}
       << CycleRig::Roi{0, 3, kAreaB, 0};
  win = rig->start(
      1,
      [](WizardPara& p) {
        p.machineMode = TwoColor;
        p.mouldSide = AllMolds;
        p.enableProductDetect = 1;
        p.trigInDelay[0] = kProdDelay;
        p.trigInDelay[1] = kMouldDelay;
        p.cntNetEnable = 1;  // the platform link listens from the start
      },
      rois);
  QVERIFY(win);
  QVERIFY2(gpNet->isListening(), "is port 8890 taken?");
  settings = *gpWPara;
  QCOMPARE(gDNum, 4);
  for (int d = 0; d < 4; ++d) QVERIFY(gpWPara->detectEnabled[d]);
  QVERIFY(!rig->writePicture(QStringLiteral("prodbad.png"), {kAreaA}).isEmpty());
  rig->setInputs(kDoorClosed);
  QVERIFY(rig->inputsSeen());
}

void TestCycleTwoColor::init() { QVERIFY(rig->show(0, QStringLiteral("good.png"))); }

void TestCycleTwoColor::cleanup() {
  gpNet->isOpen = gpNet->isHeartOk = false;
  QVERIFY(rig->restore(settings, kDoorClosed));
}

void TestCycleTwoColor::sideCycle(int sideInput) {
  const qint64 t0 = rig->raise(IoInput::Open);
  qint64 tStart = 0, tProd = 0, tMould = 0;
  QVERIFY(rig->waitOutputs([](int w) { return ClampOn(w) && ThimOn(w); }, t0, &tStart));
  QVERIFY(rig->waitOutputs([](int w) { return ClampOn(w) && !ThimOn(w); }, tStart, &tProd));
  QVERIFY(tProd >= NotBefore(t0, kProdDelay));
  const qint64 tSide = rig->raise(sideInput);
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w); }, tSide, &tMould));
  QVERIFY(tMould >=
          NotBefore(tSide, kProdDelay + kMouldDelay));  // chained from the product's delay
  QVERIFY(rig->allBetween(ClampOn, t0, tMould));
  for (int w : rig->wordsAfter(t0)) QVERIFY(!AlarmOn(w));
}

void TestCycleTwoColor::leftMouldCycle() {
  sideCycle(kLeftMould);
  QCOMPARE(win->isLeftMould, 1);
}

void TestCycleTwoColor::rightMouldCycle() {
  sideCycle(kRightMould);
  QCOMPARE(win->isLeftMould, 0);
}

void TestCycleTwoColor::rightProductNgPulsesItsOwnAreaGroups() {
  sideCycle(kRightMould);  // the right mould is next
  gpWPara->thimblePulseOnNgNoAlarm = 1;
  gpWPara->thimblePulse = 10;
  rig->setInputs(kDoorClosed);
  QVERIFY(rig->inputsSeen());
  QVERIFY(rig->show(0, QStringLiteral("prodbad.png")));
  const qint64 t0 = rig->raise(IoInput::Open);
  qint64 tPulse = 0, tEnd = 0;
  // Detection 2 failed in its area of group N3 only: output 6 pulses with the ejector.
  QVERIFY(rig->waitOutputs([](int w) { return ThimOn(w) && On(w, IoOutput::AreaGroup3); }, t0,
                           &tPulse));
  QVERIFY(!On(rig->board.outputWord(), IoOutput::AreaGroup1));
  QVERIFY(tPulse >= NotBefore(t0, kProdDelay));
  QVERIFY(rig->waitOutputs([](int w) { return !ThimOn(w) && !On(w, IoOutput::AreaGroup3); }, tPulse,
                           &tEnd));
  QVERIFY(tEnd >= NotBefore(t0, kProdDelay + 10));  // the pulse is timed from the NG decision
  for (int w : rig->wordsAfter(t0)) QVERIFY(!AlarmOn(w));
}

void TestCycleTwoColor::rightProductNoticeCountsItsOwnAreas() {
  sideCycle(kRightMould);
  gpWPara->cntNetEnable = 1;
  gpWPara->cntMsgEnable = 1;
  gpNet->isOpen = true;
  LinkTestClient client;
  QVERIFY(client.connectToServer());
  QTRY_VERIFY(gpNet->isHeartOk);
  gpNet->clearUnbuiltCalls();
  rig->setInputs(kDoorClosed);
  QVERIFY(rig->inputsSeen());
  QVERIFY(rig->show(0, QStringLiteral("prodbad.png")));
  const qint64 t0 = rig->raise(IoInput::Open);
  QVERIFY(rig->waitOutputs(AlarmOn, t0));
  QList<QVariantList> items;
  for (const CNT_Net::UnbuiltCall& call : gpNet->unbuiltCalls())
    if (call.kind == QLatin1String("ChkandAddStaticticsItem")) items << call.args;
  // A record sent after the alarm: whatever the alarm queued arrives first.
  gpNet->CNT_SendRecord(QDateTime::currentDateTime(), QStringLiteral("-"),
                        QStringLiteral("marker"));
  QTRY_VERIFY_WITH_TIMEOUT(
      !client.frames().isEmpty() && client.frames().last().body.endsWith("&description=marker"),
      20000);
  QList<QByteArray> notices;
  for (const LinkTestClient::Frame& f : client.frames())
    if (f.kind == 16) notices << f.body;
  // One failed area of detection 2 (the right product), reported as the
  // product detection (check_id 1).
  QCOMPARE(notices, QList<QByteArray>{"device_id=" + gpNet->netCard.hostName.toUtf8() +
                                      "&check_id=1&product_count=1&worker_name=" +
                                      ParaText(gpWPara->cntMsgTechName).toUtf8() +
                                      "&mobile=" + ParaText(gpWPara->cntMsgTechNum).toUtf8()});
  QCOMPARE(items.size(), 1);
  QCOMPARE(items.first(), (QVariantList{0, 2, 1}));
  // The door re-checks the right product; then the right mould input ends the cycle.
  const qint64 tOpen = rig->lower(IoInput::Safety);
  QVERIFY(rig->waitOutputs([](int w) { return !AlarmOn(w); }, tOpen));
  QVERIFY(rig->show(0, QStringLiteral("good.png")));
  const qint64 tClose = rig->raise(IoInput::Safety);
  QVERIFY(rig->waitOutputs([](int w) { return !AlarmOn(w) && !ThimOn(w) && ClampOn(w); }, tClose));
  const qint64 tSide = rig->raise(kRightMould);
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w); }, tSide));
}

QTEST_MAIN(TestCycleTwoColor)
#include "tst_cycletwocolor.moc"
