/*
 * Reads one folder's log files in name order and keeps the text of the info lines.
 */
#include "tests/support/logfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

QStringList FileLogMessages(const QString& dir) {
  QStringList lines;
  QDirIterator it(dir, {QStringLiteral("*.log*")}, QDir::Files);
  QStringList files;
  while (it.hasNext()) files << it.next();
  files.sort();
  for (const QString& f : files) {
    QFile file(f);
    if (!file.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& raw : file.readAll().split('\n')) {
      const QString line = QString::fromUtf8(raw);
      const int bracket = line.indexOf(QStringLiteral("] "));
      if (line.startsWith(QLatin1Char('I')) && bracket > 0) lines << line.mid(bracket + 2);
    }
  }
  return lines;
}
