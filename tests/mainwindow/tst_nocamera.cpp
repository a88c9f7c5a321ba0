#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include "app/mojuwizard.h"
#include "cameras/camerasdk.h"
#include "cameras/cammerwidget.h"
#include "core/controlport.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/savefailimage.h"
#include "core/wizardpara.h"
#include "detection/cammerrecong.h"
#include "network/network.h"
#include "network/othernetwidget.h"
#include "platform/supportlib/pixelconvert.h"
#include "tests/mainwindow/startupfixture.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/keypads.h"
#include "widgets/messagebox.h"

// The start-up without cameras, on the screen class the test runs with
// (1920 x 1080 or 1024 x 768): two views of 1920 x 1080, the question of
// entry 134 answered yes, the record entries, folders and counters.
class TestNoCameraStartup : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void screenAndGeometry();
  void twoCompleteViewsInTheGrid();
  void questionRecordsAndSerials();
  void foldersAndFiles();
  void countersOutputsAndTimers();
  void hooksReachTheWindow();
  void editIsTheKeypadTarget();
  void trigTimeKeepsTheLow32Bits_data();
  void trigTimeKeepsTheLow32Bits();
  void meanGreyOfTheFirstBytes_data();
  void meanGreyOfTheFirstBytes();

 private:
  StartupFixture* f = nullptr;
  MoJuWizard* win = nullptr;
  qint64 startMs = 0;
  qint64 endMs = 0;
};

void TestNoCameraStartup::initTestCase() {
  f = new StartupFixture;
  QVERIFY(f->wd.isValid());
  // A pending update owned by us and not writable by others runs, then goes.
  QFile script(QStringLiteral("update.sh"));
  QVERIFY(script.open(QIODevice::WriteOnly));
  script.write("#!/bin/sh\nexit 0\n");
  script.close();
  QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                QFile::ExeOther));
  // Counters of an earlier run.
  QFile count(QStringLiteral("count.txt"));
  QVERIFY(count.open(QIODevice::WriteOnly));
  count.write("120 3 7 0 0 0 0 0 0 0 0 0 0 0 0 0 ");
  count.close();
  startMs = QDateTime::currentMSecsSinceEpoch();
  win = f->start(1);
  endMs = QDateTime::currentMSecsSinceEpoch();
  QVERIFY(win);
}

void TestNoCameraStartup::screenAndGeometry() {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  QCOMPARE(gShowW, screen.width());
  QCOMPARE(gShowH, screen.height());
  QCOMPARE(win->size(), screen.size());
  QCOMPARE(win->minimumSize(), win->maximumSize());
  QVERIFY(win->windowFlags().testFlag(Qt::CustomizeWindowHint));
  QCOMPARE(gCameraID, static_cast<int>(CameraSdk::None));
  QCOMPARE(gFindCamera, 2);
  QCOMPARE(gImageW, 1920);
  QCOMPARE(gImageH, 1080);
  QCOMPARE(gImageLen, 1920 * 1080);
  QCOMPARE(gColorLen, gisColor ? 4 * gImageLen : gImageLen);
  QCOMPARE(gShowAW, float(gShowW) / 1920.0f);
  QCOMPARE(gShowAH, float(gShowH) / 1080.0f);
  QCOMPARE(gpWin, win);
  QVERIFY(gpWPara && gpWParaBak && gpWPara != gpWParaBak);
  QCOMPARE(gTempNum, gpWPara->maxTemplates);
  QCOMPARE(gisCut, 1 - gpWPara->prohibitOptimize);
}

void TestNoCameraStartup::twoCompleteViewsInTheGrid() {
  QCOMPARE(numCamera, 2);
  QCOMPARE(win->showCamera, 2);
  for (int k = 0; k < 2; ++k) {
    CammerWidget* v = win->pCammer[k];
    QVERIFY(v->isComplete());
    QVERIFY(win->isCameraOpen[k]);  // without an SDK the positions found count as open
    QVERIFY(v->pCurFrame && v->pDetectFrame && v->pRecong && v->pLiveData && v->pEditData);
    QCOMPARE(v->geometry(), QRect(k * (gShowW / 2), 0, gShowW / 2, gShowH));
    QVERIFY(!v->isHidden());
  }
  for (int k = 2; k < kMaxCameras; ++k) {
    QVERIFY(win->pCammer[k]);
    QVERIFY(win->pCammer[k]->isHidden());
    QVERIFY(!win->isCameraOpen[k]);
  }
  QCOMPARE(win->zoomX, float(gShowW / 2) / float(gShowW));
  QCOMPARE(win->scaleX, float(gShowW / 2) / 1920.0f);
  QCOMPARE(win->scaleY, float(gShowH) / 1080.0f);
}

void TestNoCameraStartup::questionRecordsAndSerials() {
  // Entry 134 asked once, in the language in force; yes cleared the serials.
  QCOMPARE(f->questions(), QStringList{LanStr(134)});
  QCOMPARE(f->reboots(), 0);
  const QStringList records = f->records();
  QVERIFY2(records.contains(LanStr(150).arg(2)), qPrintable(records.join(QLatin1Char('|'))));
  QVERIFY(records.contains(QStringLiteral("Save SN 1: 0")));
  QVERIFY(records.contains(QStringLiteral("Save SN 2: 0")));
  QVERIFY(!records.contains(QStringLiteral("Save SN 3: 0")));
  QVERIFY(records.indexOf(QStringLiteral("Save SN 1: 0")) < records.indexOf(LanStr(150).arg(2)));
  for (int k = 0; k < kMaxCameras; ++k) QCOMPARE(f->serialRow(k), QStringLiteral("0"));
  // The update ran through the host-actions layer and is gone.
  QVERIFY(f->hostActions().contains(QStringLiteral("./update.sh")));
  QVERIFY(!QFileInfo::exists(QStringLiteral("update.sh")));
}

void TestNoCameraStartup::foldersAndFiles() {
  for (int c = 1; c <= 2; ++c) {
    for (int d = 1; d <= 8; ++d) {
      QVERIFY(QDir(QStringLiteral("alarmimage/camera%1/detect%2/NG").arg(c).arg(d)).exists());
      QVERIFY(QDir(QStringLiteral("alarmimage/camera%1/detect%2/OK").arg(c).arg(d)).exists());
      QVERIFY(QDir(QStringLiteral("cammer%1%2").arg(c).arg(d)).exists());
      QVERIFY(QDir(QStringLiteral("originalimage/cammer%1%2").arg(c).arg(d)).exists());
      QCOMPARE(win->imageState[c - 1][d - 1], int(ImageState::None));
    }
  }
  QCOMPARE(win->alarmDir[1][7][1].path(),
           QDir(QStringLiteral("./alarmimage//camera2//detect8//OK")).path());
  QVERIFY(!QDir(QStringLiteral("alarmimage/camera3")).exists());
  QVERIFY(!QDir(QStringLiteral("cammer31")).exists());
  QVERIFY(QDir(QStringLiteral("RECORD")).exists());
  QCOMPARE(win->recordDir.path(), QStringLiteral("./RECORD"));
  QFile date(QStringLiteral("time.txt"));
  QVERIFY(date.open(QIODevice::ReadOnly));
  QCOMPARE(QString::fromUtf8(date.readAll()),
           QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
  QCOMPARE(win->recordDate, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
  // Result-image slots for the cameras in use only.
  for (int d = 0; d < kMaxDetections; ++d) {
    QVERIFY(gpFailImage[1][d][0] && gpFailImage[1][d][1]);
    QVERIFY(!gpFailImage[2][d][0]);
  }
  QVERIFY(gpSaveFialImageThread && gpSaveFialImageThread->isRunning());
}

void TestNoCameraStartup::countersOutputsAndTimers() {
  QCOMPARE(gAllNum[0], 120u);
  QCOMPARE(gFailNum[0], 3u);
  QCOMPARE(gAllNum[1], 7u);
  // Clamping was forbidden while boxes waited for the operator during the
  // start-up; every output is off afterwards.
  // (Levels as driven, so taken through the output's inversion setting.)
  const int clampInverted = gpWPara->outInitState[IoOutput::Clmp] ? 1 : 0;
  QVERIFY(!f->clampWhileBoxShown().isEmpty());
  for (int clamp : f->clampWhileBoxShown()) QCOMPARE(clamp ^ clampInverted, 1);
  ControlPort reset = *gpControlIO;  // the same front end with every output cleared
  reset.IOResetAllOut();
  QCOMPARE(gpControlIO->outBits, reset.outBits);
  QCOMPARE(gpControlIO->IOState(1, IoOutput::Clmp) ^ clampInverted, 0);
  QCOMPARE(win->runState, int(RunState::Detecting));
  QCOMPARE(win->displayState, int(DisplayState::Live));
  QCOMPARE(win->manualTrig, gDNum);
  QCOMPARE(win->simInput, -1);
  QCOMPARE(win->nextInput, -1);
  QCOMPARE(win->curDetect, gpWPara->enableProductDetect ? 0 : 1);
  QVERIFY(win->pRunTimer->isSingleShot());
  QVERIFY(win->pCheckDateTimer->isActive());
  QCOMPARE(win->pCheckDateTimer->interval(), 60000);
  QVERIFY(win->pFpsTimer->isActive());
  QCOMPARE(win->pLcdTimer->isActive(), gpWPara->screenSaverTime > 0);
  QVERIFY(!win->pCheckSNTimer->isActive());
  // The start-up message is gone. This start-up has no IO board: now that
  // nothing covers it, the box tells so (and nothing waits for it).
  QVERIFY(gpWarnBox->isVisible());
  QVERIFY(!gpWarnBox->isModal());
  QCOMPARE(gpWarnBox->text(), LanStr(40));
  QVERIFY(f->boxesShown().contains(LanStr(133)));
  QTest::mouseClick(gpWarnBox->pConfirmButton, Qt::LeftButton);  // the operator confirms
  QVERIFY(!gpWarnBox->isVisible());
  // The boxes belong to the window and stay windows of their own.
  QCOMPARE(gpWarnBox->parentWidget(), win);
  QCOMPARE(gpChooseBox->parentWidget(), win);
  QVERIFY(gpChooseBox->isWindow());
  QVERIFY(!gpLostCameraWarnBox->parentWidget());
  // Simulation buttons: hidden, in two rows above the bottom edge.
  QVERIFY(win->pSimTrigInButton[0]->isHidden());
  QCOMPARE(win->pSimTrigInButton[5]->geometry(), QRect(135, gShowH - 275, 120, 60));
  QCOMPARE(win->pSimTrigInButton[3]->geometry(), QRect(385, gShowH - 400, 120, 60));
  // The cycle runs once the event loop does.
  QTest::qWait(50);
  QVERIFY(win->pRunTimer->isActive());
}

void TestNoCameraStartup::hooksReachTheWindow() {
  win->curDetect = 1;
  QCOMPARE(CammerRecong::currentDetection()(), 1);
  win->userLevel = UserLevel::Advanced;
  win->InsertRecord(QStringLiteral("hook check"));
  QSqlQuery q(QSqlDatabase::database(QStringLiteral("dbRecord"), false));
  q.exec(QStringLiteral("SELECT recordpassword FROM RECORD WHERE remarks = 'hook check'"));
  QVERIFY(q.next());
  QCOMPARE(q.value(0).toString(), LanStr(154));
  win->userLevel = UserLevel::Unlogged;
  // A warning wakes the screen.
  win->isLcdOff = 1;
  gpWarnBox->setText(QStringLiteral("wake"));
  gpWarnBox->show();
  QCOMPARE(win->isLcdOff, 0);
  gpWarnBox->hide();
  // The platform client's lists reach the platform dialog, body unchanged.
  const QString products = QStringLiteral("{\"result\":[{\"product_name\":\"产品A\"}]}");
  gpNet->ParsingBackBuf(QStringLiteral("HTTP/1.1 200 OK\r\nSessionId:14\r\n\r\n") + products);
  gpNet->ParsingBackBuf(QStringLiteral("HTTP/1.1 200 OK\r\nSessionId: 17\r\n\r\n{\"result\":[]}"));
  QCOMPARE(win->pOtherNetWidget->productReply(), products);
  QCOMPARE(win->pOtherNetWidget->remindReply(), QStringLiteral("{\"result\":[]}"));
}

// The keypads type into the Edit that the window names; a tap opens the
// numeric keypad on the window; a destroyed edit is no target.
void TestNoCameraStartup::editIsTheKeypadTarget() {
  QCOMPARE(static_cast<Edit*>(win->pCurEdit), static_cast<Edit*>(nullptr));
  win->show();
  win->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(win));
  QTRY_VERIFY(win->isActiveWindow());  // the widgets follow the window system
  auto* edit = new Edit(5, win, 1);
  edit->setGeometry(100, 100, 200, 40);
  edit->setText(QStringLiteral("42"));
  edit->show();
  QTest::mouseClick(edit, Qt::LeftButton);
  QCOMPARE(static_cast<Edit*>(win->pCurEdit), edit);
  QVERIFY(edit->hasFocus());
  QVERIFY(gpNumPad->isVisible());
  QCOMPARE(gpNumPad->parentWidget(), win);
  QCOMPARE(gpNumPad->pos(), QPoint(100, 145));
  QVERIFY(edit->text().isEmpty());
  gpNumPad->HideUpdate();
  QVERIFY(!gpNumPad->isVisible());
  delete edit;
  QCOMPARE(static_cast<Edit*>(win->pCurEdit), static_cast<Edit*>(nullptr));
  win->hide();
}

void TestNoCameraStartup::trigTimeKeepsTheLow32Bits_data() {
  QTest::addColumn<qint64>("ms");
  QTest::addColumn<int>("tenths");
  QTest::newRow("epoch") << qint64(0) << 0;
  QTest::newRow("below 2^31 tenths") << qint64(214748364700) << 2147483647;
  // 17000000001 tenths: beyond 32 bits, kept modulo 2^32.
  QTest::newRow("2023, wrapped") << qint64(1700000000123)
                                 << int(17000000001LL - 4LL * 4294967296LL);
  QTest::newRow("ms below a tenth are dropped") << qint64(1099) << 10;
}

void TestNoCameraStartup::trigTimeKeepsTheLow32Bits() {
  QFETCH(qint64, ms);
  QFETCH(int, tenths);
  QCOMPARE(MoJuWizard::TrigTimeTenths(ms), tenths);
  // The start-up stored the time of construction.
  const quint32 low = quint32(MoJuWizard::TrigTimeTenths(startMs));
  const quint32 high = quint32(MoJuWizard::TrigTimeTenths(endMs));
  QVERIFY(quint32(win->lastTrigTime) - low <= high - low);
  QCOMPARE(win->cycleTime, 0);
}

// The mean grey of a frame taken over: the first len bytes only, the
// integer mean truncated, exact up to a large white frame.
void TestNoCameraStartup::meanGreyOfTheFirstBytes_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("len");
  QTest::addColumn<int>("mean");
  QTest::newRow("none") << QByteArray(4, char(90)) << 0 << 0;
  QTest::newRow("flat") << QByteArray(640 * 480, char(40)) << 640 * 480 << 40;
  QTest::newRow("1 and 2: truncated") << QByteArray("\x01\x02", 2) << 2 << 1;
  // Columns 0..255, 0..255, 0..127 in every row: 73408 / 640 = 114.7.
  QByteArray ramp(640 * 480, 0);
  for (int i = 0; i < ramp.size(); ++i) ramp[i] = char((i % 640) % 256);
  QTest::newRow("column ramp") << ramp << int(ramp.size()) << 114;
  QTest::newRow("white 2592 x 1944") << QByteArray(2592 * 1944, char(255)) << 2592 * 1944 << 255;
  // A colour frame's first len bytes: the rest is not read.
  QByteArray colour(4 * 100, char(250));
  colour.replace(0, 100, QByteArray(100, char(10)));
  QTest::newRow("first bytes only") << colour << 100 << 10;
}

void TestNoCameraStartup::meanGreyOfTheFirstBytes() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, len);
  QFETCH(int, mean);
  QCOMPARE(MeanGray(reinterpret_cast<const uchar*>(bytes.constData()), len), mean);
}

QTEST_MAIN(TestNoCameraStartup)
#include "tst_nocamera.moc"
