#include <QElapsedTimer>
#include <QTest>

#include <algorithm>

#include "app/mojuwizard.h"
#include "core/controlport.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/wizardpara.h"
#include "tests/mainwindow/cyclerig.h"
#include "tests/support/filelog.h"
#include "widgets/colorbutton.h"
#include "widgets/messagebox.h"

// The IO board's faults on the running monitor: a board that falls silent
// during a cycle, and a device that goes away and comes back. Observed on
// the board's frames, RECORD.db, the file log and the warning box. The
// board is published on a fixed path of the working directory, so that its
// device can be removed and made again under the same name.
namespace {

const QRect kArea(60, 60, 100, 100);
constexpr int kProdDelay = 100;  // 10 s: no output changes while the board is away
constexpr int kMuteMs = 2000;
constexpr int kWaitMs = 10000;
constexpr int kSilentText = 515;
const QString kSilentLine = QStringLiteral("the board is silent");
const QString kResumedLine = QStringLiteral("reports again");
const QString kFailedLine = QStringLiteral("failed (");
const QString kOpenAgainLine = QStringLiteral("open again");

}  // namespace

class TestIoLink : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanup();
  void silentBoardDuringACycle();
  void deviceGoesAndComesBack();

 private:
  int logCount(const QString& part) const {
    const QStringList lines =
        FileLogMessages(rig->fixture.wd.filePath(QStringLiteral("cnt_net/cnt_log_app")));
    return int(std::count_if(lines.begin(), lines.end(), [&](const QString& l) {
      return l.startsWith(QLatin1String("IO board: ")) && l.contains(part);
    }));
  }
  QString logLine(const QString& part) const {
    for (const QString& l :
         FileLogMessages(rig->fixture.wd.filePath(QStringLiteral("cnt_net/cnt_log_app"))))
      if (l.startsWith(QLatin1String("IO board: ")) && l.contains(part)) return l;
    return QString();
  }
  int silentRecords() const { return rig->records().count(LanStr(kSilentText)); }
  int silentWarnings() const { return rig->fixture.boxesShown().count(LanStr(kSilentText)); }
  // The host has read the board's echo of the word it drives now.
  bool settled() {
    const int want = gpControlIO->outBits;
    return rig->board.waitForSetOutputs([want](int w) { return w == want; }, kWaitMs) &&
           rig->board.waitForPolls(2, kWaitMs);
  }
  // The first set-outputs frame after the first report written after
  // reportIndex reports; false when none comes.
  bool firstWordAfterReport(int reportIndex, int* word) {
    if (!QTest::qWaitFor([&] { return rig->board.reportTimes().size() > reportIndex; }, kWaitMs))
      return false;
    const qint64 first = rig->board.reportTimes().at(reportIndex);
    qint64 at = 0;
    if (!rig->waitOutputs([](int) { return true; }, first, &at, kWaitMs)) return false;
    for (const IoBoardEmulator::Frame& f : rig->board.framesReceived())
      if (f.command == IoBoardEmulator::kSetOutputs && f.ns == at) *word = f.value;
    return true;
  }

  CycleRig* rig = nullptr;  // never freed, like the monitor's own objects
  WizardPara settings;
};

void TestIoLink::initTestCase() {
  rig = new CycleRig;
  QVERIFY(rig->board.publishAt(rig->fixture.wd.filePath(QStringLiteral("ttyIO"))));
  qputenv("MOULD_IO_DEVICE", rig->board.devicePath().toLocal8Bit());
  QVERIFY(rig->start(1,
                     [](WizardPara& p) {
                       p.machineMode = Standard;
                       p.enableProductDetect = 1;
                       p.trigInDelay[0] = kProdDelay;
                     },
                     {CycleRig::Roi{0, 0, kArea, 0}}));
  settings = *gpWPara;
  rig->setInputs(kDoorClosed);
  QVERIFY(rig->inputsSeen());
  QCOMPARE(silentRecords(), 0);
}

void TestIoLink::cleanup() {
  rig->board.setReplyLimit(-1);
  if (gpWarnBox->isVisible()) QTest::mouseClick(gpWarnBox->pConfirmButton, Qt::LeftButton);
  QVERIFY(rig->restore(settings, kDoorClosed));
}

// Mended: a board without reports for 2 s went unnoticed. Now the file log
// and the record say so once, the operator is warned once, the first report
// after it is logged with the input word it brings (the ejector went back
// meanwhile), and the output word in force goes out at once although the
// board's echo matches it.
void TestIoLink::silentBoardDuringACycle() {
  const int silentLines = logCount(kSilentLine), resumedLines = logCount(kResumedLine);
  const int records = silentRecords(), warnings = silentWarnings();
  const qint64 t0 = rig->raise(IoInput::Open);
  QVERIFY(rig->waitOutputs([](int w) { return ClampOn(w) && ThimOn(w); }, t0));
  QVERIFY(settled());
  const int inForce = rig->board.outputWord();

  rig->board.setReplyLimit(0);
  QElapsedTimer mute;
  mute.start();
  rig->raise(IoInput::Back);
  QTRY_COMPARE_WITH_TIMEOUT(silentRecords(), records + 1, kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(silentWarnings(), warnings + 1, kWaitMs);
  QVERIFY(gpWarnBox->isVisible());
  QCOMPARE(gpWarnBox->text(), LanStr(kSilentText));
  QTest::qWait(std::max<qint64>(0, kMuteMs - mute.elapsed()));
  QCOMPARE(logCount(kSilentLine), silentLines + 1);

  const int reports = rig->board.reportTimes().size();
  rig->board.setReplyLimit(-1);
  int word = -1;
  QVERIFY(firstWordAfterReport(reports, &word));
  QCOMPARE(word, inForce);
  QTRY_COMPARE_WITH_TIMEOUT(logCount(kResumedLine), resumedLines + 1, kWaitMs);
  const QString resumed = logLine(kResumedLine);
  const QString inputs =
      QString::number(rig->inputs(), 16).toUpper().rightJustified(3, QLatin1Char('0'));
  QVERIFY2(resumed.contains(QStringLiteral("first input word 0x") + inputs), qPrintable(resumed));
  // Told once: the outage is over, nothing more is written.
  QTest::qWait(300);
  QCOMPARE(silentRecords(), records + 1);
  QCOMPARE(logCount(kSilentLine), silentLines + 1);
  QCOMPARE(silentWarnings(), warnings + 1);
}

// Mended: with the device gone every read and write failed unlogged and the
// device was never opened again. Now the link is closed and logged once
// however many passes fail, opened again (every second) once the device is
// back, logged once, and the word in force goes out at once.
void TestIoLink::deviceGoesAndComesBack() {
  QVERIFY(settled());
  const int inForce = rig->board.outputWord();
  const int failed = logCount(kFailedLine), openAgain = logCount(kOpenAgainLine);
  const int resumedLines = logCount(kResumedLine), records = silentRecords();

  rig->board.unplug();
  QTRY_COMPARE_WITH_TIMEOUT(logCount(kFailedLine), failed + 1, kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(silentRecords(), records + 1, kWaitMs);
  QTest::qWait(1500);  // passes and attempts to open the missing device
  QCOMPARE(logCount(kFailedLine), failed + 1);
  QCOMPARE(logCount(kOpenAgainLine), openAgain);

  const int reports = rig->board.reportTimes().size();
  QVERIFY(rig->board.plugIn());
  int word = -1;
  QVERIFY(firstWordAfterReport(reports, &word));
  QCOMPARE(word, inForce);
  QTRY_COMPARE_WITH_TIMEOUT(logCount(kResumedLine), resumedLines + 1, kWaitMs);
  QTest::qWait(300);
  QCOMPARE(logCount(kOpenAgainLine), openAgain + 1);
  QCOMPARE(logCount(kFailedLine), failed + 1);
  QCOMPARE(silentRecords(), records + 1);
  QVERIFY(rig->inputsSeen());
}

QTEST_MAIN(TestIoLink)
#include "tst_iolink.moc"
