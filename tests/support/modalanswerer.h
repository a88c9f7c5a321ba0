#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

// Answers modal boxes for a test. The start-up and failure paths ask their
// questions in nested event loops (exec()); while an answerer lives it looks
// for an active modal widget every few milliseconds, remembers its visible
// text and closes it with the next scripted answer (QDialog::done(result);
// 1 for yes or confirm, 0 for no). Without scripted answers it answers
// defaultAnswer.
// Thread: GUI thread.
class ModalAnswerer : public QObject {
  Q_OBJECT
 public:
  explicit ModalAnswerer(int defaultAnswer = 1, QObject* parent = nullptr);

  void queueAnswer(int result) { answers_.append(result); }
  // Texts of the boxes answered so far, in order (labels joined by newlines).
  const QStringList& seen() const { return seen_; }
  // From now on a box is answered only once ready() holds, or after
  // timeoutMs of waiting for it; readiness() tells for each box answered
  // whether ready() held.
  void waitBeforeAnswering(std::function<bool()> ready, int timeoutMs = 15000);
  const QList<bool>& readiness() const { return readiness_; }

  static QString VisibleText(QWidget* w);

  // Answers no more boxes (a test that operates them itself).
  void stop() { timer_.stop(); }

 private:
  void poll();

  QTimer timer_;
  QList<int> answers_;
  QStringList seen_;
  int default_;
  std::function<bool()> ready_;
  int readyTimeoutMs_ = 0;
  QPointer<QWidget> waitingFor_;  // the box whose readiness is being waited for
  QElapsedTimer waiting_;
  QList<bool> readiness_;
};
