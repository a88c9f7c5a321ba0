#pragma once

// The process start-up, in its fixed order. main() only calls RunMonitor.
// The steps before the main window are also callable alone, so tests can
// check them in a temporary working directory.
// Thread: GUI thread; the application object must exist for the steps that
// need it (skin pictures).
namespace MonitorStart {

// Creates "./cnt_net/cnt_log_app/" when missing and starts the file log there;
// the first line written is the version line.
void StartFileLog(char** argv);
// The steps between the file log and the main window: mutexes, isImageFill,
// string table, skin pictures, the platform link.
void PrepareProcess();
// Everything: panel device, application, the steps above, the stop signals
// (SIGTERM, SIGINT), the main window, the platform client, show and event
// loop; after the loop the application object goes, and with it the main
// window's worker threads. Returns the event loop's result (0 after a stop
// signal).
int RunMonitor(int argc, char** argv);

}  // namespace MonitorStart
