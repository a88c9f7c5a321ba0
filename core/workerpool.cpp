#include "core/workerpool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

namespace {

// The processors the calling thread may run on, in ascending order.
std::vector<int> AllowedProcessors() {
  std::vector<int> cpus;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  return cpus;
}

// Binds thread to processor cpu; false when the system refuses.
bool BindToProcessor(std::thread& thread, int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return pthread_setaffinity_np(thread.native_handle(), sizeof set, &set) == 0;
}

long long SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

WorkerPool::WorkerPool(int workers, const char* name, Placement placement) {
  const int n = std::max(workers, 0);
  std::string shortName = name ? name : "worker";
  shortName.resize(std::min<std::size_t>(shortName.size(), 15));  // the kernel keeps 15 characters
  std::vector<int> cpus;
  if (placement == Placement::OwnProcessor && n > 0) cpus = AllowedProcessors();
  if (cpus.size() < 2) cpus.clear();  // one processor: nothing to spread over
  workers_.reserve(std::size_t(n));
  for (int i = 0; i < n; ++i) {
    workers_.push_back(std::make_unique<Worker>());
    Worker* w = workers_.back().get();
    w->thread = std::thread(&WorkerPool::WorkerLoop, this, w);
    pthread_setname_np(w->thread.native_handle(), shortName.c_str());
    // The first processor of the set is left to the owner's thread while
    // there are enough. The worker waits for its first batch meanwhile.
    if (!cpus.empty()) {
      const int cpu = cpus[std::size_t(i + 1) % cpus.size()];
      if (BindToProcessor(w->thread, cpu)) w->processor = cpu;
    }
  }
}

WorkerPool::~WorkerPool() { Stop(); }

void WorkerPool::Stop() {
  for (const std::unique_ptr<Worker>& w : workers_) {
    {
      std::lock_guard<std::mutex> lock(w->mutex);
      w->stop = true;
      w->mail.store(true, std::memory_order_release);
    }
    w->wake.notify_one();
  }
  for (const std::unique_ptr<Worker>& w : workers_) w->thread.join();
  workers_.clear();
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

void WorkerPool::Drain(Batch& batch, bool byWorker) {
  for (;;) {
    const std::size_t i = batch.next.fetch_add(1, std::memory_order_acq_rel);
    if (i >= batch.count) return;
    // Job i has not ended, so the caller still waits and its list lives.
    batch.failures[i] = RunGuarded((*batch.jobs)[i]);
    if (byWorker) jobsRunByWorkers_.fetch_add(1, std::memory_order_relaxed);
    if (batch.unfinished.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      std::lock_guard<std::mutex> lock(batch.mutex);
      batch.finished = true;
      batch.done.notify_one();
    }
  }
}

std::vector<std::string> WorkerPool::RunBatch(const std::vector<Job>& jobs) {
  if (workers_.empty() || jobs.size() < 2) return RunHere(jobs);
  auto batch = std::make_shared<Batch>(&jobs);
  const auto post = [&batch](Worker& w) {
    {
      std::lock_guard<std::mutex> lock(w.mutex);
      w.batch = batch;
      w.mail.store(true, std::memory_order_release);
    }
    w.wake.notify_one();
  };
  if (std::size_t(pollingWorkers()) >= jobs.size()) {
    // Enough workers up for every job, one in reserve for a poller that
    // shares its processor with the caller: only they get the batch (a
    // poller that has just stopped polling still finds it in its mailbox).
    for (const std::unique_ptr<Worker>& w : workers_)
      if (w->polling.load(std::memory_order_acquire)) post(*w);
  } else {
    // Twice as many workers as there are jobs besides the caller's first:
    // threads woken together are placed on processors that look idle at
    // that moment, sometimes two on one; the one of them that starts late
    // then finds the jobs taken by others that started at once.
    const std::size_t helpers = std::min(2 * (jobs.size() - 1), workers_.size());
    for (std::size_t i = 0; i < helpers; ++i) post(*workers_[i]);
  }
  Drain(*batch, false);
  std::unique_lock<std::mutex> lock(batch->mutex);
  batch->done.wait(lock, [&] { return batch->finished; });
  return std::move(batch->failures);
}

void WorkerPool::PreWake(std::size_t jobs, long long spinNs) {
  if (workers_.empty() || jobs < 2 || spinNs <= 0) return;
  const long long until = SteadyNs() + spinNs;
  // The first of the workers RunBatch wakes for this many jobs, one for
  // every job but the caller's; the batch wakes the others as usual.
  const std::size_t helpers = std::min(jobs - 1, workers_.size());
  for (std::size_t i = 0; i < helpers; ++i) {
    Worker& w = *workers_[i];
    {
      std::lock_guard<std::mutex> lock(w.mutex);
      w.pollUntilNs = std::max(w.pollUntilNs, until);
    }
    w.wake.notify_one();
  }
}

int WorkerPool::pollingWorkers() const {
  int polling = 0;
  for (const std::unique_ptr<Worker>& w : workers_)
    polling += w->polling.load(std::memory_order_acquire) ? 1 : 0;
  return polling;
}

void WorkerPool::Poll(Worker* self, long long untilNs) {
  self->polling.store(true, std::memory_order_release);
  // Each round yields the processor to any other thread waiting for it
  // (on a shared machine the poller takes no time from others) and keeps
  // it awake otherwise; a round lasts about a microsecond.
  while (!self->mail.load(std::memory_order_acquire) && SteadyNs() < untilNs)
    std::this_thread::yield();
  self->polling.store(false, std::memory_order_release);
}

void WorkerPool::WorkerLoop(Worker* self) {
  for (;;) {
    std::shared_ptr<Batch> batch;
    long long pollUntil = 0;
    {
      std::unique_lock<std::mutex> lock(self->mutex);
      self->wake.wait(lock, [self] { return self->stop || self->batch || self->pollUntilNs != 0; });
      pollUntil = self->pollUntilNs;
      self->pollUntilNs = 0;
      if (self->batch) {
        batch = std::move(self->batch);
        self->mail.store(false, std::memory_order_relaxed);
      } else if (self->stop) {
        return;  // stopped, nothing in hand
      }
    }
    if (batch) {
      Drain(*batch, true);
    } else {
      // Pre-woken: poll, then back to the mailbox, which holds the batch
      // (or the stop) when one came meanwhile.
      Poll(self, pollUntil);
    }
  }
}
