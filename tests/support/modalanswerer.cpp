/*
 * A 5 ms timer looks for the active modal dialog, which works because the timer also fires inside
 * the dialog's nested event loop. Each poll either leaves the dialog waiting for the readiness
 * condition or records its text and closes it, which lets the blocked exec() return.
 */
#include "tests/support/modalanswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QVariant>
#include <QWidget>

ModalAnswerer::ModalAnswerer(int defaultAnswer, QObject* parent)
    : QObject(parent), default_(defaultAnswer) {
  connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::poll);
  timer_.start(5);
}

QString ModalAnswerer::VisibleText(QWidget* w) {
  // The system's own boxes paint their message and expose it as "text".
  const QVariant own = w->property("text");
  if (own.isValid() && !own.toString().isEmpty()) return own.toString();
  QStringList parts;
  for (QLabel* l : w->findChildren<QLabel*>())
    if (!l->text().isEmpty()) parts << l->text();
  return parts.join(QLatin1Char('\n'));
}

void ModalAnswerer::waitBeforeAnswering(std::function<bool()> ready, int timeoutMs) {
  ready_ = std::move(ready);
  readyTimeoutMs_ = timeoutMs;
}

void ModalAnswerer::poll() {
  QWidget* modal = QApplication::activeModalWidget();
  auto* dialog = qobject_cast<QDialog*>(modal);
  if (!dialog || !dialog->isVisible()) return;
  if (ready_) {
    // A different dialog restarts the clock, so each gets the full time-out.
    if (waitingFor_ != dialog) {
      waitingFor_ = dialog;
      waiting_.start();
    }
    const bool ready = ready_();
    if (!ready && waiting_.elapsed() < readyTimeoutMs_) return;
    readiness_ << ready;
    // Forgetting the dialog makes it wait afresh if it is shown again.
    waitingFor_ = nullptr;
  }
  seen_ << VisibleText(dialog);
  const int answer = answers_.isEmpty() ? default_ : answers_.takeFirst();
  dialog->done(answer);
}
