/*
 * Turns the interface file and the kernel's card list into one map of card values, and runs host
 * programs for their output. ParseNetCards reads the file block by block, then reconciles the
 * result with the names from KernelCards. The kernel's list decides which cards exist; the file
 * supplies values where it has them, and DefaultCardValues fills the gaps.
 */
#include "network/netcard.h"

#include <QRegularExpression>
#include <QtDebug>

#include <algorithm>

#include "platform/hostactions/hostactions.h"

QStringList DefaultCardValues() {
  return {QStringLiteral("192.168.0.5"), QStringLiteral("255.255.255.0"),
          QStringLiteral("192.168.0.1")};
}

namespace {

bool Has(const QString& line, const char* word) { return line.contains(QLatin1String(word)); }

// The kernel's card names: every blank- or line-separated piece of the text
// that holds a colon gives the text before its first colon.
QStringList KernelCards(const QString& procNetDev) {
  static const QRegularExpression separators(QStringLiteral("[ \n]"));
  QStringList names;
  for (const QString& piece : procNetDev.split(separators)) {
    // The piece "eth0:" gives "eth0"; counters and heading words hold no colon and are passed
    // over.
    const int colon = piece.indexOf(QLatin1Char(':'));
    if (colon >= 0) names << piece.left(colon);
  }
  return names;
}

}  // namespace

QMap<QString, QStringList> ParseNetCards(const QString& interfaces, const QString& procNetDev) {
  QMap<QString, QStringList> map;
  // Cards configured in the interface file, block by block.
  for (const QString& block : interfaces.split(QStringLiteral("\n\n"))) {
    const QStringList lines = block.split(QLatin1Char('\n'));
    const bool configures = std::any_of(lines.begin(), lines.end(), [](const QString& l) {
      return Has(l, "auto") && !Has(l, "lo") && !Has(l, "#");
    });
    if (!configures) continue;
    QString name;
    QStringList values = DefaultCardValues();
    for (const QString& line : lines) {
      if (Has(line, "auto")) name = line.mid(5);
      else if (Has(line, "address")) values[0] = line.mid(8);
      else if (Has(line, "netmask")) values[1] = line.mid(8);
      else if (Has(line, "gateway")) values[2] = line.mid(8);
    }
    map.insert(name, values);
  }
  // Kept against the kernel's list; wireless cards with the defaults.
  QStringList kernel = KernelCards(procNetDev);
  // Runs after the file's blocks, so the defaults replace whatever the file gave a wireless card.
  for (const QString& name : kernel)
    if (name.contains(QLatin1String("wlan"))) map.insert(name, DefaultCardValues());
  // keys() is a copy, so removing from the map inside the loop is allowed. removeOne strikes each
  // matched name, which leaves in kernel just the cards the map lacks.
  for (const QString& name : map.keys()) {
    if (!kernel.removeOne(name)) map.remove(name);
  }
  for (const QString& name : kernel) {
    if (!name.contains(QLatin1String("lo")) && !name.contains(QLatin1String("wlan")))
      map.insert(name, DefaultCardValues());
  }
  return map;
}

QByteArray cls_cmd(const QString& program, const QStringList& args) {
  const HostResult r = HostActions::run(program, args, 20000);
  if (!r.started) {
    qDebug().noquote() << "execute command failed:" << HostActions::commandLine(program, args)
                       << "could not be started";
    return QByteArray();
  }
  return r.output;
}
