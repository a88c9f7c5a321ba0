/*
 * Routes notices through deliver, which calls the installed handler or, without one, logs the text
 * and returns false. Between BeginStartup and EndStartup, WarnAfterStartup collects its texts
 * instead of delivering them.
 */
#include "core/operatornotice.h"

#include <QStringList>

#include <glog/logging.h>

namespace OperatorNotice {
namespace {
Handler& handler() {
  static Handler h;
  return h;
}

struct Startup {
  bool running = false;
  QStringList kept;
};
Startup& startup() {
  static Startup s;
  return s;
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

void WarnAfterStartup(const QString& text) {
  if (startup().running) {
    startup().kept << text;
    return;
  }
  WarnNoWait(text);
}

void BeginStartup() { startup().running = true; }

void EndStartup() {
  Startup& s = startup();
  // Cleared before delivery, so a warning raised while the handler runs is shown directly, not
  // kept with no later EndStartup to show it.
  s.running = false;
  if (s.kept.isEmpty()) return;
  const QString text = s.kept.join(QStringLiteral("\r\n"));
  s.kept.clear();
  WarnNoWait(text);
}

}  // namespace OperatorNotice
