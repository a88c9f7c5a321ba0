#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// Every action of the monitor that reaches outside its own process passes
// through this layer: external programs (mount, reboot, amixer, ifup, ping,
// "./tsc", "./update.sh", the platform client ...), the system clock, reboot
// and power-off, network broadcasts, and file operations.
//
// Modes
//   recorded (default): an external action is not carried out. It is appended,
//     written as the system would run it, to "host-actions.log" in the working
//     directory, and the configured result is returned (exit code 0 and no
//     output unless a test set another with setResult()).
//   live: the environment variable MOULD_HOST_ACTIONS is "live" (set by the
//     panel's start script only). Actions are carried out and still logged.
//
// File operations inside the working directory are done in-process and for
// real in both modes (the result is the one the shell command would give);
// outside it they are only recorded unless live.
//
// Programs always run as an argument list, never through a shell, so no text
// taken from data can change what is run.
//
// System root: every absolute system path the monitor reads or writes
// ("/proc/net/dev", ...) is taken through SystemPath(), which puts the
// folder named by MOULD_SYSTEM_ROOT in front of it. Unset (the panel), the
// paths are the host's own; tests and the demo point it at a folder of
// their own.
//
// Thread: every function may be called from any thread; the log and the
// result table are guarded by one mutex.
struct HostResult {
  bool started = true;  // the program could be started (or was recorded)
  int exitCode = 0;     // its exit status
  QByteArray output;    // standard output and error, merged
  bool ok() const { return started && exitCode == 0; }
};

class HostActions {
 public:
  // Exit code the process ends with when a reboot or power-off was only
  // recorded; the demo's start script restarts the monitor on it.
  static constexpr int kRebootExitCode = 77;

  static bool isLive();

  // The path under which the monitor finds the absolute system path `path`:
  // MOULD_SYSTEM_ROOT followed by path when the variable is set and not
  // empty, else path itself. A relative path is returned unchanged.
  static QString SystemPath(const QString& path);

  // Runs program with args and waits at most timeoutMs for it to end.
  static HostResult run(const QString& program, const QStringList& args, int timeoutMs = 30000);
  // Starts program in the background; true when it was started (or recorded).
  static bool startDetached(const QString& program, const QStringList& args);

  // Sets the system clock to the given local time.
  static bool setClock(const QDateTime& localTime);
  // "reboot" and "init 0". In recorded mode the reboot handler runs after the
  // action was logged (by default it ends the event loop with kRebootExitCode).
  static void reboot();
  static void powerOff();

  // Records any other outward action that is carried out by its own code
  // (a UDP broadcast, say) and tells whether it may really be done.
  static bool permit(const QString& action);

  // File operations. Paths are relative to the working directory or absolute.
  static bool makePath(const QString& dir);
  static bool copyFile(const QString& from, const QString& to);  // overwrites
  static bool moveFile(const QString& from,
                       const QString& to);  // overwrites, in one step on one file system
  static bool removeFile(const QString& path);
  static bool isInsideWorkDir(const QString& path);

  // --- for tests and the demo ---
  // Result returned in recorded mode for program: key is either one whole
  // command line as recorded ("mount -t vfat /dev/sdb1 /opt"), which wins,
  // or a program's name as given to run() ("mount"), for all its commands.
  static void setResult(const QString& key, const HostResult& result);
  static void clearResults();
  // The actions logged since the start or the last clearRecorded(), each as
  // its command line (for example "cp -f ./paraGroup/default/PARAM.db ./").
  static QStringList recorded();
  static void clearRecorded();
  static QString logFileName();  // "host-actions.log", in the working directory
  using RebootHandler = std::function<void(const QString& action)>;
  static void setRebootHandler(RebootHandler handler);

  // Command line shown for an argument list (arguments with blanks or shell
  // characters in single quotes); for the log only, never executed.
  static QString commandLine(const QString& program, const QStringList& args);
};
