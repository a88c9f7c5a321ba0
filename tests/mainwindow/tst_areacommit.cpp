// Leaving the area page commits the edits, on the running monitor without
// cameras (two views of 1920 x 1080 images, the large screen): the page is
// opened as the side panel's "Area Settings" opens it
// (MoJuWizard::SlotAdjustArea), areas are drawn by touch on the shown view
// and edited with the view's own operations, the page is left with its
// "Return" button and the question is answered by the fixture's answerer.
// The rows of "PARAM.db" and the remarks of "RECORD.db" are read through
// connections of the test's own.
#include <QSqlQuery>
#include <QTest>
#include <QWindow>

#include <cstring>

#include "app/mojuwizard.h"
#include "cameras/cammerwidget.h"
#include "cameras/drawroiwidget.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/wizardpara.h"
#include "detection/cammersingleton.h"
#include "detection/roiblockmemory.h"
#include "detection/roitypes.h"
#include "tests/mainwindow/startupfixture.h"
#include "widgets/colorbutton.h"
#include "widgets/messagebox.h"

namespace {

// What a row of the commit table does to the committed areas of
// detection 0 of camera 1 before the page is left.
enum class AreaEdit {
  None,           // nothing
  DrawOne,        // one more rectangle drawn
  DeleteLastTwo,  // of three: the areas 3 and 2 deleted
  Move,           // area 1 moved 5 image pixels to the right
  GreyLevels,     // area 1 (Spot): grey levels 0..50 become 10..60
  FunctionOnly,   // area 1 becomes an ignore area
};

}  // namespace

Q_DECLARE_METATYPE(AreaEdit)

class TestAreaCommit : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();

  void commit_data();
  void commit();
  void sameParametersReplaceTheMouldAreas();
  void recordsFollowTheCameraOrder();
  void committedAreasLoadAgain();
  void failedSaveIsShown();

 private:
  CammerWidget* view(int c = 0) const { return win->pCammer[c]; }
  CammerSingleton& edit() const { return *view()->pEditData; }
  CammerSingleton& live() const { return *view()->pLiveData; }
  DrawROIWidget* page() const { return win->pDrawROIWidget; }
  // Opens the area page as the side panel's "Area Settings" does.
  void openArea();
  void press(QPoint v) { QTest::mousePress(win->windowHandle(), Qt::LeftButton, {}, v); }
  void moveTo(QPoint v) { QTest::mouseMove(win->windowHandle(), v); }
  void release(QPoint v) { QTest::mouseRelease(win->windowHandle(), Qt::LeftButton, {}, v); }
  // A rectangle dragged out with the rectangle tool (view pixels, 1:1).
  void drawRect(QPoint a, QPoint b);
  // n rectangles drawn and made the live areas without a record (the
  // state a previous commit left).
  void committedAreas(int n);
  // The value of row name of table "cammer<c>" of "PARAM.db" ("" when missing).
  QString row(const QString& name, int c = 0) const;
  void tapReturn() { QTest::mouseClick(page()->pReturnButton, Qt::LeftButton); }

  StartupFixture* f = nullptr;  // never freed, like the monitor's own objects
  MoJuWizard* win = nullptr;
};

void TestAreaCommit::initTestCase() {
  f = new StartupFixture;
  QVERIFY(f->wd.isValid());
  win = f->startForAreaPage();
  QVERIFY(win);
  QCOMPARE(numCamera, 2);
  QCOMPARE(gShowW, gImageW);  // view and image pixels agree
}

void TestAreaCommit::openArea() {
  win->curDetect = 0;
  if (!page()->isVisible()) win->SlotAdjustArea();
}

void TestAreaCommit::init() {
  // The factory switches: a new first area is a Spot area.
  gpWPara->enableSpotDetect = 1;
  gpWPara->machineMode = Standard;
  gpWPara->sameParamsBothDetections = 0;
  gpWPara->enableProductDetect = 1;
  gpWPara->detectEnabled[0] = gpWPara->detectEnabled[1] = 1;
  // Nothing committed: every camera without areas, saved so.
  for (int c = 0; c < 2; ++c) {
    for (int d = 0; d < gDNum; ++d) view(c)->pLiveData->roiCount[d] = 0;
    QVERIFY(view(c)->pLiveData->SaveDatatoFile());
  }
  openArea();
  QVERIFY(page()->isVisible());
  QCOMPARE(win->editDetect, 0);
  QCOMPARE(win->showCamera, 0);
  QCOMPARE(gSource, int(PictureSource::Template));
}

void TestAreaCommit::drawRect(QPoint a, QPoint b) {
  page()->SlotDrawRect();  // what "Draw A Rectangle" runs: selection and panel gone
  press(a);
  for (int i = 1; i <= 4; ++i) moveTo(a + (b - a) * i / 4);
  release(b);
}

void TestAreaCommit::committedAreas(int n) {
  for (int r = 0; r < n; ++r) drawRect(QPoint(100 + 300 * r, 200), QPoint(300 + 300 * r, 400));
  QCOMPARE(edit().roiCount[0], n);
  view()->DeselectROI();
  CopyRoiBlock(live(), edit());
  view()->RestorMask();
  QVERIFY(live().SaveDatatoFile());
}

QString TestAreaCommit::row(const QString& name, int c) const {
  QString value;
  f->withDatabase(QStringLiteral("PARAM.db"), [&](QSqlDatabase& db) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT value FROM cammer%1 WHERE name = ?").arg(c));
    q.addBindValue(name);
    if (q.exec() && q.next()) value = q.value(0).toString();
  });
  return value;
}

void TestAreaCommit::commit_data() {
  QTest::addColumn<int>("committed");  // areas in force before
  QTest::addColumn<bool>("defect");    // the spot switch off: a new area is a Defect area
  QTest::addColumn<AreaEdit>("change");
  QTest::addColumn<int>("answer");  // to "Whether to save parameter?"; -1 not asked
  QTest::addColumn<QStringList>("records");
  const QString h = QStringLiteral("Detection Prod of camera 1 ");
  QTest::newRow("no difference") << 1 << false << AreaEdit::None << -1 << QStringList();
  QTest::newRow("no") << 1 << false << AreaEdit::DrawOne << 0 << QStringList();
  QTest::newRow("Spot area added")
      << 0 << false << AreaEdit::DrawOne << 1
      << QStringList{h +
                     "Added rectangular  area 1, function is Spot Detection, the minimum "
                     "gradation is 0,the maximum gradation is 50, the minimum area is 80,the "
                     "maximum area is 500"};
  const QString defect =
      h + QStringLiteral(
              "Added rectangular  area 1, function is Defect Detection,the sensitivity "
              "is 25,, the filter size is %1, the alarm area is %2")
              .arg(gpWPara ? gpWPara->minimumSize : 0)
              .arg(gpWPara ? gpWPara->minimumArea : 0);
  QTest::newRow("Defect area added") << 0 << true << AreaEdit::DrawOne << 1 << QStringList{defect};
  QTest::newRow("last two deleted")
      << 3 << false << AreaEdit::DeleteLastTwo << 1
      << QStringList{h + "Deleted rectangular  area 2, function is Spot Det",
                     h + "Deleted rectangular  area 3, function is Spot Det"};
  QTest::newRow("moved") << 1 << false << AreaEdit::Move << 1
                         << QStringList{
                                h +
                                "Changed the rectangular  area 1, The function is Spot detection "
                                ",Detection position has been modified"};
  QTest::newRow("grey levels")
      << 1 << false << AreaEdit::GreyLevels << 1
      << QStringList{h + QStringLiteral("Changed the rectangular  area 1, The function is Spot "
                                        "detection , Changing the minimum gradation from 0 to "
                                        "10\uFF0CChanging the maximum gradation from 50 to 60")};
  QTest::newRow("function alone")
      << 1 << false << AreaEdit::FunctionOnly << 1
      << QStringList{h +
                     "Changed the rectangular  area 1, Changing the function from Spot Detto "
                     "Ignore Area"};
}

void TestAreaCommit::commit() {
  QFETCH(int, committed);
  QFETCH(bool, defect);
  QFETCH(AreaEdit, change);
  QFETCH(int, answer);
  QFETCH(QStringList, records);
  committedAreas(committed);
  gpWPara->enableSpotDetect = defect ? 0 : 1;
  gpWPara->blackPointsCheck = gpWPara->whitePointsCheck = gpWPara->similarityCheck = 0;
  switch (change) {
    case AreaEdit::None: break;
    case AreaEdit::DrawOne: drawRect(QPoint(1000, 500), QPoint(1300, 800)); break;
    case AreaEdit::DeleteLastTwo:
      view()->DeleteROI(2);
      view()->DeleteROI(1);
      break;
    case AreaEdit::Move:
      view()->selROI = 0;
      view()->SlotMove(5, 0);
      break;
    case AreaEdit::GreyLevels: edit().minWH[0][0] = 10 | (60 << 8); break;
    case AreaEdit::FunctionOnly: edit().func[0][0] = RoiFunction::IgnoreArea; break;
  }
  const QString detectRow = row(QStringLiteral("detect0"));
  const int boxes = f->questions().size();
  const int before = f->records().size();
  page()->retrainPending[1] = true;  // camera 2's templates changed on this visit
  if (answer >= 0) f->queueAnswer(answer);
  tapReturn();
  QVERIFY(!page()->isVisible());
  QVERIFY(!page()->retrainPending[1]);  // retrained whatever the answer
  QCOMPARE(f->questions().size(), boxes + (answer >= 0 ? 1 : 0));
  if (answer >= 0) QCOMPARE(f->questions().last(), LanStr(72));
  QCOMPARE(f->records().mid(before), records);
  if (answer != 1) {
    QCOMPARE(live().roiCount[0], committed);
    QCOMPARE(row(QStringLiteral("detect0")), detectRow);
    return;
  }
  // The edits are in force and saved; both blocks agree.
  QCOMPARE(std::memcmp(&live(), &edit(), sizeof(CammerSingleton)), 0);
  QVERIFY(!page()->retrainPending[0]);
  const int n = live().roiCount[0];
  QVERIFY(row(QStringLiteral("detect0")).startsWith(QString::number(n) + QLatin1Char(' ')));
  for (int r = 0; r < n; ++r)
    QCOMPARE(row(QStringLiteral("ROI0-%1").arg(r)), live().RoiRowText(0, r));
  QCOMPARE(row(QStringLiteral("ROI0-%1").arg(n)), QString());
  if (change == AreaEdit::DrawOne && !defect)
    QVERIFY(row(QStringLiteral("ROI0-0")).startsWith(QStringLiteral("12800 80 500 1 1 0 0 ")));
  if (change == AreaEdit::Move) QCOMPARE(live().rect[0][0].x1, 105);
}

// "Same parameters" in the standard mode with product detection on: the
// product detection's areas replace the mould detection's, in both blocks
// and in the saved rows.
void TestAreaCommit::sameParametersReplaceTheMouldAreas() {
  gpWPara->sameParamsBothDetections = 1;
  live().roiCount[1] = 0;
  drawRect(QPoint(200, 200), QPoint(500, 400));
  drawRect(QPoint(800, 200), QPoint(900, 400));
  f->queueAnswer(1);
  tapReturn();
  QCOMPARE(live().roiCount[1], 2);
  QCOMPARE(edit().roiCount[1], 2);
  for (int r = 0; r < 2; ++r) {
    QCOMPARE(live().RoiRowText(1, r), live().RoiRowText(0, r));
    QCOMPARE(row(QStringLiteral("ROI1-%1").arg(r)), live().RoiRowText(0, r));
  }
  QVERIFY(row(QStringLiteral("detect1")).startsWith(QStringLiteral("2 ")));
  QCOMPARE(std::memcmp(&live(), &edit(), sizeof(CammerSingleton)), 0);
}

// Both cameras changed: one question, the records of camera 1 before those
// of camera 2, each camera's rows in its own table.
void TestAreaCommit::recordsFollowTheCameraOrder() {
  drawRect(QPoint(200, 200), QPoint(500, 400));
  CammerSingleton& second = *view(1)->pEditData;
  second.roiCount[1] = 1;
  second.kind[1][0] = RoiKind::Circle;
  second.func[1][0] = RoiFunction::IgnoreArea;
  second.circle[1][0].SetCornerRect(QRect(100, 100, 200, 200));
  const int boxes = f->questions().size();
  const int before = f->records().size();
  f->queueAnswer(1);
  tapReturn();
  QCOMPARE(f->questions().mid(boxes), QStringList{LanStr(72)});
  const QStringList records = f->records().mid(before);
  QCOMPARE(records.size(), 2);
  QVERIFY(records[0].startsWith(
      QStringLiteral("Detection Prod of camera 1 Added rectangular  area 1")));
  QCOMPARE(
      records[1],
      QStringLiteral("Detection Mold of camera 2 Added circle area 1, function is Ignore Area"));
  QCOMPARE(row(QStringLiteral("ROI1-0"), 1), view(1)->pLiveData->RoiRowText(1, 0));
  QVERIFY(row(QStringLiteral("detect1"), 1).startsWith(QStringLiteral("1 ")));
  QCOMPARE(row(QStringLiteral("ROI1-0"), 0), QString());
  view(1)->pLiveData->roiCount[1] = 0;
}

// What a restart of the monitor loads from "PARAM.db" holds the committed
// areas: a fresh block of camera 1 loaded from its rows.
void TestAreaCommit::committedAreasLoadAgain() {
  drawRect(QPoint(200, 200), QPoint(500, 400));
  drawRect(QPoint(700, 300), QPoint(1100, 900));
  f->queueAnswer(1);
  tapReturn();
  RoiBlockPtr loaded = NewRoiBlock(0);
  QVERIFY(loaded);
  loaded->LoadDatafromFile(nullptr);
  QCOMPARE(loaded->roiCount[0], 2);
  for (int r = 0; r < 2; ++r) {
    QCOMPARE(loaded->RoiRowText(0, r), live().RoiRowText(0, r));
    QCOMPARE(loaded->rect[0][r].CornerRect(), live().rect[0][r].CornerRect());
  }
  QCOMPARE(loaded->rect[0][1].CornerRect(), QRect(QPoint(700, 300), QPoint(1100, 900)));
}

// A save that fails after a yes is shown to the operator (entry 1) instead
// of records alone that claim saved areas.
void TestAreaCommit::failedSaveIsShown() {
  drawRect(QPoint(200, 200), QPoint(500, 400));
  // The table the rows go to is gone.
  f->withDatabase(QStringLiteral("PARAM.db"), [](QSqlDatabase& db) {
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("ALTER TABLE cammer0 RENAME TO cammer0_kept")));
  });
  const int boxes = f->questions().size();
  f->queueAnswer(1);
  tapReturn();
  const QStringList shown = f->questions().mid(boxes);
  QCOMPARE(shown, (QStringList{LanStr(72), LanStr(1)}));
  f->withDatabase(QStringLiteral("PARAM.db"), [](QSqlDatabase& db) {
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("ALTER TABLE cammer0_kept RENAME TO cammer0")));
  });
}

QTEST_MAIN(TestAreaCommit)
#include "tst_areacommit.moc"
