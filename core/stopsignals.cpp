/*
 * Carries a stop signal from handler context into the Qt event loop through a process-wide pipe.
 * The handler writes one byte, the notifier wakes readPipe(), and drain() records, logs and emits
 * what it finds. Until armQuit() is called a signal is only remembered in requested_; afterwards
 * it also ends the event loop. The caller therefore finishes its start-up, calls armQuit(), and
 * enters the loop only if that returns false.
 */
#include "core/stopsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <glog/logging.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The self-pipe: [0] read end (notifier), [1] write end (signal handler).
// Made once, before any handler can write to it, and never closed.
int gStopPipe[2] = {-1, -1};

// Async-signal-safe: one write() of the signal's number, errno kept.
extern "C" void OnStopSignal(int signal) {
  // The handler can interrupt code that is about to read errno, and write() may change it.
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t written = ::write(gStopPipe[1], &number, 1);
  errno = saved;
}

bool OpenPipe() {
  // A later StopSignals object reuses the existing pipe, as the installed handlers keep writing to
  // it.
  if (gStopPipe[0] >= 0) return true;
  // Non-blocking on both ends: a full pipe cannot stall the handler, and drain() gets EAGAIN
  // instead of hanging once the pipe is empty.
  return ::pipe2(gStopPipe, O_NONBLOCK | O_CLOEXEC) == 0;
}

bool InstallHandler(int signal) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return ::sigaction(signal, &action, nullptr) == 0;
}

}  // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
  if (!OpenPipe()) {
    LOG(INFO) << "stop signals: no pipe (" << std::strerror(errno)
              << "); SIGTERM and SIGINT end the monitor at once";
    return;
  }
  notifier_ = new QSocketNotifier(gStopPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::readPipe);
  // Installed only after the pipe exists, because the handler writes to it without checking.
  valid_ = InstallHandler(SIGTERM) && InstallHandler(SIGINT);
  if (!valid_)
    LOG(INFO) << "stop signals: handler not installed (" << std::strerror(errno)
              << "); SIGTERM and SIGINT may end the monitor at once";
}

StopSignals::~StopSignals() = default;

std::string StopSignals::Name(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    default: return "signal " + std::to_string(signal);
  }
}

void StopSignals::drain() {
  unsigned char numbers[16];
  for (;;) {
    const ssize_t n = ::read(gStopPipe[0], numbers, sizeof numbers);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EAGAIN: nothing more waits
    for (ssize_t i = 0; i < n; ++i) {
      const int signal = numbers[i];
      // Only the first signal sets requested_; SIGINT after SIGTERM is logged and emitted but
      // leaves SIGTERM as the recorded reason.
      if (requested_ == 0) {
        requested_ = signal;
        if (armed_)
          LOG(INFO) << Name(signal)
                    << " received: the monitor stops (event loop ends, then the worker threads)";
        else
          LOG(INFO) << Name(signal)
                    << " received during the start-up: the monitor stops once it has finished";
      } else {
        LOG(INFO) << Name(signal) << " received again: the stop is already under way";
      }
      emit stopRequested(signal);
    }
  }
}

void StopSignals::readPipe() {
  drain();
  if (armed_ && requested_ != 0) QCoreApplication::exit(0);
}

bool StopSignals::armQuit() {
  // Drained before armed_ is set, so signals that waited here are logged as start-up ones. Without
  // a pipe there is nothing to read.
  if (gStopPipe[0] >= 0) drain();
  armed_ = true;
  return requested_ != 0;
}
