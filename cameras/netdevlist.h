#pragma once

#include <QString>
#include <QStringList>

// The network interfaces listed by the kernel's interface table
// ("/proc/net/dev": two header lines, then one line per interface, its name
// followed by a colon and the counters). Pure functions of the text.

// Every interface name in the text, in order: each match of the pattern
// "\s+(\S+):" (whitespace, a captured run of non-whitespace, a colon), every
// search starting where the previous match ended.
QStringList NetDevInterfaceNames(const QString& text);

// The interfaces the lost-camera recovery resets: the names above that do
// not contain "lo" anywhere (the loopback, and any other name containing it).
QStringList NetDevInterfacesToCycle(const QString& text);
