/*
 * Passes the command line to RunMonitor, whose result becomes the exit status.
 */
#include "app/monitorstart.h"

int main(int argc, char** argv) { return MonitorStart::RunMonitor(argc, argv); }
