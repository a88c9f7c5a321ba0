/*
 * Decides whether a pending update script may run, runs it if so, and removes it in either case.
 * RunPending() acts on the verdict of Check(), which looks only at the file's metadata and not at
 * its contents.
 */
#include "core/updatescript.h"

#include <QThread>

#include <glog/logging.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/hostactions/hostactions.h"

namespace UpdateScript {

namespace {
constexpr int kSettleMs = 300;
}

Verdict Check(QString* why) {
  struct stat st {};
  // Any lstat() failure counts as Absent, not just a missing file; RunPending() then touches
  // nothing. As lstat() describes a link itself, the link test below can see it.
  if (lstat(kFile, &st) != 0) return Verdict::Absent;
  QString problem;
  if (S_ISLNK(st.st_mode)) problem = QStringLiteral("it is a symbolic link");
  else if (!S_ISREG(st.st_mode)) problem = QStringLiteral("it is not a regular file");
  else if (st.st_uid != geteuid())
    problem = QStringLiteral("it belongs to user %1, not to the monitor's user %2")
                  .arg(st.st_uid)
                  .arg(geteuid());
  else if (st.st_mode & S_IWOTH) problem = QStringLiteral("others may write it");
  if (problem.isEmpty()) return Verdict::Run;
  // Written only for Refused; the other verdicts leave the caller's string as it was.
  if (why) *why = problem;
  return Verdict::Refused;
}

Verdict RunPending() {
  QString why;
  const Verdict verdict = Check(&why);
  if (verdict == Verdict::Absent) return verdict;
  const QString path = QStringLiteral("./") + QLatin1String(kFile);
  if (verdict == Verdict::Run) {
    LOG(INFO) << "update: running " << path.toStdString();
    HostActions::run(path, {});
    QThread::msleep(kSettleMs);
  } else {
    LOG(INFO) << "update: " << path.toStdString() << " not run, " << why.toStdString()
              << "; it is removed";
  }
  // Comes after the run, since the script must still exist while it is started.
  HostActions::removeFile(QLatin1String(kFile));
  return verdict;
}

}  // namespace UpdateScript
