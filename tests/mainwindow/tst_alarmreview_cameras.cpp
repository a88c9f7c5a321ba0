#include <QFileInfo>
#include <QImage>
#include <QTest>

#include "app/mojuwizard.h"
#include "cameras/cammerwidget.h"
#include "cameras/drawroiwidget.h"
#include "core/controlport.h"
#include "core/globals.h"
#include "core/wizardpara.h"
#include "detection/cammerrecong.h"
#include "tests/mainwindow/lostcamerarig.h"
#include "widgets/colorbutton.h"
#include "widgets/combobox.h"

// The alarm review with two simulated cameras on the lost-camera rig
// (product area A, mould area B on both): "Don't Detect This" and "Add As
// Template" handing the product alarm on from one NG camera to the next,
// leaving all cameras out, the "switch to the alarm camera" tip with "All
// Camera" shown, and a camera lost during the review. Observed on the board's frames, RECORD.db and
// the boxes answered by the fixture's answerer.
namespace {
using R = LostCameraRig;
const QString kMouldBad = QStringLiteral("mouldbad.png");  // a black square in area B
}  // namespace

class TestAlarmReviewCameras : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanup();
  void productAlarmHandsOnToTheNextNgCamera();
  void addAsTemplateHandsOnToTheNextNgCamera();
  void allCameras_data();
  void allCameras();
  void allCameraShownGivesTheTip();
  void lostCameraKeepsTheMachineHeld();

 private:
  DrawROIWidget* page() const { return t.win->pDrawROIWidget; }
  void tap(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
  QStringList questions() const { return t.rig->fixture.questions(); }
  int records(const QString& text) const { return t.rig->records().count(text); }
  // Both cameras show picture; a cycle started; the area page open on the
  // alarm. The time of the edge.
  bool alarm(const QString& picture, qint64* edge = nullptr);

  LostCameraRig t;
};

void TestAlarmReviewCameras::initTestCase() {
  QVERIFY(t.start());
  QVERIFY(!t.rig->writePicture(kMouldBad, {R::kAreaB}).isEmpty());
  t.win->show();
}

void TestAlarmReviewCameras::cleanup() {
  QVERIFY(t.rescue());
  // No template added by a case is left: every library back to template 0.
  page()->SlotTempDeleteAll();
  for (int c = 0; c < 2; ++c) {
    for (int d = 0; d < 2; ++d) t.win->pCammer[c]->pRecong->VarTrain(d);
    page()->retrainPending[c] = false;
  }
}

bool TestAlarmReviewCameras::alarm(const QString& picture, qint64* edge) {
  t.rig->setInputs(R::kRest);
  if (!t.rig->inputsSeen() || !t.rig->showAll(picture)) return false;
  const qint64 t0 = t.rig->raise(IoInput::Open);
  if (edge) *edge = t0;
  if (!t.rig->waitOutputs(AlarmOn, t0)) return false;
  return QTest::qWaitFor(
      [&] { return t.win->displayState == DisplayState::Alarm && page()->isVisible(); }, 10000);
}

// Product detection, both cameras NG: camera 1 left out moves the view on to
// camera 2 (the alarm stays); camera 2 left out re-detects, on the mould
// detection, which passes and releases the machine.
void TestAlarmReviewCameras::productAlarmHandsOnToTheNextNgCamera() {
  const int recorded1 = records(QStringLiteral("Camera 1 do not detect the mold"));
  const int recorded2 = records(QStringLiteral("Camera 2 do not detect the mold"));
  QVERIFY(alarm(R::kBad));
  QCOMPARE(t.win->curDetect, 0);
  page()->pCameraCombo->setCurrentIndex(0);
  QCOMPARE(t.win->showCamera, 0);
  tap(page()->pNoDetectButton);
  QCOMPARE(questions().last(),
           QStringLiteral("Be sure not to detect this mold \r\n for camera 1?"));
  QCOMPARE(records(QStringLiteral("Camera 1 do not detect the mold")), recorded1 + 1);
  QCOMPARE(t.win->showCamera, 1);
  QCOMPARE(page()->pCameraCombo->currentIndex(), 1);
  QVERIFY(t.win->displayState == DisplayState::Alarm);
  QVERIFY(
      t.rig->holds([](int w) { return ClampOn(w) && AlarmOn(w); }, IoBoardEmulator::nowNs(), 400));
  const qint64 t1 = IoBoardEmulator::nowNs();
  tap(page()->pNoDetectButton);
  QCOMPARE(questions().last(),
           QStringLiteral("Be sure not to detect this mold \r\n for camera 2?"));
  QCOMPARE(records(QStringLiteral("Camera 2 do not detect the mold")), recorded2 + 1);
  QVERIFY(t.rig->waitOutputs([](int w) { return !ClampOn(w) && !AlarmOn(w) && !ThimOn(w); }, t1));
  QTRY_VERIFY(page()->isHidden());
}

// "Add As Template" on the product alarm of both cameras: camera 1's frame
// becomes its template and the view moves on to camera 2 (the alarm stays);
// camera 2's frame added too, the product detection is re-detected, goes on
// to the mould detection, which passes and releases the machine.
void TestAlarmReviewCameras::addAsTemplateHandsOnToTheNextNgCamera() {
  const QString record1 = QStringLiteral("Camerar 1 added a template");
  const QString record2 = QStringLiteral("Camerar 2 added a template");
  const int recorded1 = records(record1);
  const int recorded2 = records(record2);
  for (int c = 0; c < 2; ++c) QCOMPARE(t.win->pCammer[c]->templateCount[0], 1);
  QVERIFY(alarm(R::kBad));
  QCOMPARE(t.win->curDetect, 0);
  QVERIFY(!t.win->pCammer[0]->isCamOK);
  QVERIFY(!t.win->pCammer[1]->isCamOK);
  page()->pCameraCombo->setCurrentIndex(0);
  QCOMPARE(t.win->showCamera, 0);
  tap(page()->pAddTemplateButton);
  QCOMPARE(questions().last(), QStringLiteral("Be sure to add to the template \r\n library?"));
  QCOMPARE(records(record1), recorded1 + 1);
  QCOMPARE(records(record2), recorded2);
  QCOMPARE(t.win->showCamera, 1);
  QCOMPARE(page()->pCameraCombo->currentIndex(), 1);
  QVERIFY(t.win->displayState == DisplayState::Alarm);
  QVERIFY(
      t.rig->holds([](int w) { return ClampOn(w) && AlarmOn(w); }, IoBoardEmulator::nowNs(), 400));
  // Camera 1's template: its alarm frame, the black square in area A.
  const QImage first(CammerWidget::TemplateFile(0, 0, 1));
  QCOMPARE(first.size(), QSize(CycleRig::kWidth, CycleRig::kHeight));
  QCOMPARE(qGray(first.pixel(R::kAreaA.center())), 0);
  QCOMPARE(t.win->pCammer[0]->templateCount[0], 2);
  QVERIFY(!QFileInfo::exists(CammerWidget::TemplateFile(1, 0, 1)));
  // Camera 1's held image is released as added; camera 2's still held.
  QCOMPARE(t.win->imageState[0][0], int(ImageState::ReleasedAddTemplate));
  QCOMPARE(t.win->imageState[1][0], int(ImageState::NgHeld));

  const qint64 t1 = IoBoardEmulator::nowNs();
  tap(page()->pAddTemplateButton);
  QCOMPARE(records(record2), recorded2 + 1);
  QVERIFY(t.rig->waitOutputs([](int w) { return !ClampOn(w) && !AlarmOn(w) && !ThimOn(w); }, t1));
  QTRY_VERIFY(page()->isHidden());
  QVERIFY(t.win->displayState != DisplayState::Alarm);
  const QImage second(CammerWidget::TemplateFile(1, 0, 1));
  QCOMPARE(second.size(), QSize(CycleRig::kWidth, CycleRig::kHeight));
  QCOMPARE(qGray(second.pixel(R::kAreaA.center())), 0);
  QCOMPARE(t.win->pCammer[1]->templateCount[0], 2);
}

// "Don't Detect This" with "All Camera" shown: the product alarm of every
// camera is dropped and the mould detection re-detected; the mould alarm is
// ended for every camera at once. Either way the machine is released.
void TestAlarmReviewCameras::allCameras_data() {
  QTest::addColumn<QString>("picture");
  QTest::addColumn<int>("detection");
  QTest::addColumn<QString>("question");
  QTest::addColumn<QString>("record");
  QTest::newRow("product") << R::kBad << 0
                           << QStringLiteral(
                                  "Be sure to ignore the detection prod \r\n for all cameras?")
                           << QStringLiteral("Ignored detection prod for all cameras");
  QTest::newRow("mould") << kMouldBad << 1
                         << QStringLiteral("Be sure not to detect this mold \r\n for all cameras?")
                         << QStringLiteral("All cameras do not detect this mold");
}

void TestAlarmReviewCameras::allCameras() {
  QFETCH(QString, picture);
  QFETCH(int, detection);
  QFETCH(QString, question);
  QFETCH(QString, record);
  const int recorded = records(record);
  QVERIFY(alarm(picture));
  QCOMPARE(t.win->curDetect, detection);
  page()->pCameraCombo->setCurrentIndex(2);
  QCOMPARE(t.win->showCamera, numCamera);
  const qint64 t0 = IoBoardEmulator::nowNs();
  tap(page()->pNoDetectButton);
  QCOMPARE(questions().last(), question);
  QCOMPARE(records(record), recorded + 1);
  QVERIFY(t.rig->waitOutputs([](int w) { return !ClampOn(w) && !AlarmOn(w); }, t0));
  QTRY_VERIFY(page()->isHidden());
  QVERIFY(t.win->displayState != DisplayState::Alarm);
}

// With "All Camera" shown the one-camera actions are refused with the tip,
// and nothing changes; so they are on a camera that passed.
void TestAlarmReviewCameras::allCameraShownGivesTheTip() {
  const QString tip =
      QStringLiteral("Tip: Please switch to the alarm camera \r\n before proceeding!");
  QVERIFY(alarm(kMouldBad));
  page()->pCameraCombo->setCurrentIndex(2);
  const int records0 = t.rig->records().size();
  for (QWidget* button : {static_cast<QWidget*>(page()->pIgnoreAlarmButton),
                          static_cast<QWidget*>(page()->pDeleteIgnoredButton),
                          static_cast<QWidget*>(page()->pShowIgnoredButton)}) {
    const int asked = questions().size();
    tap(button);
    QCOMPARE(questions().mid(asked), QStringList{tip});
  }
  for (int c = 0; c < 2; ++c) QCOMPARE(t.win->pCammer[c]->blinkState == 2, false);
  QCOMPARE(t.rig->records().size(), records0);
  // Camera 2 passes a re-detection on the good picture; shown alone, it
  // gets the tip too.
  QVERIFY(t.rig->show(1, R::kGood));
  tap(page()->pReCheckButton);
  QVERIFY(t.win->pCammer[1]->isCamOK);
  QVERIFY(!t.win->pCammer[0]->isCamOK);
  QVERIFY(t.win->displayState == DisplayState::Alarm);
  page()->pCameraCombo->setCurrentIndex(1);
  const int asked = questions().size();
  tap(page()->pNoDetectButton);
  QCOMPARE(questions().mid(asked), QStringList{tip});
}

// A camera unplugged during the alarm: "Re-detected" on good pictures
// releases nothing while the camera is lost; once it is back the
// re-detection releases the machine.
void TestAlarmReviewCameras::lostCameraKeepsTheMachineHeld() {
  QVERIFY(alarm(kMouldBad));
  QCOMPARE(t.sim(QStringLiteral("unplug 1")), std::string("ok"));
  QTRY_VERIFY_WITH_TIMEOUT(gisLost != 0, 15000);
  // Good parts from now on; the lost camera delivers none of them.
  for (int c = 0; c < 2; ++c)
    QCOMPARE(t.sim(QStringLiteral("frame %1 %2").arg(c).arg(R::kGood)), std::string("ok"));
  const qint64 tTap = IoBoardEmulator::nowNs();
  page()->pReCheckButton->click();
  const int asked = questions().size();
  tap(page()->pNoDetectButton);  // "All Camera" shown: it would end the alarm for all
  QVERIFY(!questions().mid(asked).contains(
      QStringLiteral("Be sure not to detect this mold \r\n for all cameras?")));
  QVERIFY(t.rig->holds(ClampOn, tTap, 1500));
  QVERIFY(ClampOn(t.rig->board.outputWord()));
  QVERIFY(t.win->displayState == DisplayState::Alarm);
  QVERIFY(t.noRelease(tTap, IoBoardEmulator::nowNs()));
  // Back: the re-detection releases.
  QCOMPARE(t.sim(QStringLiteral("plug 1")), std::string("ok"));
  QVERIFY(t.camerasBack());
  QVERIFY(t.rig->showAll(R::kGood));
  const qint64 tBack = IoBoardEmulator::nowNs();
  page()->pReCheckButton->click();
  QVERIFY(t.rig->waitOutputs([](int w) { return !ClampOn(w) && !AlarmOn(w); }, tBack));
}

QTEST_MAIN(TestAlarmReviewCameras)
#include "tst_alarmreview_cameras.moc"
