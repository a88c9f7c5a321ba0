/*
 * These tests check how a camera's ROI block is loaded from, saved to and copied apart from its
 * rows in an SQLite table. The helpers reach the database through the connection name "dbIn", so
 * they seed and read rows independently of the block under test. Each test starts with a new
 * directory, database and view; it seeds its rows first and then calls Load(), since a block takes
 * in the rows only while loading. The global network object, the settings and the notice handler
 * are set up once and shared by the tests, so a test that changes them must leave them as it found
 * them or rely on init() to reset them.
 */
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <cstring>
#include <memory>

#include "core/globals.h"
#include "core/lanstr.h"
#include "core/operatornotice.h"
#include "core/wizardpara.h"
#include "detection/cameraviewdata.h"
#include "detection/cammersingleton.h"
#include "detection/roiblockmemory.h"
#include "network/network.h"
#include "tests/support/tempworkdir.h"

namespace {

// The table seeded here has to be the one a block built for kCamera reads, so the two constants
// change together.
const char* kTable = "cammer2";
constexpr int kCamera = 2;

// A null string stands for a missing row or a failed query, which is why tests for deleted rows
// ask isNull(). The table name is put in with arg() because SQL placeholders bind values, not
// identifiers.
QString Row(const QString& name) {
  QSqlQuery q(QSqlDatabase::database(QStringLiteral("dbIn")));
  q.prepare(QStringLiteral("SELECT value FROM %1 WHERE name = ?").arg(QLatin1String(kTable)));
  q.addBindValue(name);
  if (!q.exec() || !q.next()) return QString();
  return q.value(0).toString();
}

// Deleting before inserting leaves one row per name, whether or not the name was there before.
void SetRow(const QString& name, const QString& value) {
  QSqlQuery q(QSqlDatabase::database(QStringLiteral("dbIn")));
  q.prepare(QStringLiteral("DELETE FROM %1 WHERE name = ?").arg(QLatin1String(kTable)));
  q.addBindValue(name);
  QVERIFY(q.exec());
  q.prepare(
      QStringLiteral("INSERT INTO %1 (name, value) VALUES (?, ?)").arg(QLatin1String(kTable)));
  q.addBindValue(name);
  q.addBindValue(value);
  QVERIFY(q.exec());
}

// Returns -1 on failure, so a table that cannot be read is not mistaken for an empty one.
int RowCount() {
  QSqlQuery q(QSqlDatabase::database(QStringLiteral("dbIn")));
  if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(kTable))) || !q.next())
    return -1;
  return q.value(0).toInt();
}

// Sorted by name, because SQL promises no order without ORDER BY and two snapshots are compared as
// lists.
QStringList AllRows() {
  QSqlQuery q(QSqlDatabase::database(QStringLiteral("dbIn")));
  QStringList rows;
  q.exec(QStringLiteral("SELECT name, value FROM %1 ORDER BY name").arg(QLatin1String(kTable)));
  while (q.next()) rows << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
  return rows;
}

}  // namespace

// The ROI block against a real "PARAM.db" in a temporary working directory.
class TestRoiData : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<TempWorkDir> wd_;
  std::unique_ptr<CameraViewData> view_;
  std::unique_ptr<CammerSingleton> block_;
  QStringList warnings_;
  // gpWPara points at this member, so settings carry over between tests unless init() resets them.
  WizardPara para_;

  // Builds a new block each time, so what it holds comes from the rows and not from an earlier
  // load. The previous block is destroyed unless the test has moved it out of block_.
  void Load() {
    block_ = std::make_unique<CammerSingleton>(kCamera);
    block_->LoadDatafromFile(view_.get());
  }

 private slots:
  void initTestCase() {
    FillLanStr();
    gLan = 1;
    gpWPara = &para_;
    gpNet = new CNT_Net;
    OperatorNotice::SetHandler([this](OperatorNotice::Kind, const QString& text) {
      warnings_ << text;
      return true;
    });
  }

  // The 640 x 480 picture sets the limits that the clamping test expects: 639 for x and 479 for y.
  void init() {
    gImageW = 640;
    gImageH = 480;
    gImageLen = gImageW * gImageH;
    gColorLen = gImageLen;
    warnings_.clear();
    gpNet->clearUnbuiltCalls();
    para_.cntNetEnable = 0;
    wd_ = std::make_unique<TempWorkDir>();
    QVERIFY(wd_->isValid());
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dbIn"));
    db.setDatabaseName(wd_->filePath(QStringLiteral("PARAM.db")));
    QVERIFY(db.open());
    view_ = std::make_unique<CameraViewData>(kCamera);
  }

  // Block and view go while the connection is still open. The temporary handle in the close() line
  // is gone by the next statement, as Qt wants no handle in use when removeDatabase() runs, and
  // the file is closed before its directory object is released.
  void cleanup() {
    block_.reset();
    view_.reset();
    QSqlDatabase::database(QStringLiteral("dbIn")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("dbIn"));
    wd_.reset();
  }

  // Loading itself writes the eight missing rows, detect0 to detect7. The later expected counts
  // such as 8 + 5 start from these.
  void emptyTableCreatesTheDetectRows() {
    QCOMPARE(RowCount(), 0);
    Load();
    for (int d = 0; d < 8; ++d) {
      QCOMPARE(block_->roiCount[d], 0);
      QCOMPARE(Row(QStringLiteral("detect%1").arg(d)), QStringLiteral("0"));
    }
    QCOMPARE(RowCount(), 8);
    QVERIFY(warnings_.isEmpty());
  }

  void countOutOfRangeWarnsOnce_data() {
    QTest::addColumn<QString>("count");
    QTest::newRow("51") << QStringLiteral("51 2 2 0 0 0 0 0 0");
    QTest::newRow("-1") << QStringLiteral("-1");
  }
  void countOutOfRangeWarnsOnce() {
    QFETCH(QString, count);
    SetRow(QStringLiteral("detect3"), count);
    SetRow(QStringLiteral("ROI3-0"), QStringLiteral("3 25 100 0 1 0 0 10 10 20 20"));
    Load();
    // Comparing the whole list also proves that there was a single message.
    QCOMPARE(warnings_, QStringList{QStringLiteral("Camera parameter file error!")});
    QCOMPARE(block_->roiCount[3], 0);
    QCOMPARE(Row(QStringLiteral("detect3")), count);  // the stored row is not changed
    // Loading left the bad row alone; saving replaces it with the count held in memory, 0. Only
    // the first field is compared, as the cavity values follow it.
    QVERIFY(block_->SaveDatatoFile());
    QCOMPARE(Row(QStringLiteral("detect3")).section(QLatin1Char(' '), 0, 0), QStringLiteral("0"));
    QVERIFY(Row(QStringLiteral("ROI3-0")).isNull());  // ROI rows of the detection deleted
  }

  // A detect row holds the ROI count and then eight cavity values, so "0 2 0 2 0 0 0 0 2" puts 2
  // in cavities 0, 2 and 7. A row with the count alone leaves all eight at 0.
  void countOnlyLeavesCavitiesAtZero() {
    SetRow(QStringLiteral("detect1"), QStringLiteral("1"));
    SetRow(QStringLiteral("detect2"), QStringLiteral("0 2 0 2 0 0 0 0 2"));
    Load();
    QCOMPARE(block_->roiCount[1], 1);
    for (int c = 0; c < 8; ++c) QCOMPARE(block_->cavity[1][c], 0);
    QCOMPARE(block_->cavity[2][0], 2);
    QCOMPARE(block_->cavity[2][7], 2);
    QCOMPARE(block_->DetectRowText(2), QStringLiteral("0 2 0 2 0 0 0 0 2"));
  }

  void missingOrBadRowsGiveTheDefault_data() {
    QTest::addColumn<QString>("value");  // empty: row missing
    QTest::newRow("missing") << QString();
    // The fifth field, 2, makes the row a polygon and the seventh is its point count, here once
    // too small and once too large.
    QTest::newRow("polygon of 0") << QStringLiteral("5 30 200 1 2 0 0 ");
    QTest::newRow("polygon of 8097") << QStringLiteral("5 30 200 1 2 0 8097 1 1 2 2 ");
  }
  void missingOrBadRowsGiveTheDefault() {
    QFETCH(QString, value);
    SetRow(QStringLiteral("detect0"), QStringLiteral("1 0 0 0 0 0 0 0 0"));
    if (!value.isNull()) SetRow(QStringLiteral("ROI0-0"), value);
    Load();
    QCOMPARE(block_->roiCount[0], 1);
    QCOMPARE(block_->minWH[0][0], 3);
    QCOMPARE(block_->sensitivity[0][0], 25);
    QCOMPARE(block_->area[0][0], 4);  // alarm area of the default ROI: finds a 5 x 5 defect
    QCOMPARE(block_->func[0][0], qint32(RoiFunction::Defect));
    QCOMPARE(block_->kind[0][0], qint32(RoiKind::Rect));
    QCOMPARE(block_->rect[0][0].left, 50);
    QCOMPARE(block_->rect[0][0].bottom, 100);
    // Rectangle edges are inclusive: 50 to 100 gives 100 - 50 + 1 = 51 pixels.
    QCOMPARE(view_->liveMask[0][0].size(), cv::Size(51, 51));
    QCOMPARE(Row(QStringLiteral("ROI0-0")), value);  // the default is not written back
  }

  // The views' blocks are made in zeroed pages: byte for byte a constructed
  // block, empty and after loading the same rows (rectangle, circle,
  // polygon).
  void blockInZeroedPagesIsAConstructedBlock() {
    const RoiBlockPtr zeroed = NewRoiBlock(kCamera);
    QVERIFY(zeroed);
    const auto constructed = std::make_unique<CammerSingleton>(kCamera);
    QVERIFY(std::memcmp(zeroed.get(), constructed.get(), sizeof(CammerSingleton)) == 0);
    SetRow(QStringLiteral("detect4"), QStringLiteral("3 2 0 0 0 0 0 0 2"));
    SetRow(QStringLiteral("ROI4-0"), QStringLiteral("3 25 100 0 1 2 0 10 20 300 200"));
    SetRow(QStringLiteral("ROI4-1"),
           QStringLiteral("5 30 200 1 4 1 0 320 240 %1").arg(20u * 65536u + 120u));
    SetRow(QStringLiteral("ROI4-2"), QStringLiteral("3 25 100 0 2 0 3 10 10 90 10 50 80 "));
    // With a null view the block loads its own data and has no view to give masks to.
    zeroed->LoadDatafromFile(nullptr);
    constructed->LoadDatafromFile(nullptr);
    QCOMPARE(zeroed->roiCount[4], 3);
    QCOMPARE(zeroed->poly[4][2].count, 3);
    QVERIFY(std::memcmp(zeroed.get(), constructed.get(), sizeof(CammerSingleton)) == 0);
  }

  // The page-wise copy of a block is a byte copy, whatever either block
  // held: the loaded rows, a far polygon only the destination had, the
  // last bytes of the block.
  void pageCopyIsAByteCopy() {
    const RoiBlockPtr from = NewRoiBlock(kCamera);
    // Built for another camera, so the camIndex check below shows that this field was copied too.
    const RoiBlockPtr to = NewRoiBlock(kCamera + 1);
    QVERIFY(from && to);
    SetRow(QStringLiteral("detect4"), QStringLiteral("3 2 0 0 0 0 0 0 2"));
    SetRow(QStringLiteral("ROI4-0"), QStringLiteral("3 25 100 0 1 2 0 10 20 300 200"));
    SetRow(QStringLiteral("ROI4-1"), QStringLiteral("3 25 100 0 2 0 3 10 10 90 10 50 80 "));
    from->LoadDatafromFile(nullptr);
    // These values are set in the destination alone. A copy that passed over parts the source
    // never filled would leave them behind and fail the memcmp.
    to->poly[7][49].count = 2;
    to->poly[7][49].pts[8000] = ShapePoint{5, 6};
    to->poly[0][0].pts[3] = ShapePoint{1, 2};
    to->cavity[7][7] = 2;
    from->outN[49] = 3;
    CopyRoiBlock(*to, *from);
    QVERIFY(std::memcmp(to.get(), from.get(), sizeof(CammerSingleton)) == 0);
    QCOMPARE(to->camIndex, kCamera);
    QCOMPARE(to->poly[4][1].count, 3);
  }

  void shapesLoadClampedAndRoundTrip() {
    SetRow(QStringLiteral("detect0"), QStringLiteral("5 0 0 0 0 0 0 0 0"));
    SetRow(QStringLiteral("ROI0-0"), QStringLiteral("3 25 100 0 1 2 0 -40 100 900 600"));
    // Both radii share one number, the inner in the upper 16 bits and the outer in the lower: 20 *
    // 65536 + 120 = 1310840.
    const quint32 p = 20u * 65536u + 120u;
    SetRow(QStringLiteral("ROI0-1"), QStringLiteral("5 30 200 1 4 1 0 320 240 %1").arg(p));
    SetRow(QStringLiteral("ROI0-2"), QStringLiteral("3 25 100 0 2 0 3 10 10 90 10 50 80 "));
    SetRow(QStringLiteral("ROI0-3"), QStringLiteral("3 25 100 0 3 0 "));
    SetRow(QStringLiteral("ROI0-4"), QStringLiteral("3 25 100 2 1 7 0 1 1 5 5"));
    Load();
    const ClustomRect& r = block_->rect[0][0];
    QCOMPARE(r.x1, 0);
    QCOMPARE(r.x2, 639);
    QCOMPARE(r.y2, 479);
    // The clamped rectangle runs from 0 to 639 and from 100 to 479, so the mask is 640 wide and
    // 479 - 100 + 1 = 380 high.
    QCOMPARE(view_->liveMask[0][0].size(), cv::Size(640, 380));
    QCOMPARE(block_->outN[0], 2);
    const Circle& c = block_->circle[0][1];
    QCOMPARE(c.innerR, 20);
    QCOMPARE(c.outerR, 120);
    // A circle's mask spans the outer radius on both sides of the centre pixel: 2 * 120 + 1 = 241.
    QCOMPARE(view_->liveMask[0][1].size(), cv::Size(241, 241));
    QCOMPARE(block_->RoiRowText(0, 1), QStringLiteral("5 30 200 1 4 1 0 320 240 %1").arg(p));
    const RePolygon& poly = block_->poly[0][2];
    QCOMPARE(poly.count, 3);
    QCOMPARE(poly.pts[2].x, 50);
    QCOMPARE(poly.pts[2].y, 80);
    QCOMPARE(block_->RoiRowText(0, 2), QStringLiteral("3 25 100 0 2 0 3 10 10 90 10 50 80 "));
    QVERIFY(view_->liveMask[0][3].empty());  // kind 3: no mask
    QCOMPARE(block_->RoiRowText(0, 3), QStringLiteral("3 25 100 0 3 0 "));
    QCOMPARE(block_->outN[4], 0);  // group 7 loads as 0

    // Saved and loaded again, the block is the same.
    QVERIFY(block_->SaveDatatoFile());
    // Moved out first, because Load() replaces block_ and would destroy the block to compare with.
    auto first = std::move(block_);
    Load();
    for (int k = 0; k < 5; ++k) QCOMPARE(block_->RoiRowText(0, k), first->RoiRowText(0, k));
  }

  void saveUpdatesInsertsAndDeletes() {
    Load();
    for (int r = 0; r < 5; ++r) {
      block_->rect[1][r].x1 = 10 * r;
      block_->kind[1][r] = RoiKind::Rect;
    }
    block_->roiCount[1] = 5;
    QVERIFY(block_->SaveDatatoFile());
    QCOMPARE(RowCount(), 8 + 5);
    // Index 9 lies beyond both the old count of 5 and the new count of 3. Its removal shows that
    // saving clears leftover rows past the count, not just those dropped since the last save.
    SetRow(QStringLiteral("ROI1-9"), QStringLiteral("stale"));
    block_->roiCount[1] = 3;
    block_->minWH[1][0] = 7;
    QVERIFY(block_->SaveDatatoFile());
    QCOMPARE(Row(QStringLiteral("ROI1-0")).section(QLatin1Char(' '), 0, 0), QStringLiteral("7"));
    QVERIFY(Row(QStringLiteral("ROI1-3")).isNull());
    QVERIFY(Row(QStringLiteral("ROI1-4")).isNull());
    QVERIFY(Row(QStringLiteral("ROI1-9")).isNull());
    QCOMPARE(RowCount(), 8 + 3);
    // Raising the count again has to insert the rows for ROIs 3 and 4 that the previous save
    // deleted.
    block_->roiCount[1] = 5;
    QVERIFY(block_->SaveDatatoFile());
    QCOMPARE(RowCount(), 8 + 5);
    QCOMPARE(Row(QStringLiteral("detect1")), QStringLiteral("5 0 0 0 0 0 0 0 0"));
  }

  void failedSaveChangesNothing() {
    Load();
    block_->roiCount[0] = 2;
    QVERIFY(block_->SaveDatatoFile());
    const QStringList before = AllRows();
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("dbIn")));
    // ROI0-0 and ROI0-1 are stored already, so a count of 5 needs inserts for 2, 3 and 4, and the
    // trigger refuses the one for 3. In SQLite, ABORT undoes just the failing statement, so an
    // unchanged table means the save rolled back its other writes.
    QVERIFY(
        q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON %1 WHEN NEW.name = 'ROI0-3' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                   .arg(QLatin1String(kTable))));
    block_->roiCount[0] = 5;
    block_->minWH[0][0] = 9;
    QVERIFY(!block_->SaveDatatoFile());
    QCOMPARE(AllRows(), before);  // rolled back, ROI0-0 keeps its old value
    QVERIFY(gpNet->unbuiltCalls().isEmpty());
  }

  void saveAnnouncesEachDetectionWhenTheLinkIsUp() {
    Load();
    QVERIFY(block_->SaveDatatoFile());
    QVERIFY(gpNet->unbuiltCalls().isEmpty());  // link off
    para_.cntNetEnable = 1;
    gpNet->isOpen = true;
    gpNet->isHeartOk = true;
    QVERIFY(block_->SaveDatatoFile());
    const auto calls = gpNet->unbuiltCalls();
    // One call per detection, in index order, even though no detection has an ROI.
    QCOMPARE(calls.size(), 8);
    for (int d = 0; d < 8; ++d) {
      QCOMPARE(calls[d].kind, QStringLiteral("CNT_SendROIParam"));
      QCOMPARE(calls[d].args, (QVariantList{kCamera, d}));
    }
    // gpNet outlives this test and init() does not reset these two flags.
    gpNet->isOpen = gpNet->isHeartOk = false;
  }

  void aByteCopyOfTheBlockIsTheBlock() {
    SetRow(QStringLiteral("detect4"), QStringLiteral("1 0 0 0 0 0 0 0 0"));
    SetRow(QStringLiteral("ROI4-0"), QStringLiteral("3 25 100 0 2 0 4 10 10 90 10 90 80 10 80 "));
    Load();
    // Built for camera 0, so finding kCamera afterwards proves the bytes were replaced. The block
    // must not own memory through pointers: both objects are destroyed after the memcpy, and an
    // owned pointer would be released twice.
    auto copy = std::make_unique<CammerSingleton>(0);
    std::memcpy(static_cast<void*>(copy.get()), block_.get(), sizeof(CammerSingleton));
    QCOMPARE(copy->camIndex, kCamera);
    QCOMPARE(copy->RoiRowText(4, 0), block_->RoiRowText(4, 0));
    // The mask rebuilt from the copied polygon must match, pixel for pixel, the one the original
    // load gave the view.
    QCOMPARE(cv::countNonZero(copy->poly[4][0].UpdateMask() != view_->liveMask[4][0]), 0);
  }
};

QTEST_GUILESS_MAIN(TestRoiData)
#include "tst_roidata.moc"
