#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A fixed set of worker threads, started once by the constructor and kept
// until Stop or the destructor, that run batches of jobs with the calling
// thread: RunBatch hands every job of a batch to one thread (each job runs
// exactly once, on one thread), the caller taking jobs as well, so a batch
// of n jobs runs side by side on the caller and n - 1 workers (a batch of
// one job on the caller alone, without waking anyone); it returns when the
// last job has ended. A job goes to whichever thread is free first, and a
// batch of n jobs wakes up to 2 (n - 1) workers, so a worker that the
// system starts late leaves its job to one that started at once.
//
// Memory: everything the caller wrote before RunBatch is visible to the
// jobs, and everything the jobs wrote is visible to the caller once
// RunBatch has returned (the hand-over passes through each worker's mutex,
// the completion through the batch's counter and mutex). Between the two
// the caller runs nothing but jobs, so data that only the caller's thread
// touches otherwise (the GUI thread's) is touched by the jobs alone
// meanwhile.
//
// Placement: the system places threads woken together where it sees room
// at that moment, and on a busy machine it queues several of them on one
// processor, where they run one after another (measured by the cycle
// benchmark: with eight cameras the jobs of a batch started 0.4 ms apart,
// the last 3 ms after the first). With OwnProcessor each worker is bound
// to a processor of its own, taken in turn from those the process may run
// on, so that every woken worker starts at once on its processor. The
// owner's thread (which runs jobs too) is left free to run anywhere.
//
// Pre-wake: a sleeping worker that the system wakes may start only after
// some milliseconds when its processor was idle. An owner that knows when
// its next batch is due calls PreWake shortly before: one worker for every
// job of that batch but the caller's gets up at once and polls its mailbox
// for a bounded time, yielding its processor to any other thread that
// waits for it, so the batch finds them running; past the bound they go
// back to sleep and a later batch wakes them as usual. A batch that finds
// at least as many workers polling as it has jobs hands it to them alone:
// waking sleepers as well would cost the caller a system call each before
// it starts on a job of its own. Results and their order are the same
// with or without a pre-wake.
//
// Thread: construction, RunBatch, PreWake, Stop and destruction on one
// thread (the owner's); never RunBatch from inside a job.
class WorkerPool {
 public:
  using Job = std::function<void()>;
  enum class Placement {
    Anywhere,      // the system places the workers
    OwnProcessor,  // worker i bound to processor i + 1 of the process's set (wrapping)
  };

  // Starts `workers` threads (none for 0 or less), named `name` (at most 15
  // characters are kept) in the system's thread list. OwnProcessor binds
  // them when the process may run on two processors or more (its affinity
  // when the pool is made); with one, or when the system refuses a
  // binding, that worker stays where the system places it.
  WorkerPool(int workers, const char* name, Placement placement = Placement::Anywhere);
  // Stop.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs every job once and returns when all have ended. Returns one text
  // per job: empty when it ended normally, else what it threw (a job's
  // exception never reaches a worker's loop or the other jobs). Without
  // workers (none started, or after Stop) the jobs run one after another
  // on the calling thread. With at least as many workers polling as there
  // are jobs only the polling workers are handed the batch; otherwise the
  // first 2 (jobs - 1) workers are.
  std::vector<std::string> RunBatch(const std::vector<Job>& jobs);

  // Wakes the first jobs - 1 workers (as far as there are), the first of
  // those a batch of `jobs` jobs wakes (none for fewer than 2 jobs or
  // without workers); each polls for a batch during
  // `spinNs` ns from now (a later PreWake may extend it, never shorten it),
  // then sleeps again. A batch or Stop ends the polling at once.
  void PreWake(std::size_t jobs, long long spinNs);
  // Workers polling after a PreWake at this moment (for tests and logs).
  // The owner's thread.
  int pollingWorkers() const;

  // Runs the jobs one after another on the calling thread, as RunBatch
  // does without workers.
  static std::vector<std::string> RunHere(const std::vector<Job>& jobs);

  // Ends and joins the workers (a worker finishes the job in its hands
  // first); later batches run on the calling thread. Calling it again does
  // nothing more.
  void Stop();

  // Workers started (0 once stopped).
  int size() const { return int(workers_.size()); }
  // The processor worker i is bound to, -1 when it is not bound (or i is
  // out of range).
  int processorOf(int i) const {
    return i >= 0 && i < size() ? workers_[std::size_t(i)]->processor : -1;
  }
  // Jobs the workers (not the callers) have run since the start.
  long long jobsRunByWorkers() const { return jobsRunByWorkers_.load(); }

 private:
  // One batch, shared by the caller and the workers it woke: a worker that
  // wakes after the batch has ended still finds it (and no job left).
  struct Batch {
    Batch(const std::vector<Job>* j)
        : jobs(j), count(j->size()), failures(j->size()), unfinished(j->size()) {}
    const std::vector<Job>* jobs;  // the caller's; read only for a job not yet ended
    const std::size_t count;
    std::vector<std::string> failures;  // element i written by job i's thread
    std::atomic<std::size_t> next{0};   // index of the next job to take
    std::atomic<std::size_t> unfinished;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;  // under mutex
  };
  // A worker's mailbox: the batch it is to help with, or the stop, or a
  // pre-wake's deadline.
  struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::shared_ptr<Batch> batch;  // under mutex
    bool stop = false;             // under mutex
    long long pollUntilNs = 0;     // under mutex: steady clock, 0 for none
    // Set with a batch or the stop (under mutex), cleared by the worker
    // when it takes the batch: what a polling worker watches.
    std::atomic<bool> mail{false};
    std::atomic<bool> polling{false};  // set by the worker while it polls
    int processor = -1;                // bound to, or -1; the owner's thread only
    std::thread thread;
  };

  void WorkerLoop(Worker* self);
  // Polls self's mailbox until it has mail or the steady clock reaches untilNs.
  void Poll(Worker* self, long long untilNs);
  // Takes and runs jobs of the batch until none is left.
  void Drain(Batch& batch, bool byWorker);
  static std::string RunGuarded(const Job& job);

  std::vector<std::unique_ptr<Worker>> workers_;
  std::atomic<long long> jobsRunByWorkers_{0};
};
