#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// Plays the operator while a modal box that the test opened waits in its
// nested event loop (exec()): the steps run in order on that loop, each once
// its condition holds (looked at every 10 ms). A step whose condition does
// not hold within the time-out, or whose action fails a check of the test
// (QVERIFY and the like inside it), ends the script: every modal box still up
// is then rejected, and so is every one that comes up while the script
// lives, so that the exec() the test is waiting in returns.
// Thread: GUI thread.
class ModalScript : public QObject {
 public:
  explicit ModalScript(int stepTimeoutMs = 30000);

  // Appends a step; name tells it in the failure message.
  ModalScript& then(const QString& name, std::function<bool()> ready, std::function<void()> act);
  // Starts looking at the first step (call it before the exec()).
  void start();

  // Every step ran and none failed.
  bool finished() const { return next_ == steps_.size() && failure_.isEmpty(); }
  // Steps run so far.
  int stepsRun() const { return next_; }
  // What went wrong ("" while nothing did): the step and why.
  QString failure() const;

 private:
  struct Step {
    QString name;
    std::function<bool()> ready;
    std::function<void()> act;
  };
  void poll();
  void fail(int step, const QString& why);

  QList<Step> steps_;
  int next_ = 0;
  int timeoutMs_;
  QTimer timer_;
  QElapsedTimer waiting_;
  QString failure_;
};
