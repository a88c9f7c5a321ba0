#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <functional>
#include <memory>
#include <mutex>

#include "core/iothread.h"
#include "core/iowords.h"
#include "core/seriallink.h"
#include "tests/support/tempworkdir.h"

namespace {

constexpr int kWaitMs = 30000;  // generous: conditions, never timing, are asserted
constexpr int kOpen = 1 << 0, kSafety = 1 << 1, kBack = 1 << 2;     // board inputs
constexpr int kClamp = 1 << 0, kEjector = 1 << 1, kAlarm = 1 << 2;  // logical outputs

const char kCameras[] = R"({
  "commandFile": "camsim.cmd",
  "cameras": [
    {"serial": "T-0001", "width": 1280, "height": 960, "frames": ["pics/a.png"]},
    {"serial": "T-0002", "width": 1280, "height": 960, "frames": ["pics/b.png"]}
  ]
})";

// The monitor's side of the IO link: the monitor's own IO thread (its pass,
// its 5 ms poll and its rules for the output word) on a link and a word
// block of this test. Every input word the thread takes is kept, in order,
// without repeats. The wanted word is published before the thread starts,
// so it goes out before the first poll and the board drives it from the start.
class MonitorSide {
 public:
  explicit MonitorSide(int outputs) : wanted_(outputs) {}
  ~MonitorSide() {
    if (!thread_) return;
    thread_->stop();
    thread_->wait();
  }

  bool open(const QString& device) {
    if (!link_.open(device)) {
      qWarning("%s", qPrintable(link_.error()));
      return false;
    }
    thread_ = std::make_unique<IOThread>(&link_, &words_);
    QObject::connect(
        thread_.get(), &IOThread::inputsChanged, thread_.get(),
        [this](int word) {
          std::lock_guard<std::mutex> lock(mutex_);
          history_.append(word);
        },
        Qt::DirectConnection);
    thread_->PublishOutputs(wanted_);
    thread_->start();
    return true;
  }
  void setOutputs(int word) {
    wanted_ = word;
    if (thread_) thread_->PublishOutputs(word);
  }
  int inputs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return history_.isEmpty() ? -1 : history_.last();
  }
  // Every input word seen, without repeats, in order.
  QList<int> history() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return history_;
  }

 private:
  TermiosSerialLink link_;
  IoWords words_;
  std::unique_ptr<IOThread> thread_;  // declared after the link and the words it uses
  int wanted_;
  mutable std::mutex mutex_;
  QList<int> history_;
};

// Counts the rising edges (0 to 1) of bit in the input history.
int Rises(const QList<int>& history, int bit) {
  int n = 0;
  for (int i = 1; i < history.size(); ++i) n += !(history[i - 1] & bit) && (history[i] & bit);
  return n;
}

QString Words(const QList<int>& history) {
  QStringList s;
  for (int w : history) s << QString::number(w);
  return s.join(QLatin1Char(' '));
}

}  // namespace

// The demo's machine simulator run as a process: its IO board is reached
// through the pseudo-terminal it names, as the monitor reaches it, and the
// test stands in for the camera simulator by taking its command files.
class TestMachineSim : public QObject {
  Q_OBJECT

  QProcess proc_;
  QString out_;
  QList<QStringList> commands_;  // command files taken, in order
  QList<int> opensAtTake_;       // mould openings seen when each of them was taken
  const MonitorSide* monitor_ = nullptr;

  // Takes the machine's command file, if one waits. The openings are
  // counted before the file goes: the machine opens the mould as soon as it
  // sees the file gone, and the count must not depend on how soon this
  // thread runs again.
  void pump() {
    out_ += QString::fromLocal8Bit(proc_.readAllStandardOutput());
    QFile f(QStringLiteral("camsim.cmd"));
    if (f.open(QIODevice::ReadOnly)) {
      const QString text = QString::fromUtf8(f.readAll());
      f.close();
      opensAtTake_ << (monitor_ ? Rises(monitor_->history(), kOpen) : 0);
      f.remove();
      commands_ << text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
  }
  bool waitFor(const std::function<bool()>& cond) {
    return QTest::qWaitFor(
        [&] {
          pump();
          return cond();
        },
        kWaitMs);
  }
  bool start(const QStringList& args) {
    QFile cfg(QStringLiteral("cameras.json"));
    if (!cfg.open(QIODevice::WriteOnly) || cfg.write(kCameras) < 0) return false;
    cfg.close();
    out_.clear();
    commands_.clear();
    opensAtTake_.clear();
    monitor_ = nullptr;
    proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The machine waits for this test to take each command file however
    // long a loaded machine keeps it from pumping (never past a test's wait).
    proc_.start(QStringLiteral(MM_MACHINESIM_EXE),
                QStringList{QStringLiteral("--camera-wait-ms"), QString::number(kWaitMs)} + args);
    return proc_.waitForStarted() &&
           waitFor([] { return QFileInfo(QStringLiteral("machinesim.dev")).size() > 0; });
  }
  QString device() {
    QFile f(QStringLiteral("machinesim.dev"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()).trimmed() : QString();
  }
  void stop() {
    if (proc_.state() == QProcess::NotRunning) return;
    proc_.terminate();
    if (!proc_.waitForFinished(kWaitMs)) proc_.kill();
    proc_.waitForFinished();
    pump();
  }
  static QStringList Frames(const QStringList& file) {
    QStringList f;
    for (const QString& l : file)
      if (!l.startsWith(QLatin1Char('#'))) f << l;
    return f;
  }
  static QStringList Good() {
    return {QStringLiteral("frame 0 pics/a.png"), QStringLiteral("frame 1 pics/b.png")};
  }
  static QStringList Defective() {
    return {QStringLiteral("frame 0 pics/a-defect.png"),
            QStringLiteral("frame 1 pics/b-defect.png")};
  }

 private slots:
  void cleanup() { stop(); }

  // With every output allowed the machine runs its cycles on its own: the
  // mould opens, the ejector goes forward and back, the mould closes; each
  // cycle's pictures are handed over before the mould opens, the defective
  // part on every third cycle.
  void cyclesFollowTheScript() {
    TempWorkDir wd(false);
    QVERIFY(wd.isValid());
    QVERIFY(start({"--closed-ms", "300", "--part-ms", "300", "--eject-ms", "300", "--defect-every",
                   "3", "--invert-outputs", "0"}));
    const QString dev = device();
    QVERIFY2(dev.startsWith(QLatin1String("/dev/")), qPrintable(dev));
    MonitorSide monitor(0);
    QVERIFY(monitor.open(dev));
    monitor_ = &monitor;
    struct Forget {  // before monitor goes, whatever way this function ends
      const MonitorSide** p;
      ~Forget() { *p = nullptr; }
    } forget{&monitor_};

    QVERIFY(waitFor([&] { return Rises(monitor.history(), kOpen) >= 4 && commands_.size() >= 4; }));
    stop();

    // Door closed and ejector back while the mould is closed; a cycle is
    // open, ejector forward, ejector back, closed (with clamping allowed the
    // mould may close right as the ejector is back: then that state is not
    // polled).
    const QList<int> h = monitor.history();
    const int idle = kSafety | kBack;
    QVERIFY(!h.isEmpty());
    QCOMPARE(h.first(), idle);
    int at = 1;
    for (int c = 0; c < 3; ++c) {
      const auto next = [&](int word) {
        return at < h.size() && h[at] == word ? (++at, true) : false;
      };
      QVERIFY2(next(idle | kOpen) && next(kSafety | kOpen), qPrintable(Words(h)));
      next(idle | kOpen);
      QVERIFY2(next(idle), qPrintable(Words(h)));
    }

    // The pictures of cycle n were taken before its mould opened.
    for (int n = 0; n < 4; ++n) {
      QVERIFY(commands_.size() > n);
      QCOMPARE(Frames(commands_[n]), n == 2 ? Defective() : Good());
      QCOMPARE(opensAtTake_[n], n);
    }
    QVERIFY2(out_.contains(QLatin1String("cycle 3 start: mould open, defective part")),
             qPrintable(out_));
    QVERIFY2(out_.contains(QLatin1String("cycle 2 release")), qPrintable(out_));
    // The device file goes with the process.
    QVERIFY(!QFileInfo::exists(QStringLiteral("machinesim.dev")));
  }

  // --cycles: the machine ends by itself after that many cycles, and its
  // device file goes with it.
  void endsAfterTheCyclesAsked() {
    TempWorkDir wd(false);
    QVERIFY(wd.isValid());
    QVERIFY(start({"--closed-ms", "100", "--part-ms", "100", "--eject-ms", "100", "--cycles", "2",
                   "--invert-outputs", "0"}));
    MonitorSide monitor(0);
    QVERIFY(monitor.open(device()));
    QVERIFY(waitFor([&] { return proc_.state() == QProcess::NotRunning; }));
    QCOMPARE(proc_.exitStatus(), QProcess::NormalExit);
    QCOMPARE(proc_.exitCode(), 0);
    QVERIFY2(out_.contains(QLatin1String("cycle 2 release")) &&
                 out_.contains(QLatin1String("2 cycles done")) &&
                 !out_.contains(QLatin1String("cycle 3")),
             qPrintable(out_));
    QCOMPARE(commands_.size(), 2);
    QVERIFY(!QFileInfo::exists(QStringLiteral("machinesim.dev")));
  }

  // The ejector does not move while it is forbidden and the mould does not
  // close while clamping is forbidden.
  void interlocksHoldTheMachine() {
    TempWorkDir wd(false);
    QVERIFY(wd.isValid());
    QVERIFY(start(
        {"--closed-ms", "1000", "--part-ms", "100", "--eject-ms", "300", "--invert-outputs", "0"}));
    MonitorSide monitor(kClamp | kEjector);
    QVERIFY(monitor.open(device()));

    const int held = kOpen | kSafety | kBack;
    QVERIFY(
        waitFor([&] { return out_.contains(QLatin1String("cycle 1 waits: ejector forbidden")); }));
    QVERIFY(waitFor([&] { return monitor.inputs() == held; }));
    QVERIFY(!out_.contains(QLatin1String("ejector forward")));
    QVERIFY2(!monitor.history().contains(kOpen | kSafety), qPrintable(Words(monitor.history())));

    monitor.setOutputs(kClamp);
    QVERIFY(
        waitFor([&] { return out_.contains(QLatin1String("cycle 1 waits: clamping forbidden")); }));
    QVERIFY(waitFor([&] { return monitor.inputs() == held; }));
    QVERIFY2(monitor.history().contains(kOpen | kSafety), qPrintable(Words(monitor.history())));
    QVERIFY(!out_.contains(QLatin1String("release")));

    monitor.setOutputs(0);
    QVERIFY(waitFor([&] { return !(monitor.inputs() & kOpen); }));
    QVERIFY(out_.contains(QLatin1String("cycle 1 release")));
  }

  void alarmBringsTheOperatorToTheDoor_data() {
    QTest::addColumn<int>("invert");
    QTest::addColumn<bool>("keepDefect");
    QTest::newRow("alarm driven as is") << 0 << false;
    QTest::newRow("alarm driven inverted (factory settings)") << kAlarm << false;
    QTest::newRow("operator leaves the defective part") << 0 << true;
  }

  // An alarm holds the machine; the operator opens the safety door, replaces
  // the defective part (the cameras are told), closes the door, and goes
  // again while the alarm stays on. Once the monitor releases, the cycle ends.
  void alarmBringsTheOperatorToTheDoor() {
    QFETCH(int, invert);
    QFETCH(bool, keepDefect);
    TempWorkDir wd(false);
    QVERIFY(wd.isValid());
    QStringList args{"--closed-ms",      "1000",
                     "--part-ms",        "100",
                     "--eject-ms",       "100",
                     "--door-delay-ms",  "200",
                     "--door-open-ms",   "500",
                     "--defect-every",   "1",
                     "--invert-outputs", QString::number(invert)};
    if (keepDefect) args << QStringLiteral("--keep-defect");
    QVERIFY(start(args));
    MonitorSide monitor((kClamp | kEjector) ^ invert);
    QVERIFY(monitor.open(device()));

    QVERIFY(waitFor([&] { return monitor.inputs() > 0 && (monitor.inputs() & kOpen); }));
    QVERIFY(waitFor([&] { return !commands_.isEmpty(); }));
    QCOMPARE(Frames(commands_.first()), Defective());
    QVERIFY(!out_.contains(QLatin1String("operator")));

    monitor.setOutputs((kClamp | kEjector | kAlarm) ^ invert);
    // Two door rounds while the alarm stays on.
    QVERIFY(waitFor([&] { return Rises(monitor.history(), kSafety) >= 2; }));
    QVERIFY2(out_.contains(QLatin1String("cycle 1 alarm")), qPrintable(out_));
    QVERIFY(monitor.inputs() & kOpen);                          // held open all along
    QVERIFY(!out_.contains(QLatin1String("ejector forward")));  // held all along
    const QList<int> h = monitor.history();
    for (int w : h) QVERIFY2((w & kBack), qPrintable(Words(h)));
    // The part was replaced at the first opening: the cameras show a good
    // one; not again at the second round.
    if (!keepDefect) {
      QVERIFY(waitFor([&] { return commands_.size() >= 2; }));
      QCOMPARE(Frames(commands_[1]), Good());
    }
    QCOMPARE(commands_.size(), keepDefect ? 1 : 2);

    monitor.setOutputs(invert);  // released: nothing forbidden, alarm off
    QVERIFY(waitFor([&] { return out_.contains(QLatin1String("cycle 1 release")); }));
    QVERIFY(waitFor([&] { return !(monitor.inputs() & kOpen); }));
    QVERIFY(monitor.inputs() & kSafety);
  }
};

QTEST_GUILESS_MAIN(TestMachineSim)
#include "tst_machinesim.moc"
