#include <QFileInfo>
#include <QImage>
#include <QTest>

#include "app/mojuwizard.h"
#include "cameras/cammerwidget.h"
#include "cameras/drawroiwidget.h"
#include "core/controlport.h"
#include "core/detectionplan.h"
#include "core/globals.h"
#include "core/wizardpara.h"
#include "network/network.h"
#include "tests/mainwindow/cyclerig.h"
#include "tests/support/linktestclient.h"

// The Standard machine driven through the board on the pseudo-terminal with
// one simulated camera: product detection (areas A and C) 1.0 s and mould
// detection (area B) 0.5 s later, black-point areas that a black square makes
// NG. Every expectation is read from the frames the board receives, the
// result folders, "count.txt" and the operation record.
namespace {

const QRect kAreaA(60, 60, 100, 100);   // product, group N1
const QRect kAreaC(60, 300, 100, 100);  // product, group N3
const QRect kAreaB(400, 60, 100, 100);  // mould
constexpr int kProdDelay = 10;          // 100 ms units
constexpr int kMouldDelay = 5;
constexpr int kEjectorBack = 1 << IoInput::Back;
const QString kAlarmRecord = QStringLiteral("Camera 1Alarm");
// The platform reports of an NG cycle: the framed kinds the client
// receives, and the operations whose messages are not built yet.
constexpr int kVideoKind = 15, kTelKind = 16;
const QString kOnce = QStringLiteral("CNT_SendStatistics_Once"),
              kVideo = QStringLiteral("CNT_SendSaveNgVideo"),
              kTel = QStringLiteral("CNT_SendTelInfo"),
              kItem = QStringLiteral("ChkandAddStaticticsItem"),
              kStats = QStringLiteral("CNT_SendStatistics"),
              kTimes = QStringLiteral("CNT_AddNgTimes"), kCancel = QStringLiteral("CNT_SendCancle");
}  // namespace

class TestCycleStandard : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void goodCycleReleasesAfterTheDelays();
  void productNgHoldsTheMachineAndAlarms();
  void mouldNgIsClearedByTheDoorAndReleasedByItsRecheck();
  void automaticReChecksEndInOneAlarm();
  void zeroDelaysRunAtOnce();
  void safetyDoorShotForbidsClamping_data();
  void safetyDoorShotForbidsClamping();
  void platformReportsFollowTheLink_data();
  void platformReportsFollowTheLink();
  void okNgPulseMode();
  void ejectorPulseMode();
  void semiAutomaticMouldDetection();
  void noInputTimeout();
  void autoUpdatedTemplateIsNeverAnNgFrame();
  void operatorStopAndStart();
  void resamplingStoresTemplatesAndResumes();

 private:
  // One machine cycle started now; the time of the edge.
  qint64 openMould() { return rig->raise(IoInput::Open); }
  int recordCount(const QString& text) const { return rig->records().count(text); }

  // Never freed, like the monitor's own objects.
  CycleRig* rig = nullptr;
  WizardPara settings;  // as the rig started
  MoJuWizard* win = nullptr;
};

void TestCycleStandard::initTestCase() {
  rig = new CycleRig;
  QList<CycleRig::Roi> rois;
  rois << CycleRig::Roi{0, 0, kAreaA, 0} << CycleRig::Roi{0, 0, kAreaC, 2}
       << CycleRig::Roi{0, 1, kAreaB, 0};
  win = rig->start(
      1,
      [](WizardPara& p) {
        p.machineMode = Standard;
        p.trigInDelay[0] = kProdDelay;
        p.trigInDelay[1] = kMouldDelay;
        p.enableProductDetect = 1;
        p.cntNetEnable = 1;  // the platform link listens from the start
      },
      rois);
  QVERIFY(win);
  QVERIFY2(gpNet->isListening(), "is port 8890 taken?");
  settings = *gpWPara;
  QCOMPARE(numCamera, 1);
  QCOMPARE(gLan, 1);
  QCOMPARE(gpWPara->outInitState[IoOutput::Alrm], 1);  // the factory's inverted alarm output
  QVERIFY(!rig->writePicture(QStringLiteral("prodbad.png"), {kAreaA, kAreaC}).isEmpty());
  QVERIFY(!rig->writePicture(QStringLiteral("mouldbad.png"), {kAreaB}).isEmpty());
  rig->setInputs(kDoorClosed | kEjectorBack);
  QVERIFY(rig->inputsSeen());
}

void TestCycleStandard::init() {
  QVERIFY(rig->show(0, QStringLiteral("good.png")));
  QCOMPARE(win->displayState == DisplayState::Alarm, false);
}

void TestCycleStandard::cleanup() {
  gpNet->isOpen = gpNet->isHeartOk = false;
  QVERIFY(rig->restore(settings, kDoorClosed | kEjectorBack));
}

void TestCycleStandard::goodCycleReleasesAfterTheDelays() {
  const QList<qint64> before = rig->counts();  // empty before the first write
  const int okImages = rig->resultImages(1, 2, false).size();
  const qint64 t0 = openMould();
  // The cycle start forbids clamping and the ejector in one word.
  qint64 tStart = 0, tProd = 0, tMould = 0;
  QVERIFY(rig->waitOutputs([](int w) { return ClampOn(w) && ThimOn(w); }, t0, &tStart));
  QVERIFY(ClampOn(rig->wordsAfter(t0).first()) && ThimOn(rig->wordsAfter(t0).first()));
  // The product release after its delay, clamping still forbidden.
  QVERIFY(rig->waitOutputs([](int w) { return !ThimOn(w); }, tStart, &tProd));
  QVERIFY(tProd >= NotBefore(t0, kProdDelay));
  // The mould release after the chained delay.
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w); }, tStart, &tMould));
  QVERIFY(tMould >= NotBefore(t0, kProdDelay + kMouldDelay));
  QVERIFY(tMould > tProd);
  QVERIFY(rig->allBetween(ClampOn, t0, tMould));
  for (int w : rig->wordsAfter(t0)) QVERIFY(!AlarmOn(w));
  // The cycle is counted and the mould detection's OK image saved; the
  // product's OK image is not kept (no OK record).
  QVERIFY(QTest::qWaitFor([&] { return rig->counts().value(0) == before.value(0) + 1; }, 5000));
  QCOMPARE(rig->counts().value(1), before.value(1));
  QVERIFY(rig->waitImages(1, 2, false, okImages + 1));
  QCOMPARE(rig->resultImages(1, 1, false).size(), 0);
}

void TestCycleStandard::productNgHoldsTheMachineAndAlarms() {
  const QList<qint64> before = rig->counts();
  const int alarms = recordCount(kAlarmRecord);
  const int ngImages = rig->resultImages(1, 1, true).size();
  QVERIFY(rig->show(0, QStringLiteral("prodbad.png")));
  const qint64 t0 = openMould();
  qint64 tNg = 0;
  QVERIFY(rig->waitOutputs(AlarmOn, t0, &tNg));
  QVERIFY(tNg >= NotBefore(t0, kProdDelay));
  // The alarm output is inverted: on is a low bit.
  QCOMPARE(rig->board.outputWord() & (1 << IoOutput::Alrm), 0);
  // The machine stays inhibited; the mould detection does not run.
  QVERIFY(rig->holds([](int w) { return ClampOn(w) && ThimOn(w) && AlarmOn(w); }, tNg,
                     (kMouldDelay + 5) * 100));
  QCOMPARE(recordCount(kAlarmRecord), alarms + 1);
  // Opening the safety door clears the alarm; closing it with a good part
  // re-detects (on the mould detection) and releases the machine.
  const qint64 tOpen = rig->lower(IoInput::Safety);
  qint64 tClear = 0;
  QVERIFY(rig->waitOutputs([](int w) { return !AlarmOn(w) && ClampOn(w); }, tOpen, &tClear));
  QVERIFY(rig->show(0, QStringLiteral("good.png")));
  const qint64 tClose = rig->raise(IoInput::Safety);
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w) && !ThimOn(w) && !AlarmOn(w); }, tClose));
  // The held product image is saved, captioned, into the product's NG folder.
  QVERIFY(rig->waitImages(1, 1, true, ngImages + 1));
  QVERIFY(QTest::qWaitFor([&] { return rig->counts().value(0) == before.value(0) + 1; }, 5000));
  QCOMPARE(rig->counts().value(1), before.value(1) + 1);
}

void TestCycleStandard::mouldNgIsClearedByTheDoorAndReleasedByItsRecheck() {
  const QList<qint64> before = rig->counts();
  const int alarms = recordCount(kAlarmRecord);
  const int ngImages = rig->resultImages(1, 2, true).size();
  QVERIFY(rig->show(0, QStringLiteral("mouldbad.png")));
  const qint64 t0 = openMould();
  qint64 tProd = 0, tNg = 0;
  QVERIFY(rig->waitOutputs([](int w) { return !ThimOn(w); }, t0, &tProd));
  QVERIFY(rig->waitOutputs(AlarmOn, t0, &tNg));
  QVERIFY(tNg >= NotBefore(t0, kProdDelay + kMouldDelay));
  for (int w : rig->wordsAfter(t0)) QVERIFY(ClampOn(w));  // clamping never allowed
  QVERIFY(rig->holds([](int w) { return ClampOn(w) && AlarmOn(w); }, tNg, 500));
  QCOMPARE(recordCount(kAlarmRecord), alarms + 1);
  QCOMPARE(rig->resultImages(1, 2, true).size(), ngImages);  // held for the operator

  const qint64 tOpen = rig->lower(IoInput::Safety);
  QVERIFY(rig->waitOutputs([](int w) { return !AlarmOn(w) && ClampOn(w); }, tOpen));
  QVERIFY(rig->show(0, QStringLiteral("good.png")));
  const qint64 tClose = rig->raise(IoInput::Safety);
  qint64 tRelease = 0;
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w) && !AlarmOn(w); }, tClose, &tRelease));
  // Both images of the re-checked mould detection go to its NG folder.
  QVERIFY(rig->waitImages(1, 2, true, ngImages + 2));
  QVERIFY(QTest::qWaitFor([&] { return rig->counts().value(0) == before.value(0) + 1; }, 5000));
  QCOMPARE(rig->counts().value(1), before.value(1) + 1);
  QCOMPARE(recordCount(kAlarmRecord), alarms + 1);
}

void TestCycleStandard::automaticReChecksEndInOneAlarm() {
  gpWPara->reCheckCount = 2;
  const QList<qint64> before = rig->counts();
  const int alarms = recordCount(kAlarmRecord);
  QVERIFY(rig->show(0, QStringLiteral("mouldbad.png")));
  const qint64 t0 = openMould();
  qint64 tNg = 0;
  QVERIFY(rig->waitOutputs(AlarmOn, t0, &tNg));
  QVERIFY(rig->holds(AlarmOn, tNg, 500));
  // The alarm reached through the re-checks is recorded once.
  QCOMPARE(recordCount(kAlarmRecord), alarms + 1);
  const qint64 tOpen = rig->lower(IoInput::Safety);
  QVERIFY(rig->waitOutputs([](int w) { return !AlarmOn(w); }, tOpen));
  QVERIFY(rig->show(0, QStringLiteral("good.png")));
  const qint64 tClose = rig->raise(IoInput::Safety);
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w); }, tClose));
  QVERIFY(QTest::qWaitFor([&] { return rig->counts().value(0) == before.value(0) + 1; }, 5000));
  QCOMPARE(rig->counts().value(1), before.value(1) + 1);  // one NG, not one per re-check
}

void TestCycleStandard::zeroDelaysRunAtOnce() {
  // A mould detection without delay runs at the trigger, before the product's.
  gpWPara->trigInDelay[1] = 0;
  qint64 t0 = openMould();
  qint64 tMould = 0, tProd = 0;
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w) && ThimOn(w); }, t0, &tMould));
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w) && !ThimOn(w); }, t0, &tProd));
  QVERIFY(tProd > tMould && tProd >= NotBefore(t0, kProdDelay));
  rig->lower(IoInput::Open);
  QVERIFY(rig->inputsSeen());
  // Both at once: a product NG alarm holds; the mould detection of the same
  // event does not run and cannot release it.
  gpWPara->trigInDelay[0] = 0;
  QVERIFY(rig->show(0, QStringLiteral("prodbad.png")));
  t0 = openMould();
  qint64 tNg = 0;
  QVERIFY(rig->waitOutputs([](int w) { return AlarmOn(w) && ClampOn(w) && ThimOn(w); }, t0, &tNg));
  QVERIFY(rig->holds([](int w) { return AlarmOn(w) && ClampOn(w) && ThimOn(w); }, tNg, 1000));
  QCOMPARE(win->displayState, int(DisplayState::Alarm));
  const qint64 tOpen = rig->lower(IoInput::Safety);
  QVERIFY(rig->waitOutputs([](int w) { return !AlarmOn(w); }, tOpen));
  QVERIFY(rig->show(0, QStringLiteral("good.png")));
  const qint64 tClose = rig->raise(IoInput::Safety);
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w) && !AlarmOn(w); }, tClose));
}

void TestCycleStandard::safetyDoorShotForbidsClamping_data() {
  QTest::addColumn<int>("clampInverted");
  QTest::newRow("clamp output as is") << 0;
  QTest::newRow("clamp output inverted") << 1;
}

// Closing the safety door after the release re-inspects the mould: an NG
// forbids clamping again, whichever level the clamp output is wired to.
void TestCycleStandard::safetyDoorShotForbidsClamping() {
  QFETCH(int, clampInverted);
  gpWPara->outInitState[IoOutput::Clmp] = clampInverted;
  gpWPara->safetyDoorTrigger = 1;
  const qint64 t0 = openMould();
  qint64 tRelease = 0;
  QVERIFY(rig->waitOutputs([](int w) { return ClampOn(w); }, t0));
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w) && !ThimOn(w); }, t0, &tRelease));
  QVERIFY(rig->show(0, QStringLiteral("mouldbad.png")));
  rig->lower(IoInput::Safety);
  QVERIFY(rig->inputsSeen());
  const qint64 tShot = rig->raise(IoInput::Safety);
  qint64 tNg = 0;
  QVERIFY(rig->waitOutputs([](int w) { return AlarmOn(w); }, tShot, &tNg));
  QVERIFY(ClampOn(rig->board.outputWord()));
  QCOMPARE((rig->board.outputWord() & 1) ^ 1, clampInverted);  // the wired level
  // The alarm ends at the door as usual.
  gpWPara->safetyDoorTrigger = 0;
  const qint64 tOpen = rig->lower(IoInput::Safety);
  QVERIFY(rig->waitOutputs([](int w) { return !AlarmOn(w) && ClampOn(w); }, tOpen));
  QVERIFY(rig->show(0, QStringLiteral("good.png")));
  const qint64 tClose = rig->raise(IoInput::Safety);
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w) && !AlarmOn(w); }, tClose));
}

void TestCycleStandard::platformReportsFollowTheLink_data() {
  QTest::addColumn<bool>("linkOn");
  QTest::addColumn<bool>("clientConnected");
  QTest::addColumn<QStringList>("expected");
  QTest::addColumn<QList<int>>("received");
  QTest::newRow("link off") << false << false << QStringList{} << QList<int>{};
  // The alarm's duration and its release need only the link.
  QTest::newRow("client not connected")
      << true << false << QStringList{kTimes, kCancel} << QList<int>{};
  QTest::newRow("client connected")
      << true << true << QStringList{kOnce, kItem, kStats, kTimes, kCancel}
      << QList<int>{kVideoKind, kTelKind, kVideoKind};
}

// A mould NG alarm ended at the door: the shot report, NG video, notice and
// statistics at the alarm, its duration and release at its end.
void TestCycleStandard::platformReportsFollowTheLink() {
  QFETCH(bool, linkOn);
  QFETCH(bool, clientConnected);
  QFETCH(QStringList, expected);
  QFETCH(QList<int>, received);
  gpWPara->cntNetEnable = linkOn ? 1 : 0;
  gpWPara->cntNgVideo = 1;
  gpWPara->cntMsgEnable = 1;
  gpWPara->videoType = ScreenImage;
  gpNet->isOpen = linkOn;
  LinkTestClient client;
  if (clientConnected) {
    QVERIFY(client.connectToServer());
    QTRY_VERIFY(gpNet->isHeartOk);
  }
  gpNet->clearUnbuiltCalls();
  QVERIFY(rig->show(0, QStringLiteral("mouldbad.png")));
  const qint64 t0 = openMould();
  QVERIFY(rig->waitOutputs(AlarmOn, t0));
  const qint64 tOpen = rig->lower(IoInput::Safety);
  QVERIFY(rig->waitOutputs([](int w) { return !AlarmOn(w); }, tOpen));
  QVERIFY(rig->show(0, QStringLiteral("good.png")));
  const qint64 tClose = rig->raise(IoInput::Safety);
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w); }, tClose));
  const QStringList reports{kOnce, kItem, kStats, kTimes, kCancel};
  QStringList seen;
  for (const CNT_Net::UnbuiltCall& call : gpNet->unbuiltCalls())
    if (reports.contains(call.kind)) seen << call.kind;
  QCOMPARE(seen, expected);
  // A record sent after the cycle: whatever the cycle queued arrives first.
  gpNet->CNT_SendRecord(QDateTime::currentDateTime(), QStringLiteral("-"),
                        QStringLiteral("marker"));
  if (clientConnected) {
    QTRY_VERIFY_WITH_TIMEOUT(
        !client.frames().isEmpty() && client.frames().last().body.endsWith("&description=marker"),
        20000);
  }
  QList<int> kinds;
  QList<QByteArray> videos;
  for (const LinkTestClient::Frame& f : client.frames()) {
    if (f.kind == kVideoKind || f.kind == kTelKind) kinds << f.kind;
    if (f.kind == kVideoKind) videos << f.body;
  }
  QCOMPARE(kinds, received);
  if (clientConnected) {
    const QByteArray product =
        "&camera_id=1&product=" + ParaText(gpWPara->cntProName).toUtf8() + "&isng=";
    const QByteArray device = "device_id=" + gpNet->netCard.hostName.toUtf8();
    QCOMPARE(videos, (QList<QByteArray>{device + product + "1", device + product + "0"}));
  }
  gpNet->isOpen = gpNet->isHeartOk = false;
}

void TestCycleStandard::okNgPulseMode() {
  gpWPara->okNgOutputPulse = 1;
  gpWPara->moldPulse = 10;
  const int alarms = recordCount(kAlarmRecord);
  const int ngImages = rig->resultImages(1, 2, true).size();
  QVERIFY(rig->show(0, QStringLiteral("mouldbad.png")));
  const qint64 t0 = openMould();
  qint64 tNg = 0, tEnd = 0;
  // The product OK pulse, then the mould NG pulse: clamping forbidden, ejector free.
  QVERIFY(rig->waitOutputs([](int w) { return ThimOn(w) && !ClampOn(w); }, t0));
  QVERIFY(rig->waitOutputs([](int w) { return ClampOn(w) && !ThimOn(w); }, t0, &tNg));
  QVERIFY(tNg >= NotBefore(t0, kProdDelay + kMouldDelay));
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w) && !ThimOn(w); }, tNg, &tEnd));
  QVERIFY(tEnd >=
          NotBefore(t0, kProdDelay + kMouldDelay + 10));  // the pulse is timed from the NG decision
  for (int w : rig->wordsAfter(t0)) QVERIFY(!AlarmOn(w));
  QVERIFY(rig->waitImages(1, 2, true, ngImages + 1));  // queued at once
  QCOMPARE(recordCount(kAlarmRecord), alarms);
  QVERIFY(win->displayState != DisplayState::Alarm);
}

void TestCycleStandard::ejectorPulseMode() {
  gpWPara->thimblePulseOnNgNoAlarm = 1;
  gpWPara->thimblePulse = 10;
  ApplyDetectionPlan(*gpWPara);  // the area-group outputs are driven as they are
  const int ngImages = rig->resultImages(1, 1, true).size();
  QVERIFY(rig->show(0, QStringLiteral("prodbad.png")));
  const qint64 t0 = openMould();
  qint64 tPulse = 0, tEnd = 0;
  auto groups = [](int w) {
    return On(w, IoOutput::AreaGroup1) && !On(w, IoOutput::AreaGroup2) &&
           On(w, IoOutput::AreaGroup3) && !On(w, IoOutput::AreaGroup4);
  };
  QVERIFY(rig->waitOutputs([&](int w) { return groups(w) && ThimOn(w); }, t0, &tPulse));
  QVERIFY(tPulse >= NotBefore(t0, kProdDelay));
  QVERIFY(rig->waitOutputs(
      [](int w) {
        return !ThimOn(w) && !On(w, IoOutput::AreaGroup1) && !On(w, IoOutput::AreaGroup3);
      },
      tPulse, &tEnd));
  QVERIFY(tEnd >= NotBefore(t0, kProdDelay + 10));  // the pulse is timed from the NG decision
  // No alarm; the mould detection runs and releases clamping.
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w); }, t0));
  for (int w : rig->wordsAfter(t0)) QVERIFY(!AlarmOn(w));
  // The product's NG image is queued with the mould detection's OK decision.
  QVERIFY(rig->waitImages(1, 1, true, ngImages + 1));
}

void TestCycleStandard::semiAutomaticMouldDetection() {
  gpWPara->semiAuto = 1;
  ApplyDetectionPlan(*gpWPara);
  const qint64 t0 = openMould();
  qint64 tProd = 0;
  QVERIFY(rig->waitOutputs([](int w) { return ClampOn(w) && !ThimOn(w); }, t0, &tProd));
  QVERIFY(tProd >= NotBefore(t0, kProdDelay));
  // The mould detection waits for the ejector-back input.
  QVERIFY(rig->holds(ClampOn, tProd, (kMouldDelay + 10) * 100));
  rig->lower(IoInput::Back);
  QVERIFY(rig->inputsSeen());
  const qint64 t2 = rig->raise(IoInput::Back);
  qint64 tMould = 0;
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w); }, t2, &tMould));
  QVERIFY(tMould >= NotBefore(t2, kProdDelay + kMouldDelay));  // counted from input 2
  // Once the mould detection has run, input 2 does nothing.
  rig->lower(IoInput::Back);
  QVERIFY(rig->inputsSeen());
  const qint64 t3 = rig->raise(IoInput::Back);
  QVERIFY(rig->holds([](int w) { return !ClampOn(w); }, t3, 2000));
}

void TestCycleStandard::noInputTimeout() {
  gpWPara->inputTimeoutLen = 2;
  const QString warning = QStringLiteral("Warnning: No Input Signal");
  const int warnings = recordCount(warning);
  const qint64 t0 = openMould();
  qint64 tRelease = 0, tForbid = 0;
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w); }, t0, &tRelease));
  QVERIFY(rig->waitOutputs(ClampOn, tRelease, &tForbid));
  QVERIFY(tForbid >= t0 + CycleRig::Ns(1.9));
  QCOMPARE(recordCount(warning), warnings + 1);
  // The next cycle start hides the warning without restarting the time-out.
  rig->lower(IoInput::Open);
  QVERIFY(rig->inputsSeen());
  const qint64 t1 = openMould();
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w); }, t1, &tRelease));
  QVERIFY(rig->holds([](int w) { return !ClampOn(w); }, tRelease, 2500));
  QCOMPARE(recordCount(warning), warnings + 1);
}

void TestCycleStandard::autoUpdatedTemplateIsNeverAnNgFrame() {
  gpWPara->machineMode = AutoParts;
  ApplyDetectionPlan(*gpWPara);
  gpWPara->templateAutoUpdate = 1;
  gpWPara->okNgOutputPulse = 1;  // an NG that ends the cycle without an alarm
  const QString templ = rig->fixture.wd.filePath(QStringLiteral("cammer12/template0.bmp"));
  const QPoint inB = kAreaB.center();
  const QDateTime before = QFileInfo(templ).lastModified();
  QVERIFY(rig->show(0, QStringLiteral("mouldbad.png")));
  qint64 t0 = openMould();
  qint64 tNg = 0;
  QVERIFY(rig->waitOutputs([](int w) { return ClampOn(w) && !ThimOn(w); }, t0, &tNg));
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w) && !ThimOn(w); }, tNg));
  QCOMPARE(QFileInfo(templ).lastModified(), before);
  // A good cycle makes its mould frame template 0.
  rig->lower(IoInput::Open);
  QVERIFY(rig->inputsSeen());
  QVERIFY(rig->show(0, QStringLiteral("good.png")));
  t0 = openMould();
  QVERIFY(QTest::qWaitFor([&] { return QFileInfo(templ).lastModified() != before; }, 10000));
  const QImage saved(templ);
  QCOMPARE(saved.size(), QSize(CycleRig::kWidth, CycleRig::kHeight));
  QCOMPARE(qGray(saved.pixel(inB)), CycleRig::kGood);
}

void TestCycleStandard::operatorStopAndStart() {
  const QString stopped = QStringLiteral("Stop the detection manually ");
  const QString started = QStringLiteral("Start the detection manually ");
  const int stops = recordCount(stopped);
  const int starts = recordCount(started);
  // A cycle is under way: stopping clears every output.
  const qint64 t0 = openMould();
  QVERIFY(rig->waitOutputs(ClampOn, t0));
  const qint64 tStop = IoBoardEmulator::nowNs();
  win->SlotStartStop();  // the question is answered yes
  QCOMPARE(win->runState, int(RunState::Stopped));
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w) && !ThimOn(w) && !AlarmOn(w); }, tStop));
  QCOMPARE(recordCount(stopped), stops + 1);
  // No cycle starts while stopped.
  rig->lower(IoInput::Open);
  QVERIFY(rig->inputsSeen());
  const qint64 t1 = openMould();
  QVERIFY(rig->holds([](int w) { return !ClampOn(w) && !ThimOn(w); }, t1, 2000));
  win->SlotStartStop();
  QCOMPARE(win->runState, int(RunState::Detecting));
  QCOMPARE(recordCount(started), starts + 1);
  // With "stop forbids clamping" the stop leaves output 0 on.
  gpWPara->stopClampOnStopDetect = 1;
  const qint64 tStop2 = IoBoardEmulator::nowNs();
  win->SlotStartStop();
  QVERIFY(rig->waitOutputs([](int w) { return ClampOn(w) && !ThimOn(w); }, tStop2));
  win->SlotStartStop();
  QCOMPARE(win->runState, int(RunState::Detecting));
}

void TestCycleStandard::resamplingStoresTemplatesAndResumes() {
  const QString t0Path = rig->fixture.wd.filePath(QStringLiteral("cammer11/template0.bmp"));
  const QString t1Path = rig->fixture.wd.filePath(QStringLiteral("cammer12/template0.bmp"));
  QFile::remove(t0Path);
  QFile::remove(t1Path);
  win->SlotReTrain();  // the question is answered yes
  QCOMPARE(win->runState, int(RunState::Resampling));
  QVERIFY(rig->records().contains(QStringLiteral("Resampling template")));
  // The next cycle stores template 0 of both detections instead of testing,
  // then detection restarts with clamping forbidden and the area page opens.
  QVERIFY(rig->show(0, QStringLiteral("prodbad.png")));  // stored, not tested: no alarm
  const qint64 t0 = openMould();
  QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(t0Path) && QFileInfo::exists(t1Path); },
                          10000));
  QVERIFY(QTest::qWaitFor([&] { return !win->pDrawROIWidget->isHidden(); }, 10000));
  QVERIFY(rig->waitOutputs([](int w) { return ClampOn(w) && !ThimOn(w); }, t0));
  for (int w : rig->wordsAfter(t0)) QVERIFY(!AlarmOn(w));
  QCOMPARE(qGray(QImage(t0Path).pixel(kAreaA.center())), 0);
  // Leaving the area page resumes detection with clamping allowed; from the
  // cycle start until then the board never drove clamping allowed, not
  // even for a moment when detection restarted.
  const qint64 tBack = IoBoardEmulator::nowNs();
  gFromTrain = 0;
  win->pDrawROIWidget->hide();
  win->BackTrain();
  QCOMPARE(win->runState, int(RunState::Detecting));
  qint64 tRelease = 0;
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w); }, tBack, &tRelease));
  QVERIFY(rig->allBetween(ClampOn, t0, tRelease));
}

QTEST_MAIN(TestCycleStandard)
#include "tst_cyclestandard.moc"
