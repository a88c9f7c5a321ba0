#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include "core/ioframes.h"
#include "core/iolinkwatch.h"
#include "core/iopollledger.h"

class SerialLink;
struct IoWords;

// Writes one command frame to link in one write. False when there is no
// link, it is not open or it reported an error.
bool SendIoCommand(SerialLink* link, int command, int value);

// The IO thread: the one writer of a serial link to the IO board, and the
// one reader of its reports. It exchanges the board's words with an IoWords
// block (the monitor's: gpCom and gIoWords; tests and tools hand it their
// own).
//
// It polls the board every poll period (5 ms) and between polls waits on the
// link and on its wake-up, never sleeping blind:
//  - a report is read and scanned as soon as it arrives; the input word of
//    the last valid report goes to the block;
//  - an output word published through PublishOutputs goes out at once as
//    one set-outputs frame, one frame for one change of the word;
//  - the word in force goes out again, once per pass, when a report echoes
//    a word that no poll still waiting for its answer went out with
//    (IoPollLedger): a late answer made before the board took the last
//    set-outputs frame does not count, so a frame not yet echoed is never
//    sent twice, while a frame the board lost goes out again at the first
//    answer to a poll sent after it.
// A set-outputs frame always goes out before the poll of its pass. The block's
// lock is held only for the single copies of its words, never across serial
// input or output.
//
// Link faults (IoLinkWatch): a board without a valid report for 20 polls is
// logged and boardSilent() emitted, once per outage. A read or write error,
// or a device that hangs up, closes the link, logged once per outage, and
// the link is opened again every second (its reopening logged once). The
// first valid report after an outage is logged with the input word it
// brings, and the output word in force is sent in that pass whatever the
// board echoes. Everything but the signals stays on this thread: it touches
// no widget and no record.
class IOThread : public QThread {
  Q_OBJECT
 public:
  static constexpr int kPollPeriodMs = 5;
  static constexpr int kReopenMs = 1000;  // between attempts to open a closed link

  // link and words are not owned and outlive the thread. The output word
  // words holds now is taken as the one the board drives: a word published
  // later goes out at once, this one only when the board echoes another.
  IOThread(SerialLink* link, IoWords* words, int pollPeriodMs = kPollPeriodMs);
  ~IOThread() override;  // the thread has ended (stop() and wait(), or never started)

  // Makes word the block's output word and, when it changed, wakes the
  // thread to send it. Any thread (the front end's).
  void PublishOutputs(int word);
  // Ends run() promptly, also in the middle of a wait; wait() for it. Any thread.
  void stop();

  // One poll pass: what RunServicePass does, then one poll frame. The loop
  // runs it once every poll period; tests drive it over a link of their own,
  // without starting the thread.
  void RunPass();
  // One pass without a poll: reads and scans what has arrived, and sends the
  // output word when it changed or a report echoed another. The loop runs it
  // when the link or the wake-up fires between polls.
  void RunServicePass();

 signals:
  // The board has become silent. Emitted on the IO thread; the front end
  // receives it queued on the GUI thread.
  void boardSilent();
  // A valid report brought an input word other than the one before (or the
  // first one). Emitted on the IO thread, after the word is in the block.
  void inputsChanged(int word);

 protected:
  void run() override;

 private:
  // What ended a wait between polls.
  struct Event {
    bool woken = false;   // PublishOutputs or stop()
    bool link = false;    // the link fired: bytes, or a hang-up
    bool hungUp = false;  // the device hung up or reported an error
  };
  // One pass; the bytes read from the link.
  int pass(bool poll, bool hungUp);
  // Waits for the wake-up, and for the link when watchLink, at most timeoutNs.
  Event waitForEvent(qint64 timeoutNs, bool watchLink);
  // Reads what is waiting behind the held bytes; the count read.
  int receive(bool hungUp);
  void sendFrame(IoCommand command, int value);
  void linkFailed(const QString& why);
  void tryReopen();

  SerialLink* const link_;
  IoWords* const words_;
  const int pollPeriodMs_;
  int wakeFd_ = -1;  // eventfd: a new output word, or stop()
  int sentOut_ = 0;  // the output word last handed to the link (or taken as driven)
  bool haveInputs_ = false;
  int lastInputs_ = 0;

  // Receive state, touched by this thread only.
  unsigned char sData[kIoReceiveBufferLen] = {};   // reassembly buffer
  int sLen = 0;                                    // bytes held in sData
  unsigned char sDataB[kIoReceiveBufferLen] = {};  // bytes read in one pass
  // Link health and the polls in flight, this thread only.
  IoLinkWatch watch_;
  IoPollLedger ledger_;
  QElapsedTimer sinceOpenAttempt_;  // started when the link was found closed
};
