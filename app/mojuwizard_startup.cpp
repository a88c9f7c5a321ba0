// The steps of the main window's start-up that build its parts: databases,
// camera views, child widgets, hooks, folders, result-image slots.
#include <QDir>
#include <QThread>
#include <QTimer>

#include <glog/logging.h>

#include <algorithm>

#include "app/iostatuswidget.h"
#include "app/mojuwizard.h"
#include "cameras/cameraidentity.h"
#include "cameras/camerasdk.h"
#include "cameras/camerasettings.h"
#include "cameras/cammerwidget.h"
#include "cameras/drawroiwidget.h"
#include "cameras/helpwidget.h"
#include "cameras/newuserwidget.h"
#include "cameras/viewmemory.h"
#include "core/alsatools.h"
#include "core/atomicfile.h"
#include "core/databasecheck.h"
#include "core/detectionplan.h"
#include "core/lanstr.h"
#include "core/operatornotice.h"
#include "core/savefailimage.h"
#include "core/wizardpara.h"
#include "detection/cammerrecong.h"
#include "network/network.h"
#include "network/othernetwidget.h"
#include "platform/hostactions/hostactions.h"
#include "settings/customionamewidget.h"
#include "settings/widgetchangecamera.h"
#include "settings/wizardparawidget.h"
#include "widgets/colorbutton.h"
#include "widgets/indexbutton.h"
#include "widgets/messagebox.h"
#include "widgets/passwordbox.h"

namespace {

constexpr int kParamFileErrorEntry = 160;
constexpr int kRecordOpenErrorEntry = 135;
constexpr int kCameraUnavailableEntry = 134;
constexpr int kCameraCountChangedEntry = 360;
constexpr int kEnglish = 1;
constexpr int kConfirmEntry = 121;

// A database that cannot be used: logged, the damaged file kept aside and
// the factory or empty copy put in its place. Its message and the reboot
// come later (ConfirmRestoredDatabases), once the IO board holds the machine.
void KeepAsideAndRestore(const QString& file, const QString& source, const QString& why) {
  LOG(INFO) << file.toStdString() << " cannot be used (" << why.toStdString()
            << "); it is restored from " << source.toStdString() << " and the machine reboots";
  DatabaseCheck::KeepAsideAndRestore(file, source);
}

QSqlDatabase AddConnection(const QString& name) {
  if (QSqlDatabase::contains(name)) return QSqlDatabase::database(name, false);
  return QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
}

}  // namespace

void MoJuWizard::CreateEarlyTimers() {
  pTsCalibrateTimer = new QTimer(this);
  connect(pTsCalibrateTimer, &QTimer::timeout, this, &MoJuWizard::TSClibrate);
  pLogoutTimer = new QTimer(this);
  connect(pLogoutTimer, &QTimer::timeout, this, &MoJuWizard::TimerLogout);
  pLcdTimer = new QTimer(this);
  connect(pLcdTimer, &QTimer::timeout, this, &MoJuWizard::TimerLCD);
}

void MoJuWizard::OpenDatabases() {
  QString why;
  // PARAM.db, the settings.
  dbIn = AddConnection(QStringLiteral("dbIn"));
  if (!DatabaseCheck::OpenWithTable(dbIn, QStringLiteral("PARAM.db"), QStringLiteral("sysparam"),
                                    &why)) {
    KeepAsideAndRestore(QStringLiteral("PARAM.db"), QStringLiteral("./paraGroup/default/PARAM.db"),
                        why);
    restoredDatabases_.append({kParamFileErrorEntry, 100});
  }
  paramQuery = QSqlQuery(dbIn);
  // RECORD.db, owned by the operation record; installed so that every
  // part's entries reach it, with the login level of this window.
  record.setLevelProvider([this] { return userLevel; });
  OperationRecord::Install(&record);
  const QString recordFile = QLatin1String(OperationRecord::kRecordFile);
  bool recordUsable = DatabaseCheck::IsRegularFile(recordFile, &why);
  if (recordUsable && !record.OpenDatabase()) {
    why = QStringLiteral("it does not open");
    recordUsable = false;
  }
  if (recordUsable && !DatabaseCheck::IsUsable(record.database(), QStringLiteral("RECORD"), &why)) {
    record.database().close();
    recordUsable = false;
  }
  if (!recordUsable) {
    KeepAsideAndRestore(recordFile, QLatin1String(OperationRecord::kEmptyRecordFile), why);
    restoredDatabases_.append({kRecordOpenErrorEntry, 300});
  }
  dbRecord = record.database();
  // SN.db, the camera serials.
  dbT = AddConnection(QStringLiteral("dbT"));
  if (!DatabaseCheck::OpenWithTable(dbT, QStringLiteral("SN.db"), QStringLiteral("sysparam"),
                                    &why)) {
    KeepAsideAndRestore(QStringLiteral("SN.db"), QStringLiteral("./paraGroup/default/SN.db"), why);
    restoredDatabases_.append({kParamFileErrorEntry, 100});
  }
  snQuery = QSqlQuery(dbT);
}

void MoJuWizard::ConfirmRestoredDatabases() {
  if (restoredDatabases_.isEmpty()) return;
  // The box shows the start-up message: it goes for the time of the
  // messages (a box already up would not run modally) and comes back.
  const bool notice = gpWarnBox->isVisible();
  const QString noticeText = gpWarnBox->text();
  gpWarnBox->hide();
  // The messages are English, and so is their button, whatever the
  // language: the settings of a restored PARAM.db were not loaded.
  const QString label = gpWarnBox->pConfirmButton->text();
  gpWarnBox->pConfirmButton->setText(LanStr(kConfirmEntry, kEnglish));
  for (const RestoredDatabase& restored : restoredDatabases_) {
    gpWarnBox->setText(LanStr(restored.entry, kEnglish));
    gpWarnBox->exec();
    QThread::msleep(restored.settleMs);
    HostActions::reboot();
  }
  gpWarnBox->pConfirmButton->setText(label);
  restoredDatabases_.clear();
  gpWarnBox->setText(noticeText);
  if (notice) gpWarnBox->show();
}

void MoJuWizard::ReportUnreadableSettings() {
  const QStringList& rows = WizardPara::UnreadableRows();
  if (rows.isEmpty()) return;
  const QString names = rows.join(QStringLiteral(", "));
  LOG(INFO)
      << "settings: " << rows.size() << " row(s) exist but could not be read ("
      << names.toStdString()
      << "); a row whose select failed keeps its built-in values, a value that is not an integer reads 0";
  const QString text =
      LanStr(kParamFileErrorEntry) + QStringLiteral(" (") + names + QLatin1Char(')');
  InsertRecord(text);
  OperatorNotice::WarnAfterStartup(text);
}

void MoJuWizard::FitViewMemory() {
  const bool colour = gisColor != 0;
  const int completeViews =
      gCameraID == static_cast<int>(CameraSdk::None) ? 2 : std::clamp(gFindCamera, 2, kMaxCameras);
  const ViewMemory::Fit fit = ViewMemory::FitTemplates(gImageW, gImageH, colour, gTempNum,
                                                       completeViews, ViewMemory::AvailableBytes());
  if (!fit.reduced) return;
  gTempNum = fit.templates;
  memoryNotice = fit.message;
  LOG(INFO) << fit.message.toStdString();
  InsertRecord(fit.message);
}

void MoJuWizard::BuildCameraViews() {
  FitViewMemory();
  numCamera = 0;
  for (int k = 0; k < kMaxCameras; ++k) {
    stallSeconds[k] = 0;
    pCammer[k] = new CammerWidget(this, k);
  }
}

void MoJuWizard::CheckCameraCount() {
  if (gCameraID != static_cast<int>(CameraSdk::None) && numCamera != 0) {
    if (gpWPara->serialCount > 0 && gpWPara->serialCount != gFindCamera) {
      gpChooseBox->setText(LanStr(kCameraCountChangedEntry));
      if (gpChooseBox->exec() == 1) {
        SaveSN(1);
        FLushAll();
        HostActions::reboot();
      }
    }
  } else {
    if (gCameraID != static_cast<int>(CameraSdk::None))
      LOG(INFO) << gFindCamera << " camera(s) found but none opened; running without cameras";
    gCameraID = static_cast<int>(CameraSdk::None);
    numCamera = 2;
    gpChooseBox->setText(LanStr(kCameraUnavailableEntry));
    if (gpChooseBox->exec() == 1) SaveSN(1);
  }
  // Every view in use holds its detection data: a view whose camera did not
  // open below numCamera (a lower camera failing while a higher one opened,
  // or the second view without cameras) is completed without a camera. A
  // view that cannot be completed ends the views in use.
  for (int k = 0; k < numCamera; ++k) {
    if (pCammer[k]->isComplete() || pCammer[k]->CompleteView()) continue;
    const QString text =
        QStringLiteral("Camera view %1 cannot hold its detection data; %2 view(s) in use")
            .arg(k + 1)
            .arg(k);
    LOG(INFO) << text.toStdString();
    InsertRecord(text);
    if (memoryNotice.isEmpty()) memoryNotice = text;
    numCamera = k;
    break;
  }
  for (int k = numCamera; k < kMaxCameras; ++k)
    if (isCameraOpen[k])
      LOG(INFO) << "camera " << k + 1 << " opened but its view is not in use (" << numCamera
                << " in use)";
}

void MoJuWizard::CreateChildWidgets() {
  // The sound player, the IO status bar and the child screens.
  pALSATools = new ALSATools(this);
  pIOStatusWidget = new IOStatusWidget(this);
  pIndexButton = new IndexButton(this);
  pDrawROIWidget = new DrawROIWidget(this, this);
  pWizardParaWidget = new WizardParaWidget(this);
  pHelpWidget = new HelpWidget(this);
  pNewUserWidget = new NewUserWidget(this);
  pWidgetChangeCamera = new WidgetChangeCamera(this);
  pOtherNetWidget = new OtherNetWidget(this);
  pOtherNetWidget->hide();
  // The platform client's product and reminder lists go to that dialog.
  if (gpNet) {
    gpNet->sessionHandler = [this](int session, const QString& body) {
      if (session == 14) pOtherNetWidget->cnt_reset_product(body);
      else if (session == 17) pOtherNetWidget->cnt_reset_remind(body);
    };
  }
  pCustomIONameWidget = new CustomIONameWidget(this);
  pCustomIONameWidget->init();
  pCustomIONameWidget->hide();
  // The beginner wizard previews the camera views in use.
  for (int k = 0; k < numCamera; ++k) pNewUserWidget->SetImagePtr(k, pCammer[k]);
  // The password box.
  gpPasswordBox = new PasswordBox(nullptr);
  // Every child screen starts hidden; the views are laid out.
  pNewUserWidget->hide();
  pHelpWidget->hide();
  pWizardParaWidget->hide();
  pDrawROIWidget->hide();
  pWidgetChangeCamera->hide();
  ChangeCammer();
}

void MoJuWizard::InstallHooks() {
  SetLostCameraHost(this);
  // Warning boxes wake the screen.
  WarnBox::SetShowHook([this] { WakeScreen(); });
  pIOStatusWidget->userLevel = [this] { return userLevel; };
  pIOStatusWidget->cycleTime = [this] { return cycleTime; };
  pIOStatusWidget->logOut = [this] { userLevel = UserLevel::Unlogged; };
  // Only the password box raises the level.
  PasswordBox::SetLevelSink([this](int level) { userLevel = level; });
  pWizardParaWidget->stopSound = [this] {
    if (pALSATools->isRunning()) pALSATools->isStop = true;
  };
  pWizardParaWidget->planDerived = [this](const DetectionPlan& plan) {
    isLeftMould = plan.LeftMouldOr(isLeftMould);
  };
  pWizardParaWidget->refreshSidePanel = [this] { pIndexButton->ShowHide(3); };
  SetSettingsDialogShownProbe(
      [this] { return pWizardParaWidget && pWizardParaWidget->isVisible(); });
  CammerRecong::currentDetection() = [this] { return curDetect; };
  CammerRecong::currentTrigSource() = [this] { return trigSource; };
  connect(pIndexButton->pStartStopButton, &QPushButton::clicked, this, &MoJuWizard::SlotStartStop);
  connect(pIndexButton->pTrig0Button, &QPushButton::clicked, this, &MoJuWizard::SlotManualTrig0);
  connect(pIndexButton->pTrig1Button, &QPushButton::clicked, this, &MoJuWizard::SlotManualTrig1);
  connect(pDrawROIWidget, &DrawROIWidget::reCheckRequested, this, &MoJuWizard::AreaReCheck);
}

void MoJuWizard::PrepareFolders() {
  auto make = [](const QString& path) {
    if (!QDir(path).exists()) HostActions::makePath(path);
  };
  auto testImageFolder = [](int c, int d) {
    return QStringLiteral("./originalimage//cammer%1%2").arg(c + 1).arg(d + 1);
  };
  for (int c = 0; c < numCamera && c < kMaxCameras; ++c) {
    for (int d = 0; d < kMaxDetections; ++d) {
      imageState[c][d] = ImageState::None;
      for (int kind = 0; kind < 2; ++kind) {  // NG, then OK
        alarmDir[c][d][kind].setPath(AlarmFolderPath(c, d, kind));
        make(alarmDir[c][d][kind].path());
      }
      make(CammerWidget::TemplateFolder(c, d));
      make(testImageFolder(c, d));
    }
  }
  // Temporary files of writes that a crash or power cut cut short, in every
  // folder the monitor writes into (those of cameras not in use included);
  // nothing writes yet.
  RemoveWriteLeftovers(QStringLiteral("."));
  for (int c = 0; c < kMaxCameras; ++c) {
    for (int d = 0; d < kMaxDetections; ++d) {
      RemoveWriteLeftovers(CammerWidget::TemplateFolder(c, d));
      RemoveWriteLeftovers(testImageFolder(c, d));
      for (int kind = 0; kind < 2; ++kind) RemoveWriteLeftovers(AlarmFolderPath(c, d, kind));
    }
  }
}

void MoJuWizard::AllocateResultImages() {
  for (int c = 0; c < numCamera; ++c) frameCount[c] = lastFrameCount[c] = fps[c] = 0;
  AllocateFailImageSlots(numCamera);  // a slot that cannot be had is logged and stays null
}

void MoJuWizard::CreateSimulationButtons() {
  void (MoJuWizard::*const simSlots[8])() = {
      &MoJuWizard::SlotSimulationTrigIn1, &MoJuWizard::SlotSimulationTrigIn2,
      &MoJuWizard::SlotSimulationTrigIn3, &MoJuWizard::SlotSimulationTrigIn4,
      &MoJuWizard::SlotSimulationTrigIn5, &MoJuWizard::SlotSimulationTrigIn6,
      &MoJuWizard::SlotSimulationTrigIn7, &MoJuWizard::SlotSimulationTrigIn8};
  const int lefts[4] = {10, 135, 260, 385};
  for (int k = 0; k < 8; ++k) {
    pSimTrigInButton[k] = new ColorButton(QStringLiteral("Input %1").arg(k + 1), this, 3);
    const int top = k < 4 ? gShowH - 400 : gShowH - 275;
    pSimTrigInButton[k]->setGeometry(lefts[k % 4], top, 120, 60);
    connect(pSimTrigInButton[k], &QPushButton::clicked, this, simSlots[k]);
    pSimTrigInButton[k]->hide();
  }
}
