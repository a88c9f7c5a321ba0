/*
 * Carries out actions on the host, such as commands, clock setting, reboots and file changes, and
 * logs them as shell-style lines. Unless MOULD_HOST_ACTIONS is "live", commands are only recorded
 * and answered with results set beforehand, while file changes inside the working directory are
 * really made in both modes. The recorded lines, the set results and the reboot handler share one
 * state behind a mutex that is not recursive, so it is held only for short accesses.
 */
#include "platform/hostactions/hostactions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>

#include <sys/time.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

enum class Outcome { Recorded, InProcess, Live };

struct State {
  QMutex mutex;
  QHash<QString, HostResult> results;
  QStringList recorded;
  HostActions::RebootHandler rebootHandler;
};

State& state() {
  // Never deleted, so it stays usable while other static objects are destroyed at exit.
  static State* s = new State;  // lives for the whole process
  return *s;
}

const char* outcomeTag(Outcome o) {
  switch (o) {
    case Outcome::Recorded: return "recorded";
    case Outcome::InProcess: return "in-process";
    case Outcome::Live: return "live";
  }
  return "?";
}

// The list and the file are written under one lock, so both keep the same order. If the file
// cannot be opened, the line still reaches the list. The caller must not hold the state's mutex.
void logAction(const QString& line, Outcome outcome) {
  State& s = state();
  QMutexLocker lock(&s.mutex);
  s.recorded.append(line);
  QFile f(HostActions::logFileName());
  if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
    const QString stamp = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    f.write(QStringLiteral("%1 [%2] %3\n").arg(stamp, outcomeTag(outcome), line).toUtf8());
  }
}

// The result set for the whole command line, else the one set for the program.
HostResult configuredResult(const QString& program, const QString& line) {
  State& s = state();
  QMutexLocker lock(&s.mutex);
  const auto exact = s.results.constFind(line);
  if (exact != s.results.constEnd()) return *exact;
  // With neither key set, a default HostResult is the answer.
  return s.results.value(program, HostResult{});
}

// Plain words pass unchanged. Others go into single quotes, with an inner quote closed, escaped
// and reopened: it's becomes 'it'\''s'. An empty argument becomes '' so that it stays visible.
QString quoted(const QString& arg) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
  if (!arg.isEmpty() && plain.match(arg).hasMatch()) return arg;
  QString q = arg;
  q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Canonical form of a path that may not exist yet: the canonical path of its
// deepest existing ancestor followed by the rest, cleaned.
QString resolvedPath(const QString& path) {
  QString abs = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  QString tail;
  QString head = abs;
  // Moves missing components from head to tail. If /work/a exists, /work/a/new/x ends with head
  // /work/a and tail /new/x. Resolving head then follows symbolic links, so a link inside the
  // working directory that leads out of it counts as outside.
  while (!head.isEmpty() && !QFileInfo::exists(head)) {
    const int slash = head.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0) {
      head = QStringLiteral("/");
      break;
    }
    tail.prepend(head.mid(slash));
    head = head.left(slash);
  }
  const QString canon = QFileInfo(head).canonicalFilePath();
  return QDir::cleanPath((canon.isEmpty() ? head : canon) + tail);
}

void defaultRebootHandler(const QString& action) {
  // Not live: the monitor must not reboot the host. End our own process
  // instead, so a start script can restart it like a reboot would.
  if (QCoreApplication::instance()) {
    // Queued, so the exit runs from the event loop after the caller has returned, and the call may
    // come from another thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(HostActions::kRebootExitCode); },
        Qt::QueuedConnection);
  }
  Q_UNUSED(action);
}

bool copyInProcess(const QString& from, const QString& to) {
  QString target = to;
  // As with cp, a directory as target receives the file under its own name.
  if (QFileInfo(to).isDir()) target = QDir(to).filePath(QFileInfo(from).fileName());
  if (!QFileInfo(from).isFile()) return false;
  if (QFileInfo(target).absoluteFilePath() == QFileInfo(from).absoluteFilePath()) return true;
  // Copy to a temporary name first so the target is never left half written.
  const QString temp = target + QStringLiteral(".part");
  // QFile::copy does not overwrite, so a leftover from an interrupted copy would make this one
  // fail.
  QFile::remove(temp);
  if (!QFile::copy(from, temp)) return false;
  // QFile::rename does not replace an existing file either, so the old target has to go first.
  QFile::remove(target);
  return QFile::rename(temp, target);
}

}  // namespace

bool HostActions::isLive() {
  return qEnvironmentVariable("MOULD_HOST_ACTIONS") == QLatin1String("live");
}

QString HostActions::SystemPath(const QString& path) {
  const QString root = qEnvironmentVariable("MOULD_SYSTEM_ROOT");
  // With root /tmp/sys, /etc/hosts becomes /tmp/sys/etc/hosts. Relative paths, and all paths when
  // no root is set, come back unchanged.
  if (root.isEmpty() || !path.startsWith(QLatin1Char('/'))) return path;
  return QDir::cleanPath(root + QLatin1Char('/') + path);
}

QString HostActions::logFileName() { return QStringLiteral("host-actions.log"); }

QString HostActions::commandLine(const QString& program, const QStringList& args) {
  QStringList parts{quoted(program)};
  for (const QString& a : args) parts.append(quoted(a));
  return parts.join(QLatin1Char(' '));
}

HostResult HostActions::run(const QString& program, const QStringList& args, int timeoutMs) {
  const QString line = commandLine(program, args);
  if (!isLive()) {
    logAction(line, Outcome::Recorded);
    return configuredResult(program, line);
  }
  // Logged before the start, so a command that hangs or takes the host down is still on record.
  logAction(line, Outcome::Live);
  QProcess p;
  // Error output arrives in r.output together with the normal output.
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  HostResult r;
  if (!p.waitForStarted()) {
    r.started = false;
    r.exitCode = -1;
    return r;
  }
  // On time-out the process is killed and waited for again, so that its end is registered. What it
  // printed so far is kept, and a killed process yields exit code -1.
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
  }
  r.output = p.readAll();
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return r;
}

bool HostActions::startDetached(const QString& program, const QStringList& args) {
  const QString line = commandLine(program, args) + QStringLiteral(" &");
  if (!isLive()) {
    logAction(line, Outcome::Recorded);
    // Looked up without the " &" of the log line, so one set result serves both run and
    // startDetached.
    return configuredResult(program, commandLine(program, args)).started;
  }
  logAction(line, Outcome::Live);
  return QProcess::startDetached(program, args);
}

bool HostActions::setClock(const QDateTime& localTime) {
  const QString line = QStringLiteral("set clock %1").arg(localTime.toString(Qt::ISODate));
  if (!isLive()) {
    logAction(line, Outcome::Recorded);
    return true;
  }
  logAction(line, Outcome::Live);
  struct timeval tv;
  // Seconds since the epoch do not depend on the time zone, so the local time is converted here;
  // its milliseconds are dropped.
  tv.tv_sec = static_cast<time_t>(localTime.toSecsSinceEpoch());
  tv.tv_usec = 0;
  return settimeofday(&tv, nullptr) == 0;
}

static void rebootLike(const QString& program, const QStringList& args) {
  const QString line = HostActions::commandLine(program, args);
  if (HostActions::isLive()) {
    logAction(line, Outcome::Live);
    QProcess::startDetached(program, args);
    return;
  }
  logAction(line, Outcome::Recorded);
  // Copied under the lock and called after its release: a handler that calls recorded() or another
  // action here would otherwise deadlock.
  HostActions::RebootHandler handler;
  {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    handler = s.rebootHandler;
  }
  if (handler) handler(line);
  else defaultRebootHandler(line);
}

void HostActions::reboot() { rebootLike(QStringLiteral("reboot"), {}); }

void HostActions::powerOff() { rebootLike(QStringLiteral("init"), {QStringLiteral("0")}); }

// For actions the caller performs itself: the action is logged, and the caller goes ahead only on
// true.
bool HostActions::permit(const QString& action) {
  logAction(action, isLive() ? Outcome::Live : Outcome::Recorded);
  return isLive();
}

bool HostActions::isInsideWorkDir(const QString& path) {
  const QString cwd = resolvedPath(QDir::currentPath());
  const QString p = resolvedPath(path);
  // The added slash keeps siblings out: with /work as working directory, /work2/x does not match.
  return p == cwd || p.startsWith(cwd + QLatin1Char('/'));
}

bool HostActions::makePath(const QString& dir) {
  const QString line = commandLine(QStringLiteral("mkdir"), {QStringLiteral("-p"), dir});
  if (isInsideWorkDir(dir)) {
    logAction(line, Outcome::InProcess);
    return QDir().mkpath(dir);
  }
  if (!isLive()) {
    logAction(line, Outcome::Recorded);
    // Outside the working directory a recorded action reports success although nothing was made,
    // so callers cannot take true as proof that the directory exists.
    return true;
  }
  logAction(line, Outcome::Live);
  return QDir().mkpath(dir);
}

bool HostActions::copyFile(const QString& from, const QString& to) {
  const QString line = commandLine(QStringLiteral("cp"), {QStringLiteral("-f"), from, to});
  // Only the destination decides, since the source is merely read.
  if (isInsideWorkDir(to)) {
    logAction(line, Outcome::InProcess);
    return copyInProcess(from, to);
  }
  if (!isLive()) {
    logAction(line, Outcome::Recorded);
    return true;
  }
  logAction(line, Outcome::Live);
  return copyInProcess(from, to);
}

bool HostActions::moveFile(const QString& from, const QString& to) {
  const QString line = commandLine(QStringLiteral("mv"), {QStringLiteral("-f"), from, to});
  // Both ends count here, because a move also removes the source.
  const bool inside = isInsideWorkDir(to) && isInsideWorkDir(from);
  if (!inside && !isLive()) {
    logAction(line, Outcome::Recorded);
    return true;
  }
  logAction(line, inside ? Outcome::InProcess : Outcome::Live);
  if (!QFileInfo(from).exists()) return false;
  QString target = to;
  // rename(2) would fail for a file onto a directory, so the file name is added as mv does.
  if (QFileInfo(to).isDir()) target = QDir(to).filePath(QFileInfo(from).fileName());
  // rename(2) replaces an existing target in one step: it never goes missing.
  if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(target).constData()) == 0)
    return true;
  // Across file systems: copy, then remove the source only once the copy stands.
  return copyInProcess(from, target) && QFile::remove(from);
}

bool HostActions::removeFile(const QString& path) {
  const QString line = commandLine(QStringLiteral("rm"), {QStringLiteral("-f"), path});
  if (isInsideWorkDir(path)) {
    logAction(line, Outcome::InProcess);
    // A missing file counts as success, as with rm -f.
    return !QFileInfo::exists(path) || QFile::remove(path);
  }
  if (!isLive()) {
    logAction(line, Outcome::Recorded);
    return true;
  }
  logAction(line, Outcome::Live);
  return !QFileInfo::exists(path) || QFile::remove(path);
}

// The key is either the bare program name or the full line exactly as commandLine builds it,
// quotes included, for example echo 'a b'.
void HostActions::setResult(const QString& key, const HostResult& result) {
  State& s = state();
  QMutexLocker lock(&s.mutex);
  s.results.insert(key, result);
}

void HostActions::clearResults() {
  State& s = state();
  QMutexLocker lock(&s.mutex);
  s.results.clear();
}

QStringList HostActions::recorded() {
  State& s = state();
  QMutexLocker lock(&s.mutex);
  return s.recorded;
}

// Empties the list in memory only; the log file keeps its lines.
void HostActions::clearRecorded() {
  State& s = state();
  QMutexLocker lock(&s.mutex);
  s.recorded.clear();
}

// Used only when not live. An empty handler brings back the default, which ends the application.
void HostActions::setRebootHandler(RebootHandler handler) {
  State& s = state();
  QMutexLocker lock(&s.mutex);
  s.rebootHandler = std::move(handler);
}
