/*
 * Queues log lines, record entries and shot results as tagged entries in one list, so that their
 * relative order survives until Apply replays them.
 */
#include "detection/engineeffects.h"

#include <glog/logging.h>

#include <utility>

#include "core/oprecord.h"

void EngineEffects::Log(std::string line) {
  Effect e{Effect::LogLine, std::move(line), QString(), {}};
  effects_.push_back(std::move(e));
}

void EngineEffects::Record(const QString& text) {
  Effect e{Effect::RecordEntry, std::string(), text, {}};
  effects_.push_back(std::move(e));
}

void EngineEffects::ShotResult(const param_roi& result) {
  Effect e{Effect::Shot, std::string(), QString(), result};
  effects_.push_back(std::move(e));
}

void EngineEffects::Apply() {
  // Taken out first: an entry's own consequences may not reach this list.
  std::vector<Effect> effects;
  effects.swap(effects_);
  for (const Effect& e : effects) {
    // Reads just the member that the kind names. Effects queued while this loop runs land in the
    // emptied member list and wait for the next Apply.
    switch (e.kind) {
      case Effect::LogLine: LOG(INFO) << e.line; break;
      case Effect::RecordEntry: InsertRecord(e.text); break;
      case Effect::Shot: g_listParamROI.append(e.result); break;
    }
  }
}
