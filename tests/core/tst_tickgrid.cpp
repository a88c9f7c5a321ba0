#include <QTest>

#include <random>

#include "core/tickgrid.h"

namespace {

constexpr qint64 kMs = 1000000;  // ns
constexpr qint64 kPeriod = 100 * kMs;
constexpr qint64 kStart = 5000 * kMs;

}  // namespace

// The due times of a delay countdown's ticks: on the grid of the start,
// never early, late ticks caught up at once, lateness never added up.
class TestTickGrid : public QObject {
  Q_OBJECT
 private slots:
  // The wait after one tick, by when that tick was handled.
  void waitAfterATick_data() {
    QTest::addColumn<int>("tick");        // the tick just handled (1-based)
    QTest::addColumn<qint64>("handled");  // its handling time after the start, ns
    QTest::addColumn<int>("waitMs");
    QTest::newRow("first tick on time") << 1 << 100 * kMs << 100;
    QTest::newRow("first tick 0.2 ms late")
        << 1 << 100 * kMs + 200000 << 100;  // 99.8 ms, rounded up
    QTest::newRow("first tick 30 ms late") << 1 << 130 * kMs << 70;
    QTest::newRow("the next one almost due") << 1 << 199 * kMs + 1 << 1;
    QTest::newRow("the next one due now") << 1 << 200 * kMs << 0;
    QTest::newRow("the next one overdue") << 1 << 450 * kMs << 0;
    QTest::newRow("fifth tick 1 ms late") << 5 << 501 * kMs << 99;
  }
  void waitAfterATick() {
    QFETCH(int, tick);
    QFETCH(qint64, handled);
    QFETCH(int, waitMs);
    TickGrid grid;
    grid.Start(kStart, kPeriod);
    for (int n = 1; n < tick; ++n) grid.NextWaitMs(grid.DueNs(n));  // on time
    QCOMPARE(grid.NextWaitMs(kStart + handled), waitMs);
    QCOMPARE(grid.ticks(), tick);
  }

  // A stall of 450 ms after the first tick: the ticks that fell due
  // meanwhile come at once, one after the other, then the grid goes on.
  void aStallIsCaughtUp() {
    TickGrid grid;
    grid.Start(kStart, kPeriod);
    QCOMPARE(grid.NextWaitMs(kStart + 100 * kMs), 100);
    const qint64 after = kStart + 550 * kMs;         // tick 2 handled after the stall
    QCOMPARE(grid.NextWaitMs(after), 0);             // tick 3 due at 300
    QCOMPARE(grid.NextWaitMs(after + kMs / 10), 0);  // tick 4 due at 400
    QCOMPARE(grid.NextWaitMs(after + kMs / 5), 0);   // tick 5 due at 500
    QCOMPARE(grid.NextWaitMs(after + kMs / 2), 50);  // tick 6 due at 600
    QCOMPARE(grid.ticks(), 5);
  }

  // A countdown of n ticks whose timer fires late by up to 7 ms each time
  // ends at most 7 ms after start + n x 100 ms: the lateness of the ticks
  // before the last is not added up.
  void latenessDoesNotAddUp_data() {
    QTest::addColumn<int>("ticks");
    QTest::newRow("0.5 s") << 5;
    QTest::newRow("1.0 s") << 10;
    QTest::newRow("2.0 s") << 20;
  }
  void latenessDoesNotAddUp() {
    QFETCH(int, ticks);
    std::mt19937 random(ticks);
    std::uniform_int_distribution<qint64> late(0, 7 * kMs);
    TickGrid grid;
    grid.Start(kStart, kPeriod);
    qint64 now = kStart + kPeriod + late(random);  // the timer was started with one period
    qint64 added = 0;
    for (int n = 1; n < ticks; ++n) {
      const int wait = grid.NextWaitMs(now);
      const qint64 l = late(random);
      added += l;
      now += qint64(wait) * kMs + l;
      QVERIFY(now >= grid.DueNs(n + 1));  // never early
    }
    QVERIFY(added > 7 * kMs);  // a restart after each tick would have come this late
    QVERIFY(now - grid.DueNs(ticks) <= 7 * kMs + kMs);  // the last lateness and the rounding up
  }

  // Work between two ticks asks for the wait to the next one without
  // counting a tick: the grid stays where it was, however often it asks.
  void waitBetweenTicksCountsNothing_data() {
    QTest::addColumn<qint64>("asked");  // after the start, ns
    QTest::addColumn<int>("waitMs");    // until tick 2 (due at 200 ms)
    QTest::newRow("right after tick 1") << 100 * kMs + 300000 << 100;  // 99.7 ms, rounded up
    QTest::newRow("half way") << 150 * kMs << 50;
    QTest::newRow("just before tick 2") << 200 * kMs - 1 << 1;
    QTest::newRow("tick 2 due") << 200 * kMs << 0;
    QTest::newRow("tick 2 overdue") << 230 * kMs << 0;
  }
  void waitBetweenTicksCountsNothing() {
    QFETCH(qint64, asked);
    QFETCH(int, waitMs);
    TickGrid grid;
    grid.Start(kStart, kPeriod);
    QCOMPARE(grid.NextWaitMs(kStart + 100 * kMs), 100);
    QCOMPARE(grid.WaitMs(kStart + asked), waitMs);
    QCOMPARE(grid.WaitMs(kStart + asked), waitMs);
    QCOMPARE(grid.ticks(), 1);
    // The next tick handled on time is tick 2, and tick 3 follows a period later.
    QCOMPARE(grid.NextWaitMs(grid.DueNs(2)), 100);
    QCOMPARE(grid.ticks(), 2);
  }

  // Starting again begins a new grid and count.
  void startAgain() {
    TickGrid grid;
    grid.Start(kStart, kPeriod);
    grid.NextWaitMs(kStart + 100 * kMs);
    grid.NextWaitMs(kStart + 200 * kMs);
    grid.Start(kStart + 1000 * kMs, kPeriod);
    QCOMPARE(grid.ticks(), 0);
    QCOMPARE(grid.startNs(), kStart + 1000 * kMs);
    QCOMPARE(grid.NextWaitMs(kStart + 1100 * kMs), 100);
  }
};

QTEST_GUILESS_MAIN(TestTickGrid)
#include "tst_tickgrid.moc"
