#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A fixed set of worker threads, started once by the constructor and kept
// until Stop or the destructor, that run batches of jobs: RunBatch hands
// every job of a batch to one worker (each job runs exactly once, on one
// thread), the workers run them side by side, and RunBatch returns when the
// last one has ended.
//
// Memory: everything a caller writes before RunBatch is visible to the
// jobs, and everything the jobs write is visible to the caller once
// RunBatch has returned (the hand-over and the completion pass through the
// pool's mutex). Between the two the caller must not touch what the jobs
// use; since RunBatch blocks, a caller that touches that data only on its
// own thread (the GUI thread) cannot.
//
// Thread: construction, RunBatch, Stop and destruction on one thread (the
// owner's); never RunBatch from inside a job.
class WorkerPool {
 public:
  using Job = std::function<void()>;

  // Starts `workers` threads (at least 1), named `name` (at most 15
  // characters are kept) in the system's thread list.
  WorkerPool(int workers, const char* name);
  // Stop.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs every job once and returns when all have ended. Returns one text
  // per job: empty when it ended normally, else what it threw (a job's
  // exception never reaches the worker's thread or the other jobs). After
  // Stop the jobs run one after another on the calling thread.
  std::vector<std::string> RunBatch(const std::vector<Job>& jobs);

  // Runs the jobs one after another on the calling thread, as RunBatch
  // does after Stop.
  static std::vector<std::string> RunHere(const std::vector<Job>& jobs);

  // Ends and joins the workers; later batches run on the calling thread.
  // Calling it again does nothing more.
  void Stop();

  // Workers started (0 once stopped).
  int size() const { return int(threads_.size()); }
  // Jobs the workers have run since the start (not those run on the
  // calling thread after Stop).
  long long jobsRun() const;

 private:
  void WorkerLoop();
  static std::string RunGuarded(const Job& job);

  mutable std::mutex mutex_;
  std::condition_variable workReady_;  // a batch has jobs left to take, or Stop
  std::condition_variable batchDone_;  // the last job of the batch ended
  const std::vector<Job>* jobs_ = nullptr;  // the running batch, null between batches
  std::vector<std::string>* failures_ = nullptr;
  std::size_t nextJob_ = 0;    // index of the next job to hand out
  std::size_t unfinished_ = 0;  // jobs of the batch not yet ended
  long long jobsRun_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
