#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "app/mojuwizard.h"
#include "cameras/cammerwidget.h"
#include "cameras/framecopy.h"
#include "core/atomicfile.h"
#include "core/controlport.h"
#include "core/detectionplan.h"
#include "core/globals.h"
#include "core/savefailimage.h"
#include "core/wizardpara.h"
#include "network/network.h"
#include "tests/mainwindow/cyclerig.h"
#include "tests/support/logcapture.h"

// The monitor's writers of the files it writes over, each driven through
// the code path that writes it in the running monitor (one simulated grey
// camera, Standard machine with product and mould detection): template 0
// stored by resampling, the AutoParts update of template 0 after an OK
// mould detection, an ignore bitmap and a test image. A reader polling the
// file while the writes run must always find a whole bitmap, and a write
// that fails part way leaves the old file byte-identical and logs.
namespace {

enum Writer { Resampled, AutoUpdated, IgnoreBitmap, TestImage };

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kWrites = 200;
constexpr int kTestImageLimit = 200;  // test images the monitor saves per run
constexpr qint64 kFaultAfter = 4096;  // bytes: a bitmap is cut, small text files are not
constexpr int kRestInputs = (1 << IoInput::Safety) | (1 << IoInput::Back);
const QRect kProdArea(20, 20, 60, 60);
const QRect kMouldArea(200, 20, 60, 60);
const QString kTestImage = QStringLiteral("./originalimage//cammer11//template%1.bmp");

// A grey frame of the working size whose pixels never fall to the black
// level of the areas (so every detection is OK), different for each seed.
QByteArray Frame(int seed) {
  QByteArray frame(kWidth * kHeight, '\0');
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      frame[y * kWidth + x] = char(100 + (x * (seed + 1) + y * 3 + seed * 17) % 100);
  return frame;
}

QByteArray FrameBytes(const QImage& image) {
  QByteArray out;
  for (int y = 0; y < image.height(); ++y)
    out.append(reinterpret_cast<const char*>(image.constScanLine(y)),
               image.width() * (image.depth() / 8));
  return out;
}

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The frame a bitmap file holds; empty when it does not decode as one of
// the working size.
QByteArray DecodedFrame(const QByteArray& bytes) {
  const QImage image = QImage::fromData(bytes, "BMP");
  if (image.isNull() || image.size() != QSize(kWidth, kHeight) || image.depth() != 8)
    return QByteArray();
  return FrameBytes(image);
}

// Writes a frame as an earlier run of the monitor left it.
bool PutBitmap(const QString& path, const QByteArray& frame) {
  return QDir().mkpath(QFileInfo(path).path()) &&
         FrameToImage(reinterpret_cast<const uchar*>(frame.constData()), kWidth, kHeight, false)
             .save(path, "BMP");
}

QStringList LeftoversIn(const QString& folder) {
  QStringList out;
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
    if (IsWriteLeftover(name)) out << name;
  return out;
}

}  // namespace

class TestFileWriters : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanup();
  // In this order: the monitor saves 200 test images per run, the failure
  // test takes the first two.
  void leftoverTemporaryFilesGoAtStart();
  void failedWriteKeepsTheOldFile_data() { writers(); }
  void failedWriteKeepsTheOldFile();
  void readerNeverSeesAPartialFile_data() { writers(); }
  void readerNeverSeesAPartialFile();

 private:
  void writers();
  // Puts the monitor in the state in which the writer runs.
  void prepare(int writer);
  // The file the next write of writer lands in.
  QString nextFile(int writer) const;
  // The bytes the writer takes its frame from.
  uchar* source(int writer) const;
  // One write, through the writer's own path.
  void write(int writer);
  // The paths of the view bitmaps announced to the platform.
  QStringList announced() const;

  CycleRig* rig = nullptr;  // never freed, like the monitor's own objects
  MoJuWizard* win = nullptr;
  WizardPara settings;
  int testImages = 0;  // test images the monitor has saved so far
  QByteArray template0;
  QStringList leftovers;
};

void TestFileWriters::writers() {
  QTest::addColumn<int>("writer");
  QTest::newRow("template 0 after resampling") << int(Resampled);
  QTest::newRow("AutoParts template update") << int(AutoUpdated);
  QTest::newRow("ignore bitmap") << int(IgnoreBitmap);
  QTest::newRow("test image") << int(TestImage);
}

void TestFileWriters::initTestCase() {
  rig = new CycleRig(QSize(kWidth, kHeight), QSize(kWidth, kHeight));
  // What a crash between the create and the rename of earlier writes left:
  // half a bitmap under the writer's temporary name beside a template, an
  // ignore bitmap, a test image, a result image and the counters.
  const QString templ = rig->fixture.wd.filePath(CammerWidget::TemplateFile(0, 0, 0));
  template0 = Frame(7);
  QVERIFY(PutBitmap(templ, template0));
  const QByteArray torn = Read(templ).left(int(QFileInfo(templ).size() / 2));
  for (const QString& file :
       {CammerWidget::TemplateFile(0, 0, 0), CammerWidget::IgnorePointFile(0, 0), kTestImage.arg(0),
        AlarmFolderPath(0, 0, 0) + QStringLiteral("/2024-03-01_08.15.59.jpg"),
        QStringLiteral("count.txt")}) {
    const QString leftover = TemporaryFileFor(rig->fixture.wd.filePath(file));
    QVERIFY(QDir().mkpath(QFileInfo(leftover).path()));
    QFile f(leftover);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(torn) == torn.size());
    leftovers << leftover;
  }
  QFile keep(rig->fixture.wd.filePath(QStringLiteral("cammer11/.keep")));
  QVERIFY(keep.open(QIODevice::WriteOnly));
  keep.close();

  QList<CycleRig::Roi> rois;
  rois << CycleRig::Roi{0, 0, kProdArea} << CycleRig::Roi{0, 1, kMouldArea};
  win = rig->start(
      1,
      [](WizardPara& p) {
        p.machineMode = Standard;
        p.enableProductDetect = 1;
        p.trigInDelay[0] = 0;
        p.trigInDelay[1] = 0;
      },
      rois);
  QVERIFY(win);
  QCOMPARE(numCamera, 1);
  QCOMPARE(gImageW, kWidth);
  QCOMPARE(gisColor, 0);
  QVERIFY(gpWPara->detectEnabled[0] && gpWPara->detectEnabled[1]);
  settings = *gpWPara;
  rig->setInputs(kRestInputs);
  QVERIFY(rig->inputsSeen());
}

void TestFileWriters::cleanup() {
  CammerWidget* view = win->pCammer[0];
  win->runState = RunState::Detecting;
  for (bool& pending : view->isResamplePending) pending = false;
  win->isSaveTestImages = false;
  view->ClearIgnoreBitmap(0);
  gpNet->isOpen = gpNet->isHeartOk = false;
  QVERIFY(rig->restore(settings, kRestInputs));
}

void TestFileWriters::prepare(int writer) {
  if (writer == AutoUpdated) {
    gpWPara->machineMode = AutoParts;
    ApplyDetectionPlan(*gpWPara);
    gpWPara->templateAutoUpdate = 1;
    QVERIFY(gpWPara->detectEnabled[1]);
  } else if (writer == TestImage) {
    win->isSaveTestImages = true;
  }
}

QString TestFileWriters::nextFile(int writer) const {
  switch (writer) {
    case Resampled: return CammerWidget::TemplateFile(0, 0, 0);
    case AutoUpdated: return CammerWidget::TemplateFile(0, 1, 0);
    case IgnoreBitmap: return CammerWidget::IgnorePointFile(0, 0);
    default: return kTestImage.arg(testImages);
  }
}

uchar* TestFileWriters::source(int writer) const {
  CammerWidget* view = win->pCammer[0];
  return writer == IgnoreBitmap ? view->IgnoreBitmap(0) : view->pCurFrame;
}

void TestFileWriters::write(int writer) {
  CammerWidget* view = win->pCammer[0];
  switch (writer) {
    case Resampled:
      // Detection 1 stays pending: this run stores template 0 of
      // detection 0 and nothing else (the area page does not open).
      win->runState = RunState::Resampling;
      view->isResamplePending[0] = view->isResamplePending[1] = true;
      win->RunAlgorithm(0, 0);
      break;
    case AutoUpdated:
      // The mould detection's delay has run out.
      win->delayLeft[1] = 0;
      win->TimerUp(1);
      break;
    case IgnoreBitmap: view->SaveIgnorePoint(0); break;
    default:
      win->RunAlgorithm(0, 0);
      ++testImages;
      break;
  }
}

QStringList TestFileWriters::announced() const {
  QStringList paths;
  for (const CNT_Net::UnbuiltCall& call : gpNet->unbuiltCalls())
    if (call.kind == QLatin1String("CNT_SendTempPic")) paths << call.args.value(0).toString();
  return paths;
}

void TestFileWriters::leftoverTemporaryFilesGoAtStart() {
  for (const QString& leftover : leftovers)
    QVERIFY2(!QFileInfo::exists(leftover), qPrintable(leftover));
  QVERIFY(QFileInfo::exists(rig->fixture.wd.filePath(QStringLiteral("cammer11/.keep"))));
  // The template beside its leftover loaded, and only it.
  CammerWidget* view = win->pCammer[0];
  QCOMPARE(view->pTemplateValid[0][0], 1);
  QCOMPARE(view->templateCount[0], 1);
  QCOMPARE(QByteArray(reinterpret_cast<const char*>(view->TemplateSlot(0, 0)), gColorLen),
           template0);
}

void TestFileWriters::failedWriteKeepsTheOldFile() {
  QFETCH(int, writer);
  prepare(writer);
  const bool bitmap = writer != TestImage;  // view bitmaps are announced
  const QString path = nextFile(writer);
  QVERIFY(PutBitmap(path, Frame(1)));
  const QByteArray old = Read(path);
  gpWPara->cntNetEnable = 1;
  gpNet->isOpen = gpNet->isHeartOk = true;
  gpNet->clearUnbuiltCalls();
  const QByteArray frame = Frame(2);
  std::memcpy(source(writer), frame.constData(), std::size_t(frame.size()));
  LogCapture log;
  {
    ScopedWriteFault fault(kFaultAfter);
    write(writer);
  }
  QCOMPARE(Read(path), old);
  QCOMPARE(LeftoversIn(QFileInfo(path).path()), QStringList());
  QVERIFY(log.logged({QFileInfo(path).fileName(), QStringLiteral("not written")}));
  QCOMPARE(announced(), QStringList());

  // The fault gone, the next write goes through and is announced.
  const QString next = nextFile(writer);
  std::memcpy(source(writer), frame.constData(), std::size_t(frame.size()));
  write(writer);
  QCOMPARE(DecodedFrame(Read(next)), frame);
  QCOMPARE(announced(), bitmap ? QStringList{QFileInfo(next).absoluteFilePath()} : QStringList());
}

void TestFileWriters::readerNeverSeesAPartialFile() {
  QFETCH(int, writer);
  prepare(writer);
  const QByteArray frames[2] = {Frame(3), Frame(4)};
  // The files the writes land in, each there already with the first frame
  // (test images: the ones an earlier run saved).
  const int writes = writer == TestImage ? kTestImageLimit - testImages : kWrites;
  QVERIFY(writes > kWrites / 2);
  QStringList paths;
  for (int i = 0; i < writes; ++i)
    paths << (writer == TestImage ? kTestImage.arg(testImages + i) : nextFile(writer));
  for (const QString& p : QSet<QString>(paths.begin(), paths.end()))
    QVERIFY(PutBitmap(p, frames[0]));
  const qint64 size = QFileInfo(paths.first()).size();

  // The reader reads the file of the write under way, over and over; it
  // only records what it finds wrong.
  std::atomic<int> current{0};
  std::atomic<int> reads{0};
  std::atomic<bool> stop{false}, ended{false};
  QStringList problems;
  std::thread reader([&] {
    while (!stop.load() && problems.size() < 10) {
      const QString path = paths[current.load()];
      const QByteArray bytes = Read(path);
      if (bytes.size() != size)
        problems << QStringLiteral("%1: %2 of %3 bytes").arg(path).arg(bytes.size()).arg(size);
      else if (const QByteArray got = DecodedFrame(bytes); got != frames[0] && got != frames[1])
        problems << QStringLiteral("%1: %2").arg(path,
                                                 got.isEmpty() ? "not a bitmap" : "neither frame");
      ++reads;
    }
    ended = true;
  });
  for (int i = 0; i < writes && !ended.load(); ++i) {
    current = i;
    const QByteArray& frame = frames[(i + 1) % 2];
    std::memcpy(source(writer), frame.constData(), std::size_t(frame.size()));
    // The frame counts as just taken over (no cycle pass runs in this loop,
    // and a detection refuses a frame older than a second).
    win->frameTakenMs[0] = MoJuWizard::MonotonicMs();
    const int before = reads.load();
    write(writer);
    // The reader keeps pace: it read at least once since this write began.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (reads.load() <= before && !ended.load() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
  }
  stop = true;
  reader.join();
  QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
  QVERIFY(reads.load() >= writes);
  // Every write landed.
  QCOMPARE(DecodedFrame(Read(paths.last())), frames[writes % 2]);
  if (writer == TestImage) {
    QCOMPARE(DecodedFrame(Read(paths.first())), frames[1]);
    // The limit: a further run saves nothing.
    QCOMPARE(testImages, kTestImageLimit);
    write(writer);
    QVERIFY(!QFileInfo::exists(kTestImage.arg(kTestImageLimit)));
  }
}

QTEST_MAIN(TestFileWriters)
#include "tst_filewriters.moc"
