/*
 * Reads the message text out of one folder's glog files. It does not flush glog, so lines still
 * buffered are missing unless the caller flushed first.
 */
#include "tests/support/glogfiles.h"

#include <QDir>
#include <QFile>

QStringList GlogMessages(const QString& dir) {
  QStringList lines;
  const QDir folder(dir);
  for (const QString& name : folder.entryList({QStringLiteral("*.log*")}, QDir::Files, QDir::Name)) {
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& raw : file.readAll().split('\n')) {
      const QString line = QString::fromUtf8(raw);
      const int bracket = line.indexOf(QStringLiteral("] "));
      // The bracket test also drops blank lines, which would pass the letter test because every
      // string contains the empty one.
      if (bracket > 0 && QStringLiteral("IWEF").contains(line.left(1))) lines << line.mid(bracket + 2);
    }
  }
  return lines;
}
