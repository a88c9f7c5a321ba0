/*
 * Gives the settings dialog its blocking helpers: mounting a stick on /opt and the one-second
 * waits before the machine or the program stops.
 */
#include "core/systemhelpers.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cstdlib>

#include "platform/hostactions/hostactions.h"

namespace {

constexpr int kSettleMs = 1000;

bool MountOnOpt(const QString& partition) {
  return HostActions::run(
             QStringLiteral("mount"),
             {QStringLiteral("-t"), QStringLiteral("vfat"), QStringLiteral("-o"),
              QStringLiteral("nosuid,nodev,noexec"), partition, QStringLiteral("/opt")})
      .ok();
}

}  // namespace

int FindU() {
  // The first mount that succeeds ends the search, so sdc1 is tried only after sdb1 failed.
  HostActions::run(QStringLiteral("umount"), {QStringLiteral("/opt")});
  if (MountOnOpt(QStringLiteral("/dev/sdb1"))) return 1;
  return MountOnOpt(QStringLiteral("/dev/sdc1")) ? 1 : 0;
}

void StopWTD() { QThread::msleep(kSettleMs); }

void Exit(int status) {
  QThread::msleep(kSettleMs);
  // Without an application object there is no event loop to leave, so the process ends here.
  // Otherwise the call returns to its caller.
  if (!QCoreApplication::instance()) std::exit(status);
  QCoreApplication::exit(status);
}
