#include "core/operatornotice.h"

#include <glog/logging.h>

namespace OperatorNotice {
namespace {
Handler& handler() {
  static Handler h;
  return h;
}

bool deliver(Kind kind, const QString& text) {
  if (handler()) return handler()(kind, text);
  LOG(INFO) << "operator notice (no screen): " << text.toStdString();
  return false;
}
}  // namespace

void SetHandler(Handler h) { handler() = std::move(h); }
void Warn(const QString& text) { deliver(Kind::Warning, text); }
void WarnNoWait(const QString& text) { deliver(Kind::WarningNoWait, text); }
bool Ask(const QString& text) { return deliver(Kind::Question, text); }

}  // namespace OperatorNotice
