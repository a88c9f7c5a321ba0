#pragma once

// The health of the IO board link as the IO thread sees it, pass by pass.
// A board that gives no valid report for kSilentPasses passes in a row is
// silent (about 100 ms at one pass every 5 ms); a read or write error loses
// the link. Either starts an outage, which the first valid report ends. A
// link that has never been open is not watched: its failure to open is
// reported by the start-up.
// Thread: the IO thread's alone (plain data, no lock).
class IoLinkWatch {
 public:
  static constexpr int kSilentPasses = 20;

  // What one pass means.
  struct Pass {
    bool silent = false;   // the board has just become silent (once per outage)
    bool resumed = false;  // the first valid report after an outage came in this pass
    int missed = 0;        // passes in a row without a valid report, up to this one
                           // (for a resumed pass: before it)
  };

  // One pass of the loop: whether the link is open, and the valid reports
  // read in it.
  Pass pass(bool linkOpen, int reports);
  // A read or write error closed the link: the outage starts now. True the
  // first time in an outage (the one to log).
  bool linkLost();
  // True once the link has been opened again in an outage for the first
  // time (the one to log).
  bool linkReopened();
  bool inOutage() const { return outage_; }

 private:
  bool watched_ = false;  // the link has been open once
  bool outage_ = false;
  bool silentTold_ = false;
  bool lostTold_ = false;
  bool reopenTold_ = false;
  int missed_ = 0;
};
