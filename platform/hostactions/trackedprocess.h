#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QProcess;

// One external program that the monitor starts and ends itself, one copy at
// a time (the platform client). Every start and end passes through the
// host-actions layer: host-actions.log gets "started <command>" and
// "stopped <command>" lines (command as HostActions::commandLine shows it),
// and the program really runs only when the layer is live.
//
// Live: the program runs as a child process started from its argument list,
// never through a shell. Ending it sends SIGTERM and, when it has not ended
// after the grace, SIGKILL. A start asked for while the previous copy is
// still ending is carried out once that copy has ended, so two copies never
// run together; no call blocks the caller (but the destructor).
// Recorded: nothing runs. The object counts the program as running from a
// recorded start to a recorded stop, so the log shows what would be done.
//
// Thread: the thread that made the object (the GUI thread), with its event
// loop running.
class TrackedProcess : public QObject {
  Q_OBJECT
 public:
  TrackedProcess(const QString& program, const QStringList& args, int graceMs = 1000,
                 QObject* parent = nullptr);
  // Ends a running copy, waiting at most twice the grace for it.
  ~TrackedProcess() override;

  // Starts the program unless a copy is running (then nothing).
  void start();
  // Ends the running copy, if any; a start that waited for it is dropped.
  void stop();
  // Ends the running copy, if any, then starts the program anew.
  void restart();

  // A copy was started and has not ended yet (it may be ending).
  bool isRunning() const;
  // Process id of the live copy; 0 when none runs or when recorded.
  qint64 processId() const;
  QString commandLine() const;

 private:
  void launch();
  void finished();

  QString program_;
  QStringList args_;
  QProcess* process_ = nullptr;  // the live copy, running or ending
  bool ending_ = false;          // the live copy was asked to end
  bool startWhenEnded_ = false;  // start again once the live copy has ended
  bool recordedRunning_ = false;
  QTimer killTimer_;
};
