#pragma once

#include <QString>

#include <memory>

#include "core/wizardpara.h"
#include "network/network.h"
#include "tests/support/tempworkdir.h"

// Host name of the fixture system root: the platform messages' "device_id".
inline const QString kFixtureHostName = QStringLiteral("press-07");

// Sets the value of the settings row "CntNet" of the SQLite file paramDb
// (its first number is the link switch); true when a row was changed.
bool SetLinkRow(const QString& paramDb, const QString& value);
inline const QString kLinkOnRow = QStringLiteral("1 1 3 0 0 6 1 10000");

// Makes a system root in folder dir and points MOULD_SYSTEM_ROOT at it:
// an interface file that configures eth0 (10.0.0.2/255.0.0.0, gateway
// 10.0.0.1), a kernel card list with lo and eth0, and the host name
// kFixtureHostName.
bool MakeSystemRoot(const QString& dir);

// A platform link in a temporary working directory made from the factory
// data, with the fixture system root: the row "CntNet" switched on (or
// off), "./cnt_net/runNetClient.py" present when asked, the settings in
// force (gpWPara, cntNetEnable as the row) and the link (gpNet). With the
// link on it listens on 127.0.0.1:8890: suites that use it take the CTest
// lock "port8890".
// Thread: GUI thread.
class LinkFixture {
 public:
  explicit LinkFixture(bool linkOn = true, bool withClientProgram = true);
  ~LinkFixture();  // the link ended; gpNet and gpWPara back to null
  LinkFixture(const LinkFixture&) = delete;
  LinkFixture& operator=(const LinkFixture&) = delete;

  bool ok = false;
  TempWorkDir wd;
  WizardPara para;
  std::unique_ptr<CNT_Net> net;
};
