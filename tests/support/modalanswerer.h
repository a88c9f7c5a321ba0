#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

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

  static QString VisibleText(QWidget* w);

 private:
  void poll();

  QTimer timer_;
  QList<int> answers_;
  QStringList seen_;
  int default_;
};
