#pragma once

#include <QString>

// The pending program update "./update.sh", left in the working directory
// by the settings dialog's program update and run once at the next start.
// It runs only when it is a regular file (not a link, a folder or a device)
// owned by the monitor's user and not writable by others; anything else goes
// to the file log and is not run. Either way the file is removed afterwards,
// so a refused script is not looked at again. The script runs through the
// host-actions layer (recorded unless MOULD_HOST_ACTIONS=live).
// Thread: GUI thread, start-up, before any database is opened.
namespace UpdateScript {

constexpr const char* kFile = "update.sh";

enum class Verdict {
  Absent,   // no pending script
  Run,      // safe to run
  Refused,  // present but not safe; *why says what is wrong
};

// Checks "./update.sh" without following a link.
Verdict Check(QString* why);

// The start-up step: runs a safe script ("./update.sh" with no arguments),
// waits 300 ms, removes the file. Returns the verdict.
Verdict RunPending();

}  // namespace UpdateScript
