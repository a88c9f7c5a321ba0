#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// The IO board, emulated on a pseudo-terminal for tests, benchmarks and the
// demo's machine simulator (tools/machinesim).
//
// The monitor opens devicePath() (the slave end; give it through
// MOULD_IO_DEVICE) as its serial port. The emulator's own thread reads the
// master end, decodes the host's 6-byte command frames (resynchronising byte
// by byte), logs each with a monotonic time stamp, keeps the output word of
// the last set-outputs frame, and answers every poll with an 8-byte report
// frame carrying the scripted input word and that output word. It builds and
// parses its frames itself, as the board's firmware would, independently of
// the monitor's codec.
//
// Faults on demand: garbage before the next report, the next report split
// across two writes (the second half only after the host has certainly read
// the first), a wrong sum in the next report, a limit on the reports sent
// (0: a mute board), a board that ignores set-outputs frames, a device that
// goes away and comes back (unplug, plugIn: published on a fixed path), and
// reports that cross the host's next set-outputs frame on the line.
//
// Thread: every public function may be called from any thread.
class IoBoardEmulator {
 public:
  // One command frame received from the host.
  struct Frame {
    qint64 ns = 0;    // monotonic time of reception (steady clock), ns
    int command = 0;  // 1 set outputs, 2 poll (others are logged as received)
    int value = 0;    // the 16-bit value of the frame
  };
  static constexpr int kSetOutputs = 1;
  static constexpr int kPoll = 2;

  IoBoardEmulator();   // opens the pseudo-terminal and starts the thread
  ~IoBoardEmulator();  // stops the thread and closes both ends
  IoBoardEmulator(const IoBoardEmulator&) = delete;
  IoBoardEmulator& operator=(const IoBoardEmulator&) = delete;

  bool isValid() const { return master_ >= 0; }
  // The path the host opens: the slave end, or the fixed path of publishAt.
  QString devicePath() const;

  // Publishes the board at linkPath, a symbolic link to the current slave
  // end, so that the device can go away and come back under one name.
  bool publishAt(const QString& linkPath);
  // The device goes away, as an unplugged adapter does: the thread stops,
  // both ends close (the host's reads and writes fail from now on) and the
  // published link is removed. The board keeps its words and its logs.
  void unplug();
  // A new pseudo-terminal behind the published link; false when it could
  // not be made.
  bool plugIn();
  // Monotonic time on the clock of Frame::ns.
  static qint64 nowNs();

  // Input word (bits 0..9) carried by the reports from now on.
  void setInputs(int word);
  // Output word of the last set-outputs frame (what the board drives).
  int outputWord() const;
  // Changes the driven word as if the board had lost it (the echo then
  // disagrees with the host until it sends the word again).
  void forceOutputWord(int word);
  // While on, set-outputs frames are logged but change nothing.
  void setIgnoreSetOutputs(bool on);

  QList<Frame> framesReceived() const;
  int pollCount() const;
  // Reports written completely so far (a split one once its rest is out).
  int reportsWritten() const;
  // Monotonic time (Frame::ns clock) at which each report answering a poll
  // was written completely, in order.
  QList<qint64> reportTimes() const;
  void clearFrames();

  // True once the output word set by the host satisfies pred: checked at
  // once, then at every set-outputs frame; false after timeoutMs.
  bool waitForSetOutputs(const std::function<bool(int)>& pred, int timeoutMs, int* word = nullptr);
  // Waits for n polls that the host certainly sent after this call began;
  // the index in framesReceived() of the first of them goes to firstIndex.
  bool waitForPolls(int n, int timeoutMs, int* firstIndex = nullptr);

  // Written in front of the next report, in the same write.
  void injectGarbage(const QByteArray& bytes);
  // The next report is written in two parts: its first 3 bytes at once, the
  // rest only after the host has read them (two further polls). No other
  // report is sent in between.
  void splitNextReport();
  // The next report carries a wrong sum.
  void corruptNextSum();
  // Answers at most n more polls, then stays silent; -1 answers all.
  void setReplyLimit(int n);
  // The report answering the next poll is made when that poll arrives
  // (echoing the word driven then) but written only right after the next
  // set-outputs frame has been taken, or with pollsLate > 0 right before the
  // answer to the pollsLate-th poll after that frame; polls in between go
  // unanswered. The host reads the old echo after it sent the new word, as
  // when a report and a set-outputs frame cross on the line (and the report
  // is late).
  void holdNextReport(int pollsLate = 0);
  // A report is held by holdNextReport and not yet written.
  bool holdingReport() const;
  // Writes one report per input word at once, in a single write, each
  // echoing the current output word (independent of polls and the limit).
  void writeReports(const QList<int>& inputWords);
  // Writes bytes at once, as they are.
  void writeRaw(const QByteArray& bytes);

  // Report frame the board sends for the two words (tests write variants of
  // it through writeRaw).
  static QByteArray ReportFrame(int inputs, int outputs);

 private:
  bool openTerminal();
  void closeTerminal();
  void run();
  void drain(int markSeq);
  void consume(const unsigned char* data, int len);
  void handleFrame(int command, int value);
  void answerPoll();
  void writeLocked(const QByteArray& bytes);

  int master_ = -1;
  int slave_ = -1;  // kept open so the terminal stays raw and never hangs up
  QString slavePath_;
  QString linkPath_;  // publishAt
  std::thread thread_;
  std::atomic<bool> stop_{false};
  QByteArray rx_;  // received bytes not yet decoded (emulator thread)

  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable changed_;
  std::mutex writeMutex_;  // one write at a time on the master
  int inputs_ = 0;
  int outputs_ = 0;
  bool ignoreSetOutputs_ = false;
  QList<Frame> frames_;
  int polls_ = 0;
  int reportsWritten_ = 0;
  QList<qint64> reportTimes_;
  QByteArray garbage_;
  bool splitNext_ = false;
  bool corruptNext_ = false;
  int replyLimit_ = -1;
  // holdNextReport: 1 waits for the poll to answer, 2 holds held_ until a
  // set-outputs frame, 3 until holdLate_ more polls have come after it.
  int holdPhase_ = 0;
  int holdLate_ = 0;
  QByteArray held_;
  // A split report in progress: phase 1 waits for the receive side to be
  // drained, phase 2 for two polls after that.
  int splitPhase_ = 0;
  int splitPollBase_ = 0;
  QByteArray splitRest_;
  // Poll marks: a waiter takes a sequence number; the first drain that
  // started after it records the poll count as its base.
  int markSeq_ = 0;
  int markDoneSeq_ = 0;
  int markPolls_ = 0;
};
