#include <QTest>

#include <atomic>
#include <chrono>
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
};

QTEST_GUILESS_MAIN(TestWorkerPool)
#include "tst_workerpool.moc"
