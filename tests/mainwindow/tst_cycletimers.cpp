#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>

#include "app/mojuwizard.h"
#include "core/controlport.h"
#include "core/detectionplan.h"
#include "core/globals.h"
#include "core/iowords.h"
#include "core/wizardpara.h"
#include "tests/mainwindow/cyclerig.h"

// The cycle's timers on the Standard machine with one simulated camera and
// mould detection only: the delays, the clamp window and the no-input
// time-out run on precise timers, never end before their time (measured
// from the input edge written to the board, which comes before all of
// them), and a delay's ticks keep to the grid of its start when the GUI
// thread is held up. No upper bound is asserted: a loaded machine may make
// any of them late.
namespace {

const QRect kArea(400, 60, 100, 100);
constexpr qint64 kMsNs = 1000000;

}  // namespace

class TestCycleTimers : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void timersArePrecise();
  void nothingEndsEarly_data();
  void nothingEndsEarly();
  void delayTicksKeepTheirGridThroughAStall();
  void anInputChangeStartsTheWaitingPass();
  void aPassAnInputChangeStartedKeepsThePace();

 private:
  CycleRig* rig = nullptr;  // never freed, like the monitor's own objects
  WizardPara settings;
  MoJuWizard* win = nullptr;
};

void TestCycleTimers::initTestCase() {
  rig = new CycleRig;
  win = rig->start(1,
                   [](WizardPara& p) {
                     p.machineMode = Standard;
                     p.enableProductDetect = 0;
                     p.trigInDelay[1] = 10;
                   },
                   {CycleRig::Roi{0, 1, kArea, 0}});
  QVERIFY(win);
  settings = *gpWPara;
  rig->setInputs(kDoorClosed);
  QVERIFY(rig->inputsSeen());
}

void TestCycleTimers::init() { QVERIFY(rig->show(0, QStringLiteral("good.png"))); }

void TestCycleTimers::cleanup() { QVERIFY(rig->restore(settings, kDoorClosed)); }

void TestCycleTimers::timersArePrecise() {
  for (int j = 0; j < kMaxDetections; ++j)
    QCOMPARE(win->pDelayTimer[j]->timerType(), Qt::PreciseTimer);
  QCOMPARE(win->pInCheckTimer->timerType(), Qt::PreciseTimer);
  QCOMPARE(win->pOutNgTimer->timerType(), Qt::PreciseTimer);
  QCOMPARE(win->pNotAllowCloseTimer->timerType(), Qt::PreciseTimer);
  QCOMPARE(win->pNotAllowThimbleTimer->timerType(), Qt::PreciseTimer);
}

// The clamp output after an input-0 edge: released after the mould delay,
// then forbidden again by the end of the clamp window or by the no-input
// time-out; each change no earlier than the edge plus its nominal time.
void TestCycleTimers::nothingEndsEarly_data() {
  QTest::addColumn<int>("delay");    // 100 ms units
  QTest::addColumn<int>("window");   // clamp window after the release, 100 ms units (0: none)
  QTest::addColumn<int>("timeout");  // no-input time-out, s (0: none)
  QTest::newRow("1.0 s delay") << 10 << 0 << 0;
  QTest::newRow("0.5 s delay, 0.5 s clamp window") << 5 << 5 << 0;
  QTest::newRow("0.1 s delay, 1 s no-input time-out") << 1 << 0 << 1;
}
void TestCycleTimers::nothingEndsEarly() {
  QFETCH(int, delay);
  QFETCH(int, window);
  QFETCH(int, timeout);
  gpWPara->trigInDelay[1] = delay;
  gpWPara->cutClampAfterMoldOk = window > 0 ? 1 : 0;
  gpWPara->moldPulse = window;
  gpWPara->inputTimeoutLen = timeout;
  const qint64 t0 = rig->raise(IoInput::Open);
  qint64 tForbid = 0, tRelease = 0;
  QVERIFY(rig->waitOutputs(ClampOn, t0, &tForbid));
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w); }, tForbid, &tRelease));
  QVERIFY2(tRelease >= t0 + delay * 100 * kMsNs,
           qPrintable(QString::number(double(tRelease - t0) / 1e6)));
  if (window == 0 && timeout == 0) return;
  qint64 tAgain = 0;
  QVERIFY(rig->waitOutputs(ClampOn, tRelease, &tAgain));
  const qint64 nominal = window > 0 ? (delay + window) * 100 * kMsNs : timeout * 1000 * kMsNs;
  QVERIFY2(tAgain >= t0 + nominal, qPrintable(QString::number(double(tAgain - t0) / 1e6)));
  if (timeout > 0) {
    // The next cycle start takes the warning down.
    QVERIFY(QTest::qWaitFor([&] { return win->isNoInputWarn; }, 5000));
    rig->lower(IoInput::Open);
    QVERIFY(rig->inputsSeen());
    gpWPara->inputTimeoutLen = 0;
    rig->raise(IoInput::Open);
    QVERIFY(QTest::qWaitFor([&] { return !win->isNoInputWarn; }, 5000));
  }
}

// A 1.0 s delay during which the GUI thread is held up for 650 ms: the
// ticks that fell due meanwhile come at once, back to back, so that the
// countdown still has its ten ticks and none of them comes before start +
// n x 100 ms.
void TestCycleTimers::delayTicksKeepTheirGridThroughAStall() {
  struct Tick {
    qint64 ns;
    int intervalMs;  // the wait the timer was armed with after the tick
    bool counting;   // the countdown goes on
  };
  QList<Tick> ticks;
  // Connected after the window's slot: runs once the tick is handled.
  const QMetaObject::Connection watch = connect(win->pDelayTimer[1], &QTimer::timeout, this, [&] {
    ticks << Tick{MoJuWizard::MonotonicNs(), win->pDelayTimer[1]->interval(),
                  win->pDelayTimer[1]->isActive()};
  });
  const qint64 t0 = rig->raise(IoInput::Open);
  QVERIFY(QTest::qWaitFor([&] { return win->pDelayTimer[1]->isActive(); }, 5000));
  const int before = ticks.size();
  QThread::msleep(650);  // the GUI thread is busy elsewhere
  const qint64 stallEnd = MoJuWizard::MonotonicNs();
  qint64 tRelease = 0;
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w); }, t0, &tRelease));
  disconnect(watch);

  QCOMPARE(ticks.size(), 10);
  for (int n = 1; n <= ticks.size(); ++n) {
    // Tick n is handled no earlier than n x 100 ms after the edge (the
    // countdown started after the edge was seen).
    QVERIFY2(ticks[n - 1].ns >= t0 + n * 100 * kMsNs, qPrintable(QStringLiteral("tick %1").arg(n)));
    QCOMPARE(ticks[n - 1].counting, n < 10);
    QVERIFY(ticks[n - 1].intervalMs <= 100);
  }
  // The countdown started before the stall, so every tick up to the sixth
  // was due when it ended: the first tick handled after it was followed at
  // once by the next, as long as that one was among them.
  QVERIFY2(before <= 4, qPrintable(QString::number(before)));
  const int first = before;  // index of the first tick after the stall
  QVERIFY(ticks[first].ns >= stallEnd);
  for (int i = first; i < 5; ++i) QCOMPARE(ticks[i].intervalMs, 0);
}

// An input edge while the cycle waits for its next 3 ms pass: the IO
// thread's news of the changed word runs that pass at once. The GUI thread
// handles nothing but the calls queued to the window meanwhile (no timer
// fires), yet the edge is read: clamping is forbidden and the mould delay
// counts.
void TestCycleTimers::anInputChangeStartsTheWaitingPass() {
  QVERIFY(QTest::qWaitFor(
      [&] { return win->pRunTimer->isActive() && win->pRunTimer->interval() == 3; }, 5000));
  QCOMPARE(gpControlIO->IOOutState(IoOutput::Clmp), 0);
  QVERIFY(!win->pDelayTimer[1]->isActive());
  const int word = rig->inputs() | (1 << IoInput::Open);
  const qint64 t0 = rig->raise(IoInput::Open);
  QElapsedTimer waited;
  waited.start();
  while (!win->pDelayTimer[1]->isActive() && waited.elapsed() < 10000) {
    QThread::msleep(1);
    QCoreApplication::sendPostedEvents(win, QEvent::MetaCall);
  }
  QVERIFY2(win->pDelayTimer[1]->isActive(),
           qPrintable(QStringLiteral("the board's word %1 reached the IO block: %2")
                          .arg(word)
                          .arg(gIoWords.inputs() == word ? "yes" : "no")));
  QCOMPARE(gpControlIO->IOOutState(IoOutput::Clmp), 1);
  // The cycle goes on as usual: the mould delay ends and releases.
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w); }, t0));
}

// A pass an input change started keeps the cycle's pace: right after one of
// the cycle's own passes, news of a word that starts nothing runs the
// waiting pass; the edge that follows at once is still answered by the news
// of its word alone (no timer fires meanwhile), not at the next paced pass.
void TestCycleTimers::aPassAnInputChangeStartedKeepsThePace() {
  QVERIFY(QTest::qWaitFor(
      [&] { return win->pRunTimer->isActive() && win->pRunTimer->interval() == 3; }, 5000));
  QCOMPARE(gpControlIO->IOOutState(IoOutput::Clmp), 0);
  QVERIFY(!win->pDelayTimer[1]->isActive());
  bool ran = false;
  bool read = false;
  qint64 t0 = 0;
  QMetaObject::Connection once;
  // Runs right after the pass of this timeout, in the same event.
  once = connect(win->pRunTimer, &QTimer::timeout, win, [&] {
    disconnect(once);
    win->InputsArrived();  // a word the cycle does not act on
    ran = true;
    t0 = rig->raise(IoInput::Open);
    QElapsedTimer waited;
    waited.start();
    while (!win->pDelayTimer[1]->isActive() && waited.elapsed() < 10000) {
      QThread::msleep(1);
      QCoreApplication::sendPostedEvents(win, QEvent::MetaCall);
    }
    read = win->pDelayTimer[1]->isActive();
  });
  QVERIFY(QTest::qWaitFor([&] { return ran; }, 5000));
  QVERIFY(read);
  QCOMPARE(gpControlIO->IOOutState(IoOutput::Clmp), 1);
  QVERIFY(win->pRunTimer->isActive());
  QVERIFY(rig->waitOutputs([](int w) { return !ClampOn(w); }, t0));
}

QTEST_MAIN(TestCycleTimers)
#include "tst_cycletimers.moc"
