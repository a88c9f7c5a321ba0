#pragma once

#include <QObject>

#include <string>

class QSocketNotifier;

// Turns SIGTERM and SIGINT (how a start script or a terminal stops a
// program) into an orderly end of the event loop, so that the process ends
// as at any quit: the main window's worker threads are ended by the
// application's post routine, the file log says why, and the exit status
// is 0.
//
// The signal handler only write()s the signal's number into a pipe (saving
// errno); a notifier on the pipe's read end hands it to the GUI thread,
// which logs it and ends the event loop. The handlers and the pipe stay for
// the life of the process (a signal after this object is gone is written
// into the pipe and goes nowhere), so a stop asked for again while the
// threads are ending is harmless. Crash signals are left to the file log's
// failure handler (GLog).
//
// A stop asked for before armQuit() (during the start-up, where a modal box
// may run its own event loop) is only recorded: the start-up is never cut
// short half way. armQuit() then reports it, and the caller does not enter
// the event loop.
// Thread: create and use on the GUI thread, after the application object.
class StopSignals : public QObject {
  Q_OBJECT
 public:
  explicit StopSignals(QObject* parent = nullptr);
  ~StopSignals() override;

  // True when the pipe and both handlers are in place.
  bool isValid() const { return valid_; }
  // The first stop signal received (SIGTERM or SIGINT), 0 while none.
  int requested() const { return requested_; }
  // From now on a stop signal ends the event loop with exit code 0. Takes
  // what already waits in the pipe first; true when a stop was asked for
  // already (the event loop should then not be entered).
  bool armQuit();

  // "SIGTERM", "SIGINT", else "signal <n>".
  static std::string Name(int signal);

 signals:
  // Once per signal received, on the GUI thread.
  void stopRequested(int signal);

 private:
  // Takes every signal number waiting in the pipe (logged, emitted).
  void drain();
  // The notifier's slot: drain, then end the event loop once armed.
  void readPipe();

  QSocketNotifier* notifier_ = nullptr;
  bool valid_ = false;
  bool armed_ = false;
  int requested_ = 0;
};
