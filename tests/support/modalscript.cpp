#include "tests/support/modalscript.h"

#include <QApplication>
#include <QDialog>
#include <QTest>

namespace {

// Every modal box goes, the innermost first.
void RejectModalBoxes() {
  for (int guard = 0; guard < 16; ++guard) {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) break;
    box->reject();
  }
}

}  // namespace

ModalScript::ModalScript(int stepTimeoutMs) : timeoutMs_(stepTimeoutMs) {
  timer_.setInterval(10);
  connect(&timer_, &QTimer::timeout, this, &ModalScript::poll);
}

ModalScript& ModalScript::then(const QString& name, std::function<bool()> ready,
                               std::function<void()> act) {
  steps_.append(Step{name, std::move(ready), std::move(act)});
  return *this;
}

void ModalScript::start() {
  next_ = 0;
  failure_.clear();
  waiting_.start();
  timer_.start();
}

QString ModalScript::failure() const {
  if (!failure_.isEmpty()) return failure_;
  if (next_ < steps_.size()) return QStringLiteral("step \"%1\" never ran").arg(steps_[next_].name);
  return QString();
}

void ModalScript::poll() {
  if (!failure_.isEmpty()) {
    RejectModalBoxes();
    return;
  }
  if (next_ >= steps_.size()) {
    timer_.stop();
    return;
  }
  const int index = next_;
  const Step& step = steps_[index];
  if (!step.ready()) {
    if (waiting_.elapsed() > timeoutMs_) fail(index, QStringLiteral("its condition did not hold"));
    return;
  }
  // The step is taken before its action runs: an action that opens a box
  // of its own (a nested event loop) lets the next steps run in there.
  ++next_;
  waiting_.start();
  step.act();
  if (QTest::currentTestFailed() && failure_.isEmpty())
    fail(index, QStringLiteral("a check failed"));
}

void ModalScript::fail(int step, const QString& why) {
  failure_ = QStringLiteral("step \"%1\": %2").arg(steps_[step].name, why);
  RejectModalBoxes();
  // Boxes that the code under test opens later go too, while the script lives.
  timer_.start();
}
