#pragma once

#include <QString>
#include <QStringList>

// Message lines (every severity) of the glog files below dir (glog's header lines and the
// prefix of each line skipped), in the order written; the file log is
// flushed first. Thread: any.
QStringList FileLogMessages(const QString& dir);
