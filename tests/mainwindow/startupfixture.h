#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "platform/camsdk/camerasim.h"
#include "tests/support/modalanswerer.h"
#include "tests/support/scopeddatabase.h"
#include "tests/support/tempworkdir.h"

class MoJuWizard;

// One in-process start-up of the monitor (the main window's constructor) in
// a temporary working directory made from the factory data: the process
// preparation of main (file log, mutexes, string table, skin, platform
// link), a reboot handler that only records, and the answers of the modal
// boxes. The monitor's singletons are process-wide: one start-up per test
// executable.
// Thread: GUI thread.
class StartupFixture : public QObject {
 public:
  StartupFixture();
  ~StartupFixture() override;

  // Installs simulated cameras (JSON of the simulator; frame paths relative
  // to the working directory) as the camera SDK; false on a bad configuration.
  bool useCameras(const QString& json);
  // Sets row serialNB<k> of SN.db before the start.
  void setSerial(int k, const QString& value);
  // Runs the main window's constructor; answers modal boxes from the queue,
  // then with defaultAnswer.
  MoJuWizard* start(int defaultAnswer = 1);
  // start(1) for the area page's tests: the window shown and exposed, the
  // start-up's notice of the missing IO board confirmed, an operator logged
  // in (Advanced), nothing timing out (screen saver, auto logout) and no
  // automatic area or cavity boxes offered. Null when one of these fails.
  MoJuWizard* startForAreaPage();
  // An operator logged in at the advanced level who stays so while the test
  // runs: no screen saver, no automatic logout, their timers stopped.
  static void keepOperatorLoggedIn(MoJuWizard* win);

  // Remarks of the operation record (RECORD.db), in order.
  QStringList records() const;
  // Value of row serialNB<k> of SN.db (read through a connection of its own).
  QString serialRow(int k) const;
  // Texts of the modal boxes answered during the start-up, in order.
  QStringList questions() const { return answerer_ ? answerer_->seen() : QStringList(); }
  // Host actions that were only recorded, and the reboots asked for.
  static QStringList hostActions();
  int reboots() const { return reboots_; }
  // The clamp-inhibit state (logical output 0) seen each time a box came up
  // that waits for the operator (a modal one).
  const QList<int>& clampWhileBoxShown() const { return clampWhileBoxShown_; }
  // Texts of every box shown (modal or not), in order.
  const QStringList& boxesShown() const { return boxesShown_; }

  // The answer of the next box not yet answered: queued before start() for
  // the start-up's boxes, after it for the boxes that come next.
  void queueAnswer(int answer) {
    if (answerer_) answerer_->queueAnswer(answer);
    else pending_.append(answer);
  }
  // From now on no modal box is answered: the test operates them itself.
  void stopAnswering() {
    if (answerer_) answerer_->stop();
  }
  // Boxes of the start-up are answered only once ready holds (at most 15 s
  // each); answeredReady() tells for each whether it held.
  void answerWhen(std::function<bool()> ready) { ready_ = std::move(ready); }
  QList<bool> answeredReady() const { return answerer_ ? answerer_->readiness() : QList<bool>(); }

  // Runs fn(QSqlDatabase&) on a connection of its own to a database file of
  // the working directory, closed and removed again afterwards; fn is not
  // run when the file does not open.
  template <typename Fn>
  void withDatabase(const QString& file, Fn fn) const {
    WithDatabaseFile(wd.filePath(file), fn);
  }

  TempWorkDir wd;
  CameraSimulator sim;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<ModalAnswerer> answerer_;
  QList<int> pending_;
  std::function<bool()> ready_;
  QList<int> clampWhileBoxShown_;
  QStringList boxesShown_;
  int reboots_ = 0;
  bool cameras_ = false;
};
