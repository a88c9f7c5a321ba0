#include "core/iothread.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <glog/logging.h>

#include "core/iowords.h"
#include "core/seriallink.h"

namespace {

// A word of the link for the log, in hexadecimal.
std::string Hex(int word) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%03X", static_cast<unsigned>(word) & 0xFFFFu);
  return text;
}

}  // namespace

bool SendIoCommand(SerialLink* link, int command, int value) {
  if (!link) return false;
  unsigned char frame[kIoCommandFrameLen];
  BuildIoCommandFrame(command, value, frame);
  return link->write(frame, kIoCommandFrameLen) >= 0;
}

IOThread::IOThread(SerialLink* link, IoWords* words, int pollPeriodMs)
    : link_(link),
      words_(words),
      pollPeriodMs_(std::max(1, pollPeriodMs)),
      sentOut_(words->outputs()) {
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0)
    LOG(INFO)
        << "IO board: no wake-up for the IO thread; a new output word waits for the next poll";
}

IOThread::~IOThread() {
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void IOThread::PublishOutputs(int word) {
  if (!words_->publishOutputs(word) || wakeFd_ < 0) return;
  // Fails only when the count is full: the thread is woken anyway.
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void IOThread::stop() {
  requestInterruption();
  if (wakeFd_ < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void IOThread::linkFailed(const QString& why) {
  link_->close();
  ledger_.reset();
  sinceOpenAttempt_.start();
  if (watch_.linkLost())
    LOG(INFO) << "IO board: serial link " << link_->path().toStdString() << " failed ("
              << why.toStdString() << "); it is closed and opened again every second";
}

void IOThread::tryReopen() {
  if (!sinceOpenAttempt_.isValid()) sinceOpenAttempt_.start();
  if (sinceOpenAttempt_.elapsed() < kReopenMs) return;
  sinceOpenAttempt_.start();
  if (!link_->reopen()) return;
  sLen = 0;  // bytes of the old link are not continued
  ledger_.reset();
  if (watch_.linkReopened())
    LOG(INFO) << "IO board: serial link " << link_->path().toStdString() << " open again";
}

void IOThread::sendFrame(IoCommand command, int value) {
  if (!SendIoCommand(link_, static_cast<int>(command), value) && link_ && link_->isOpen())
    linkFailed(link_->error());
}

int IOThread::receive(bool hungUp) {
  const int waiting = link_->bytesWaiting();
  if (waiting < 0) {
    linkFailed(link_->error());
    return 0;
  }
  if (waiting == 0) {
    if (hungUp) linkFailed(QStringLiteral("the device hung up"));
    return 0;
  }
  // Read only what fits behind the held bytes; the rest waits in the driver
  // for the next pass, so nothing is dropped.
  const int got = link_->read(sDataB, kIoReceiveBufferLen - sLen);
  if (got < 0) {
    linkFailed(link_->error());
    return 0;
  }
  std::copy(sDataB, sDataB + got, sData + sLen);
  sLen += got;
  return got;
}

int IOThread::pass(bool poll, bool hungUp) {
  const int out = words_->outputs();
  if (link_ && !link_->isOpen()) tryReopen();
  const int got = link_ && link_->isOpen() ? receive(hungUp) : 0;
  const IoScanResult scan = ScanIoReports(sData, sLen);
  sLen = scan.remaining;
  // A report counts against the word last sent only when no poll still
  // waiting could have echoed the word it brings.
  bool echoMismatch = false;
  for (int i = 0; i < scan.frames && i < kIoMaxReportsPerScan; ++i)
    echoMismatch = ledger_.answered(scan.echoes[i], sentOut_) || echoMismatch;
  if (scan.frames > 0) {
    words_->storeInputs(scan.lastInputs);
    if (!haveInputs_ || scan.lastInputs != lastInputs_) {
      haveInputs_ = true;
      lastInputs_ = scan.lastInputs;
      emit inputsChanged(scan.lastInputs);
    }
  }
  // The health counts poll passes without a report; a pass between polls
  // counts only when it brought one.
  IoLinkWatch::Pass health;
  if (poll || scan.frames > 0) health = watch_.pass(link_ && link_->isOpen(), scan.frames);
  if (health.silent) {
    LOG(INFO) << "IO board: no valid report for " << health.missed
              << " passes; the board is silent";
    emit boardSilent();
  }
  if (health.resumed)
    LOG(INFO) << "IO board: reports again after " << health.missed
              << " passes without one; first input word " << Hex(scan.lastInputs)
              << ", output word " << Hex(out) << " sent again";
  // The word goes out before this pass's poll, so the report answering the
  // poll already echoes it. After an outage it goes out at once: the board
  // may have lost it while the echo still shows it.
  if (out != sentOut_ || echoMismatch || health.resumed) {
    sendFrame(IoCommand::SetOutputs, out);
    sentOut_ = out;
    ledger_.setOutputsSent();
  }
  if (poll) {
    sendFrame(IoCommand::Poll, 0);
    ledger_.pollSent(sentOut_);
  }
  return got;
}

void IOThread::RunPass() { pass(true, false); }

void IOThread::RunServicePass() { pass(false, false); }

IOThread::Event IOThread::waitForEvent(qint64 timeoutNs, bool watchLink) {
  pollfd fds[2];
  nfds_t n = 0;
  if (wakeFd_ >= 0) fds[n++] = pollfd{wakeFd_, POLLIN, 0};
  const int linkFd = watchLink && link_ && link_->isOpen() ? link_->pollFd() : -1;
  const nfds_t linkAt = n;
  if (linkFd >= 0) fds[n++] = pollfd{linkFd, POLLIN, 0};
  const timespec timeout{static_cast<time_t>(timeoutNs / 1000000000),
                         static_cast<long>(timeoutNs % 1000000000)};
  Event e;
  if (ppoll(fds, n, &timeout, nullptr) <= 0) return e;
  if (wakeFd_ >= 0 && (fds[0].revents & POLLIN) != 0) {
    std::uint64_t count;
    [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &count, sizeof count);
    e.woken = true;
  }
  if (linkFd >= 0) {
    e.link = fds[linkAt].revents != 0;
    e.hungUp = (fds[linkAt].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }
  return e;
}

void IOThread::run() {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::milliseconds(pollPeriodMs_);
  auto nextPoll = Clock::now();
  // Cleared when the link fired but gave nothing to read, so that a device
  // that keeps saying so cannot spin the thread; the next poll pass reads it
  // anyway and sets it again.
  bool watchLink = true;
  while (!isInterruptionRequested()) {
    const auto now = Clock::now();
    Event e;
    if (now < nextPoll)
      e = waitForEvent(std::chrono::duration_cast<std::chrono::nanoseconds>(nextPoll - now).count(),
                       watchLink);
    if (isInterruptionRequested()) break;
    const auto after = Clock::now();
    const bool due = after >= nextPoll;
    const int got = pass(due, e.hungUp);
    if (due) {
      watchLink = true;
      // A steady period; after a pass later than a whole period the count
      // starts again instead of sending the missed polls in a burst.
      nextPoll += period;
      if (nextPoll <= after) nextPoll = after + period;
    } else if (e.link && !e.woken && got == 0) {
      watchLink = false;
    }
  }
}
