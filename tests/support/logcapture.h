#pragma once

#include <QString>
#include <QStringList>

#include <glog/logging.h>

#include <mutex>

// Collects the messages of the file log (glog, every severity) written
// while it lives, from any thread, so a test can check that a failure was
// logged. One capture at a time is enough; several each see every message.
class LogCapture : public google::LogSink {
 public:
  LogCapture();
  ~LogCapture() override;
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  void send(google::LogSeverity severity, const char* fullFilename, const char* baseFilename,
            int line, const google::LogMessageTime& time, const char* message,
            std::size_t length) override;

  QStringList messages() const;
  // True when one message contains every one of the texts.
  bool logged(const QStringList& texts) const;

 private:
  mutable std::mutex mutex_;
  QStringList messages_;
};
