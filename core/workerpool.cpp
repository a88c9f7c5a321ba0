#include "core/workerpool.h"

#include <pthread.h>

#include <algorithm>
#include <exception>

WorkerPool::WorkerPool(int workers, const char* name) {
  const int n = std::max(workers, 1);
  threads_.reserve(std::size_t(n));
  std::string shortName = name ? name : "worker";
  shortName.resize(std::min<std::size_t>(shortName.size(), 15));  // the kernel keeps 15 characters
  for (int i = 0; i < n; ++i) {
    threads_.emplace_back(&WorkerPool::WorkerLoop, this);
    pthread_setname_np(threads_.back().native_handle(), shortName.c_str());
  }
}

WorkerPool::~WorkerPool() { Stop(); }

void WorkerPool::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  workReady_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

long long WorkerPool::jobsRun() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobsRun_;
}

std::string WorkerPool::RunGuarded(const Job& job) {
  try {
    if (job) job();
    return std::string();
  } catch (const std::exception& e) {
    return std::string(e.what()).empty() ? std::string("exception") : std::string(e.what());
  } catch (...) {
    return std::string("unknown exception");
  }
}

std::vector<std::string> WorkerPool::RunHere(const std::vector<Job>& jobs) {
  std::vector<std::string> failures(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) failures[i] = RunGuarded(jobs[i]);
  return failures;
}

std::vector<std::string> WorkerPool::RunBatch(const std::vector<Job>& jobs) {
  std::vector<std::string> failures(jobs.size());
  if (jobs.empty()) return failures;
  std::unique_lock<std::mutex> lock(mutex_);
  if (stopping_) {
    lock.unlock();
    return RunHere(jobs);  // no workers any more
  }
  jobs_ = &jobs;
  failures_ = &failures;
  nextJob_ = 0;
  unfinished_ = jobs.size();
  workReady_.notify_all();
  batchDone_.wait(lock, [this] { return unfinished_ == 0; });
  jobs_ = nullptr;
  failures_ = nullptr;
  return failures;
}

void WorkerPool::WorkerLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    workReady_.wait(lock, [this] { return stopping_ || (jobs_ && nextJob_ < jobs_->size()); });
    // A batch in hand is finished before the worker ends (Stop waits for it).
    if (!jobs_ || nextJob_ >= jobs_->size()) return;
    const std::size_t index = nextJob_++;
    const Job& job = (*jobs_)[index];
    lock.unlock();
    std::string failure = RunGuarded(job);
    lock.lock();
    (*failures_)[index] = std::move(failure);
    ++jobsRun_;
    if (--unfinished_ == 0) batchDone_.notify_one();
  }
}
