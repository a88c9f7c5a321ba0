/*
 * Prepares the process around the main window's constructor and records what the monitor asks for
 * meanwhile: reboots are counted, and an event filter on the application notes the boxes shown.
 * Cameras, serials and the readiness condition are set before start(), which hands the waiting
 * answers to a new answerer and then builds the window. The database helpers open the working
 * directory's files for one call at a time.
 */
#include "tests/mainwindow/startupfixture.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QSqlQuery>
#include <QTest>
#include <QVariant>

#include "app/mojuwizard.h"
#include "app/monitorstart.h"
#include "core/controlport.h"
#include "core/wizardpara.h"
#include "platform/camsdk/camsdk.h"
#include "platform/hostactions/hostactions.h"
#include "widgets/colorbutton.h"
#include "widgets/messagebox.h"

StartupFixture::StartupFixture() {
  // The handler captures this object, so the destructor has to take it away again.
  HostActions::setRebootHandler([this](const QString&) { ++reboots_; });
  HostActions::clearRecorded();
  static char name[] = "mouldmonitor";
  static char* argv[] = {name, nullptr};
  MonitorStart::StartFileLog(argv);
  // Installed on the application, the filter sees the events of all objects in the GUI thread. The
  // QApplication must therefore exist before the fixture.
  qApp->installEventFilter(this);
}

StartupFixture::~StartupFixture() {
  qApp->removeEventFilter(this);
  HostActions::setRebootHandler(nullptr);
}

bool StartupFixture::useCameras(const QString& json) {
  std::string error;
  if (!sim.loadConfig(json.toStdString(), wd.path().toStdString(), &error)) {
    qWarning("simulator configuration: %s", error.c_str());
    return false;
  }
  // Reached only with a valid configuration; a bad one leaves the installed SDK and cameras_ as
  // they were.
  CameraSdks::Install(&sim, &sim);
  cameras_ = true;
  return true;
}

void StartupFixture::setSerial(int k, const QString& value) {
  withDatabase(QStringLiteral("SN.db"), [&](QSqlDatabase& db) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE sysparam SET value = ? WHERE name = ?"));
    q.addBindValue(value);
    q.addBindValue(QStringLiteral("serialNB%1").arg(k));
    q.exec();
    // The row is inserted only when the update found none. A failed update reports -1 and leads
    // here as well.
    if (q.numRowsAffected() < 1) {
      q.prepare(QStringLiteral("INSERT INTO sysparam (name, value) VALUES (?, ?)"));
      q.addBindValue(QStringLiteral("serialNB%1").arg(k));
      q.addBindValue(value);
      q.exec();
    }
  });
}

MoJuWizard* StartupFixture::start(int defaultAnswer) {
  if (!cameras_) CameraSdks::Reset();  // the environment's side: no camera
  MonitorStart::PrepareProcess();
  // The answerer must exist before the constructor runs, because modal boxes opened in there would
  // otherwise wait for an operator.
  answerer_ = std::make_unique<ModalAnswerer>(defaultAnswer);
  for (int a : pending_) answerer_->queueAnswer(a);
  if (ready_) answerer_->waitBeforeAnswering(ready_);
  return new MoJuWizard(nullptr);
}

bool StartupFixture::eventFilter(QObject* watched, QEvent* event) {
  auto* box = qobject_cast<QDialog*>(watched);
  if (event->type() == QEvent::Show && box) {
    boxesShown_ << ModalAnswerer::VisibleText(box);
    // Boxes can come up before the IO control exists; those leave no entry, so this list can be
    // shorter than boxesShown_.
    if (box->isModal() && gpControlIO)
      clampWhileBoxShown_ << gpControlIO->IOState(1, IoOutput::Clmp);
  }
  // The event is only watched and goes on to the box.
  return QObject::eventFilter(watched, event);
}

QStringList StartupFixture::records() const {
  QStringList out;
  withDatabase(QStringLiteral("RECORD.db"), [&](QSqlDatabase& db) {
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT remarks FROM RECORD ORDER BY rowid"));
    while (q.next()) out << q.value(0).toString();
  });
  return out;
}

QString StartupFixture::serialRow(int k) const {
  // Stays when the row is missing or the database does not open, which keeps both apart from an
  // empty value.
  QString value = QStringLiteral("<missing>");
  withDatabase(QStringLiteral("SN.db"), [&](QSqlDatabase& db) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT value FROM sysparam WHERE name = ?"));
    q.addBindValue(QStringLiteral("serialNB%1").arg(k));
    if (q.exec() && q.next()) value = q.value(0).toString();
  });
  return value;
}

QStringList StartupFixture::hostActions() { return HostActions::recorded(); }

void StartupFixture::keepOperatorLoggedIn(MoJuWizard* win) {
  win->userLevel = UserLevel::Advanced;
  gpWPara->screenSaverTime = 0;
  gpWPara->autoLogoutTime = 0;
  // Zeroing the settings does not stop a timer that is already running.
  win->pLcdTimer->stop();
  win->pLogoutTimer->stop();
}

MoJuWizard* StartupFixture::startForAreaPage() {
  MoJuWizard* win = start(1);
  if (!win) return nullptr;
  win->show();
  if (!QTest::qWaitForWindowExposed(win)) return nullptr;
  if (!QTest::qWaitFor([] { return gpWarnBox->isVisible(); }, 15000)) return nullptr;
  QTest::mouseClick(gpWarnBox->pConfirmButton, Qt::LeftButton);
  keepOperatorLoggedIn(win);
  // Set only in memory and after the start, since the window's settings exist only then.
  gpWPara->autoGenerateArea = 0;
  gpWPara->showCavityNo = 0;
  return win;
}
