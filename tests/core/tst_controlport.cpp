#include <QElapsedTimer>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/controlport.h"
#include "core/globals.h"
#include "core/iopollledger.h"
#include "core/iowords.h"
#include "core/lanstr.h"
#include "core/operatornotice.h"
#include "core/oprecord.h"
#include "core/seriallink.h"
#include "core/wizardpara.h"
#include "platform/hostactions/hostactions.h"
#include "tests/support/logcapture.h"
#include "tests/support/tempworkdir.h"
#include "tools/ioboardemu/ioboardemulator.h"

namespace {

constexpr int kWaitMs = 5000;          // generous: conditions, never timing, are asserted
constexpr int kLongPeriodMs = 600000;  // a poll period no test lasts

int DataIn() {
  QMutexLocker lock(pMutexIO);
  return gDataIn;
}

using Frames = QList<IoBoardEmulator::Frame>;

// A link over scripted bytes that keeps every write: one pass of the loop
// is driven over it, with no thread and no terminal.
class ScriptedLink : public SerialLink {
 public:
  QByteArray incoming;
  QList<QByteArray> writes;
  bool open = true;
  bool failWrites = false;   // the device fails every write
  bool failWaiting = false;  // the device fails the count of waiting bytes
  bool reopenWorks = false;
  int reopens = 0;  // attempts to open it again
  bool isOpen() const override { return open; }
  int bytesWaiting() override { return !open ? 0 : failWaiting ? -1 : int(incoming.size()); }
  int read(unsigned char* data, int max) override {
    const int n = std::min(max, static_cast<int>(incoming.size()));
    std::memcpy(data, incoming.constData(), static_cast<size_t>(n));
    incoming.remove(0, n);
    return n;
  }
  int write(const unsigned char* data, int len) override {
    if (!open || failWrites) return -1;
    writes.append(QByteArray(reinterpret_cast<const char*>(data), len));
    return len;
  }
  void close() override { open = false; }
  bool reopen() override {
    ++reopens;
    open = reopenWorks;
    return open;
  }
};

QByteArray Command(int command, int value) {
  unsigned char f[kIoCommandFrameLen];
  BuildIoCommandFrame(command, value, f);
  return QByteArray(reinterpret_cast<const char*>(f), kIoCommandFrameLen);
}

// A board of its own on a link of its own, polled by an IO thread of its
// own whose poll period no test lasts: after the first poll, whatever the
// thread does comes from its waits. The thread ends with the rig.
class OwnLink {
 public:
  IoBoardEmulator board;
  TermiosSerialLink link;
  IoWords words;
  IOThread thread{&link, &words, kLongPeriodMs};

  ~OwnLink() {
    thread.stop();
    thread.wait();
  }
  // Opens the link, starts the thread and waits for its first poll.
  bool start() {
    if (!board.isValid() || !link.open(board.devicePath())) return false;
    thread.start();
    return QTest::qWaitFor([this] { return board.pollCount() == 1; }, kWaitMs);
  }
};

// The frames of one pass for a table: "set <word>" and "poll" in order,
// "-" for none.
QString Writes(const QList<QByteArray>& writes) {
  QStringList parts;
  for (const QByteArray& w : writes) {
    const auto* f = reinterpret_cast<const unsigned char*>(w.constData());
    if (w.size() != kIoCommandFrameLen) parts << QStringLiteral("?");
    else if (f[1] == 2) parts << QStringLiteral("poll");
    else parts << QStringLiteral("set %1").arg(f[2] | f[3] << 8);
  }
  return parts.isEmpty() ? QStringLiteral("-") : parts.join(QStringLiteral(", "));
}

int CountSets(const Frames& frames, int from = 0) {
  int n = 0;
  for (int i = from; i < frames.size(); ++i) n += frames[i].command == IoBoardEmulator::kSetOutputs;
  return n;
}

// Every set-outputs frame is followed by that pass's poll, never by a second
// set-outputs frame.
bool EachSetBeforeItsPoll(const Frames& frames) {
  for (int i = 0; i < frames.size(); ++i) {
    if (frames[i].command != IoBoardEmulator::kSetOutputs) continue;
    if (i + 1 < frames.size() && frames[i + 1].command != IoBoardEmulator::kPoll) return false;
  }
  return true;
}

}  // namespace

// The IO board link driven through the board emulator on a pseudo-terminal:
// the 5 ms loop, and the logical inputs and outputs of the front end.
class TestControlPort : public QObject {
  Q_OBJECT

  std::unique_ptr<TempWorkDir> wd_;
  std::unique_ptr<IoBoardEmulator> board_;
  ControlPort* port_ = nullptr;  // lives until the end (the IO thread is stopped then)

  ControlPort* port() {
    if (!port_) {
      qputenv("MOULD_IO_DEVICE", board_->devicePath().toLocal8Bit());
      port_ = new ControlPort;
    }
    return port_;
  }

  // Makes the board report word and waits until the IO thread took it.
  bool feedInputs(int word) {
    board_->setReplyLimit(-1);
    board_->setInputs(word);
    return QTest::qWaitFor([word] { return DataIn() == word; }, kWaitMs);
  }

  // Publishes the port's output word and waits until the board drives it
  // (the board answers polls, so the host sees its echo).
  bool publish() {
    board_->setReplyLimit(-1);
    port()->IOFlashOut();
    const int want = port()->outBits;
    return board_->waitForSetOutputs([want](int w) { return w == want; }, kWaitMs);
  }

  // Silences the board once every report in flight has been taken.
  bool silence() {
    board_->setReplyLimit(0);
    return board_->waitForPolls(2, kWaitMs);
  }

  // Lets the board answer one more poll and waits until the host has read
  // that report (two polls sent after it was written).
  bool answerOnce() {
    const int before = board_->reportsWritten();
    board_->setReplyLimit(1);
    return QTest::qWaitFor([&] { return board_->reportsWritten() > before; }, kWaitMs) &&
           board_->waitForPolls(2, kWaitMs);
  }

  void resetSettings() {
    *gpWPara = WizardPara();
    for (bool& b : port()->inPrev) b = false;
  }

 private slots:
  void initTestCase() {
    wd_ = std::make_unique<TempWorkDir>();
    QVERIFY(wd_->isValid());
    CreateProcessMutexes();
    FillLanStr();
    gLan = 1;
    gpWPara = new WizardPara;
    board_ = std::make_unique<IoBoardEmulator>();
    QVERIFY(board_->isValid());
  }

  void cleanupTestCase() {
    if (port_) port_->StopPolling();
    OperatorNotice::SetHandler(nullptr);
  }

  // A link that cannot be opened is logged, recorded and told to the
  // operator once without waiting; nothing blocks and the port stays usable.
  // Outside live host mode a serial port of the host is never opened.
  void portThatCannotOpen_data() {
    QTest::addColumn<QByteArray>("device");
    QTest::addColumn<int>("com");
    QTest::addColumn<QString>("recordedAction");
    QTest::newRow("missing device") << QByteArray("/nonexistent/ttyIO") << 0 << QString();
    QTest::newRow("host port, not live")
        << QByteArray() << 1 << QStringLiteral("open serial port /dev/ttyS2");
  }
  void portThatCannotOpen() {
    QFETCH(QByteArray, device);
    QFETCH(int, com);
    QFETCH(QString, recordedAction);
    QVERIFY(!port_);  // runs before the IO thread exists
    if (device.isEmpty()) qunsetenv("MOULD_IO_DEVICE");
    else qputenv("MOULD_IO_DEVICE", device);
    gisCOM = com;
    HostActions::clearRecorded();
    QList<QPair<OperatorNotice::Kind, QString>> notices;
    OperatorNotice::SetHandler([&notices](OperatorNotice::Kind k, const QString& t) {
      notices.append({k, t});
      return false;
    });
    OperationRecord record;
    QVERIFY(record.OpenDatabase());
    OperationRecord::Install(&record);
    QSqlQuery(record.database()).exec(QStringLiteral("DELETE FROM RECORD"));

    ComInit();
    QVERIFY(gpCom);
    QVERIFY(!gpCom->isOpen());
    ComSend(2, 0);  // harmless on a closed link
    QCOMPARE(gpCom->bytesWaiting(), 0);

    QTRY_COMPARE(notices.size(), 1);
    QTest::qWait(50);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices[0].first, OperatorNotice::Kind::WarningNoWait);
    QCOMPARE(notices[0].second, LanStr(40));
    QCOMPARE(LanStr(40, 1), QStringLiteral("IO initialization failed!"));

    QSqlQuery q(record.database());
    QVERIFY(q.exec(QStringLiteral("SELECT remarks FROM RECORD")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), LanStr(40));
    QVERIFY(!q.next());
    if (!recordedAction.isEmpty()) QVERIFY(HostActions::recorded().contains(recordedAction));
    OperationRecord::Install(nullptr);
    OperatorNotice::SetHandler(nullptr);
    gisCOM = 0;
  }

  // One pass: a set-outputs frame only when a report echoed another word,
  // once however many did, and always before the pass's poll; a poll also
  // when nothing was read.
  void onePass_data() {
    QTest::addColumn<QByteArray>("incoming");
    QTest::addColumn<int>("dataIn");
    QTest::addColumn<QList<QByteArray>>("writes");
    const QByteArray poll = Command(2, 0);
    const QByteArray set4 = Command(1, 4);
    QTest::newRow("nothing read") << QByteArray() << 0 << QList<QByteArray>{poll};
    QTest::newRow("echo matches") << IoBoardEmulator::ReportFrame(0x103, 4) << 0x103
                                  << QList<QByteArray>{poll};
    QTest::newRow("echo differs") << IoBoardEmulator::ReportFrame(0x001, 0) << 0x001
                                  << QList<QByteArray>{set4, poll};
    QTest::newRow("three differ, one resend")
        << IoBoardEmulator::ReportFrame(1, 0) + IoBoardEmulator::ReportFrame(2, 5) +
               IoBoardEmulator::ReportFrame(3, 4)
        << 3 << QList<QByteArray>{set4, poll};
    QTest::newRow("half a frame") << IoBoardEmulator::ReportFrame(0x2FF, 0).left(5) << 0
                                  << QList<QByteArray>{poll};
  }
  void onePass() {
    QFETCH(QByteArray, incoming);
    QVERIFY(!port_);  // runs before the IO thread exists
    ScriptedLink link;
    link.incoming = incoming;
    IoWords words;
    words.out = 4;
    IOThread pass(&link, &words);
    pass.RunPass();
    QTEST(link.writes, "writes");
    QTEST(words.inputs(), "dataIn");
    QVERIFY(link.incoming.isEmpty());
  }

  // The output word between polls: a published change goes out at once,
  // with no poll and before the next one, once; the echo of a poll sent
  // before a set-outputs frame is old and sends nothing, however late it
  // comes; a report answering a poll sent after it that still disagrees
  // sends the word again; a poll left unanswered while the ledger's whole
  // count more went out counts as missed. Steps: "poll" and "serve" run a
  // pass with and without its poll, "word N" publishes N, "report E" queues
  // a report echoing E. One entry of writes per pass; the word starts at 4.
  void outputWordBetweenPolls_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("writes");
    QTest::newRow("nothing new") << QStringList{"serve", "poll"} << QStringList{"-", "poll"};
    QTest::newRow("a change goes out at once, once")
        << QStringList{"word 5", "serve", "serve", "poll"} << QStringList{"set 5", "-", "poll"};
    QTest::newRow("the same word again") << QStringList{"word 4", "serve"} << QStringList{"-"};
    QTest::newRow("a change goes out before the pass's poll")
        << QStringList{"word 5", "poll"} << QStringList{"set 5, poll"};
    QTest::newRow("a change and back before the pass")
        << QStringList{"word 5", "word 4", "serve"} << QStringList{"-"};
    QTest::newRow("old echo of the poll before the change")
        << QStringList{"poll", "word 5", "serve", "report 4", "serve", "poll", "report 5", "serve"}
        << QStringList{"poll", "set 5", "-", "poll", "-"};
    QTest::newRow("a later echo of another word: sent again")
        << QStringList{"poll",     "word 5", "serve", "report 4", "serve", "poll",
                       "report 4", "serve",  "poll",  "report 5", "serve"}
        << QStringList{"poll", "set 5", "-", "poll", "set 5", "poll", "-"};
    QTest::newRow("two changes before their echoes")
        << QStringList{"poll",     "word 5",   "serve", "poll", "word 6",   "serve",
                       "report 4", "report 5", "serve", "poll", "report 6", "serve"}
        << QStringList{"poll", "set 5", "poll", "set 6", "-", "poll", "-"};
    QTest::newRow("an echo of another word, no change")
        << QStringList{"poll", "report 7", "serve"} << QStringList{"poll", "set 4"};
    QTest::newRow("a report with no poll out is new")
        << QStringList{"word 5", "serve", "report 4", "serve"} << QStringList{"set 5", "set 5"};
    const int n = IoPollLedger::kMaxWaiting;
    QStringList polls, reports4, pollWrites;
    for (int i = 0; i <= n; ++i) {
      polls << QStringLiteral("poll");
      reports4 << QStringLiteral("report 4");
      pollWrites << QStringLiteral("poll");
    }
    QTest::newRow("a missed poll is forgotten")
        << polls + QStringList{"word 5", "serve"} + reports4 + QStringList{"serve"}
        << pollWrites + QStringList{"set 5", "set 5"};
    QTest::newRow("the old echo three polls late")
        << QStringList{"poll",     "word 5", "serve",    "poll",     "poll",     "poll",
                       "report 4", "serve",  "report 5", "report 5", "report 5", "serve"}
        << QStringList{"poll", "set 5", "poll", "poll", "poll", "-", "-"};
    QTest::newRow("the new echo drops the missed polls before it")
        << QStringList{"poll",     "poll",  "word 5", "serve",    "poll",
                       "report 5", "serve", "poll",   "report 4", "serve"}
        << QStringList{"poll", "poll", "set 5", "poll", "-", "poll", "set 5"};
  }
  void outputWordBetweenPolls() {
    QFETCH(QStringList, steps);
    ScriptedLink link;
    IoWords words;
    words.out = 4;
    IOThread pass(&link, &words);
    QStringList writes;
    for (const QString& step : steps) {
      const QStringList part = step.split(QLatin1Char(' '));
      if (part[0] == QLatin1String("word")) {
        pass.PublishOutputs(part[1].toInt());
      } else if (part[0] == QLatin1String("report")) {
        link.incoming += IoBoardEmulator::ReportFrame(0, part[1].toInt());
      } else {
        link.writes.clear();
        if (part[0] == QLatin1String("poll")) pass.RunPass();
        else pass.RunServicePass();
        writes << Writes(link.writes);
      }
    }
    QTEST(writes, "writes");
    QVERIFY(link.incoming.isEmpty());
  }

  // Between polls the thread waits on the link and on the word, never blind:
  // with a poll period far longer than the test, reports the board writes
  // reach the block (each new input word signalled once) and a published
  // word reaches the board, all after the first poll and before a second;
  // stop() ends the wait at once.
  void waitsOnTheLinkAndTheWord() {
    OwnLink own;
    QObject sink;
    QList<int> changes;
    connect(
        &own.thread, &IOThread::inputsChanged, &sink, [&changes](int w) { changes << w; },
        Qt::QueuedConnection);
    QVERIFY(own.start());
    QTRY_COMPARE_WITH_TIMEOUT(changes, QList<int>{0}, kWaitMs);  // the answer to the first poll
    own.board.writeReports({0x155, 0x155, 0x2AA});
    QTRY_COMPARE_WITH_TIMEOUT(own.words.inputs(), 0x2AA, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(changes, (QList<int>{0, 0x2AA}), kWaitMs);
    own.board.writeReports({0x155});
    QTRY_COMPARE_WITH_TIMEOUT(changes, (QList<int>{0, 0x2AA, 0x155}), kWaitMs);
    own.thread.PublishOutputs(0x103);
    QVERIFY(own.board.waitForSetOutputs([](int w) { return w == 0x103; }, kWaitMs));
    QCOMPARE(own.board.pollCount(), 1);
    QCOMPARE(CountSets(own.board.framesReceived()), 1);
    own.thread.stop();
    QVERIFY(own.thread.wait(kWaitMs));  // not the poll period
  }

  // A device that goes away between polls is noticed by its hang-up: the
  // link is closed and the failure logged once, without a poll to fail.
  void hangUpBetweenPolls() {
    LogCapture log;
    OwnLink own;
    QVERIFY(own.start());
    own.board.unplug();
    const QStringList failed{QStringLiteral("IO board: serial link"), QStringLiteral("failed (")};
    QTRY_VERIFY_WITH_TIMEOUT(log.logged(failed), kWaitMs);
    QCOMPARE(own.board.pollCount(), 1);
    QCOMPARE(log.messages().filter(QStringLiteral("failed (")).size(), 1);
  }

  // More than the buffer holds: each pass reads at most what fits behind the
  // held bytes; the backlog is read over the following passes.
  void backlogIsReadOverPasses() {
    QVERIFY(!port_);
    ScriptedLink link;
    for (int i = 0; i < 140; ++i) link.incoming += IoBoardEmulator::ReportFrame(i, 0);
    link.incoming.prepend(IoBoardEmulator::ReportFrame(0x3FF, 0).left(5));  // a torn frame first
    IoWords words;
    IOThread pass(&link, &words);
    pass.RunPass();
    QVERIFY(!link.incoming.isEmpty());
    pass.RunPass();
    QVERIFY(link.incoming.isEmpty());
    QCOMPARE(words.inputs(), 139);
  }

  // The board's silence is told once per outage, after 20 passes without a
  // valid report; the first report after it sends the word in force in that
  // very pass, before its poll, also when the echo matches. A shorter gap is
  // no outage.
  void silenceAndResume_data() {
    QTest::addColumn<int>("passes");  // passes without a report
    QTest::addColumn<int>("told");
    QTest::addColumn<QList<QByteArray>>("writes");  // of the pass with the first report
    const QList<QByteArray> poll{Command(2, 0)};
    const QList<QByteArray> resent{Command(1, 4), Command(2, 0)};
    QTest::newRow("one pass") << 1 << 0 << poll;
    QTest::newRow("19 passes") << 19 << 0 << poll;
    QTest::newRow("20 passes") << 20 << 1 << resent;
    QTest::newRow("200 passes") << 200 << 1 << resent;
  }
  void silenceAndResume() {
    QFETCH(int, passes);
    QFETCH(int, told);
    QVERIFY(!port_);  // runs before the IO thread exists
    ScriptedLink link;
    IoWords words;
    words.out = 4;
    IOThread pass(&link, &words);
    QSignalSpy silent(&pass, &IOThread::boardSilent);
    link.incoming = IoBoardEmulator::ReportFrame(0x001, 4);
    pass.RunPass();
    for (int i = 0; i < passes; ++i) pass.RunPass();
    QCOMPARE(silent.count(), told);
    link.writes.clear();
    link.incoming = IoBoardEmulator::ReportFrame(0x005, 4);  // the echo matches
    pass.RunPass();
    QTEST(link.writes, "writes");
    QCOMPARE(words.inputs(), 0x005);
    link.writes.clear();
    link.incoming = IoBoardEmulator::ReportFrame(0x005, 4);
    pass.RunPass();  // the outage is over: the echo rule again
    QCOMPARE(link.writes, QList<QByteArray>{Command(2, 0)});
    QCOMPARE(silent.count(), told);
  }

  // A link that never opened is not watched: its failure was told at the start.
  void closedLinkIsNotWatched() {
    QVERIFY(!port_);
    ScriptedLink link;
    link.open = false;
    IoWords words;
    IOThread pass(&link, &words);
    QSignalSpy silent(&pass, &IOThread::boardSilent);
    for (int i = 0; i < 100; ++i) pass.RunPass();
    QCOMPARE(silent.count(), 0);
  }

  // A read or write error closes the link; it is opened again every second,
  // never more often, and polled again once it opens.
  void errorClosesAndReopens_data() {
    QTest::addColumn<bool>("writeFails");
    QTest::newRow("write error") << true;
    QTest::newRow("read error") << false;
  }
  void errorClosesAndReopens() {
    QFETCH(bool, writeFails);
    QVERIFY(!port_);
    ScriptedLink link;
    link.failWrites = writeFails;
    link.failWaiting = !writeFails;
    IoWords words;
    IOThread pass(&link, &words);
    pass.RunPass();
    QVERIFY(!link.isOpen());
    link.failWrites = link.failWaiting = false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1500) {
      pass.RunPass();
      QThread::msleep(5);
    }
    const qint64 elapsed = clock.elapsed();
    QVERIFY(link.reopens >= 1);
    QVERIFY2(link.reopens <= elapsed / IOThread::kReopenMs + 1,
             qPrintable(QString::number(link.reopens)));
    link.reopenWorks = true;
    QVERIFY(QTest::qWaitFor(
        [&] {
          pass.RunPass();
          return link.isOpen();
        },
        kWaitMs));
    link.writes.clear();
    pass.RunPass();
    QCOMPARE(link.writes, QList<QByteArray>{Command(2, 0)});
  }

  // Creating the port clears every output (with its inversion) and publishes
  // the word; the board gets it through the loop.
  void constructionClearsAndPublishes() {
    gpWPara->outInitState[IoOutput::Alrm] = 1;  // alarm inverted: "off" drives 1
    ControlPort* p = port();
    QCOMPARE(p->outBits, 1 << IoOutput::Alrm);
    {
      QMutexLocker lock(pMutexIO);
      QCOMPARE(gDataOut, 1 << IoOutput::Alrm);
    }
    QVERIFY(board_->waitForSetOutputs([](int w) { return w == (1 << IoOutput::Alrm); }, kWaitMs));
    resetSettings();
    p->IOResetAllOut();
    QVERIFY(publish());
  }

  // One poll every pass, also while the board says nothing; with the echo
  // matching no set-outputs frame is sent.
  void pollsEveryPass() {
    QVERIFY(feedInputs(0));
    QVERIFY(board_->waitForPolls(2, kWaitMs));  // stale reports taken
    board_->clearFrames();
    QVERIFY(board_->waitForPolls(10, kWaitMs));
    QCOMPARE(CountSets(board_->framesReceived()), 0);
    QVERIFY(silence());
    const int polls = board_->pollCount();
    QVERIFY(board_->waitForPolls(5, kWaitMs));
    QVERIFY(board_->pollCount() >= polls + 5);
  }

  // Several reports with a wrong echo in one read give one set-outputs frame,
  // sent before that pass's poll; the last report's inputs win.
  void oneSetOutputsPerMismatchingPass() {
    port()->IOResetAllOut();
    port()->IOSetOut(IoOutput::Alrm, 1);
    QVERIFY(publish());
    QVERIFY(silence());
    board_->forceOutputWord(0x0F0);  // the board lost the word
    board_->clearFrames();
    board_->writeReports({0x001, 0x002, 0x203});
    QVERIFY(board_->waitForSetOutputs([](int w) { return w == 1 << IoOutput::Alrm; }, kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(DataIn(), 0x203, kWaitMs);
    QVERIFY(board_->waitForPolls(2, kWaitMs));
    const Frames frames = board_->framesReceived();
    QVERIFY(CountSets(frames) >= 1);
    QVERIFY(EachSetBeforeItsPoll(frames));
    for (const auto& f : frames)
      if (f.command == IoBoardEmulator::kSetOutputs) QCOMPARE(f.value, 1 << IoOutput::Alrm);
  }

  // A board that keeps echoing another word gets the word again and again,
  // at most once per poll (the answers to polls sent before a resend do not
  // count against it); once the echo matches, no more set-outputs frames.
  void resendUntilEchoMatches() {
    port()->IOResetAllOut();
    port()->IOSetOut(IoOutput::Thim, 1);
    QVERIFY(publish());
    board_->setReplyLimit(-1);
    board_->setIgnoreSetOutputs(true);
    board_->forceOutputWord(0);
    board_->clearFrames();
    QVERIFY(QTest::qWaitFor([this] { return CountSets(board_->framesReceived()) >= 3; }, kWaitMs));
    QVERIFY(board_->waitForPolls(2, kWaitMs));
    Frames frames = board_->framesReceived();
    QVERIFY(EachSetBeforeItsPoll(frames));

    board_->setIgnoreSetOutputs(false);
    QVERIFY(board_->waitForSetOutputs([](int w) { return w == 1 << IoOutput::Thim; }, kWaitMs));
    int first = -1;
    QVERIFY(board_->waitForPolls(4, kWaitMs, &first));
    frames = board_->framesReceived();
    QVERIFY(first >= 0);
    int second = first + 1;
    while (second < frames.size() && frames[second].command != IoBoardEmulator::kPoll) ++second;
    QCOMPARE(CountSets(frames, second + 1), 0);
  }

  // On the board: one set-outputs frame for each change of the word, also
  // when the report answering the last poll before the change comes in
  // after the frame with the old echo (the report and the frame crossed on
  // the line), also when that report comes several polls late, and when a
  // second change follows before the first one's echo.
  void oneFramePerChangeOnTheBoard_data() {
    QTest::addColumn<QList<int>>("changes");
    QTest::addColumn<int>("pollsLate");  // the old echo comes before the answer to that poll
    QTest::newRow("one change") << QList<int>{1 << IoOutput::Alrm} << 0;
    QTest::newRow("a second change crosses the first one's echo")
        << QList<int>{1 << IoOutput::Alrm, 1 << IoOutput::Alrm | 1 << IoOutput::Clmp} << 0;
    QTest::newRow("three changes") << QList<int>{0x001, 0x003, 0x102} << 0;
    QTest::newRow("the old echo three polls late")
        << QList<int>{1 << IoOutput::Alrm, 1 << IoOutput::Alrm | 1 << IoOutput::Clmp} << 3;
  }
  void oneFramePerChangeOnTheBoard() {
    QFETCH(QList<int>, changes);
    QFETCH(int, pollsLate);
    resetSettings();
    port()->IOResetAllOut();
    QVERIFY(publish());
    QVERIFY(board_->waitForPolls(2, kWaitMs));  // the echo of the word in force has been read
    board_->clearFrames();
    for (int word : changes) {
      board_->holdNextReport(pollsLate);
      QVERIFY(QTest::qWaitFor([this] { return board_->holdingReport(); }, kWaitMs));
      port()->outBits = word;
      port()->IOFlashOut();
      QVERIFY(board_->waitForSetOutputs([word](int w) { return w == word; }, kWaitMs));
      if (pollsLate == 0)
        QVERIFY(!board_->holdingReport());  // the old echo is on its way to the host
      else QTRY_VERIFY_WITH_TIMEOUT(!board_->holdingReport(), kWaitMs);
    }
    QVERIFY(board_->waitForPolls(6, kWaitMs));  // the old echoes and the new ones have been read
    QList<int> sets;
    for (const auto& f : board_->framesReceived())
      if (f.command == IoBoardEmulator::kSetOutputs) sets << f.value;
    QCOMPARE(sets, changes);
  }

  // Garbage in front of a report, a report split across two reads, a wrong
  // sum and a wrong end byte: only whole, valid reports reach gDataIn.
  void corruptAndPartialData() {
    QVERIFY(feedInputs(0x011));
    QVERIFY(silence());

    board_->injectGarbage(QByteArray::fromHex("5F5F01F5005F0000"));
    board_->setInputs(0x022);
    QVERIFY(answerOnce());
    QCOMPARE(DataIn(), 0x022);

    board_->splitNextReport();
    board_->setInputs(0x044);
    QVERIFY(answerOnce());
    QCOMPARE(DataIn(), 0x044);

    board_->corruptNextSum();
    board_->setInputs(0x088);
    QVERIFY(answerOnce());
    QCOMPARE(DataIn(), 0x044);

    QByteArray badEnd = IoBoardEmulator::ReportFrame(0x100, board_->outputWord());
    badEnd[7] = static_cast<char>(0xF4);
    board_->writeRaw(badEnd);
    QVERIFY(board_->waitForPolls(2, kWaitMs));
    QCOMPARE(DataIn(), 0x044);

    board_->writeReports({0x101, 0x102});  // two in one read: the last wins
    QTRY_COMPARE_WITH_TIMEOUT(DataIn(), 0x102, kWaitMs);
    board_->setReplyLimit(-1);
  }

  // Output inversion and the routing of one output onto bit 3, as the board
  // receives them.
  void setOutput_data() {
    QTest::addColumn<int>("output");
    QTest::addColumn<int>("on");
    QTest::addColumn<int>("inverted");
    QTest::addColumn<int>("output4Function");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("expected");
    QTest::newRow("clamp on") << 0 << 1 << 0 << 0 << 0x000 << 0x001;
    QTest::newRow("clamp on, inverted") << 0 << 1 << 1 << 0 << 0x001 << 0x000;
    QTest::newRow("clamp off, inverted") << 0 << 0 << 1 << 0 << 0x000 << 0x001;
    QTest::newRow("ejector routed to bit 3") << 1 << 1 << 0 << 2 << 0x000 << 0x008;
    QTest::newRow("routed keeps bit 1") << 1 << 0 << 0 << 2 << 0x00A << 0x002;
    QTest::newRow("routed, inverted") << 2 << 1 << 1 << 3 << 0x008 << 0x000;
    QTest::newRow("other output not routed") << 0 << 1 << 0 << 2 << 0x000 << 0x001;
    QTest::newRow("output 3 drives bit 3") << 3 << 1 << 0 << 1 << 0x000 << 0x008;
    QTest::newRow("ninth output") << 8 << 1 << 0 << 0 << 0x000 << 0x100;
    QTest::newRow("beyond the outputs") << 9 << 1 << 0 << 0 << 0x000 << 0x000;
  }
  void setOutput() {
    QFETCH(int, output);
    QFETCH(int, on);
    QFETCH(int, inverted);
    QFETCH(int, output4Function);
    QFETCH(int, before);
    resetSettings();
    if (output < kIoPoints) gpWPara->outInitState[output] = inverted;
    gpWPara->output4Function = output4Function;
    board_->setReplyLimit(-1);
    port()->outBits = before;
    port()->IOSetOut(output, on);
    QTEST(port()->outBits, "expected");
    QVERIFY(publish());
    QTEST(board_->outputWord(), "expected");
    for (int i = 0; i < kIoPoints; ++i)
      QCOMPARE(port()->IOState(1, i), (board_->outputWord() >> i) & 1);
  }

  // Rising edges of the logical level, with the input's inversion; a level
  // already high at the first call counts as an edge.
  void risingEdge_data() {
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("inverted");
    QTest::addColumn<QList<int>>("levels");  // raw board levels, one per call
    QTest::addColumn<QList<int>>("edges");   // expected results
    QTest::newRow("open") << 0 << 0 << QList<int>{1, 1, 0, 0, 1} << QList<int>{1, 0, 0, 0, 1};
    QTest::newRow("open, inverted")
        << 0 << 1 << QList<int>{0, 1, 0, 0, 1} << QList<int>{0, 0, 1, 0, 0};
    QTest::newRow("ninth input") << 8 << 0 << QList<int>{0, 1, 1, 0, 1}
                                 << QList<int>{0, 1, 0, 0, 1};
  }
  void risingEdge() {
    QFETCH(int, input);
    QFETCH(int, inverted);
    QFETCH(QList<int>, levels);
    QFETCH(QList<int>, edges);
    resetSettings();
    gpWPara->inputInvert[input] = inverted;
    for (int k = 0; k < levels.size(); ++k) {
      QVERIFY(feedInputs(levels[k] << input));
      QCOMPARE(port()->IOInTrigger(input), edges[k]);
      QCOMPARE(port()->IOState(0, input), levels[k] ^ inverted);
    }
  }

  // Input 3 stands in for input 0, 1 or 2 (any other non-zero value: 2).
  void inputSubstitution_data() {
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("target");
    QTest::newRow("open") << 1 << 0;
    QTest::newRow("safety") << 2 << 1;
    QTest::newRow("back") << 3 << 2;
    QTest::newRow("other value") << 7 << 2;
  }
  void inputSubstitution() {
    QFETCH(int, function);
    QFETCH(int, target);
    resetSettings();
    gpWPara->input4Function = function;
    QVERIFY(feedInputs(0));
    QCOMPARE(port()->IOInTrigger(target), 0);
    QVERIFY(feedInputs(1 << IoInput::Spare));  // input 3 rises, the target stays low
    QCOMPARE(port()->IOInTrigger(target), 1);
    QCOMPARE(port()->IOState(0, target), 1);
    QVERIFY(feedInputs(1 << target));  // the target's own bit is replaced
    QCOMPARE(port()->IOInTrigger(target), 0);
    QCOMPARE(port()->IOState(0, target), 0);

    gpWPara->input4Function = 0;  // no substitution
    QVERIFY(feedInputs(1 << IoInput::Spare));
    QCOMPARE(port()->IOInTrigger(target), 0);
  }

  // Opening the safety door clears the alarm output and publishes it, on a
  // call for any input, and marks the door as opened. The alarm is found by
  // its logical level, also when inverted or routed onto bit 3.
  void safetyDoor_data() {
    QTest::addColumn<int>("alarmInverted");
    QTest::addColumn<int>("output4Function");
    QTest::addColumn<int>("doorInverted");
    QTest::addColumn<int>("alarmBit");
    QTest::newRow("plain") << 0 << 0 << 0 << 2;
    QTest::newRow("alarm inverted") << 1 << 0 << 0 << 2;
    QTest::newRow("alarm routed to bit 3") << 0 << 3 << 0 << 3;
    QTest::newRow("door input inverted") << 0 << 0 << 1 << 2;
  }
  void safetyDoor() {
    QFETCH(int, alarmInverted);
    QFETCH(int, output4Function);
    QFETCH(int, doorInverted);
    QFETCH(int, alarmBit);
    resetSettings();
    gpWPara->outInitState[IoOutput::Alrm] = alarmInverted;
    gpWPara->output4Function = output4Function;
    gpWPara->inputInvert[IoInput::Safety] = doorInverted;
    const int closed = (doorInverted ? 0 : 1) << IoInput::Safety;
    const int open = (doorInverted ? 1 : 0) << IoInput::Safety;
    port()->IOResetAllOut();
    port()->IOSetOut(IoOutput::Alrm, 1);
    QVERIFY(publish());
    const int alarmOnLevel = alarmInverted ? 0 : 1;
    QCOMPARE((board_->outputWord() >> alarmBit) & 1, alarmOnLevel);

    QVERIFY(feedInputs(closed));
    port()->IOInTrigger(IoInput::Safety);  // the door is known closed
    gisSafeDoorOpen = false;
    QVERIFY(feedInputs(closed | 1 << IoInput::Open));
    QCOMPARE(port()->IOInTrigger(IoInput::Open), 1);
    QCOMPARE(gisSafeDoorOpen, false);  // still closed: nothing happens

    QVERIFY(feedInputs(open));
    port()->IOInTrigger(IoInput::Open);  // a call for another input
    QCOMPARE(gisSafeDoorOpen, true);
    QCOMPARE((port()->outBits >> alarmBit) & 1, 1 - alarmOnLevel);
    {
      QMutexLocker lock(pMutexIO);
      QCOMPARE(gDataOut, port()->outBits);  // published
    }
    const int want = port()->outBits;
    QVERIFY(board_->waitForSetOutputs([want](int w) { return w == want; }, kWaitMs));

    // The door open with no alarm on: the outputs stay as they are.
    port()->IOSetOut(IoOutput::Clmp, 1);
    const int clampOnly = port()->outBits;
    port()->IOInTrigger(IoInput::Back);
    QCOMPARE(port()->outBits, clampOnly);
  }
};

QTEST_GUILESS_MAIN(TestControlPort)
#include "tst_controlport.moc"
