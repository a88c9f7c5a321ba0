#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// The wired network cards as the monitor manages them, and the host name,
// which is also the device identity of every platform message.
struct NetCard {
  // Card name (eth0) to exactly three dotted IPv4 texts: address, netmask,
  // gateway. Wireless cards (names containing "wlan") always carry the
  // defaults; their addresses are not managed here.
  QMap<QString, QStringList> cards;
  QString hostName;
};

// Values of a card that has none configured.
QStringList DefaultCardValues();  // "192.168.0.5", "255.255.255.0", "192.168.0.1"

// The card map from the text of the interface file ("/etc/network/interfaces")
// and of the kernel's card list ("/proc/net/dev"). Each block of the file
// (blocks separated by an empty line) with an "auto" line for a card other
// than the loopback names the card of its last "auto" line and reads its
// "address", "netmask" and "gateway" lines; key lines are read without
// indentation (the text after the first 5 or 8 characters). The map then
// keeps only the cards the kernel lists, adds every wired card of the
// kernel that the file does not name, and gives every wireless card the
// defaults. Pure function.
QMap<QString, QStringList> ParseNetCards(const QString& interfaces, const QString& procNetDev);

// Runs program with its arguments through the host-actions layer (an
// argument list, never a shell; only recorded unless live) and returns its
// output (standard output and error together). Gives up after 20 s: the
// program is ended and what it printed until then is returned. A program
// that cannot be started gives an empty result and a debug message.
// Thread: blocks the caller (the GUI thread) while the program runs.
QByteArray cls_cmd(const QString& program, const QStringList& args);
