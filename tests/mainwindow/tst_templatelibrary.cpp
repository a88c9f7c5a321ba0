// The template library on the area page of the running monitor without
// cameras (two views of 1920 x 1080 grey images): the column's "Previous
// Picture", "Next Picture", "Add As Template" and "Delete This Temp"
// buttons, and resampling from the main window. The page is opened as the
// side panel's "Area Settings" opens it (MoJuWizard::SlotAdjustArea); the
// boxes are answered by the fixture's answerer. Template files live in the
// temporary working directory; their ages are set with
// QFileDevice::setFileTime; the records are read from "RECORD.db".
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <cstring>

#include "app/mojuwizard.h"
#include "cameras/cammerwidget.h"
#include "cameras/drawroiwidget.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/wizardpara.h"
#include "network/network.h"
#include "tests/mainwindow/startupfixture.h"
#include "widgets/colorbutton.h"
#include "widgets/messagebox.h"

namespace {

constexpr int kImageW = 1920;
constexpr int kImageH = 1080;

// A grey frame of the working size whose pixels tell it apart: value
// (seed + x + 3 y) mod 256.
void FillFrame(uchar* frame, int seed) {
  for (int y = 0; y < gImageH; ++y)
    for (int x = 0; x < gImageW; ++x) frame[y * gImageW + x] = uchar((seed + x + 3 * y) & 0xFF);
}

// The bitmap at path is an 8-bit grey image of the working size holding frame.
bool FileHoldsFrame(const QString& path, const uchar* frame) {
  const QImage image(path);
  if (image.isNull() || image.depth() != 8 || image.width() != gImageW || image.height() != gImageH)
    return false;
  for (int y = 0; y < gImageH; ++y) {
    const uchar* row = image.constScanLine(y);
    for (int x = 0; x < gImageW; ++x)
      if (qGray(image.color(row[x])) != frame[y * gImageW + x]) return false;
  }
  return true;
}

// A file of a few bytes (a template the test only needs by name and age).
void WriteStub(const QString& path, const QByteArray& bytes = "stub") {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file's modification time, secondsAgo before now.
void SetAge(const QString& path, int secondsAgo) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadWrite));
  QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo),
                           QFileDevice::FileModificationTime));
}

}  // namespace

class TestTemplateLibrary : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void addIntoAFreeSlot();
  void fullLibrary_data();
  void fullLibrary();
  void addRefusals_data();
  void addRefusals();
  void answeringNoAddsNothing();
  void unwrittenTemplateTakesNoSlot();
  void addingAsksForALoginWhenSwitchedOn_data();
  void addingAsksForALoginWhenSwitchedOn();
  void alarmFrameIsTrainedAtOnce_data();
  void alarmFrameIsTrainedAtOnce();
  void deletingTheFirstIsRefused();
  void deleteTheShownTemplate();
  void browsingSkipsFreedSlotsAndWraps();
  void recentNgCyclesStoredFramesOnly_data();
  void recentNgCyclesStoredFramesOnly();
  void noticesFollowTheLink_data();
  void noticesFollowTheLink();
  void resamplingKeepsOnlyTheFirstTemplate();

 private:
  DrawROIWidget* page() const { return win->pDrawROIWidget; }
  CammerWidget* view(int c = 0) const { return win->pCammer[c]; }
  QString file(int slot, int c = 0, int d = 0) const {
    return f->wd.filePath(CammerWidget::TemplateFile(c, d, slot));
  }
  QString folder(int c = 0, int d = 0) const {
    return f->wd.filePath(CammerWidget::TemplateFolder(c, d));
  }
  // Opens the area page as the side panel's "Area Settings" does.
  void openArea();
  void tap(ColorButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
  // Camera 0, detection 0: slot 0 alone, every other template file gone.
  void emptyLibrary();
  // Slots 0..n-1 hold templates, each with a file of its own.
  void fullLibraryOf(int n);
  // The ring of detection 0 of camera 0 holds n distinct frames; the
  // Recent NG source is shown at its first frame.
  void showRecentNg(int n);
  // The platform link up (heartbeat current) or down.
  static void setLink(bool up);
  QList<CNT_Net::UnbuiltCall> notices() const;

  StartupFixture* f = nullptr;  // never freed, like the monitor's own objects
  MoJuWizard* win = nullptr;
  int startTemplates = 0;  // gTempNum of the start-up
};

void TestTemplateLibrary::initTestCase() {
  f = new StartupFixture;
  QVERIFY(f->wd.isValid());
  win = f->startForAreaPage();
  QVERIFY(win);
  QCOMPARE(numCamera, 2);
  QCOMPARE(gImageW, kImageW);
  QCOMPARE(gImageH, kImageH);
  gpWPara->pswForAddTemplate = 0;
  QCOMPARE(gisColor, 0);
  // The library's buffers are sized at the start; smaller libraries are
  // used below by lowering gTempNum.
  startTemplates = gTempNum;
  QVERIFY(startTemplates >= 5);
  QCOMPARE(QDir::currentPath(), QDir(f->wd.path()).canonicalPath());
  // Slot 0 of both cameras on disk, as resampling leaves it.
  for (int c = 0; c < 2; ++c) {
    QVERIFY(view(c)->isComplete());
    QVERIFY(QDir().mkpath(folder(c, 0)));
    if (!QFileInfo::exists(file(0, c)))
      QVERIFY(CammerWidget::SaveFrame(view(c)->TemplateSlot(0, 0), false, file(0, c)));
  }
}

void TestTemplateLibrary::openArea() {
  win->curDetect = 0;
  if (!page()->isVisible()) win->SlotAdjustArea();
}

void TestTemplateLibrary::init() {
  gTempNum = 3;
  setLink(false);
  gpNet->clearUnbuiltCalls();
  openArea();
  QVERIFY(page()->isVisible());
  QCOMPARE(win->displayState, int(DisplayState::AreaEdit));
  QCOMPARE(win->editDetect, 0);
  QCOMPARE(win->showCamera, 0);
  emptyLibrary();
}

void TestTemplateLibrary::cleanup() {
  setLink(false);
  gTempNum = startTemplates;
  win->displayState = DisplayState::AreaEdit;
  gpWPara->pswForAddTemplate = 0;
}

void TestTemplateLibrary::emptyLibrary() {
  QDir dir(folder());
  for (const QFileInfo& entry :
       dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (entry.fileName() == QLatin1String("template0.bmp") ||
        entry.fileName() == QLatin1String("ignorepoint.bmp"))
      continue;
    if (entry.isDir()) QVERIFY(QDir(entry.filePath()).removeRecursively());
    else QVERIFY(QFile::remove(entry.filePath()));
  }
  QVERIFY(QFileInfo::exists(file(0)));
  for (int s = 1; s < startTemplates; ++s) view()->pTemplateValid[0][s] = 0;
  QCOMPARE(view()->pTemplateValid[0][0], 1);
  view()->templateCount[0] = 1;
  view()->curTemplate = 0;
  page()->retrainPending[0] = false;
}

void TestTemplateLibrary::fullLibraryOf(int n) {
  for (int s = 1; s < n; ++s) {
    WriteStub(file(s), QByteArray("slot ") + QByteArray::number(s));
    view()->pTemplateValid[0][s] = 1;
  }
  view()->templateCount[0] = n;
}

void TestTemplateLibrary::showRecentNg(int n) {
  for (int k = 0; k < n && k < kRecentNgFrames; ++k)
    FillFrame(view()->RecentNgFrame(0, k), 40 * k + 7);
  view()->recentNgCount[0] = n;
  page()->SlotChangeSource(PictureSource::RecentNg);
  QCOMPARE(gSource, int(PictureSource::RecentNg));
  view()->recentNgIndex = 0;
}

void TestTemplateLibrary::setLink(bool up) {
  gpWPara->cntNetEnable = up ? 1 : 0;
  gpNet->isOpen = up;
  gpNet->isHeartOk = up;
}

QList<CNT_Net::UnbuiltCall> TestTemplateLibrary::notices() const {
  QList<CNT_Net::UnbuiltCall> out;
  for (const CNT_Net::UnbuiltCall& call : gpNet->unbuiltCalls())
    if (call.kind == QLatin1String("CNT_SendTempPic") ||
        call.kind == QLatin1String("CNT_SendDelTempPic"))
      out << call;
  return out;
}

// The shown recent NG frame goes into the first free slot: its file is an
// 8-bit grey bitmap of the working size with the frame's pixels, the slot
// is marked and counted, the camera waits for its retraining.
void TestTemplateLibrary::addIntoAFreeSlot() {
  showRecentNg(3);
  tap(page()->pNextPictureButton);
  QCOMPARE(view()->recentNgIndex, 1);
  const int records = f->records().size();
  tap(page()->pAddTemplateButton);
  QCOMPARE(f->questions().last(), LanStr(108));
  QCOMPARE(view()->pTemplateValid[0][1], 1);
  QCOMPARE(view()->pTemplateValid[0][2], 0);
  QCOMPARE(view()->templateCount[0], 2);
  QVERIFY(FileHoldsFrame(file(1), view()->pRecentNg[0][1]));
  QCOMPARE(std::memcmp(view()->TemplateSlot(0, 1), view()->pRecentNg[0][1], std::size_t(gColorLen)),
           0);
  QVERIFY(!QFileInfo::exists(file(2)));
  QVERIFY(page()->retrainPending[0]);
  const QStringList after = f->records();
  QCOMPARE(after.size(), records + 1);
  QCOMPARE(after.last(), QStringLiteral("Camerar 1 added a template"));
}

// A full library overwrites the slot of its oldest file, never
// "template0.bmp"; a leftover of a larger library is deleted and the last
// slot taken; names that are not exactly a slot's are never used.
void TestTemplateLibrary::fullLibrary_data() {
  QTest::addColumn<QList<int>>("ages");  // seconds ago of template0..2.bmp
  QTest::addColumn<int>("leftoverAge");  // of "template7.bmp", -1 none
  QTest::addColumn<bool>("strays");      // stray names, older than all
  QTest::addColumn<int>("expected");     // slot overwritten
  QTest::newRow("template 0 oldest: the next oldest")
      << QList<int>{300, 100, 200} << -1 << false << 2;
  QTest::newRow("slot 1 oldest") << QList<int>{50, 400, 100} << -1 << false << 1;
  QTest::newRow("leftover template7 oldest") << QList<int>{50, 100, 150} << 400 << false << 2;
  QTest::newRow("stray names never used") << QList<int>{50, 400, 100} << -1 << true << 1;
  QTest::newRow("no file but template0") << QList<int>{50, -1, -1} << -1 << false << 2;
}

void TestTemplateLibrary::fullLibrary() {
  QFETCH(QList<int>, ages);
  QFETCH(int, leftoverAge);
  QFETCH(bool, strays);
  QFETCH(int, expected);
  setLink(true);
  fullLibraryOf(3);
  for (int s = 0; s < 3; ++s) {
    if (ages[s] < 0) QVERIFY(QFile::remove(file(s)));
    else SetAge(file(s), ages[s]);
  }
  if (leftoverAge >= 0) {
    WriteStub(file(7));
    SetAge(file(7), leftoverAge);
  }
  const QStringList strayNames{"template-1.bmp", "templateX.bmp", "template.bmp", "template01.bmp"};
  if (strays) {
    for (const QString& name : strayNames) {
      WriteStub(folder() + QLatin1Char('/') + name);
      SetAge(folder() + QLatin1Char('/') + name, 1000);
    }
    QVERIFY(QDir(folder()).mkdir(QStringLiteral("template3.bmp")));
  }
  QByteArray before[3];
  for (int s = 0; s < 3; ++s) before[s] = Contents(file(s));
  showRecentNg(1);
  gpNet->clearUnbuiltCalls();
  tap(page()->pAddTemplateButton);

  QVERIFY(FileHoldsFrame(file(expected), view()->pRecentNg[0][0]));
  for (int s = 0; s < 3; ++s)
    if (s != expected) QCOMPARE(Contents(file(s)), before[s]);
  QCOMPARE(view()->templateCount[0], 3);  // a full library keeps its flags
  for (int s = 0; s < 3; ++s) QCOMPARE(view()->pTemplateValid[0][s], 1);
  QList<CNT_Net::UnbuiltCall> sent = notices();
  if (leftoverAge >= 0) {
    QVERIFY(!QFileInfo::exists(file(7)));
    QVERIFY(!sent.isEmpty());
    QCOMPARE(sent.first().kind, QStringLiteral("CNT_SendDelTempPic"));
    QCOMPARE(sent.first().args, (QVariantList{1, 1, QStringLiteral("template7")}));
    sent.removeFirst();
  }
  QCOMPARE(sent.size(), 1);
  QCOMPARE(sent.first().kind, QStringLiteral("CNT_SendTempPic"));
  QCOMPARE(sent.first().args, QVariantList{QFileInfo(file(expected)).absoluteFilePath()});
  if (strays) {
    for (const QString& name : strayNames)
      QCOMPARE(Contents(folder() + QLatin1Char('/') + name), QByteArray("stub"));
    QVERIFY(QFileInfo(folder() + QStringLiteral("/template3.bmp")).isDir());
  }
}

// Refusals leave the library, its files and the record as they were.
void TestTemplateLibrary::addRefusals_data() {
  QTest::addColumn<int>("screen");     // DisplayState
  QTest::addColumn<int>("shown");      // camera shown, 2 = all cameras
  QTest::addColumn<bool>("cameraOk");  // the shown camera passed
  QTest::addColumn<bool>("doorOpen");  // gisSafeDoorOpen
  QTest::addColumn<int>("templates");  // gTempNum
  QTest::addColumn<int>("entry");      // the warning shown
  QTest::newRow("alarm camera passed") << int(DisplayState::Alarm) << 0 << true << true << 3 << 107;
  QTest::newRow("alarm, all cameras") << int(DisplayState::Alarm) << 2 << false << true << 3 << 107;
  QTest::newRow("alarm, door not opened")
      << int(DisplayState::Alarm) << 0 << false << false << 3 << 195;
  QTest::newRow("library of one") << int(DisplayState::AreaEdit) << 0 << false << true << 1 << 258;
}

void TestTemplateLibrary::addRefusals() {
  QFETCH(int, screen);
  QFETCH(int, shown);
  QFETCH(bool, cameraOk);
  QFETCH(bool, doorOpen);
  QFETCH(int, templates);
  QFETCH(int, entry);
  showRecentNg(1);
  if (screen == DisplayState::Alarm) gSource = PictureSource::LiveImage;
  win->displayState = screen;
  win->showCamera = shown;
  view()->isCamOK = cameraOk;
  gisSafeDoorOpen = doorOpen;
  gpWPara->doorOpenClearsAlarm = 1;
  gTempNum = templates;
  const int records = f->records().size();
  const int boxes = f->questions().size();
  tap(page()->pAddTemplateButton);
  QCOMPARE(f->questions().size(), boxes + 1);
  QCOMPARE(f->questions().last(), LanStr(entry));
  QCOMPARE(f->records().size(), records);
  QCOMPARE(view()->templateCount[0], 1);
  QVERIFY(!QFileInfo::exists(file(1)));
  QVERIFY(!page()->retrainPending[0]);
  win->showCamera = 0;
  view()->isCamOK = true;
  win->displayState = DisplayState::AreaEdit;
  gSource = PictureSource::RecentNg;
}

void TestTemplateLibrary::answeringNoAddsNothing() {
  showRecentNg(2);
  const int records = f->records().size();
  f->queueAnswer(0);
  tap(page()->pAddTemplateButton);
  QCOMPARE(f->questions().last(), LanStr(108));
  QCOMPARE(f->records().size(), records);
  QCOMPARE(view()->templateCount[0], 1);
  QVERIFY(!QFileInfo::exists(file(1)));
}

// A template whose file cannot be written (a folder stands in its place)
// is neither marked, counted, announced nor recorded.
void TestTemplateLibrary::unwrittenTemplateTakesNoSlot() {
  setLink(true);
  QVERIFY(QDir(folder()).mkdir(QStringLiteral("template1.bmp")));
  showRecentNg(1);
  gpNet->clearUnbuiltCalls();
  const int records = f->records().size();
  tap(page()->pAddTemplateButton);
  QCOMPARE(f->questions().last(), LanStr(108));
  QVERIFY(QFileInfo(file(1)).isDir());
  QCOMPARE(view()->pTemplateValid[0][1], 0);
  QCOMPARE(view()->templateCount[0], 1);
  QVERIFY(!page()->retrainPending[0]);
  QVERIFY(notices().isEmpty());
  QCOMPARE(f->records().size(), records);
}

// With pswForAddTemplate set nobody logged in must log in first: a
// refused login ends the action before its question.
void TestTemplateLibrary::addingAsksForALoginWhenSwitchedOn_data() {
  QTest::addColumn<int>("switchOn");
  QTest::addColumn<bool>("asked");  // question 108 follows
  QTest::newRow("switch on, login refused") << 1 << false;
  QTest::newRow("switch off") << 0 << true;
}

void TestTemplateLibrary::addingAsksForALoginWhenSwitchedOn() {
  QFETCH(int, switchOn);
  QFETCH(bool, asked);
  showRecentNg(1);
  const int passwordUsed = gpWPara->isPswUsed;
  gpWPara->isPswUsed = 1;
  gpWPara->pswForAddTemplate = switchOn;
  win->userLevel = UserLevel::Unlogged;
  const int boxes = f->questions().size();
  const int records = f->records().size();
  f->queueAnswer(0);  // the password box closed without a login, or the question no
  tap(page()->pAddTemplateButton);
  win->userLevel = UserLevel::Advanced;
  gpWPara->isPswUsed = passwordUsed;
  QCOMPARE(f->questions().size(), boxes + 1);
  QCOMPARE(f->questions().last() == LanStr(108), asked);
  QCOMPARE(f->records().size(), records);
  QVERIFY(!QFileInfo::exists(file(1)));
}

// The judged frame of an alarm camera becomes a template of the alarm's
// detection at once: the camera sits out the re-detection and its held
// image is released as added; in the product detection the next NG camera
// is shown, else (or when none is left) the detection is re-detected.
void TestTemplateLibrary::alarmFrameIsTrainedAtOnce_data() {
  QTest::addColumn<int>("detection");   // MoJuWizard::curDetect
  QTest::addColumn<bool>("otherNg");    // camera 2 failed too
  QTest::addColumn<bool>("reChecked");  // the detection is re-detected now
  QTest::newRow("mould detection") << 1 << true << true;
  QTest::newRow("product, camera 2 next") << 0 << true << false;
  QTest::newRow("product, none left") << 0 << false << true;
}

void TestTemplateLibrary::alarmFrameIsTrainedAtOnce() {
  QFETCH(int, detection);
  QFETCH(bool, otherNg);
  QFETCH(bool, reChecked);
  const int d = detection;
  for (int s = 1; s < startTemplates; ++s) view()->pTemplateValid[d][s] = 0;
  view()->templateCount[d] = 1;
  QFile::remove(file(1, 0, d));
  page()->SlotChangeSource(PictureSource::LiveImage);
  win->displayState = DisplayState::Alarm;
  win->curDetect = d;
  gisSafeDoorOpen = true;
  view()->isCamOK = false;
  view(1)->isCamOK = !otherNg;
  view()->isSkipReCheck[d] = false;
  win->imageState[0][d] = ImageState::NgHeld;
  FillFrame(view()->pDetectFrame, 77);
  QSignalSpy reCheck(page(), &DrawROIWidget::reCheckRequested);
  // The re-detection itself is the main window's; here only its request counts.
  disconnect(page(), &DrawROIWidget::reCheckRequested, win, nullptr);
  tap(page()->pAddTemplateButton);
  connect(page(), &DrawROIWidget::reCheckRequested, win, &MoJuWizard::AreaReCheck);
  QVERIFY(FileHoldsFrame(file(1, 0, d), view()->pDetectFrame));
  QCOMPARE(view()->pTemplateValid[d][1], 1);
  QCOMPARE(view()->templateCount[d], 2);
  QVERIFY(view()->isSkipReCheck[d]);
  QCOMPARE(win->imageState[0][d], int(ImageState::ReleasedAddTemplate));
  QVERIFY(!page()->retrainPending[0]);  // trained already
  QCOMPARE(reCheck.size(), reChecked ? 1 : 0);
  if (d == 0) QVERIFY(view()->isCamOK);
  QCOMPARE(win->showCamera, !reChecked ? 1 : 0);
  QCOMPARE(f->records().last(), QStringLiteral("Camerar 1 added a template"));
  win->displayState = DisplayState::AreaEdit;
  win->curDetect = 0;
  win->imageState[0][d] = ImageState::None;
  view()->isSkipReCheck[d] = false;
  view()->isCamOK = view(1)->isCamOK = true;
  win->ShowCameraFullScreen(0);
  QFile::remove(file(1, 0, d));
  view()->pTemplateValid[d][1] = 0;
  view()->templateCount[d] = 1;
}

void TestTemplateLibrary::deletingTheFirstIsRefused() {
  page()->SlotChangeSource(PictureSource::Template);
  fullLibraryOf(3);
  QCOMPARE(view()->curTemplate, 0);
  const int records = f->records().size();
  tap(page()->pDeleteTemplateButton);
  QCOMPARE(f->questions().last(), LanStr(68));
  QCOMPARE(view()->templateCount[0], 3);
  QCOMPARE(view()->pTemplateValid[0][0], 1);
  QVERIFY(QFileInfo::exists(file(0)));
  QCOMPARE(f->records().size(), records);
}

// "Next Picture" twice shows slot 2 with its file time; deleting it frees
// the slot, deletes its file, tells the platform and records the slot + 1;
// the next template shown is slot 0.
void TestTemplateLibrary::deleteTheShownTemplate() {
  setLink(true);
  page()->SlotChangeSource(PictureSource::Template);
  fullLibraryOf(3);
  SetAge(file(2), 3600);
  FillFrame(view()->TemplateSlot(0, 2), 99);
  tap(page()->pNextPictureButton);
  tap(page()->pNextPictureButton);
  QCOMPARE(view()->curTemplate, 2);
  QCOMPARE(std::memcmp(view()->pViewFrame, view()->TemplateSlot(0, 2), std::size_t(gColorLen)), 0);
  QCOMPARE(gTempTime,
           QFileInfo(file(2)).lastModified().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss")));
  gpNet->clearUnbuiltCalls();
  tap(page()->pDeleteTemplateButton);
  QCOMPARE(f->questions().last(), LanStr(69));
  QVERIFY(!QFileInfo::exists(file(2)));
  QVERIFY(QFileInfo::exists(file(1)));
  QCOMPARE(view()->pTemplateValid[0][2], 0);
  QCOMPARE(view()->templateCount[0], 2);
  QVERIFY(page()->retrainPending[0]);
  QCOMPARE(view()->curTemplate, 0);
  QCOMPARE(f->records().last(), QStringLiteral("Camera 1 has deleted the 3 template "));
  const QList<CNT_Net::UnbuiltCall> sent = notices();
  QCOMPARE(sent.size(), 1);
  QCOMPARE(sent.first().kind, QStringLiteral("CNT_SendDelTempPic"));
  QCOMPARE(sent.first().args, (QVariantList{1, 1, QStringLiteral("template2.bmp")}));
}

void TestTemplateLibrary::browsingSkipsFreedSlotsAndWraps() {
  gTempNum = 5;
  page()->SlotChangeSource(PictureSource::Template);
  for (int s : {2, 4}) {
    view()->pTemplateValid[0][s] = 1;
    FillFrame(view()->TemplateSlot(0, s), 11 * s);
  }
  view()->templateCount[0] = 3;
  const QList<int> previous{4, 2, 0, 4};
  for (int expected : previous) {
    tap(page()->pPrevPictureButton);
    QCOMPARE(view()->curTemplate, expected);
    QCOMPARE(
        std::memcmp(view()->pViewFrame, view()->TemplateSlot(0, expected), std::size_t(gColorLen)),
        0);
  }
  QCOMPARE(gTempTime, QString());  // slot 4 has no file
  const QList<int> next{0, 2, 4, 0};
  for (int expected : next) {
    tap(page()->pNextPictureButton);
    QCOMPARE(view()->curTemplate, expected);
  }
}

void TestTemplateLibrary::recentNgCyclesStoredFramesOnly_data() {
  QTest::addColumn<int>("stored");
  QTest::addColumn<QList<int>>("afterNext");
  QTest::addColumn<QList<int>>("afterPrevious");
  QTest::newRow("none") << 0 << QList<int>{0, 0} << QList<int>{0, 0};
  QTest::newRow("one") << 1 << QList<int>{0, 0} << QList<int>{0, 0};
  QTest::newRow("three") << 3 << QList<int>{1, 2, 0, 1} << QList<int>{0, 2, 1, 0};
  QTest::newRow("more than the ring") << 7 << QList<int>{1, 2, 3, 4, 0} << QList<int>{4, 3};
}

void TestTemplateLibrary::recentNgCyclesStoredFramesOnly() {
  QFETCH(int, stored);
  QFETCH(QList<int>, afterNext);
  QFETCH(QList<int>, afterPrevious);
  showRecentNg(stored);
  for (int expected : afterNext) {
    tap(page()->pNextPictureButton);
    QCOMPARE(view()->recentNgIndex, expected);
    if (stored > 0)
      QCOMPARE(
          std::memcmp(view()->pViewFrame, view()->pRecentNg[0][expected], std::size_t(gColorLen)),
          0);
  }
  for (int expected : afterPrevious) {
    tap(page()->pPrevPictureButton);
    QCOMPARE(view()->recentNgIndex, expected);
  }
}

// Adding and deleting tell the platform only while its link is up.
void TestTemplateLibrary::noticesFollowTheLink_data() {
  QTest::addColumn<bool>("up");
  QTest::newRow("link up") << true;
  QTest::newRow("link down") << false;
}

void TestTemplateLibrary::noticesFollowTheLink() {
  QFETCH(bool, up);
  setLink(up);
  showRecentNg(1);
  tap(page()->pAddTemplateButton);
  QVERIFY(QFileInfo::exists(file(1)));
  page()->SlotChangeSource(PictureSource::Template);
  tap(page()->pNextPictureButton);
  QCOMPARE(view()->curTemplate, 1);
  tap(page()->pDeleteTemplateButton);
  QVERIFY(!QFileInfo::exists(file(1)));
  const QList<CNT_Net::UnbuiltCall> sent = notices();
  if (!up) {
    QVERIFY(sent.isEmpty());
    return;
  }
  QCOMPARE(sent.size(), 2);
  QCOMPARE(sent[0].kind, QStringLiteral("CNT_SendTempPic"));
  QCOMPARE(sent[0].args, QVariantList{QFileInfo(file(1)).absoluteFilePath()});
  QCOMPARE(sent[1].kind, QStringLiteral("CNT_SendDelTempPic"));
  QCOMPARE(sent[1].args, (QVariantList{1, 1, QStringLiteral("template1.bmp")}));
}

// Resampling: every camera's folder keeps "template0.bmp" of its slot files
// (a larger library's leftover goes too; other names stay), every library
// slot 0 only, one record.
void TestTemplateLibrary::resamplingKeepsOnlyTheFirstTemplate() {
  fullLibraryOf(3);
  WriteStub(file(7));
  SetAge(file(0), 10);  // "template0.bmp" is not the first by time
  // A name that sorts before "template0.bmp" and is no slot's: kept, and
  // "template0.bmp" with it.
  WriteStub(folder() + QStringLiteral("/template-1.bmp"));
  QVERIFY(QDir().mkpath(folder(1, 0)));
  WriteStub(file(1, 1, 0));
  view(1)->pTemplateValid[0][1] = 1;
  view(1)->templateCount[0] = 2;
  const QByteArray first = Contents(file(0));
  page()->SlotReturn();
  QVERIFY(!page()->isVisible());
  const int records = f->records().size();
  win->SlotReTrain();
  for (int c = 0; c < 2; ++c) {
    const QStringList left =
        QDir(folder(c, 0)).entryList({QStringLiteral("template*")}, QDir::Files, QDir::Name);
    const QStringList kept =
        c == 0 ? QStringList{QStringLiteral("template-1.bmp"), QStringLiteral("template0.bmp")}
               : QStringList{QStringLiteral("template0.bmp")};
    QCOMPARE(left, kept);
    QCOMPARE(view(c)->templateCount[0], 1);
    for (int s = 1; s < gTempNum; ++s) QCOMPARE(view(c)->pTemplateValid[0][s], 0);
  }
  QCOMPARE(Contents(file(0)), first);
  const QStringList after = f->records().mid(records);
  QCOMPARE(after.count(QStringLiteral("Delete all templates")), 1);
}

QTEST_MAIN(TestTemplateLibrary)
#include "tst_templatelibrary.moc"
