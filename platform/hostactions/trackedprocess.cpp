/*
 * Keeps one child process and a few state flags in step. launch() creates the QProcess, stop()
 * asks it to end and arms the kill timer, and finished() clears process_ and launches again if a
 * start was waiting. In recorded mode process_ stays null and recordedRunning_ alone stands for
 * the program.
 */
#include "platform/hostactions/trackedprocess.h"

#include <QProcess>

#include "platform/hostactions/hostactions.h"

TrackedProcess::TrackedProcess(const QString& program, const QStringList& args, int graceMs,
                               QObject* parent)
    : QObject(parent), program_(program), args_(args) {
  killTimer_.setSingleShot(true);
  killTimer_.setInterval(graceMs);
  connect(&killTimer_, &QTimer::timeout, this, [this] {
    if (process_) process_->kill();
  });
}

TrackedProcess::~TrackedProcess() {
  if (recordedRunning_) HostActions::permit(QStringLiteral("stopped ") + commandLine());
  if (!process_) return;
  // Waiting below can emit QProcess::finished, and our handler would then null process_ while it
  // is still in use here.
  process_->disconnect(this);
  if (!ending_) {
    HostActions::permit(QStringLiteral("stopped ") + commandLine());
    process_->terminate();
  }
  if (!process_->waitForFinished(killTimer_.interval())) {
    process_->kill();
    process_->waitForFinished(killTimer_.interval());
  }
}

QString TrackedProcess::commandLine() const { return HostActions::commandLine(program_, args_); }

bool TrackedProcess::isRunning() const { return process_ != nullptr || recordedRunning_; }

qint64 TrackedProcess::processId() const { return process_ ? process_->processId() : 0; }

void TrackedProcess::start() {
  if (process_) {
    if (ending_) startWhenEnded_ = true;
    return;
  }
  if (recordedRunning_) return;
  if (HostActions::isLive()) {
    launch();
    return;
  }
  HostActions::permit(QStringLiteral("started ") + commandLine());
  recordedRunning_ = true;
}

void TrackedProcess::stop() {
  // Cleared before the early return, so a stop during ending also cancels a waiting start.
  startWhenEnded_ = false;
  if (recordedRunning_) {
    HostActions::permit(QStringLiteral("stopped ") + commandLine());
    recordedRunning_ = false;
  }
  if (!process_ || ending_) return;
  HostActions::permit(QStringLiteral("stopped ") + commandLine());
  ending_ = true;
  process_->terminate();
  killTimer_.start();
}

void TrackedProcess::restart() {
  // Live, stop() sets ending_, so start() just notes the wish and finished() launches the new
  // copy.
  stop();
  start();
}

void TrackedProcess::launch() {
  HostActions::permit(QStringLiteral("started ") + commandLine());
  process_ = new QProcess(this);
  process_->setProcessChannelMode(QProcess::ForwardedChannels);
  connect(process_, &QProcess::finished, this, &TrackedProcess::finished);
  // QProcess emits no finished signal when the program fails to start, so process_ is cleared from
  // here.
  connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) finished();
  });
  process_->start(program_, args_);
}

// The live copy has ended (asked to, by itself, or it never started).
void TrackedProcess::finished() {
  if (!process_) return;
  killTimer_.stop();
  // An end asked for was already logged by stop().
  if (!ending_) {
    const QString how = process_->error() == QProcess::FailedToStart
                            ? QStringLiteral("could not be started")
                            : QStringLiteral("exit code %1").arg(process_->exitCode());
    HostActions::permit(QStringLiteral("ended ") + commandLine() +
                        QStringLiteral(" (%1)").arg(how));
  }
  process_->disconnect(this);
  // Deferred, as this runs inside a signal of that same object.
  process_->deleteLater();
  process_ = nullptr;
  ending_ = false;
  if (startWhenEnded_) {
    startWhenEnded_ = false;
    launch();
  }
}
