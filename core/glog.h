#pragma once

#include <QObject>

#include <string>

// Sets up the file log (glog) once at start-up: INFO lines of every part of
// the monitor go to files in the given folder, unbuffered, rotated at 100 MB,
// and a crash signal's report (SIGSEGV, SIGILL, SIGFPE, SIGABRT, SIGBUS: the
// signal and the stack) lands in the same files. SIGTERM is left at its
// default here: a stop asked for is no crash (core/stopsignals.h).
// Created by the start-up, kept in gGlog for the life of the process.
class GLog {
 public:
  GLog(const std::string& dir, char** argv, QObject* parent = nullptr);
  ~GLog();

  // Failure writer handed to glog: writes size bytes at data as one INFO line.
  static void SignalHandle(const char* data, size_t size);
};

extern GLog* gGlog;
