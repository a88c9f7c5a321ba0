#pragma once

#include <QString>

#include <string>
#include <vector>

#include "core/paramroi.h"

// What one camera's engine run leaves outside the camera's own data, kept
// in the order it arose: file-log lines, operation-record entries and the
// shot's per-ROI results. A run on a camera worker writes only here and
// into its own camera's data; the GUI thread applies the effects of the
// cameras one camera after the other, so the log, the record and
// g_listParamROI receive them in the order a run of one camera after the
// other writes them.
// Thread: filled by one thread at a time (the run's), applied on the GUI
// thread.
class EngineEffects {
 public:
  // A file-log (INFO) line.
  void Log(std::string line);
  // An operation-record entry (InsertRecord).
  void Record(const QString& text);
  // One ROI's result of the shot (appended to g_listParamROI).
  void ShotResult(const param_roi& result);

  // GUI thread: every effect in the order collected (log lines to the file
  // log, entries to InsertRecord, results appended to g_listParamROI);
  // then nothing is left.
  void Apply();

  bool empty() const { return effects_.empty(); }
  std::size_t size() const { return effects_.size(); }

 private:
  struct Effect {
    enum Kind { LogLine, RecordEntry, Shot } kind;
    std::string line;    // LogLine
    QString text;        // RecordEntry
    param_roi result{};  // Shot
  };
  std::vector<Effect> effects_;
};
