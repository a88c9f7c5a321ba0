/*
 * Plays the IO board on the master end of a pseudo-terminal. One thread loops in run(): drain()
 * reads what the host sent, consume() cuts it into frames, and handleFrame() logs them, updates
 * the words and has answerPoll() reply. The other public calls set the state those steps consult
 * or wait on changed_ for their progress. State is changed under mutex_, but bytes are written
 * after it is released, under writeMutex_; the thread must be joined before the terminal is
 * closed.
 */
#include "tools/ioboardemu/ioboardemulator.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr unsigned char kStart = 0x5F;
constexpr unsigned char kEnd = 0xF5;
constexpr int kCommandLen = 6;
constexpr int kReportLen = 8;
constexpr int kSplitHead = 3;      // bytes of a split report written first
// Also bounds how long a stop request or a poll mark waits while the line is idle.
constexpr int kLoopTimeoutMs = 2;  // longest sleep of the emulator's loop

// The sum wraps at 256. The cast keeps bytes above 0x7F from being added as negative numbers. The
// poll command 5F 02 00 00 sums to 0x61.
unsigned char Sum(const char* p, int n) {
  unsigned char s = 0;
  for (int i = 0; i < n; ++i) s = static_cast<unsigned char>(s + static_cast<unsigned char>(p[i]));
  return s;
}

// Keeps a program started by this process from inheriting the descriptor and holding the terminal
// open after unplug().
void SetCloseOnExec(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

}  // namespace

qint64 IoBoardEmulator::nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Each word is split into a low byte and two high bits, and the sum covers the first six bytes.
// Inputs 0x201 and outputs 0x001 give 5F 00 01 02 01 00, sum 63, then F5.
QByteArray IoBoardEmulator::ReportFrame(int inputs, int outputs) {
  QByteArray f(kReportLen, '\0');
  f[0] = static_cast<char>(kStart);
  f[1] = 0;
  f[2] = static_cast<char>(inputs & 0xFF);
  f[3] = static_cast<char>((inputs >> 8) & 0x03);
  f[4] = static_cast<char>(outputs & 0xFF);
  f[5] = static_cast<char>((outputs >> 8) & 0x03);
  f[6] = static_cast<char>(Sum(f.constData(), 6));
  f[7] = static_cast<char>(kEnd);
  return f;
}

// When the terminal cannot be opened no thread starts and isValid() stays false.
IoBoardEmulator::IoBoardEmulator() {
  if (openTerminal()) thread_ = std::thread([this] { run(); });
}

// The thread polls and reads master_ without a lock, so it has to end before the descriptors are
// closed.
IoBoardEmulator::~IoBoardEmulator() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  closeTerminal();
}

// The members are set only after the last step that can fail, so a failure leaves both descriptors
// at -1.
bool IoBoardEmulator::openTerminal() {
  const int m = posix_openpt(O_RDWR | O_NOCTTY);
  if (m < 0) return false;
  char name[128];
  if (grantpt(m) != 0 || unlockpt(m) != 0 || ptsname_r(m, name, sizeof name) != 0) {
    ::close(m);
    return false;
  }
  const int s = ::open(name, O_RDWR | O_NOCTTY);
  if (s < 0) {
    ::close(m);
    return false;
  }
  // Raw mode stops the terminal from echoing, translating or line-buffering the binary frames.
  termios tio;
  if (tcgetattr(s, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(s, TCSANOW, &tio);
  }
  // Without O_NONBLOCK the read in drain() would block once the line is empty, and a write would
  // block when the host does not read.
  fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
  SetCloseOnExec(m);
  SetCloseOnExec(s);
  master_ = m;
  slave_ = s;
  slavePath_ = QString::fromLocal8Bit(name);
  return true;
}

// Under the write lock, a write from another thread either finishes before the close or finds
// master_ at -1.
void IoBoardEmulator::closeTerminal() {
  std::lock_guard<std::mutex> lock(writeMutex_);
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
  slave_ = master_ = -1;
}

QString IoBoardEmulator::devicePath() const { return linkPath_.isEmpty() ? slavePath_ : linkPath_; }

bool IoBoardEmulator::publishAt(const QString& linkPath) {
  ::unlink(linkPath.toLocal8Bit().constData());
  if (::symlink(slavePath_.toLocal8Bit().constData(), linkPath.toLocal8Bit().constData()) != 0)
    return false;
  linkPath_ = linkPath;
  return true;
}

// stop_ is reset after the join so that the thread of a later plugIn() can run. Clearing rx_ keeps
// half a frame from being joined to the bytes of the next connection.
void IoBoardEmulator::unplug() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  stop_ = false;
  closeTerminal();
  if (!linkPath_.isEmpty()) ::unlink(linkPath_.toLocal8Bit().constData());
  rx_.clear();
}

bool IoBoardEmulator::plugIn() {
  if (master_ >= 0 || !openTerminal()) return false;
  if (!linkPath_.isEmpty() && !publishAt(linkPath_)) return false;
  thread_ = std::thread([this] { run(); });
  return true;
}

void IoBoardEmulator::run() {
  while (!stop_) {
    pollfd pfd{master_, POLLIN, 0};
    ::poll(&pfd, 1, kLoopTimeoutMs);
    int seq;
    {
      // The mark number is read before the drain; a request made later waits for the next round,
      // since bytes sent before it might otherwise be counted as sent after it.
      std::lock_guard<std::mutex> lock(mutex_);
      seq = markSeq_;
    }
    drain(seq);
  }
}

// Reads until nothing is waiting. At that moment every byte the host wrote
// so far has been taken, so polls read later were sent after it: the marks
// requested before this drain began (seq) get their base here.
void IoBoardEmulator::drain(int seq) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      consume(reinterpret_cast<const unsigned char*>(buf), static_cast<int>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // One drain serves every waiter whose number is at most seq.
  if (markDoneSeq_ < seq) {
    markDoneSeq_ = seq;
    markPolls_ = polls_;
    changed_.notify_all();
  }
  // Polls taken up to here may have been sent before the host saw the first part, so counting
  // starts now: with a base of 10 the rest goes out at poll 12.
  if (splitPhase_ == 1) {
    splitPhase_ = 2;
    splitPollBase_ = polls_;
  }
}

// A frame counts only if start, end and sum all fit; otherwise one byte is skipped, so a frame
// beginning inside the rejected bytes is still found. After one stray byte, a frame is taken at
// position 1. Fewer than six bytes stay in rx_ for the next read.
void IoBoardEmulator::consume(const unsigned char* data, int len) {
  rx_.append(reinterpret_cast<const char*>(data), len);
  int pos = 0;
  while (rx_.size() - pos >= kCommandLen) {
    const char* p = rx_.constData() + pos;
    if (static_cast<unsigned char>(p[0]) == kStart && static_cast<unsigned char>(p[5]) == kEnd &&
        static_cast<unsigned char>(p[4]) == Sum(p, 4)) {
      const int command = static_cast<unsigned char>(p[1]);
      const int value = static_cast<unsigned char>(p[2]) | (static_cast<unsigned char>(p[3]) << 8);
      pos += kCommandLen;
      handleFrame(command, value);
    } else {
      ++pos;
    }
  }
  rx_.remove(0, pos);
}

void IoBoardEmulator::handleFrame(int command, int value) {
  QByteArray released;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.append(Frame{nowNs(), command, value});
    if (command == kSetOutputs && !ignoreSetOutputs_) outputs_ = value;
    // With holdLate_ at 2 this goes to phase 3; the first poll lowers it to 1 and goes unanswered,
    // the second reaches 0, which releases the held report ahead of that poll's own answer.
    if (command == kSetOutputs && holdPhase_ == 2) holdPhase_ = holdLate_ > 0 ? 3 : 0;
    if (command == kPoll) {
      ++polls_;
      if (holdPhase_ == 3 && --holdLate_ == 0) holdPhase_ = 0;
    }
    if (holdPhase_ == 0 && !held_.isEmpty()) {
      released = held_;
      held_.clear();
    }
    changed_.notify_all();
  }
  // The report is counted only after the write, so a caller that sees the count can rely on the
  // write having been attempted.
  if (!released.isEmpty()) {
    writeLocked(released);
    std::lock_guard<std::mutex> lock(mutex_);
    ++reportsWritten_;
    reportTimes_ << nowNs();
    changed_.notify_all();
  }
  if (command == kPoll) answerPoll();
}

void IoBoardEmulator::answerPoll() {
  QByteArray rest;
  QByteArray report;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (holdPhase_ >= 2) return;  // busy until the held report is written
    if (splitPhase_ != 0) {
      // handleFrame() has already counted the current poll in polls_.
      if (splitPhase_ != 2 || polls_ < splitPollBase_ + 2) return;  // still held
      rest = splitRest_;
      splitRest_.clear();
      splitPhase_ = 0;
    }
    // A negative limit is not counted down. At 0 no new report is made, but the rest of a split
    // one still goes out below.
    if (replyLimit_ != 0) {
      if (replyLimit_ > 0) --replyLimit_;
      QByteArray frame = ReportFrame(inputs_, outputs_);
      // Changed after the sum was computed, so the sum cannot match; the other bytes stay right.
      if (corruptNext_) {
        frame[6] = static_cast<char>(frame[6] + 1);
        corruptNext_ = false;
      }
      report = garbage_ + frame;
      garbage_.clear();
      // If the rest of a split report is due, the hold waits for the next poll. Holding returns
      // before the split is looked at, so a requested split applies to a later report.
      if (holdPhase_ == 1 && rest.isEmpty()) {
        held_ = report;
        holdPhase_ = 2;
        changed_.notify_all();
        return;
      }
      if (splitNext_) {
        splitNext_ = false;
        // Garbage in front belongs to the first part: 4 bytes of it plus the 8 of the frame give a
        // head of 7, which leaves 5 for the rest.
        const int head = report.size() - (kReportLen - kSplitHead);
        splitRest_ = report.mid(head);
        report.truncate(head);
        splitPhase_ = 1;
      }
    }
  }
  // The rest must go first, or the new report would land in the middle of the split one.
  if (!rest.isEmpty()) writeLocked(rest);
  if (!report.isEmpty()) writeLocked(report);
  std::lock_guard<std::mutex> lock(mutex_);
  const qint64 written = nowNs();
  if (!rest.isEmpty()) {
    ++reportsWritten_;
    reportTimes_ << written;
  }
  // A report just split is in phase 1 here and is counted later, with its rest.
  if (!report.isEmpty() && splitPhase_ == 0) {
    ++reportsWritten_;
    reportTimes_ << written;
  }
}

// Takes writeMutex_ itself and is called without mutex_ held, so a slow write does not block the
// state. A partial write is continued from where it stopped.
void IoBoardEmulator::writeLocked(const QByteArray& bytes) {
  std::lock_guard<std::mutex> lock(writeMutex_);
  if (master_ < 0) return;  // unplugged
  int done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::write(master_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n > 0) {
      done += static_cast<int>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // the host does not read: the rest is lost, as on a real line
    }
  }
}

void IoBoardEmulator::setInputs(int word) {
  std::lock_guard<std::mutex> lock(mutex_);
  inputs_ = word & 0x3FF;
}

int IoBoardEmulator::outputWord() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return outputs_;
}

void IoBoardEmulator::forceOutputWord(int word) {
  std::lock_guard<std::mutex> lock(mutex_);
  outputs_ = word;
}

void IoBoardEmulator::setIgnoreSetOutputs(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  ignoreSetOutputs_ = on;
}

QList<IoBoardEmulator::Frame> IoBoardEmulator::framesReceived() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A copy of its own (not one sharing frames_' data): the caller drops it
  // on its thread while the emulator's thread goes on appending.
  return QList<Frame>(frames_.cbegin(), frames_.cend());
}

int IoBoardEmulator::reportsWritten() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reportsWritten_;
}

QList<qint64> IoBoardEmulator::reportTimes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reportTimes_;
}

int IoBoardEmulator::pollCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return polls_;
}

void IoBoardEmulator::clearFrames() {
  std::lock_guard<std::mutex> lock(mutex_);
  frames_.clear();
}

// pred runs with mutex_ held, so it must not call the emulator's locking functions. word is filled
// in on a timeout too.
bool IoBoardEmulator::waitForSetOutputs(const std::function<bool(int)>& pred, int timeoutMs,
                                        int* word) {
  std::unique_lock<std::mutex> lock(mutex_);
  const bool ok =
      changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(outputs_); });
  if (word) *word = outputs_;
  return ok;
}

bool IoBoardEmulator::waitForPolls(int n, int timeoutMs, int* firstIndex) {
  // One deadline covers both waits, so the call as a whole keeps to timeoutMs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> lock(mutex_);
  const int mine = ++markSeq_;
  if (!changed_.wait_until(lock, deadline, [&] { return markDoneSeq_ >= mine; })) return false;
  const int base = markPolls_;
  if (!changed_.wait_until(lock, deadline, [&] { return polls_ >= base + n; })) return false;
  if (firstIndex) {
    // Polls are counted from the start, frames from the last clearFrames():
    // count back from the end of the log.
    int seen = polls_ - base;  // polls after the mark, the newest last
    *firstIndex = -1;
    // With base 10 and polls_ 13, the third poll from the end is the wanted one. The index stays
    // -1 if clearFrames() has removed it from the log.
    for (int i = frames_.size() - 1; i >= 0 && seen > 0; --i) {
      if (frames_[i].command == kPoll && --seen == 0) *firstIndex = i;
    }
  }
  return true;
}

// Repeated calls add up until a report takes the bytes.
void IoBoardEmulator::injectGarbage(const QByteArray& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  garbage_ += bytes;
}

void IoBoardEmulator::splitNextReport() {
  std::lock_guard<std::mutex> lock(mutex_);
  splitNext_ = true;
}

void IoBoardEmulator::corruptNextSum() {
  std::lock_guard<std::mutex> lock(mutex_);
  corruptNext_ = true;
}

void IoBoardEmulator::setReplyLimit(int n) {
  std::lock_guard<std::mutex> lock(mutex_);
  replyLimit_ = n;
}

// A negative count is taken as 0, which releases the report at the set-outputs frame itself.
void IoBoardEmulator::holdNextReport(int pollsLate) {
  std::lock_guard<std::mutex> lock(mutex_);
  holdPhase_ = 1;
  holdLate_ = std::max(0, pollsLate);
}

bool IoBoardEmulator::holdingReport() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return holdPhase_ >= 2;
}

// All the frames are built under one lock, so they echo the same output word. They do not enter
// reportsWritten_ or reportTimes_.
void IoBoardEmulator::writeReports(const QList<int>& inputWords) {
  QByteArray bytes;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int w : inputWords) bytes += ReportFrame(w, outputs_);
  }
  writeLocked(bytes);
}

void IoBoardEmulator::writeRaw(const QByteArray& bytes) { writeLocked(bytes); }
