/*
 * Pulls interface names out of the table text by pattern, then drops those containing "lo".
 */
#include "cameras/netdevlist.h"

#include <QRegularExpression>

QStringList NetDevInterfaceNames(const QString& text) {
  static const QRegularExpression name(QStringLiteral("\\s+(\\S+):"));
  QStringList names;
  // A line "  eth0: 12" yields eth0; header lines without a colon yield nothing.
  QRegularExpressionMatchIterator it = name.globalMatch(text);
  while (it.hasNext()) names << it.next().captured(1);
  return names;
}

QStringList NetDevInterfacesToCycle(const QString& text) {
  QStringList names = NetDevInterfaceNames(text);
  names.removeIf([](const QString& n) { return n.contains(QLatin1String("lo")); });
  return names;
}
