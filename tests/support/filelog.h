#pragma once

#include <QString>
#include <QStringList>

// Message lines of the monitor's file log: the INFO lines of the glog files
// below dir ("*.log*", glog's header lines skipped), in the order written,
// each without glog's prefix (severity, time, thread, source).
QStringList FileLogMessages(const QString& dir);
