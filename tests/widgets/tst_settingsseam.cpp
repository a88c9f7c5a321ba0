// The settings dialog's accept: the edit copy becomes the settings in force,
// is saved to PARAM.db and the detection plan is derived anew.
#include <QtTest>

#include <QApplication>
#include <QSqlDatabase>

#include <cstring>
#include <memory>

#include "core/detectionplan.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/operatornotice.h"
#include "core/wizardpara.h"
#include "settings/wizardparawidget.h"
#include "tests/support/tempworkdir.h"

using Ints = QList<int>;

namespace {

Ints Take(const int* a, int n) { return Ints(a, a + n); }

bool SameRecord(const WizardPara& a, const WizardPara& b) {
  return std::memcmp(&a, &b, sizeof(WizardPara)) == 0;
}

// The settings as the next start would load them.
WizardPara Reloaded() {
  const int dNum = gDNum;
  WizardPara loaded;
  loaded.LoadDatafromFile();
  gDNum = dNum;
  return loaded;
}

}  // namespace

class TestSettingsSeam : public QObject {
  Q_OBJECT

  std::unique_ptr<TempWorkDir> wd_;

  struct Hooks {
    int stops = 0;
    int refreshes = 0;
    QList<DetectionPlan> plans;
  };

  void attach(WizardParaWidget& dialog, Hooks& hooks) {
    dialog.stopSound = [&hooks] { ++hooks.stops; };
    dialog.refreshSidePanel = [&hooks] { ++hooks.refreshes; };
    dialog.planDerived = [&hooks](const DetectionPlan& p) { hooks.plans << p; };
  }

 private slots:
  void init() {
    wd_ = std::make_unique<TempWorkDir>();
    QVERIFY(wd_->isValid());
    for (const auto& [name, file] : {std::pair{"dbIn", "PARAM.db"}, std::pair{"dbT", "SN.db"}}) {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(name));
      db.setDatabaseName(QLatin1String(file));
      QVERIFY(db.open());
    }
    FillLanStr();
    gLan = 1;
    gpWPara = new WizardPara;
    gpWPara->LoadDatafromFile();
    QCOMPARE(gpWPara->machineMode, int(Standard));
    QCOMPARE(gDNum, 2);
    gpWParaBak = new WizardPara(*gpWPara);
  }

  void cleanup() {
    delete gpWPara;
    delete gpWParaBak;
    gpWPara = gpWParaBak = nullptr;
    OperatorNotice::SetHandler(nullptr);
    for (const char* name : {"dbIn", "dbT"}) {
      QSqlDatabase::database(QLatin1String(name), false).close();
      QSqlDatabase::removeDatabase(QLatin1String(name));
    }
    wd_.reset();
  }

  // Standard to Turntable on the right mould, semi-automatic: the new plan
  // is in force at once and stored for the next start.
  void acceptCommitsSavesAndDerivesThePlan() {
    WizardParaWidget dialog(nullptr);
    QVERIFY(!dialog.isVisible());
    Hooks hooks;
    attach(dialog, hooks);
    WizardPara& edit = *gpWParaBak;
    edit.machineModeNew = Turntable;
    edit.mouldSide = RightMold;
    edit.semiAuto = 1;
    edit.enableProductDetect = 1;
    edit.reCheckCount = gpWPara->reCheckCount == 3 ? 2 : 3;
    edit.snapShot = gpWPara->snapShot ? 0 : 1;
    dialog.show();
    dialog.accept();

    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(hooks.stops, 1);
    QCOMPARE(hooks.refreshes, 1);
    QVERIFY(SameRecord(*gpWPara, edit));
    QCOMPARE(gpWPara->machineMode, int(Turntable));
    QCOMPARE(Take(gpWPara->detectTrigger, 2), (Ints{3, 2}));
    QCOMPARE(Take(gpWPara->detectEnabled, 4), (Ints{0, 0, 1, 1}));
    QCOMPARE(gDNum, 4);
    QCOMPARE(hooks.plans.size(), 1);
    QCOMPARE(hooks.plans[0].LeftMouldOr(-5), 0);

    const WizardPara stored = Reloaded();
    QCOMPARE(stored.machineMode, int(Turntable));
    QCOMPARE(stored.mouldSide, int(RightMold));
    QCOMPARE(stored.reCheckCount, edit.reCheckCount);
    QCOMPARE(stored.snapShot, edit.snapShot);
  }

  // A change to the multi-detection type is only stored: the plan in force
  // stays until the next start.
  void changeToMultiDetectionWaitsForTheNextStart() {
    WizardParaWidget dialog(nullptr);
    Hooks hooks;
    attach(dialog, hooks);
    gpWParaBak->machineModeNew = MultiDetect;
    gpWParaBak->customDetectNum = 4;
    const Ints enabledBefore = Take(gpWPara->detectEnabled, 8);
    dialog.accept();
    QCOMPARE(gpWPara->machineMode, int(Standard));
    QCOMPARE(gpWPara->machineModeNew, int(MultiDetect));
    QCOMPARE(Take(gpWPara->detectEnabled, 8), enabledBefore);
    QCOMPARE(gDNum, 2);
    QVERIFY(hooks.plans.isEmpty());
    QCOMPARE(hooks.refreshes, 0);
    QCOMPARE(Reloaded().machineMode, int(MultiDetect));
  }

  // A save that fails is told to the operator; the settings in force are
  // the accepted ones, PARAM.db keeps what it held.
  void failedSaveWarnsTheOperator() {
    QStringList warnings;
    OperatorNotice::SetHandler([&warnings](OperatorNotice::Kind kind, const QString& text) {
      if (kind == OperatorNotice::Kind::Warning) warnings << text;
      return true;
    });
    const int before = gpWPara->reCheckCount;
    WizardParaWidget dialog(nullptr);
    gpWParaBak->reCheckCount = before == 3 ? 2 : 3;
    QSqlDatabase::database(QStringLiteral("dbIn"), false).close();
    dialog.accept();
    QCOMPARE(warnings, QStringList{LanStr(160)});
    QCOMPARE(gpWPara->reCheckCount, gpWParaBak->reCheckCount);
    QVERIFY(QSqlDatabase::database(QStringLiteral("dbIn")).isOpen());
    QCOMPARE(Reloaded().reCheckCount, before);
  }
};

QTEST_MAIN(TestSettingsSeam)
#include "tst_settingsseam.moc"
