// The template library and the commit on two simulated grey cameras of
// 640 x 480 (the IO board on the emulator): the second camera's recent NG
// frame added as a template is written at the working size and trained at
// the commit of "Return"; resampling leaves only "template0.bmp" in every
// camera folder.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTest>

#include <cstring>

#include "app/mojuwizard.h"
#include "cameras/cammerwidget.h"
#include "cameras/drawroiwidget.h"
#include "core/controlport.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/wizardpara.h"
#include "tests/mainwindow/cyclerig.h"
#include "widgets/colorbutton.h"

// The slots run in declaration order and share one window: the resampling test first requires the
// template file that the adding test has left on disk, so the two must stay in this order.
class TestTemplatesSim : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void secondCameraTemplateIsAddedAndTrained();
  void resamplingKeepsTemplateZeroOfEveryCamera();

 private:
  CycleRig* rig = nullptr;  // never freed, like the monitor's own objects
  MoJuWizard* win = nullptr;
};

void TestTemplatesSim::initTestCase() {
  rig = new CycleRig;
  win = rig->start(2,
                   [](WizardPara& p) {
                     p.machineMode = Standard;
                     p.enableProductDetect = 1;
                     p.autoGenerateArea = 0;
                     // Slots 0 to 2 exist in each camera folder. Slot 0 survives resampling, so
                     // the tests add to and clear slots 1 and 2.
                     p.maxTemplates = 3;
                     p.pswForAddTemplate = 0;
                   },
                   {CycleRig::Roi{1, 1, QRect(100, 100, 200, 200), 0}});
  // A failed check here makes Qt Test skip the other slots, which therefore use win without
  // testing it again.
  QVERIFY(win);
  QCOMPARE(numCamera, 2);
  QCOMPARE(gImageW, CycleRig::kWidth);
  QCOMPARE(gImageH, CycleRig::kHeight);
  QCOMPARE(gTempNum, 3);
  win->show();
  QVERIFY(QTest::qWaitForWindowExposed(win));
  rig->setInputs(kDoorClosed);
  QVERIFY(rig->inputsSeen());
  win->userLevel = UserLevel::Advanced;
}

void TestTemplatesSim::secondCameraTemplateIsAddedAndTrained() {
  win->curDetect = 1;
  win->SlotAdjustArea();
  DrawROIWidget* page = win->pDrawROIWidget;
  QVERIFY(page->isVisible());
  win->ShowCameraFullScreen(1);
  CammerWidget* view = win->pCammer[1];
  for (int k = 0; k < 2; ++k) {
    uchar* frame = view->RecentNgFrame(1, k);
    QVERIFY(frame);
    // Each row has one grey value, its row number, and frame 1 is shifted by 50 so that the two
    // frames can be told apart: row 222 holds 222 in frame 0 and (222 + 50) & 0xFF = 16 in frame
    // 1.
    for (int i = 0; i < gImageLen; ++i) frame[i] = uchar((i / gImageW + 50 * k) & 0xFF);
  }
  // The frames were written straight into the buffers, so the count has to be set by hand to match
  // them.
  view->recentNgCount[1] = 2;
  page->SlotChangeSource(PictureSource::RecentNg);
  view->recentNgIndex = 0;
  // Going to the previous picture raises the index from 0 to 1, so the template is taken from the
  // shifted frame.
  QTest::mouseClick(page->pPrevPictureButton, Qt::LeftButton);
  QCOMPARE(view->recentNgIndex, 1);
  // Read before the click, which marks the chosen slot as valid: slot 1 if it is empty, otherwise
  // slot 2.
  const int free = view->pTemplateValid[1][1] ? 2 : 1;
  // The answer must be waiting before the click, because the question is asked and answered while
  // the click is handled.
  rig->fixture.queueAnswer(1);
  QTest::mouseClick(page->pAddTemplateButton, Qt::LeftButton);
  QCOMPARE(rig->fixture.questions().last(), LanStr(108));
  const QImage saved(CammerWidget::TemplateFile(1, 1, free));
  QCOMPARE(saved.size(), QSize(CycleRig::kWidth, CycleRig::kHeight));
  QCOMPARE(saved.format(), QImage::Format_Indexed8);
  // Thirteen rows, 0 to 444, are sampled. The shift of 50 proves that frame 1 was saved, not frame
  // 0.
  for (int y = 0; y < gImageH; y += 37) QCOMPARE(saved.pixelIndex(5, y), (y + 50) & 0xFF);
  QCOMPARE(view->pTemplateValid[1][free], 1);
  QVERIFY(page->retrainPending[1]);
  QVERIFY(!page->retrainPending[0]);
  QCOMPARE(rig->records().last(), QStringLiteral("Camerar 2 added a template"));
  // Nothing else changed: leaving asks nothing and trains the camera.
  const int boxes = rig->fixture.questions().size();
  QTest::mouseClick(page->pReturnButton, Qt::LeftButton);
  QVERIFY(!page->isVisible());
  QCOMPARE(rig->fixture.questions().size(), boxes);
  QVERIFY(!page->retrainPending[1]);
}

void TestTemplatesSim::resamplingKeepsTemplateZeroOfEveryCamera() {
  QVERIFY(QFileInfo::exists(CammerWidget::TemplateFile(1, 1, 1)) ||
          QFileInfo::exists(CammerWidget::TemplateFile(1, 1, 2)));
  // Remembers where the log stands, so that only records written by the resampling are counted.
  const int before = rig->records().size();
  win->SlotReTrain();
  for (int c = 0; c < 2; ++c)
    for (int d = 0; d < 2; ++d) {
      const QDir folder(CammerWidget::TemplateFolder(c, d));
      const QStringList left = folder.entryList({QStringLiteral("template*")}, QDir::Files);
      // A folder without any template passes too; a leftover from another slot fails.
      QVERIFY2(left.isEmpty() || left == QStringList{QStringLiteral("template0.bmp")},
               qPrintable(folder.path() + QLatin1String(": ") + left.join(QLatin1Char(' '))));
      QCOMPARE(win->pCammer[c]->templateCount[d], 1);
    }
  for (int s = 1; s < 3; ++s) QVERIFY(!QFileInfo::exists(CammerWidget::TemplateFile(1, 1, s)));
  // One record covers the whole run, although four folders are visited.
  QCOMPARE(rig->records().mid(before).count(QStringLiteral("Delete all templates")), 1);
}

QTEST_MAIN(TestTemplatesSim)
#include "tst_templatessim.moc"
