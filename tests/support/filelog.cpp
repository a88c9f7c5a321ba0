/*
 * Flushes glog, then gathers the message text from the log files in one folder. Files are read in
 * path order, since the directory iterator promises none.
 */
#include "tests/support/filelog.h"

#include <QDirIterator>
#include <QFile>

#include <glog/logging.h>

QStringList FileLogMessages(const QString& dir) {
  google::FlushLogFiles(google::GLOG_INFO);
  QStringList files;
  QDirIterator it(dir, {QStringLiteral("*.log*")}, QDir::Files);
  while (it.hasNext()) files << it.next();
  files.sort();
  QStringList lines;
  for (const QString& f : files) {
    QFile file(f);
    if (!file.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& raw : file.readAll().split('\n')) {
      const QString line = QString::fromUtf8(raw);
      const int bracket = line.indexOf(QStringLiteral("] "));
      // glog's own line describing the format can hold "] " as well but starts with L, so the
      // severity letter decides.
      if (bracket > 0 && QStringLiteral("IWEF").contains(line.left(1)))
        lines << line.mid(bracket + 2);
    }
  }
  return lines;
}
