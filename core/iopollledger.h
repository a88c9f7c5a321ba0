#pragma once

// Which of the board's coming reports can echo the last set-outputs frame.
//
// The board answers every poll with one report, in the order the frames
// reach it. A report that answers a poll sent before the last set-outputs
// frame was made before the board took that frame: the output word it echoes
// is the old one and says nothing about the frame just sent, so it must not
// make the IO thread send the word again. The ledger counts the polls still
// unanswered, oldest first, and how many of them went out before the last
// set-outputs frame.
//
// A board answers a poll within a couple of milliseconds. One that misses a
// poll (a mute board, a garbled report) would leave it counted for ever, and
// its later reports would be taken for old ones, holding back every resend
// the word needs: so at most kMaxUnanswered polls are kept, and the oldest is
// taken as missed and forgotten when one more goes out (at the 5 ms period a
// poll has 10 ms for its answer). A missed poll still counted makes the
// first report after a set-outputs frame count as old, which delays a
// resend by one poll at most; a late answer to a forgotten poll counts as
// the answer to the next one. Reports that answer no poll at all take the
// place of the oldest polls, and with none outstanding they count as new.
// Thread: the IO thread's alone (plain data, no lock).
class IoPollLedger {
 public:
  static constexpr int kMaxUnanswered = 2;

  // A poll frame went out.
  void pollSent();
  // A set-outputs frame went out: every poll unanswered now was sent before it.
  void setOutputsSent();
  // Of the reports to come, how many (the first ones) answer polls sent
  // before the last set-outputs frame.
  int oldAnswersAhead() const { return old_; }
  // reports valid reports came in; they answered the oldest polls.
  void answered(int reports);
  // The link was closed or opened again: nothing sent before is answered.
  void reset();

  int unanswered() const { return unanswered_; }

 private:
  int unanswered_ = 0;  // polls sent and not yet answered
  int old_ = 0;         // the oldest of them that went out before the last set-outputs frame
};
