#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutexLocker>
#include <QTest>

#include <memory>

#include "core/globals.h"
#include "core/savefailimage.h"
#include "core/wizardpara.h"
#include "network/network.h"
#include "tests/support/tempworkdir.h"

namespace {

constexpr int kW = 64;
constexpr int kH = 48;

// Fills slot (c, d, kind) with one colour, as the camera view does, and
// hands it to the saver as the inspection cycle does.
void Queue(int c, int d, int kind, QRgb colour) {
  {
    QMutexLocker lock(pMutexSaveFail);
    auto* px = reinterpret_cast<QRgb*>(gpFailImage[c][d][kind]);
    for (int i = 0; i < gImageLen; ++i) px[i] = colour;
  }
  QueueFailImage(c, d, kind);
}

bool Flag(int c, int d, int kind) {
  QMutexLocker lock(pMutexSaveFail);
  return gisSaveFail[c][d][kind];
}

// Result images of a folder, by name.
QStringList Images(int c, int d, int kind) {
  return QDir(AlarmFolderPath(c, d, kind))
      .entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
}

QColor CentreColour(const QString& path) {
  const QImage image(path);
  return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

bool IsRed(const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }
bool IsBlue(const QColor& c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; }

// An old result image named for when, with that modification time.
void PlaceImage(const QString& folder, const QDateTime& when) {
  const QString path =
      QDir(folder).filePath(when.toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss")) + ".jpg");
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::gray);
  QVERIFY(image.save(path, "JPG"));
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadWrite));
  QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

QStringList AnnouncedPaths() {
  QStringList paths;
  for (const CNT_Net::UnbuiltCall& call : gpNet->unbuiltCalls())
    if (call.kind == QLatin1String("CNT_SendAlarmPic")) paths << call.args.value(0).toString();
  return paths;
}

}  // namespace

// The image-saving thread and its queue: folders, names, pruning and the
// platform announcement, on real JPEG files in a temporary working directory.
class TestSaveFailImage : public QObject {
  Q_OBJECT

  std::unique_ptr<TempWorkDir> wd_;
  QList<int> pauses_;

  void sweep() {
    QImage work(gImageW, gImageH, QImage::Format_RGB32);
    SaveFialImageThread::Sweep(&work, [this](int ms) { pauses_ << ms; });
  }

 private slots:
  void initTestCase() {
    CreateProcessMutexes();
    gpWPara = new WizardPara;
    gpNet = new CNT_Net(nullptr);
  }

  void init() {
    wd_ = std::make_unique<TempWorkDir>(false);
    QVERIFY(wd_->isValid());
    gImageW = kW;
    gImageH = kH;
    gImageLen = kW * kH;
    numCamera = 2;
    gDNum = 2;
    gPicNumNG = 5;
    gPicNumOK = 5;
    QVERIFY(AllocateFailImageSlots(numCamera));
    for (int c = 0; c < numCamera; ++c)
      for (int d = 0; d < kMaxDetections; ++d)
        for (int k = 0; k < 2; ++k) QVERIFY(QDir().mkpath(AlarmFolderPath(c, d, k)));
    gpWPara->cntNetEnable = 1;
    gpNet->isOpen = true;
    gpNet->isHeartOk = true;
    gpNet->clearUnbuiltCalls();
    pauses_.clear();
  }

  void cleanup() {
    ReleaseFailImageSlots();
    wd_.reset();
  }

  void folderLayout() {
    QCOMPARE(AlarmFolderPath(0, 0, 0), QStringLiteral("./alarmimage//camera1//detect1//NG"));
    QCOMPARE(AlarmFolderPath(3, 7, 1), QStringLiteral("./alarmimage//camera4//detect8//OK"));
  }

  void slotsForTheCamerasInUse() {
    QVERIFY(AllocateFailImageSlots(3));
    for (int d = 0; d < kMaxDetections; ++d)
      for (int k = 0; k < 2; ++k) {
        QVERIFY(gpFailImage[2][d][k]);
        QVERIFY(!gpFailImage[3][d][k]);
        QVERIFY(!gisSaveFail[2][d][k]);
      }
    // Without an image geometry nothing can be had: reported, no slot.
    gImageLen = 0;
    QVERIFY(!AllocateFailImageSlots(1));
    QVERIFY(!gpFailImage[0][0][0]);
  }

  // NG alone, OK alone and the NG-and-OK pair of an OK re-check.
  void queuedImagesLandInTheirFolders_data() {
    QTest::addColumn<bool>("ng");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("inNg");
    QTest::addColumn<int>("inOk");
    QTest::addColumn<QList<int>>("pauses");
    QTest::newRow("NG") << true << false << 1 << 0 << QList<int>{200};
    QTest::newRow("OK") << false << true << 0 << 1 << QList<int>{200};
    QTest::newRow("NG and OK pair") << true << true << 2 << 0 << QList<int>{1000, 200};
  }
  void queuedImagesLandInTheirFolders() {
    QFETCH(bool, ng);
    QFETCH(bool, ok);
    QFETCH(int, inNg);
    QFETCH(int, inOk);
    QFETCH(QList<int>, pauses);
    const int c = 1, d = 1;
    if (ng) Queue(c, d, 0, qRgb(255, 0, 0));
    if (ok) Queue(c, d, 1, qRgb(0, 0, 255));
    sweep();
    QVERIFY(!Flag(c, d, 0));
    QVERIFY(!Flag(c, d, 1));
    QCOMPARE(pauses_, pauses);
    const QStringList ngFiles = Images(c, d, 0);
    QCOMPARE(ngFiles.size(), inNg);
    QCOMPARE(Images(c, d, 1).size(), inOk);
    for (const QString& name : ngFiles + Images(c, d, 1))
      QVERIFY2(IsResultImageName(name), qPrintable(name));
    if (ng) QVERIFY(IsRed(CentreColour(QDir(AlarmFolderPath(c, d, 0)).filePath(ngFiles.first()))));
    if (ok && ng)  // the OK image of the pair sits beside the NG image, after it
      QVERIFY(IsBlue(CentreColour(QDir(AlarmFolderPath(c, d, 0)).filePath(ngFiles.last()))));
    if (ok && !ng)
      QVERIFY(
          IsBlue(CentreColour(QDir(AlarmFolderPath(c, d, 1)).filePath(Images(c, d, 1).first()))));
    // Nothing else was written.
    QCOMPARE(QDir(QStringLiteral("alarmimage")).entryList(QDir::Files).size(), 0);
    QCOMPARE(Images(0, 0, 0).size() + Images(0, 0, 1).size(), 0);
  }

  // The saver reads no camera count: a queued image of a camera with slots
  // is written whatever numCamera holds when the sweep runs (the count is
  // the GUI thread's, set at start-up; the saver must not read it).
  void sweepReadsNoCameraCount() {
    Queue(1, 0, 0, qRgb(255, 0, 0));
    numCamera = 1;
    sweep();
    QVERIFY(!Flag(1, 0, 0));
    QCOMPARE(Images(1, 0, 0).size(), 1);
  }

  // Detections beyond gDNum wait; the thread itself drains the queue.
  void threadDrainsTheQueue() {
    gDNum = 1;
    Queue(0, 0, 0, qRgb(255, 0, 0));
    Queue(0, 1, 1, qRgb(0, 0, 255));
    SaveFialImageThread thread;
    thread.start();
    QTRY_VERIFY_WITH_TIMEOUT(!Flag(0, 0, 0) && Images(0, 0, 0).size() == 1, 20000);
    thread.requestInterruption();
    QVERIFY(thread.wait(20000));
    QVERIFY(Flag(0, 1, 1));
    QCOMPARE(Images(0, 1, 1).size(), 0);
  }

  // A stop does not drop what was queued before it: the process may end
  // right after the last cycle's alarm.
  void stopWritesWhatWasQueued() {
    gDNum = 2;
    SaveFialImageThread thread;
    thread.start();
    QTest::qWait(250);  // the thread sleeps between its sweeps
    Queue(1, 1, 0, qRgb(255, 0, 0));
    thread.requestInterruption();
    QVERIFY(thread.wait(20000));
    QVERIFY(!Flag(1, 1, 0));
    QCOMPARE(Images(1, 1, 0).size(), 1);
    QVERIFY(IsRed(CentreColour(QDir(AlarmFolderPath(1, 1, 0)).filePath(Images(1, 1, 0).first()))));
  }

  void pruningKeepsTheNewest_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("existing");
    QTest::newRow("NG limit 3, 5 there") << 0 << 3 << 5;
    QTest::newRow("NG limit 3, 1 there") << 0 << 3 << 1;
    QTest::newRow("NG limit 3, 2 there") << 0 << 3 << 2;
    QTest::newRow("OK limit 2, 4 there") << 1 << 2 << 4;
    QTest::newRow("OK limit 1, 3 there") << 1 << 1 << 3;
  }
  void pruningKeepsTheNewest() {
    QFETCH(int, kind);
    QFETCH(int, limit);
    QFETCH(int, existing);
    (kind ? gPicNumOK : gPicNumNG) = limit;
    (kind ? gPicNumNG : gPicNumOK) = 1;  // the other folder's limit plays no part
    const QString folder = AlarmFolderPath(0, 0, kind);
    const QDateTime base(QDate(2024, 3, 1), QTime(8, 0, 0));
    QStringList old;  // oldest first
    for (int i = 0; i < existing; ++i) {
      const QDateTime when = base.addSecs(60 * i);
      PlaceImage(folder, when);
      old << when.toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss")) + ".jpg";
    }
    Queue(0, 0, kind, kind ? qRgb(0, 0, 255) : qRgb(255, 0, 0));
    sweep();
    const QStringList now = Images(0, 0, kind);
    const int kept = qMin(existing, limit - 1);
    QCOMPARE(now.size(), kept + 1);
    for (int i = 0; i < existing; ++i) QCOMPARE(now.contains(old[i]), i >= existing - kept);
  }

  void pruningTouchesOnlyResultImages() {
    const QString folder = AlarmFolderPath(0, 0, 0);
    QDir dir(folder);
    for (int i = 0; i < 3; ++i) PlaceImage(folder, QDateTime(QDate(2024, 3, 1), QTime(8, i, 0)));
    const QStringList others{QStringLiteral("notes.txt"), QStringLiteral("photo.jpg"),
                             QStringLiteral("2024-03-01_08.00.00.jpg.bak")};
    for (const QString& name : others) {
      QFile f(dir.filePath(name));
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(dir.mkdir(QStringLiteral("2020-01-01_00.00.00.jpg")));  // a folder named like an image
    QCOMPARE(PruneResultFolder(dir, 1), 3);
    for (const QString& name : others)
      QVERIFY2(QFileInfo::exists(dir.filePath(name)), qPrintable(name));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("2020-01-01_00.00.00.jpg"))).isDir());
    QCOMPARE(dir.entryList({QStringLiteral("2024-*.jpg")}, QDir::Files).size(), 0);
  }

  void resultImageNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ours");
    QTest::newRow("plain") << QStringLiteral("2024-03-01_08.15.59.jpg") << true;
    QTest::newRow("suffix") << QStringLiteral("2024-03-01_08.15.59_2.jpg") << true;
    QTest::newRow("other photo") << QStringLiteral("mould.jpg") << false;
    QTest::newRow("other suffix") << QStringLiteral("2024-03-01_08.15.59_x.jpg") << false;
    QTest::newRow("not jpeg") << QStringLiteral("2024-03-01_08.15.59.png") << false;
  }
  void resultImageNames() {
    QFETCH(QString, name);
    QFETCH(bool, ours);
    QCOMPARE(IsResultImageName(name), ours);
  }

  void sameSecondNamesGetSuffixes() {
    const QDir folder(AlarmFolderPath(0, 0, 0));
    const QDateTime when(QDate(2024, 3, 1), QTime(8, 15, 59));
    const QString first = folder.absolutePath() + QStringLiteral("/2024-03-01_08.15.59.jpg");
    QCOMPARE(ResultImagePath(folder, when), first);
    QVERIFY(QFile(first).open(QIODevice::WriteOnly));
    QCOMPARE(ResultImagePath(folder, when),
             folder.absolutePath() + QStringLiteral("/2024-03-01_08.15.59_2.jpg"));
    QVERIFY(QFile(folder.filePath(QStringLiteral("2024-03-01_08.15.59_2.jpg")))
                .open(QIODevice::WriteOnly));
    QCOMPARE(ResultImagePath(folder, when),
             folder.absolutePath() + QStringLiteral("/2024-03-01_08.15.59_3.jpg"));

    // Written without pauses, the images of one folder never replace each other.
    for (int i = 0; i < 3; ++i) {
      Queue(0, 1, 0, qRgb(255, 0, 0));
      sweep();
    }
    QCOMPARE(Images(0, 1, 0).size(), 3);
  }

  // The platform hears of a written image only when the link was up as it
  // was queued, and only once the file is complete.
  void announcementFollowsTheWrite_data() {
    QTest::addColumn<int>("enable");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("heart");
    QTest::addColumn<bool>("announced");
    QTest::newRow("link up") << 1 << true << true << true;
    QTest::newRow("link off") << 0 << true << true << false;
    QTest::newRow("server not open") << 1 << false << true << false;
    QTest::newRow("client not connected") << 1 << true << false << false;
  }
  void announcementFollowsTheWrite() {
    QFETCH(int, enable);
    QFETCH(bool, open);
    QFETCH(bool, heart);
    QFETCH(bool, announced);
    gpWPara->cntNetEnable = enable;
    gpNet->isOpen = open;
    gpNet->isHeartOk = heart;
    Queue(0, 0, 0, qRgb(255, 0, 0));
    sweep();
    QCOMPARE(Images(0, 0, 0).size(), 1);
    const QString written =
        QFileInfo(QDir(AlarmFolderPath(0, 0, 0)).filePath(Images(0, 0, 0).first()))
            .absoluteFilePath();
    if (!announced) {
      QVERIFY(AnnouncedPaths().isEmpty());
      return;
    }
    QCOMPARE(AnnouncedPaths(), QStringList{written});
    QVERIFY(!QImage(written).isNull());  // complete under its announced name
  }

  // A folder gone after start-up: nothing written, nothing announced, the
  // flag still cleared, the monitor carries on; the next folder still works.
  void missingFolderIsLoggedNotAnnounced() {
    QVERIFY(QDir(AlarmFolderPath(0, 0, 0)).removeRecursively());
    QCOMPARE(PruneResultFolder(QDir(AlarmFolderPath(0, 0, 0)), 3), -1);
    Queue(0, 0, 0, qRgb(255, 0, 0));
    Queue(0, 1, 0, qRgb(255, 0, 0));
    sweep();
    QVERIFY(!Flag(0, 0, 0));
    QVERIFY(!QDir(AlarmFolderPath(0, 0, 0)).exists());
    QCOMPARE(Images(0, 1, 0).size(), 1);
    QCOMPARE(AnnouncedPaths().size(), 1);
    QVERIFY(AnnouncedPaths().first().contains(QStringLiteral("detect2")));
  }

  // A limit below 1 keeps no images: the queued one is dropped, nothing pruned.
  void limitBelowOneKeepsNothing() {
    gPicNumNG = 0;
    PlaceImage(AlarmFolderPath(0, 0, 0), QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0)));
    Queue(0, 0, 0, qRgb(255, 0, 0));
    sweep();
    QVERIFY(!Flag(0, 0, 0));
    QCOMPARE(Images(0, 0, 0), QStringList{QStringLiteral("2024-03-01_08.00.00.jpg")});
    QVERIFY(AnnouncedPaths().isEmpty());
  }
};

QTEST_MAIN(TestSaveFailImage)
#include "tst_savefailimage.moc"
