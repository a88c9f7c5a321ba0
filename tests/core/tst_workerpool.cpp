#include <QTest>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/workerpool.h"

namespace {

using Clock = std::chrono::steady_clock;

// Jobs that only end once all of them have started: a batch of them
// finishes only when every job runs on a thread of its own at the same
// time. A job gives up after a generous wait (the batch then reports it).
std::vector<WorkerPool::Job> Rendezvous(int n, std::atomic<int>* arrived,
                                        std::vector<std::thread::id>* threads) {
  std::vector<WorkerPool::Job> jobs;
  for (int i = 0; i < n; ++i) {
    jobs.push_back([n, i, arrived, threads] {
      (*threads)[size_t(i)] = std::this_thread::get_id();
      ++*arrived;
      const auto deadline = Clock::now() + std::chrono::seconds(30);
      while (arrived->load() < n) {
        if (Clock::now() > deadline) throw std::runtime_error("alone");
        std::this_thread::yield();
      }
    });
  }
  return jobs;
}

// Runs a rendezvous batch of n jobs on pool: the number of threads that ran
// them, or -1 (with the failure logged) when a job failed.
int ThreadsOfARendezvous(WorkerPool& pool, int n) {
  std::atomic<int> arrived{0};
  std::vector<std::thread::id> threads(static_cast<size_t>(n));
  for (const std::string& f : pool.RunBatch(Rendezvous(n, &arrived, &threads))) {
    if (f.empty()) continue;
    qWarning("job failed: %s", f.c_str());
    return -1;
  }
  return int(std::set<std::thread::id>(threads.begin(), threads.end()).size());
}

// The processors the calling thread may run on, ascending.
std::vector<int> ThreadProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  return cpus;
}

// Runs a rendezvous batch of workers + 1 jobs (every thread of the pool
// takes one) and returns, per thread that ran a job, the processors it may
// run on.
std::map<std::thread::id, std::vector<int>> ProcessorsOfEveryThread(WorkerPool& pool, int workers) {
  const int n = workers + 1;
  std::atomic<int> arrived{0};
  std::vector<std::thread::id> threads(static_cast<size_t>(n));
  std::vector<std::vector<int>> cpus(static_cast<size_t>(n));
  std::vector<WorkerPool::Job> jobs = Rendezvous(n, &arrived, &threads);
  for (int i = 0; i < n; ++i) {
    WorkerPool::Job meet = jobs[size_t(i)];
    jobs[size_t(i)] = [meet, &cpus, i] {
      cpus[size_t(i)] = ThreadProcessors();
      meet();
    };
  }
  for (const std::string& f : pool.RunBatch(jobs)) {
    if (!f.empty()) qWarning("job failed: %s", f.c_str());
  }
  std::map<std::thread::id, std::vector<int>> byThread;
  for (int i = 0; i < n; ++i) byThread[threads[size_t(i)]] = cpus[size_t(i)];
  return byThread;
}

// Restores the calling thread's processors when it goes.
class KeepThreadProcessors {
 public:
  KeepThreadProcessors() { sched_getaffinity(0, sizeof set_, &set_); }
  ~KeepThreadProcessors() { sched_setaffinity(0, sizeof set_, &set_); }

 private:
  cpu_set_t set_;
};

}  // namespace

// The camera workers' pool: every job once, side by side on the caller and
// the workers, results visible to the caller, failures contained, the same
// threads for every batch, and the caller alone once stopped.
class TestWorkerPool : public QObject {
  Q_OBJECT
 private slots:
  // Every job of a batch runs exactly once and its writes (plain memory)
  // are there when RunBatch returns, whatever the count of workers.
  void everyJobRunsOnce_data() {
    QTest::addColumn<int>("workers");
    QTest::addColumn<int>("jobs");
    QTest::newRow("no worker") << 0 << 5;
    QTest::newRow("one job") << 3 << 1;
    QTest::newRow("as many as workers and caller") << 3 << 4;
    QTest::newRow("more jobs than threads") << 2 << 8;
    QTest::newRow("more workers than jobs") << 7 << 3;
    QTest::newRow("empty batch") << 3 << 0;
  }
  void everyJobRunsOnce() {
    QFETCH(int, workers);
    QFETCH(int, jobs);
    WorkerPool pool(workers, "test worker");
    QCOMPARE(pool.size(), workers);
    for (int round = 0; round < 50; ++round) {
      std::vector<int> runs(static_cast<size_t>(jobs),
                            0);  // plain ints: the pool orders the accesses
      std::vector<WorkerPool::Job> batch;
      for (int i = 0; i < jobs; ++i)
        batch.push_back([&runs, i, round] { runs[size_t(i)] += round + 1; });
      const std::vector<std::string> failures = pool.RunBatch(batch);
      QCOMPARE(int(failures.size()), jobs);
      for (int i = 0; i < jobs; ++i) {
        QCOMPARE(runs[size_t(i)], round + 1);
        QVERIFY(failures[size_t(i)].empty());
      }
    }
  }

  // n jobs run side by side: on the caller and n - 1 workers, each on a
  // thread of its own.
  void jobsRunSideBySide_data() {
    QTest::addColumn<int>("jobs");
    QTest::newRow("2") << 2;
    QTest::newRow("4") << 4;
    QTest::newRow("8") << 8;
  }
  void jobsRunSideBySide() {
    QFETCH(int, jobs);
    WorkerPool pool(jobs - 1, "test worker");
    for (int round = 0; round < 5; ++round) {
      std::atomic<int> arrived{0};
      std::vector<std::thread::id> threads(static_cast<size_t>(jobs));
      const std::vector<std::string> failures = pool.RunBatch(Rendezvous(jobs, &arrived, &threads));
      for (const std::string& f : failures) QVERIFY2(f.empty(), f.c_str());
      const std::set<std::thread::id> distinct(threads.begin(), threads.end());
      QCOMPARE(int(distinct.size()), jobs);
      QVERIFY(distinct.count(std::this_thread::get_id()) == 1);  // the caller took one
    }
  }

  // A batch of one job runs on the caller; the workers are started once:
  // every batch runs on the same threads.
  void threadsAreStartedOnce() {
    WorkerPool pool(3, "test worker");
    std::thread::id single;
    pool.RunBatch({[&single] { single = std::this_thread::get_id(); }});
    QCOMPARE(single, std::this_thread::get_id());
    QCOMPARE(pool.jobsRunByWorkers(), 0LL);
    std::set<std::thread::id> seen;
    for (int round = 0; round < 20; ++round) {
      std::atomic<int> arrived{0};
      std::vector<std::thread::id> threads(4);
      pool.RunBatch(Rendezvous(4, &arrived, &threads));
      seen.insert(threads.begin(), threads.end());
    }
    QCOMPARE(int(seen.size()), 4);  // the caller and the same three workers
    QCOMPARE(pool.jobsRunByWorkers(), 20LL * 3);
  }

  // A batch of n jobs wakes at most 2 (n - 1) workers: batches of two jobs
  // run on the caller and the first two workers of fourteen, never on the
  // others.
  void aBatchWakesTwiceItsJobs() {
    WorkerPool pool(14, "test worker");
    std::set<std::thread::id> seen;
    std::mutex seenMutex;
    for (int round = 0; round < 100; ++round) {
      std::vector<WorkerPool::Job> batch(2, [&] {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::lock_guard<std::mutex> lock(seenMutex);
        seen.insert(std::this_thread::get_id());
      });
      pool.RunBatch(batch);
    }
    QVERIFY(seen.size() <= 3);
    QVERIFY(seen.count(std::this_thread::get_id()) == 1);
  }

  // A job that throws ends the job only: its text comes back, the other
  // jobs run, and the pool serves the next batch.
  void aThrowingJobIsContained() {
    WorkerPool pool(2, "test worker");
    std::vector<int> runs(4, 0);
    std::vector<WorkerPool::Job> batch;
    for (int i = 0; i < 4; ++i) {
      batch.push_back([&runs, i] {
        runs[size_t(i)] = 1;
        if (i == 1) throw std::runtime_error("engine broke");
        if (i == 2) throw 42;
      });
    }
    const std::vector<std::string> failures = pool.RunBatch(batch);
    QCOMPARE(runs, std::vector<int>({1, 1, 1, 1}));
    QCOMPARE(failures[0], std::string());
    QCOMPARE(failures[1], std::string("engine broke"));
    QCOMPARE(failures[2], std::string("unknown exception"));
    QCOMPARE(failures[3], std::string());
    std::atomic<int> arrived{0};
    std::vector<std::thread::id> threads(3);
    for (const std::string& f : pool.RunBatch(Rendezvous(3, &arrived, &threads)))
      QVERIFY(f.empty());
  }

  // Stopped: no worker is left, batches run on the caller in order, and
  // stopping again does nothing.
  void stoppedPoolRunsOnTheCaller() {
    WorkerPool pool(3, "test worker");
    pool.Stop();
    pool.Stop();
    QCOMPARE(pool.size(), 0);
    std::vector<int> order;
    std::vector<std::thread::id> threads(3);
    std::vector<WorkerPool::Job> batch;
    for (int i = 0; i < 3; ++i)
      batch.push_back([&order, &threads, i] {
        order.push_back(i);
        threads[size_t(i)] = std::this_thread::get_id();
      });
    pool.RunBatch(batch);
    QCOMPARE(order, std::vector<int>({0, 1, 2}));
    for (const std::thread::id& t : threads) QCOMPARE(t, std::this_thread::get_id());
  }

  // Bound to processors of their own: worker i to processor i + 1 of the
  // set the process may run on (wrapping when there are more workers than
  // processors), each worker runs its jobs there alone, and the owner's
  // thread keeps the whole set.
  void workersAreBoundInTurn_data() {
    QTest::addColumn<int>("extra");  // workers beyond the processors less one
    QTest::newRow("fewer workers than processors") << -1;
    QTest::newRow("one processor each beside the owner's") << 0;
    QTest::newRow("more workers than processors") << 3;
  }
  void workersAreBoundInTurn() {
    const std::vector<int> cpus = ThreadProcessors();
    if (cpus.size() < 3) QSKIP("needs three processors or more");
    QFETCH(int, extra);
    const int workers = int(cpus.size()) - 1 + extra;
    WorkerPool pool(workers, "test worker", WorkerPool::Placement::OwnProcessor);
    for (int i = 0; i < workers; ++i)
      QCOMPARE(pool.processorOf(i), cpus[size_t(i + 1) % cpus.size()]);
    QCOMPARE(pool.processorOf(workers), -1);
    std::multiset<int> expected;
    for (int i = 0; i < workers; ++i) expected.insert(pool.processorOf(i));
    const auto byThread = ProcessorsOfEveryThread(pool, workers);
    QCOMPARE(int(byThread.size()), workers + 1);
    std::multiset<int> seen;
    for (const auto& [thread, processors] : byThread) {
      if (thread == std::this_thread::get_id()) {
        QCOMPARE(processors, cpus);
        continue;
      }
      QCOMPARE(int(processors.size()), 1);
      seen.insert(processors[0]);
    }
    QCOMPARE(seen, expected);
    pool.Stop();
    QCOMPARE(pool.processorOf(0), -1);
  }

  // Left where the system places them: by default, and when the process
  // may run on one processor only (there is nothing to spread over); the
  // jobs run all the same.
  void workersStayUnbound_data() {
    QTest::addColumn<bool>("ownProcessor");
    QTest::addColumn<bool>("oneProcessor");
    QTest::newRow("by default") << false << false;
    QTest::newRow("one processor") << true << true;
  }
  void workersStayUnbound() {
    QFETCH(bool, ownProcessor);
    QFETCH(bool, oneProcessor);
    KeepThreadProcessors keep;
    if (oneProcessor) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(ThreadProcessors().front(), &one);
      QVERIFY(sched_setaffinity(0, sizeof one, &one) == 0);
    }
    const std::vector<int> cpus = ThreadProcessors();
    WorkerPool pool(
        3, "test worker",
        ownProcessor ? WorkerPool::Placement::OwnProcessor : WorkerPool::Placement::Anywhere);
    for (int i = 0; i < 3; ++i) QCOMPARE(pool.processorOf(i), -1);
    const auto byThread = ProcessorsOfEveryThread(pool, 3);
    QCOMPARE(int(byThread.size()), 4);
    for (const auto& entry : byThread) QCOMPARE(entry.second, cpus);
  }

  // Batches in quick succession, with workers that may still be waking
  // for an earlier batch: nothing is lost, run twice or left waiting.
  void batchesInQuickSuccession() {
    WorkerPool pool(7, "test worker");
    long long total = 0;
    std::atomic<long long> ran{0};
    for (int round = 0; round < 2000; ++round) {
      const int n = 2 + round % 7;
      std::vector<WorkerPool::Job> batch(size_t(n), [&ran] { ++ran; });
      pool.RunBatch(batch);
      total += n;
      QCOMPARE(ran.load(), total);
    }
  }
  // A pre-wake gets up one worker for every job but the caller's;
  // they poll until the batch comes (here a long bound) and the batch ends
  // their polling, so the pool is idle afterwards; its results are those
  // of the same jobs run one after another, in job order.
  void preWakeThenBatch_data() {
    QTest::addColumn<int>("workers");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<int>("preWake");  // the jobs the pre-wake is for
    QTest::addColumn<int>("polling");  // workers the pre-wake gets up
    QTest::newRow("two jobs, fourteen workers") << 14 << 2 << 2 << 1;
    QTest::newRow("eight jobs, fourteen workers") << 14 << 8 << 8 << 7;
    QTest::newRow("eight jobs, five workers") << 5 << 8 << 8 << 5;
    QTest::newRow("one job wakes nobody") << 3 << 1 << 1 << 0;
    QTest::newRow("no worker") << 0 << 4 << 4 << 0;
    // As many pollers as jobs: the batch goes to them alone.
    QTest::newRow("eight jobs, a poller for each") << 14 << 8 << 9 << 8;
    QTest::newRow("two jobs, a poller for each") << 14 << 2 << 3 << 2;
    QTest::newRow("three jobs, more pollers than jobs") << 14 << 3 << 9 << 8;
  }
  void preWakeThenBatch() {
    QFETCH(int, workers);
    QFETCH(int, jobs);
    QFETCH(int, preWake);
    QFETCH(int, polling);
    WorkerPool pool(workers, "test worker");
    constexpr long long kHour = 3600LL * 1000 * 1000 * 1000;
    for (int round = 0; round < 5; ++round) {
      pool.PreWake(size_t(preWake), kHour);
      QTRY_COMPARE_WITH_TIMEOUT(pool.pollingWorkers(), polling, 20000);
      std::vector<long long> results(size_t(jobs), 0);
      std::vector<long long> expected(size_t(jobs), 0);
      std::vector<WorkerPool::Job> batch, alone;
      for (int i = 0; i < jobs; ++i) {
        const auto value = [i, round] { return (i + 1) * 1000LL + round * 7 + i * i; };
        batch.push_back([&results, i, value] { results[size_t(i)] = value(); });
        alone.push_back([&expected, i, value] { expected[size_t(i)] = value(); });
        if (i == 1) batch.back() = [] { throw std::runtime_error("second"); };
        if (i == 1) alone.back() = [] { throw std::runtime_error("second"); };
      }
      const std::vector<std::string> failures = pool.RunBatch(batch);
      QCOMPARE(failures, WorkerPool::RunHere(alone));
      QCOMPARE(results, expected);
      QTRY_COMPARE_WITH_TIMEOUT(pool.pollingWorkers(), 0, 20000);
    }
  }

  // A pre-wake that no batch follows ends at its bound: the workers sleep
  // again, and the next batch still runs side by side on the caller and
  // the workers.
  void preWakeWithoutBatchEndsAtItsBound() {
    WorkerPool pool(7, "test worker");
    // Seen polling, then asleep again once the bound has passed (a bound
    // long enough for every worker to be seen up on a loaded machine).
    pool.PreWake(8, 3LL * 1000 * 1000 * 1000);  // 3 s
    QTRY_COMPARE_WITH_TIMEOUT(pool.pollingWorkers(), 7, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(pool.pollingWorkers(), 0, 20000);
    // Short ones, one after another.
    for (int round = 0; round < 3; ++round) {
      pool.PreWake(8, 20LL * 1000 * 1000);  // 20 ms
      QTRY_COMPARE_WITH_TIMEOUT(pool.pollingWorkers(), 0, 20000);
    }
    // A second pre-wake extends the first one's bound, never shortens it.
    pool.PreWake(8, 3600LL * 1000 * 1000 * 1000);
    pool.PreWake(8, 1);
    QTRY_COMPARE_WITH_TIMEOUT(pool.pollingWorkers(), 7, 20000);
    QCOMPARE(ThreadsOfARendezvous(pool, 8), 8);
    QTRY_COMPARE_WITH_TIMEOUT(pool.pollingWorkers(), 0, 20000);
  }

  // A batch handed to its pollers alone still runs its jobs side by side,
  // each on a thread of its own, and the pollers sleep again afterwards.
  void aBatchOfItsPollersRunsSideBySide() {
    WorkerPool pool(14, "test worker");
    constexpr long long kHour = 3600LL * 1000 * 1000 * 1000;
    for (int round = 0; round < 3; ++round) {
      pool.PreWake(9, kHour);
      QTRY_COMPARE_WITH_TIMEOUT(pool.pollingWorkers(), 8, 20000);
      QCOMPARE(ThreadsOfARendezvous(pool, 8), 8);
      QTRY_COMPARE_WITH_TIMEOUT(pool.pollingWorkers(), 0, 20000);
    }
  }

  // Stop ends a pre-wake's polling at once (its bound is an hour), and a
  // pre-wake of a stopped pool does nothing.
  void stopEndsAPreWake() {
    WorkerPool pool(4, "test worker");
    pool.PreWake(5, 3600LL * 1000 * 1000 * 1000);
    QTRY_COMPARE_WITH_TIMEOUT(pool.pollingWorkers(), 4, 20000);
    pool.Stop();
    QCOMPARE(pool.pollingWorkers(), 0);
    pool.PreWake(5, 3600LL * 1000 * 1000 * 1000);
    QCOMPARE(pool.pollingWorkers(), 0);
    std::vector<int> order;
    pool.RunBatch({[&order] { order.push_back(0); }, [&order] { order.push_back(1); }});
    QCOMPARE(order, std::vector<int>({0, 1}));
  }
};

QTEST_GUILESS_MAIN(TestWorkerPool)
#include "tst_workerpool.moc"
