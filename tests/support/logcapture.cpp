/*
 * An instance registers itself with glog, gathers messages under a mutex, and searches a copy of
 * them.
 */
#include "tests/support/logcapture.h"

#include <algorithm>

LogCapture::LogCapture() { google::AddLogSink(this); }

LogCapture::~LogCapture() { google::RemoveLogSink(this); }

void LogCapture::send(google::LogSeverity, const char*, const char*, int,
                      const google::LogMessageTime&, const char* message, std::size_t length) {
  // glog does not promise a terminating null, so the length bounds the conversion.
  const QString text = QString::fromUtf8(message, qsizetype(length));
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.append(text);
}

QStringList LogCapture::messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

// Empty texts match as soon as one message exists; with no messages the result is false.
bool LogCapture::logged(const QStringList& texts) const {
  const QStringList all = messages();
  return std::any_of(all.begin(), all.end(), [&texts](const QString& m) {
    return std::all_of(texts.begin(), texts.end(),
                       [&m](const QString& t) { return m.contains(t); });
  });
}
