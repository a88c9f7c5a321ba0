#pragma once

#include <QString>
#include <QStringList>

// Message texts of the glog files (*.log*) in dir, files in name order,
// lines in the order written; glog's header lines and the prefix of each
// line (severity, time, thread, file:line) are left out. Lines of every
// severity are kept. Thread: the caller's.
QStringList GlogMessages(const QString& dir);
