#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTest>

#include "app/mojuwizard.h"
#include "cameras/cammerwidget.h"
#include "cameras/drawroiwidget.h"
#include "cameras/resultimage.h"
#include "core/atomicfile.h"
#include "core/controlport.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/wizardpara.h"
#include "detection/cammerrecong.h"
#include "tests/mainwindow/cyclerig.h"
#include "widgets/colorbutton.h"
#include "widgets/combobox.h"

// Resolving an NG alarm from the area page on the Standard machine with one
// simulated camera: product area P, mould areas M1 and M2 (black points of
// at most 100 pixels, spot kernel 1 so that a black block measures its
// pixel count). Observed on the board's frames, RECORD.db, the ignore bitmap
// file, the result images and the window's screenshot; the boxes are
// answered by the fixture's answerer.
namespace {

const QRect kAreaP(440, 200, 120, 120);    // product
const QRect kAreaM1(40, 200, 120, 120);    // mould
const QRect kAreaM2(240, 200, 120, 120);   // mould
const QRect kBlock2000(60, 230, 40, 50);   // 2000 pixels inside M1
const QRect kBlock2001(260, 210, 23, 87);  // 2001 pixels inside M2
const QRect kSpotM1(80, 240, 20, 20);      // 400 pixels inside M1
constexpr int kProdDelay = 3;              // 100 ms units
constexpr int kMouldDelay = 3;
constexpr int kRest = (1 << IoInput::Safety) | (1 << IoInput::Back);
constexpr QRgb kCyan = 0x00FFFF;

const QString kIgnoreFile = QStringLiteral("cammer12/ignorepoint.bmp");  // camera 1, mould

bool IsRed(QRgb p) { return qRed(p) >= 140 && qGreen(p) <= 90 && qBlue(p) <= 90; }

// The right-most red column, right of the verdict, in the caption's band
// of a result image (-1 when none is red).
int CaptionRight(const QImage& image) {
  const int base = ResultVerdictBaseline();
  for (int x = image.width() - 1; x >= 55; --x)
    for (int y = std::max(0, base - 40); y <= base + 12 && y < image.height(); ++y)
      if (IsRed(image.pixel(x, y))) return x;
  return -1;
}

// Where a caption reading text ends when drawn as the result images draw
// theirs (red, "times" 26 pt thin, baseline at x 55).
int ExpectedCaptionRight(const QString& text) {
  QImage image(CycleRig::kWidth, CycleRig::kHeight, QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    painter.setFont(QFont(QStringLiteral("times"), 26, QFont::Thin));
    painter.setPen(QColor(255, 0, 0));
    painter.drawText(QPoint(55, ResultVerdictBaseline()), text);
  }
  return CaptionRight(image);
}

}  // namespace

class TestAlarmReview : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void reDetectedEndsTheAlarm_data();
  void reDetectedEndsTheAlarm();
  void noDetectLeavesTheCameraOut();
  void addAsTemplateEndsTheAlarm();
  void ignoreAlarmPoints();
  void ignoreBitmapWriteFailureKeepsTheFile();
  void deleteIgnoredPointsRetrains();
  void doorRule();
  void logins_data();
  void logins();
  void storedResults();
  void browseStoredResults_data();
  void browseStoredResults();

 private:
  DrawROIWidget* page() const { return win->pDrawROIWidget; }
  CammerWidget* view() const { return win->pCammer[0]; }
  void tap(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
  // Grey good picture with the black blocks; its name.
  QString picture(const QString& name, const QList<QRect>& blocks);
  // A mould alarm on the picture: the cycle started, the area page open on
  // the alarm; the time of the edge.
  bool mouldAlarm(const QString& name, qint64* t0 = nullptr);
  // Re-detects with the good picture; the machine released.
  bool resolve();
  // Waits for exactly one mould NG image beyond those of before, which
  // carries the caption.
  bool oneHeldImageCaptioned(const QStringList& before, const QString& caption);
  QStringList questions() const { return rig->fixture.questions(); }
  int records(const QString& text) const { return rig->records().count(text); }
  // The ignore bitmap of the mould detection as stored (null when missing).
  QImage storedIgnoreBitmap() const {
    return QImage(rig->fixture.wd.filePath(kIgnoreFile)).convertToFormat(QImage::Format_Grayscale8);
  }
  static int Count255(const QImage& bitmap, const QRect& box);
  // The area page opened outside an alarm, as the side panel's
  // "Area Settings" opens it.
  void openAreaPage() { win->SlotAdjustArea(); }

  CycleRig* rig = nullptr;  // never freed, like the monitor's own objects
  WizardPara settings;
  MoJuWizard* win = nullptr;
};

QString TestAlarmReview::picture(const QString& name, const QList<QRect>& blocks) {
  QImage image(CycleRig::kWidth, CycleRig::kHeight, QImage::Format_Grayscale8);
  image.fill(qRgb(CycleRig::kGood, CycleRig::kGood, CycleRig::kGood));
  {
    QPainter painter(&image);
    for (const QRect& b : blocks) painter.fillRect(b, Qt::black);
  }
  return image.save(rig->fixture.wd.filePath(name)) ? name : QString();
}

int TestAlarmReview::Count255(const QImage& bitmap, const QRect& box) {
  int n = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) n += qGray(bitmap.pixel(x, y)) == 255 ? 1 : 0;
  return n;
}

void TestAlarmReview::initTestCase() {
  rig = new CycleRig;
  QList<CycleRig::Roi> rois;
  rois << CycleRig::Roi{0, 0, kAreaP, 0} << CycleRig::Roi{0, 1, kAreaM1, 0}
       << CycleRig::Roi{0, 1, kAreaM2, 0};
  win = rig->start(
      1,
      [](WizardPara& p) {
        p.machineMode = Standard;
        p.trigInDelay[0] = kProdDelay;
        p.trigInDelay[1] = kMouldDelay;
        p.enableProductDetect = 1;
        p.minSpot = 1;  // no opening: a block measures its pixels
      },
      rois);
  QVERIFY(win);
  QCOMPARE(numCamera, 1);
  QCOMPARE(gLan, 1);
  settings = *gpWPara;
  win->show();
  for (const auto& [name, blocks] :
       QList<QPair<QString, QList<QRect>>>{{"spot.png", {kSpotM1}},
                                           {"points.png", {kBlock2000, kBlock2001}},
                                           {"block2000.png", {kBlock2000}},
                                           {"block2001.png", {kBlock2001}}})
    QVERIFY(!picture(name, blocks).isEmpty());
  rig->setInputs(kRest);
  QVERIFY(rig->inputsSeen());
}

void TestAlarmReview::init() {
  QVERIFY(rig->show(0, QStringLiteral("good.png")));
  QVERIFY(win->displayState != DisplayState::Alarm);
}

void TestAlarmReview::cleanup() {
  QVERIFY(rig->restore(settings, kRest));
  win->userLevel = UserLevel::Unlogged;
  gpWPara->isPswUsed = settings.isPswUsed;
  // No ignored point is left for the next case.
  for (int d = 0; d < 2; ++d) {
    view()->ClearIgnoreBitmap(d);
    view()->pRecong->VarTrain(d);
  }
  QFile::remove(rig->fixture.wd.filePath(kIgnoreFile));
  // No template added by a case is left: the library back to template 0.
  page()->SlotTempDeleteAll();
  for (int d = 0; d < 2; ++d) {
    QCOMPARE(view()->templateCount[d], 1);
    view()->pRecong->VarTrain(d);
  }
  page()->retrainPending[0] = false;
}

bool TestAlarmReview::mouldAlarm(const QString& name, qint64* t0) {
  rig->setInputs(kRest);
  if (!rig->inputsSeen() || !rig->show(0, name)) return false;
  const qint64 edge = rig->raise(IoInput::Open);
  if (t0) *t0 = edge;
  if (!rig->waitOutputs(AlarmOn, edge)) return false;
  return QTest::qWaitFor(
      [&] { return win->displayState == DisplayState::Alarm && page()->isVisible(); }, 10000);
}

bool TestAlarmReview::resolve() {
  if (!rig->show(0, QStringLiteral("good.png"))) return false;
  const qint64 t = IoBoardEmulator::nowNs();
  tap(page()->pReCheckButton);
  return rig->waitOutputs([](int w) { return !ClampOn(w) && !AlarmOn(w); }, t);
}

bool TestAlarmReview::oneHeldImageCaptioned(const QStringList& before, const QString& caption) {
  if (!rig->waitImages(1, 2, true, before.size() + 1)) return false;
  QStringList added = rig->resultImages(1, 2, true);
  for (const QString& f : before) added.removeAll(f);
  if (added.size() != 1) return false;
  const QImage held(rig->fixture.wd.filePath("alarmimage/camera1/detect2/NG/" + added.first()));
  return std::abs(CaptionRight(held) - ExpectedCaptionRight(caption)) <= 3;
}

// "Re-detected" by a tap and by the safety door end the alarm alike: the
// machine released, the column hidden, the held NG image and the re-check's
// OK image saved with their captions.
void TestAlarmReview::reDetectedEndsTheAlarm_data() {
  QTest::addColumn<bool>("byDoor");
  QTest::newRow("tap") << false;
  QTest::newRow("safety door") << true;
}

void TestAlarmReview::reDetectedEndsTheAlarm() {
  QFETCH(bool, byDoor);
  const QStringList before = rig->resultImages(1, 2, true);
  QVERIFY(mouldAlarm(QStringLiteral("spot.png")));
  QVERIFY(page()->pReCheckButton->isVisible());
  QVERIFY(rig->holds(ClampOn, IoBoardEmulator::nowNs(), 300));
  QVERIFY(rig->show(0, QStringLiteral("good.png")));
  qint64 t = IoBoardEmulator::nowNs();
  if (byDoor) {
    rig->lower(IoInput::Safety);
    QVERIFY(rig->inputsSeen());
    t = rig->raise(IoInput::Safety);
  } else {
    tap(page()->pReCheckButton);
  }
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w) && !AlarmOn(w); }, t));
  QTRY_VERIFY(page()->isHidden());
  QVERIFY(win->displayState != DisplayState::Alarm);
  QVERIFY(rig->waitImages(1, 2, true, before.size() + 2));
  QSet<int> ends;
  for (const QString& f : rig->resultImages(1, 2, true)) {
    if (before.contains(f)) continue;
    ends << CaptionRight(QImage(rig->fixture.wd.filePath("alarmimage/camera1/detect2/NG/" + f)));
  }
  QCOMPARE(ends.size(), 2);
  for (const QString& caption :
       {QStringLiteral("Alarm method:Re-detected"), QStringLiteral("OK Image Re-detect")}) {
    const int expected = ExpectedCaptionRight(caption);
    QVERIFY(expected > 55);
    bool found = false;
    for (int e : ends) found = found || std::abs(e - expected) <= 3;
    QVERIFY2(found, qPrintable(caption));
  }
}

// "Don't Detect This" on the mould detection of the one camera: the
// question, the record, the re-detection without the camera (released on
// the defective picture itself) and the held image's caption.
void TestAlarmReview::noDetectLeavesTheCameraOut() {
  const int recorded = records(QStringLiteral("Camera 1 do not detect the mold"));
  const QStringList before = rig->resultImages(1, 2, true);
  QVERIFY(mouldAlarm(QStringLiteral("spot.png")));
  const qint64 t = IoBoardEmulator::nowNs();
  tap(page()->pNoDetectButton);
  QCOMPARE(questions().last(),
           QStringLiteral("Be sure not to detect this mold \r\n for camera 1?"));
  QCOMPARE(records(QStringLiteral("Camera 1 do not detect the mold")), recorded + 1);
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w) && !AlarmOn(w); }, t));
  QTRY_VERIFY(page()->isHidden());
  QVERIFY(oneHeldImageCaptioned(before, QStringLiteral("Alarm method:Don't Detect This")));
}

// "Add As Template" on the live image of the mould alarm: the question, the
// record, the judged frame (the defect included) written as a new template
// of the mould detection, and the alarm ended as a re-detection without the
// camera does: the machine released on the defective picture itself, the
// column hidden and the held image captioned with the method.
void TestAlarmReview::addAsTemplateEndsTheAlarm() {
  const QString record = QStringLiteral("Camerar 1 added a template");
  const int recorded = records(record);
  const QDir folder(rig->fixture.wd.filePath(QStringLiteral("cammer12")));
  const QStringList templatesBefore =
      folder.entryList({QStringLiteral("template*.bmp")}, QDir::Files);
  const QStringList before = rig->resultImages(1, 2, true);
  QVERIFY(mouldAlarm(QStringLiteral("spot.png")));
  QCOMPARE(win->curDetect, 1);
  QVERIFY(page()->pAddTemplateButton->isVisible());
  const int asked = questions().size();
  const qint64 t = IoBoardEmulator::nowNs();
  tap(page()->pAddTemplateButton);
  QCOMPARE(questions().mid(asked),
           QStringList{QStringLiteral("Be sure to add to the template \r\n library?")});
  QCOMPARE(records(record), recorded + 1);
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w) && !AlarmOn(w); }, t));
  QTRY_VERIFY(page()->isHidden());
  QVERIFY(win->displayState != DisplayState::Alarm);

  // One new template file: the alarm frame, the black spot on the good grey.
  QStringList added = folder.entryList({QStringLiteral("template*.bmp")}, QDir::Files);
  for (const QString& f : templatesBefore) added.removeAll(f);
  QCOMPARE(added.size(), 1);
  QVERIFY(added.first() != QStringLiteral("template0.bmp"));
  const QImage stored(folder.filePath(added.first()));
  QCOMPARE(stored.size(), QSize(CycleRig::kWidth, CycleRig::kHeight));
  QCOMPARE(qGray(stored.pixel(kSpotM1.center())), 0);
  QCOMPARE(qGray(stored.pixel(kAreaP.center())), CycleRig::kGood);
  QCOMPARE(view()->templateCount[1], 2);

  // The held NG image is saved as released by the added template.
  QVERIFY(oneHeldImageCaptioned(before, QStringLiteral("Alarm method:Add As Template")));
}

// "Ignore Alarm P": the defect pixels of the NG area of 2000 pixels become
// 255 in the stored bitmap, the area of 2001 gets the warning and keeps its
// points; the alarm stays; "Display Ignored P" shows the ignored pixels
// cyan; from the next trigger on the ignored defect no longer alarms, the
// other still does.
void TestAlarmReview::ignoreAlarmPoints() {
  const int recorded = records(QStringLiteral("Camera 1 ignoring the current alarm point"));
  QVERIFY(mouldAlarm(QStringLiteral("points.png")));
  const int asked = questions().size();
  tap(page()->pIgnoreAlarmButton);
  QCOMPARE(questions().mid(asked),
           QStringList({QStringLiteral("Be sure to ignore the current alarm \r\npoint?"),
                        QStringLiteral("Warning: The current regional alert \r\n area is greater "
                                       "than 2000, \r\n this operation is invalid!")}));
  QCOMPARE(records(QStringLiteral("Camera 1 ignoring the current alarm point")), recorded + 1);
  const QImage bitmap = storedIgnoreBitmap();
  QCOMPARE(bitmap.size(), QSize(CycleRig::kWidth, CycleRig::kHeight));
  QCOMPARE(Count255(bitmap, kBlock2000), 2000);
  QCOMPARE(Count255(bitmap, bitmap.rect()), 2000);  // nothing else, none of the 2001 block
  // The alarm itself is not resolved.
  QVERIFY(win->displayState == DisplayState::Alarm);
  QVERIFY(
      rig->holds([](int w) { return ClampOn(w) && AlarmOn(w); }, IoBoardEmulator::nowNs(), 300));

  // The ignored points in cyan instead of the blinking defect pixels.
  QCOMPARE(page()->pShowIgnoredButton->text(), LanStr(64));
  tap(page()->pShowIgnoredButton);
  QCOMPARE(page()->pShowIgnoredButton->text(), LanStr(112));
  auto viewPoint = [](QPoint image) {
    return QPoint(int((image.x() + 0.5) * gShowAW), int((image.y() + 0.5) * gShowAH));
  };
  QImage shot = win->grab().toImage();
  QCOMPARE(shot.pixel(viewPoint(kBlock2000.center())) & 0xFFFFFFu, kCyan);
  QVERIFY((shot.pixel(viewPoint(kBlock2001.center())) & 0xFFFFFFu) != kCyan);
  tap(page()->pShowIgnoredButton);
  QCOMPARE(page()->pShowIgnoredButton->text(), LanStr(64));
  QCOMPARE(view()->blinkState == 2, false);
  shot = win->grab().toImage();
  QVERIFY((shot.pixel(viewPoint(kBlock2000.center())) & 0xFFFFFFu) != kCyan);

  // Retrained: the same defect passes, the refused one still alarms.
  QVERIFY(resolve());
  qint64 t0 = 0;
  rig->setInputs(kRest);
  QVERIFY(rig->inputsSeen());
  QVERIFY(rig->show(0, QStringLiteral("block2000.png")));
  t0 = rig->raise(IoInput::Open);
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w); }, t0));
  for (int w : rig->wordsAfter(t0)) QVERIFY(!AlarmOn(w));
  QVERIFY(mouldAlarm(QStringLiteral("block2001.png")));
}

// The ignore bitmap is replaced whole: a write that fails midway leaves the
// stored file as it was and no partial file beside it.
void TestAlarmReview::ignoreBitmapWriteFailureKeepsTheFile() {
  const int recorded = records(QStringLiteral("Camera 1 delete all ignored points"));
  QVERIFY(mouldAlarm(QStringLiteral("block2000.png")));
  tap(page()->pIgnoreAlarmButton);
  QFile stored(rig->fixture.wd.filePath(kIgnoreFile));
  QVERIFY(stored.open(QIODevice::ReadOnly));
  const QByteArray before = stored.readAll();
  stored.close();
  QCOMPARE(Count255(storedIgnoreBitmap(), kBlock2000), 2000);
  {
    // Deleting the points writes an empty bitmap, torn after 100 bytes.
    const ScopedWriteFault fault(100);
    tap(page()->pDeleteIgnoredButton);
  }
  QCOMPARE(records(QStringLiteral("Camera 1 delete all ignored points")), recorded + 1);
  QVERIFY(stored.open(QIODevice::ReadOnly));
  QCOMPARE(stored.readAll(), before);
  stored.close();
  const QDir folder(QFileInfo(stored).absolutePath());
  for (const QString& f : folder.entryList(QDir::Files | QDir::Hidden))
    QVERIFY2(!IsWriteLeftover(f), qPrintable(f));
}

// "Delete Ignored P": the question, the record, an all-zero bitmap stored,
// and the detection retrained: the defect alarms again at once.
void TestAlarmReview::deleteIgnoredPointsRetrains() {
  const int recorded = records(QStringLiteral("Camera 1 delete all ignored points"));
  QVERIFY(mouldAlarm(QStringLiteral("block2000.png")));
  tap(page()->pIgnoreAlarmButton);
  QCOMPARE(Count255(storedIgnoreBitmap(), kBlock2000), 2000);
  QVERIFY(resolve());
  QVERIFY(mouldAlarm(QStringLiteral("points.png")));  // the 2001 block alarms
  tap(page()->pDeleteIgnoredButton);
  QCOMPARE(questions().last(), QStringLiteral("Be sure to delete all the ignored \r\n points?"));
  QCOMPARE(records(QStringLiteral("Camera 1 delete all ignored points")), recorded + 1);
  const QImage bitmap = storedIgnoreBitmap();
  QCOMPARE(bitmap.size(), QSize(CycleRig::kWidth, CycleRig::kHeight));
  QCOMPARE(Count255(bitmap, bitmap.rect()), 0);
  // Re-detected on the 2000 block alone: it is tested again and alarms.
  QVERIFY(rig->show(0, QStringLiteral("block2000.png")));
  const qint64 t = IoBoardEmulator::nowNs();
  tap(page()->pReCheckButton);
  QVERIFY(rig->holds(ClampOn, t, 800));
  QVERIFY(win->displayState == DisplayState::Alarm);
  QVERIFY(!view()->isCamOK);
}

// With the door rule on, "Don't Detect This" waits for the safety door to
// have been opened since the trigger; "Ignore Alarm P" does not.
void TestAlarmReview::doorRule() {
  const int recorded = records(QStringLiteral("Camera 1 do not detect the mold"));
  gpWPara->doorOpenClearsAlarm = 1;
  QVERIFY(mouldAlarm(QStringLiteral("spot.png")));
  tap(page()->pNoDetectButton);
  QCOMPARE(questions().last(), QStringLiteral("Open the safety door to lift the alarm"));
  QCOMPARE(records(QStringLiteral("Camera 1 do not detect the mold")), recorded);
  rig->fixture.queueAnswer(0);
  tap(page()->pIgnoreAlarmButton);
  QCOMPARE(questions().last(), QStringLiteral("Be sure to ignore the current alarm \r\npoint?"));
  // The door opened: the question comes (answered no: nothing changes).
  rig->lower(IoInput::Safety);
  QVERIFY(rig->inputsSeen());
  QTRY_VERIFY(gisSafeDoorOpen);
  rig->fixture.queueAnswer(0);
  tap(page()->pNoDetectButton);
  QCOMPARE(questions().last(),
           QStringLiteral("Be sure not to detect this mold \r\n for camera 1?"));
  QCOMPARE(records(QStringLiteral("Camera 1 do not detect the mold")), recorded);
  QVERIFY(win->displayState == DisplayState::Alarm);
  QVERIFY(ClampOn(rig->board.outputWord()));
}

// The logins of the settings: with password protection on and nobody
// logged in, the protected action asks for the password and a refusal ends
// it; a logged-in user goes on to the question; with the setting off no
// password is asked.
void TestAlarmReview::logins_data() {
  QTest::addColumn<int>("action");  // 0 "Don't Detect This", 1 "Ignore Alarm P"
  QTest::addColumn<QString>("question");
  QTest::newRow("Don't Detect This")
      << 0 << QStringLiteral("Be sure not to detect this mold \r\n for camera 1?");
  QTest::newRow("Ignore Alarm P") << 1
                                  << QStringLiteral(
                                         "Be sure to ignore the current alarm \r\npoint?");
}

void TestAlarmReview::logins() {
  QFETCH(int, action);
  QFETCH(QString, question);
  QWidget* button = action == 0 ? static_cast<QWidget*>(page()->pNoDetectButton)
                                : static_cast<QWidget*>(page()->pIgnoreAlarmButton);
  int& required = action == 0 ? gpWPara->pswForNoDetect : gpWPara->pswForIgnoreAlarm;
  QVERIFY(mouldAlarm(QStringLiteral("spot.png")));
  gpWPara->isPswUsed = 1;
  required = 1;
  win->userLevel = UserLevel::Unlogged;
  // The password box, refused: no question.
  int asked = questions().size();
  rig->fixture.queueAnswer(0);
  tap(button);
  QCOMPARE(questions().size(), asked + 1);
  QVERIFY(questions().last() != question);
  // Logged in: the question (answered no).
  win->userLevel = UserLevel::Primary;
  asked = questions().size();
  rig->fixture.queueAnswer(0);
  tap(button);
  QCOMPARE(questions().mid(asked), QStringList{question});
  // Not required: the question without a password.
  required = 0;
  win->userLevel = UserLevel::Unlogged;
  asked = questions().size();
  rig->fixture.queueAnswer(0);
  tap(button);
  QCOMPARE(questions().mid(asked), QStringList{question});
  QVERIFY(win->displayState == DisplayState::Alarm);
}

// The stored OK pictures newest first by their file times, an index past
// the list clamped to the oldest, a file that does not decode and a folder
// left out; a folder that vanished shows no picture and a count of 0.
void TestAlarmReview::storedResults() {
  openAreaPage();
  QVERIFY(page()->isVisible());
  QDir ok(win->alarmDir[0][0][1]);
  for (const QString& f : ok.entryList(QDir::Files)) ok.remove(f);
  const QDateTime now = QDateTime::currentDateTime();
  const QStringList names = {"2026-01-01_08.00.00", "2026-01-01_09.00.00", "2026-01-01_10.00.00"};
  for (int i = 0; i < names.size(); ++i) {
    QImage image(32 + 16 * i, 24, QImage::Format_RGB32);
    image.fill(Qt::gray);
    const QString path = ok.filePath(names[i] + ".jpg");
    QVERIFY(image.save(path, "JPG"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(now.addSecs(-100 + 20 * i), QFileDevice::FileModificationTime));
  }
  {
    QFile broken(ok.filePath("2026-01-01_11.00.00.jpg"));  // the newest: not a picture
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a jpeg");
  }
  QVERIFY(ok.mkpath("folder.jpg"));
  page()->pCameraCombo->setCurrentIndex(0);
  page()->pDetectCombo->setCurrentIndex(0);
  // The OK record source lists the folder from its newest picture on.
  page()->SlotChangeSource(PictureSource::OkRecord);
  page()->recordIsOk = 1;
  page()->recordIndex = 0;
  page()->LoadPic();
  QCOMPARE(page()->recordCount, 3);
  QCOMPARE(page()->recordIndex, 0);
  QCOMPARE(page()->recordName, names[2]);
  QCOMPARE(page()->recordImage.width(), 64);
  page()->recordIndex = 1;
  page()->LoadPic();
  QCOMPARE(page()->recordName, names[1]);
  QCOMPARE(page()->recordImage.width(), 48);
  page()->recordIndex = 9;
  page()->LoadPic();
  QCOMPARE(page()->recordIndex, 2);
  QCOMPARE(page()->recordName, names[0]);
  QCOMPARE(page()->recordImage.width(), 32);
  // The folder vanished.
  const QString aside = ok.absolutePath() + ".aside";
  QVERIFY(QDir().rename(ok.absolutePath(), aside));
  page()->LoadPic();
  QCOMPARE(page()->recordCount, 0);
  QCOMPARE(page()->recordIndex, 0);
  QVERIFY(page()->recordName.isEmpty());
  QVERIFY(page()->recordImage.isNull());
  QVERIFY(QDir().rename(aside, ok.absolutePath()));
  page()->SlotReturn();
  QVERIFY(page()->isHidden());
}

// The stored OK or NG pictures browsed as the operator does: the source
// chosen in the column, "Previous Picture" and "Next Picture" tapped. The
// folder is listed newest first by file time (not by name), both ends wrap,
// the other kind's folder stays out, and the view shows the picture chosen;
// a folder emptied meanwhile shows no picture and a count of 0, and the
// buttons then do nothing.
void TestAlarmReview::browseStoredResults_data() {
  QTest::addColumn<int>("source");
  QTest::newRow("OK Record") << int(PictureSource::OkRecord);
  QTest::newRow("NG Record") << int(PictureSource::NgRecord);
}

void TestAlarmReview::browseStoredResults() {
  QFETCH(int, source);
  const int kind = source == PictureSource::OkRecord ? 1 : 0;
  openAreaPage();
  QVERIFY(page()->isVisible());
  QDir folder(win->alarmDir[0][0][kind]);
  QDir other(win->alarmDir[0][0][1 - kind]);
  for (QDir* dir : {&folder, &other})
    for (const QString& f : dir->entryList({QStringLiteral("*.jpg")}, QDir::Files))
      QVERIFY(dir->remove(f));
  // Names out of time order: newest first is B, A, C.
  struct Stored {
    QString name;
    int age;  // seconds before now
    QColor colour;
  };
  const QList<Stored> stored = {{"2026-03-01_08.00.00", 60, QColor(200, 40, 40)},
                                {"2026-03-01_09.00.00", 10, QColor(40, 200, 40)},
                                {"2026-03-01_07.00.00", 300, QColor(40, 40, 200)}};
  const QDateTime now = QDateTime::currentDateTime();
  auto write = [&](const QDir& dir, const Stored& s) {
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(s.colour);
    const QString path = dir.filePath(s.name + ".jpg");
    if (!image.save(path, "JPG")) return false;
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(now.addSecs(-s.age), QFileDevice::FileModificationTime);
  };
  for (const Stored& s : stored) QVERIFY(write(folder, s));
  QVERIFY(write(other, {"2026-03-01_10.00.00", 1, QColor(Qt::white)}));  // the other kind, newest

  // The colour in the middle of the shown camera's view.
  auto shown = [&] {
    const QImage shot = view()->grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
  };
  auto near = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 16 && std::abs(a.green() - b.green()) <= 16 &&
           std::abs(a.blue() - b.blue()) <= 16;
  };
  // Empty when the page holds picture s at index and the view shows it,
  // else what it holds and shows.
  auto mismatch = [&](const Stored& s, int index) {
    const QColor c = shown();
    if (page()->recordCount == 3 && page()->recordIndex == index && page()->recordName == s.name &&
        near(c, s.colour))
      return QString();
    return QStringLiteral("count %1 index %2 name %3 colour %4")
        .arg(page()->recordCount)
        .arg(page()->recordIndex)
        .arg(page()->recordName, c.name());
  };

  // The product detection's pictures (the page may open on another one).
  page()->pDetectCombo->setCurrentIndex(0);
  page()->pSourceCombo->setCurrentIndex(source);
  QCOMPARE(int(gSource), source);
  QCOMPARE(page()->recordDetect, 0);
  QVERIFY(page()->pPrevPictureButton->isVisible());
  QVERIFY(page()->pNextPictureButton->isVisible());
  QCOMPARE(page()->recordIsOk, kind);
  QVERIFY2(mismatch(stored[1], 0).isEmpty(), qPrintable(mismatch(stored[1], 0)));
  tap(page()->pNextPictureButton);
  QVERIFY2(mismatch(stored[0], 1).isEmpty(), qPrintable(mismatch(stored[0], 1)));
  tap(page()->pNextPictureButton);
  QVERIFY2(mismatch(stored[2], 2).isEmpty(), qPrintable(mismatch(stored[2], 2)));
  tap(page()->pNextPictureButton);  // past the oldest: the newest
  QVERIFY2(mismatch(stored[1], 0).isEmpty(), qPrintable(mismatch(stored[1], 0)));
  tap(page()->pPrevPictureButton);  // before the newest: the oldest
  QVERIFY2(mismatch(stored[2], 2).isEmpty(), qPrintable(mismatch(stored[2], 2)));
  tap(page()->pPrevPictureButton);
  QVERIFY2(mismatch(stored[0], 1).isEmpty(), qPrintable(mismatch(stored[0], 1)));

  // The folder emptied: the next tap finds no picture.
  for (const Stored& s : stored) QVERIFY(folder.remove(s.name + ".jpg"));
  tap(page()->pNextPictureButton);
  QCOMPARE(page()->recordCount, 0);
  QCOMPARE(page()->recordIndex, 0);
  QVERIFY(page()->recordName.isEmpty());
  QVERIFY(near(shown(), Qt::black));
  for (QWidget* button : {page()->pPrevPictureButton, page()->pNextPictureButton}) {
    tap(button);
    QCOMPARE(page()->recordCount, 0);
    QCOMPARE(page()->recordIndex, 0);
    QVERIFY(near(shown(), Qt::black));
  }
  // Chosen again on the empty folder: still nothing.
  page()->pSourceCombo->setCurrentIndex(PictureSource::Template);
  page()->pSourceCombo->setCurrentIndex(source);
  QCOMPARE(page()->recordCount, 0);
  QVERIFY(near(shown(), Qt::black));
  QVERIFY(other.remove(QStringLiteral("2026-03-01_10.00.00.jpg")));
  page()->SlotReturn();
  QVERIFY(page()->isHidden());
}

QTEST_MAIN(TestAlarmReview)
#include "tst_alarmreview.moc"
