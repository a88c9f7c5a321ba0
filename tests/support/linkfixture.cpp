/*
 * Prepares the files, the settings row and the globals for a platform link, then creates the
 * CNT_Net and undoes the global state at the end. The constructor stops at the first step that
 * fails and leaves ok false. The destructor runs all the same, so it has to cope with a link that
 * was never made.
 */
#include "tests/support/linkfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

#include "core/globals.h"
#include "tests/support/scopeddatabase.h"

namespace {

bool WriteText(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

}  // namespace

bool SetLinkRow(const QString& paramDb, const QString& value) {
  bool changed = false;
  WithDatabaseFile(paramDb, [&](QSqlDatabase& db) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE sysparam SET value = ? WHERE name = 'CntNet'"));
    q.addBindValue(value);
    // An UPDATE that finds no CntNet row still executes without error, so the row count decides.
    changed = q.exec() && q.numRowsAffected() == 1;
  });
  return changed;
}

bool MakeSystemRoot(const QString& dir) {
  const bool ok =
      WriteText(dir + "/etc/network/interfaces",
                "auto lo\r\niface lo inet loopback\r\n\r\nauto eth0\niface eth0 inet static\n"
                "address 10.0.0.2\nnetmask 255.0.0.0\ngateway 10.0.0.1\n") &&
      WriteText(dir + "/proc/net/dev",
                "Inter-|   Receive |  Transmit\n face |bytes packets|bytes packets\n"
                "    lo: 100 1 100 1\n  eth0: 2000 20 3000 30\n") &&
      WriteText(dir + "/etc/hostname", kFixtureHostName.toUtf8() + '\n');
  // Set only after all three files are written; the absolute path stays valid if the working
  // directory changes.
  if (ok) qputenv("MOULD_SYSTEM_ROOT", QDir(dir).absolutePath().toUtf8());
  return ok;
}

LinkFixture::LinkFixture(bool linkOn, bool withClientProgram) {
  if (!wd.isValid() || !MakeSystemRoot(wd.filePath(QStringLiteral("system")))) return;
  if (!SetLinkRow(wd.filePath(QStringLiteral("PARAM.db")),
                  linkOn ? kLinkOnRow : QStringLiteral("0 1 3 0 0 6 1 10000")))
    return;
  if (withClientProgram &&
      !WriteText(wd.filePath(QStringLiteral("cnt_net/runNetClient.py")), "# the platform client\n"))
    return;
  para.cntNetEnable = linkOn ? 1 : 0;
  gpWPara = &para;
  net = std::make_unique<CNT_Net>(nullptr);
  gpNet = net.get();
  ok = net->isOpen == linkOn && (!linkOn || net->isListening());
}

LinkFixture::~LinkFixture() {
  // gpNet is cleared first so that it does not point at a link being destroyed, while the settings
  // stay reachable until the link has gone.
  gpNet = nullptr;
  net.reset();
  gpWPara = nullptr;
  qunsetenv("MOULD_SYSTEM_ROOT");
}
