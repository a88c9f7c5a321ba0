#pragma once

// Which output words the board's coming reports may echo without the IO
// thread sending the word again.
//
// The board answers every poll with one report, in the order the frames
// reach it, and a report echoes the output word the board drove when it
// answered: the word of the last set-outputs frame it took before that poll.
// So each poll still waiting for its answer records the word last sent when
// it went out; a report echoing a word that a waiting poll went out with is
// an answer made before the board took a later frame and says nothing about
// the frame just sent. A report echoing a word no waiting poll could echo
// shows that the board lost a frame (or drives a word of its own): when a
// poll sent after the last set-outputs frame waits, the report may answer it
// and the word in force goes out again at once; while only polls sent before
// the last frame wait (a resend among those frames), the report says nothing
// about that frame, and the answers to the polls after it decide. So a
// frame is never sent twice without a poll in between.
//
// Reports answer the oldest waiting polls first. A report that echoes the
// word of a later poll proves that the board took the frame sent before that
// poll, so every older poll still waiting was missed (its answer was lost or
// never made) and is forgotten with it. A board that misses polls without a
// word change in between would leave them counted for ever, and their words
// would excuse old echoes: so the polls that stayed waiting through
// kSettlePolls poll periods in a row in each of which the board answered
// (the fewest waiting when any of those polls went out), all but the newest
// of them, whose answer may still be on its way, are taken as missed and
// forgotten; a backlog the board answers in a burst is no such case.
// And at most kMaxWaiting polls are kept, the oldest taken as missed when
// one more goes out: a report may come that many polls late (200 ms at the
// 5 ms period) before its old echo makes the word go out again.
//
// A lost set-outputs frame is corrected by the first report after the
// answers to the polls sent before it, one poll later for each poll the
// board missed recently (within the last kSettlePolls answered polls; one at
// most after that).
//
// Thread: the IO thread's alone (plain data, no lock, no allocation).
class IoPollLedger {
 public:
  static constexpr int kMaxWaiting = 40;
  static constexpr int kSettlePolls = 20;

  // A set-outputs frame went out (a change or a resend).
  void setOutputsSent() { ++frames_; }
  // A poll frame went out while wordInForce was the word last sent.
  void pollSent(int wordInForce);
  // A valid report echoing echo came in; wordInForce is the word last sent.
  // True when the word in force must go out again: no waiting poll could
  // have echoed it and a poll sent after the last set-outputs frame waits
  // (with none waiting: when it is not wordInForce).
  bool answered(int echo, int wordInForce);
  // The link was closed or opened again: nothing sent before is answered.
  void reset();

  // Polls waiting for their answer.
  int waiting() const { return count_; }
  // The word the i-th waiting poll (0 = the oldest) went out with.
  int wordOf(int i) const { return ring_[(first_ + i) % kMaxWaiting].word; }

 private:
  struct Poll {
    int word = 0;           // the word last sent when it went out
    unsigned int sets = 0;  // set-outputs frames sent before it (frames_ then)
  };
  void dropOldest(int n);
  // Before a poll goes out: forgets the polls that stayed waiting through
  // the last kSettlePolls answered poll periods.
  void settle();

  Poll ring_[kMaxWaiting];  // the waiting polls, oldest at first_
  int first_ = 0;
  int count_ = 0;
  unsigned int frames_ = 0;          // set-outputs frames sent (wraps)
  bool answeredSincePoll_ = false;   // a report came since the last poll
  int settlePolls_ = 0;              // answered poll periods since the last settle
  int fewestWaiting_ = kMaxWaiting;  // the fewest polls waiting when one of them ended
};
