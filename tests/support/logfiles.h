#pragma once

#include <QString>
#include <QStringList>

// Message lines of the glog files below dir (glog's header lines and the
// prefix of each line dropped), in the order written; for checking the
// file log of a monitor run as its own process.
QStringList FileLogMessages(const QString& dir);
