/*
 * Moves a damaged file to a time-stamped name beside it; an empty result covers both a missing
 * file and a failed move.
 */
#include "core/keepaside.h"

#include <QDateTime>
#include <QFileInfo>

#include <glog/logging.h>

#include "platform/hostactions/hostactions.h"

QString KeepAside(const QString& file) {
  if (!QFileInfo::exists(file)) {
    LOG(INFO) << file.toStdString() << " is missing; nothing to keep aside";
    return QString();
  }
  // One-second resolution: two calls for the same file within a second build the same name.
  const QString aside =
      QStringLiteral("%1.damaged-%2")
          .arg(file, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")));
  if (!HostActions::moveFile(file, aside)) {
    LOG(INFO) << file.toStdString() << " could not be kept aside as " << aside.toStdString();
    return QString();
  }
  LOG(INFO) << file.toStdString() << " kept as " << aside.toStdString();
  return aside;
}
