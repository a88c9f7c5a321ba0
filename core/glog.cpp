#include "core/glog.h"

#include <glog/logging.h>

#include <csignal>
#include <cstring>

GLog* gGlog = nullptr;

GLog::GLog(const std::string& dir, char** argv, QObject* parent) {
  Q_UNUSED(parent);
  FLAGS_log_dir = dir;
  FLAGS_logbufsecs = 0;
  FLAGS_max_log_size = 100;
  FLAGS_stop_logging_if_full_disk = true;
  FLAGS_logtostderr = false;
  google::SetLogFilenameExtension("log");
  google::InitGoogleLogging(argv && argv[0] ? argv[0] : "mouldmonitor");
  google::InstallFailureSignalHandler();
  google::InstallFailureWriter(&GLog::SignalHandle);
  // glog's handler also takes SIGTERM, the ordinary way to stop a program:
  // that is no crash, so it goes back to the default (StopSignals then
  // turns it into an orderly end).
  struct sigaction byDefault;
  std::memset(&byDefault, 0, sizeof byDefault);
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(SIGTERM, &byDefault, nullptr);
}

GLog::~GLog() { google::ShutdownGoogleLogging(); }

void GLog::SignalHandle(const char* data, size_t size) { LOG(INFO) << std::string(data, size); }
