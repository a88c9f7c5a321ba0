#include "app/mojuwizard.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <string>

#include <glog/logging.h>

#include "cameras/cameradevice.h"
#include "cameras/cameradiscovery.h"
#include "cameras/camerasdk.h"
#include "cameras/cammerwidget.h"
#include "cameras/framecopy.h"
#include "core/alsatools.h"
#include "core/controlport.h"
#include "core/detectionplan.h"
#include "core/lanstr.h"
#include "core/operatornotice.h"
#include "core/savefailimage.h"
#include "core/timerintervals.h"
#include "core/updatescript.h"
#include "core/wizardpara.h"
#include "core/workerpool.h"
#include "detection/enginethreads.h"
#include "network/network.h"
#include "widgets/colorbutton.h"
#include "widgets/keypads.h"
#include "widgets/messagebox.h"
#include "widgets/operatornoticeboxes.h"
#include "widgets/passwordbox.h"

MoJuWizard* gpWin = nullptr;

namespace {

// The window whose threads end when the application object goes.
MoJuWizard* gStopAtExit = nullptr;

// One file-log line: the camera workers and the processors they are bound to.
void LogCameraWorkers(const WorkerPool& pool) {
  std::string bound;
  for (int i = 0; i < pool.size(); ++i)
    bound += (i ? " " : "") +
             (pool.processorOf(i) < 0 ? std::string("-") : std::to_string(pool.processorOf(i)));
  LOG(INFO) << "camera workers: " << pool.size() << (pool.size() ? ", on processors " : "")
            << bound;
}
void StopThreadsAtExit() {
  if (gStopAtExit) gStopAtExit->StopThreads();
}

constexpr int kConfirmEntry = 121;
constexpr int kInitializingEntry = 133;
constexpr int kReadyEntry = 150;
constexpr int kFirstRunMs = 5;
constexpr int kCheckDateMs = 60000;
constexpr int kFpsMs = 1000;

}  // namespace

qint64 MoJuWizard::MonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

qint64 MoJuWizard::MonotonicNs() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

int MoJuWizard::CameraWorkerCount(int cameras, int cores) {
  return std::clamp(std::min(2 * (cameras - 1), cores - 1), 0, 2 * (kMaxCameras - 1));
}

int MoJuWizard::TrigTimeTenths(qint64 msSinceEpoch) {
  // seconds x 10 + microseconds / 100000, in 64 bits, then its low 32 bits.
  const qint64 tenths = msSinceEpoch / 1000 * 10 + (msSinceEpoch % 1000) / 100;
  return static_cast<int>(static_cast<quint32>(quint64(tenths) & 0xFFFFFFFFu));
}

// The start-up of the monitor, in its fixed order: the settings are loaded
// before anything reads them, gpWin is set before the camera views write
// isCameraOpen through it, the geometry is derived before any image buffer
// is allocated, the result-image slots exist before the saver starts, and
// the operation record is open before its first entry.
MoJuWizard::MoJuWizard(QWidget* parent)
    : QWidget(parent), recordDir(record.recordDir), recordDate(record.recordDate) {
  // The members held by value exist; this is the window.
  gpWin = this;
  // Its worker threads end before the libraries they use are torn down:
  // when the application object goes, whether or not its event loop ran.
  gStopAtExit = this;
  qRemovePostRoutine(StopThreadsAtExit);
  qAddPostRoutine(StopThreadsAtExit);
  // Frameless, the size of the default screen.
  setWindowFlags(Qt::CustomizeWindowHint);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  gShowW = screen.width();
  gShowH = screen.height();
  setFixedSize(gShowW, gShowH);
  // A pending program update.
  UpdateScript::RunPending();
  // Start values of the window's state.
  gpWPara = nullptr;
  drawTool = DrawTool::None;
  pCurEdit = nullptr;
  runState = RunState::Detecting;
  zoomX = zoomY = 1.0f;
  userLevel = UserLevel::Unlogged;
  displayState = DisplayState::Live;
  curDetect = editDetect = 0;
  isReCheckPending = 0;
  isSaveTestImages = isCopyArea = isDrawHand = false;
  pWizardParaWidget = nullptr;
  isNoInputWarn = false;
  isNewUserMode = isTsCalibrate = isSafetyDoorShot = isLcdOff = 0;
  isCameraDisconnected = false;
  for (int& mask : pendingMask) mask = 0;
  // Touch calibration, logout and screen-saver timers.
  CreateEarlyTimers();
  // The warning boxes (their buttons carry the Chinese text until the
  // language in force is known, below).
  gpWarnBox = new WarnBox(nullptr);
  gpLostCameraWarnBox = new LostCameraWarnBox(nullptr);
  // Warnings of the start-up's parts wait for its end.
  OperatorNotice::BeginStartup();
  // The databases: PARAM.db, RECORD.db, SN.db; a damaged one is restored at
  // once and told once the IO board is polled.
  OpenDatabases();
  // The settings in force.
  gpWPara = new WizardPara;
  gpWPara->LoadDatafromFile();
  ReportUnreadableSettings();
  isLeftMould = WizardPara::LoadedPlan().LeftMouldOr(isLeftMould);
  // The settings dialog's copy.
  gpWParaBak = new WizardPara;
  // The detection evaluated first.
  if (gpWPara->machineMode == MultiDetect) curDetect = gDNum - 1;
  else if (gpWPara->enableProductDetect == 0) curDetect = 1;
  // Working values into their globals.
  gTempNum = gpWPara->maxTemplates;
  gPicNumNG = gpWPara->ngImageKeep;
  gPicNumOK = gpWPara->okImageKeep;
  gisCOM = gpWPara->ioPort;
  gisGrayHue = gpWPara->enableGrayChannel;
  gisCut = 1 - gpWPara->prohibitOptimize;
  gisColor = gpWPara->enableColorCamera;
  // Camera discovery (GigE address repair first) and working resolution.
  CheckCameraID();
  // OpenCV's own threads for the cameras that will run side by side, set
  // before any camera thread uses OpenCV.
  UseOpenCvThreadsFor(gCameraID == static_cast<int>(CameraSdk::None) ? 2 : gFindCamera);
  // Image geometry.
  gImageLen = gImageW * gImageH;
  scaleX = gShowAW = float(gShowW) / float(gImageW);
  scaleY = gShowAH = float(gShowH) / float(gImageH);
  gColorLen = gisColor ? 4 * gImageLen : gImageLen;
  // The start-up message, in the language now in force.
  gpWarnBox->pConfirmButton->setText(LanStr(kConfirmEntry));
  gpLostCameraWarnBox->pConfirmButton->setText(LanStr(kConfirmEntry));
  gpWarnBox->setText(LanStr(kInitializingEntry));
  gpWarnBox->show();
  // The question box and the keypads; operator notices of the other
  // parts go to the boxes from now on.
  gpChooseBox = new ChooseBox(nullptr);
  gpNumPad = new NumberInput(nullptr);
  gpNumCharPad = new NumCharInput(nullptr);
  NumberInput::SetWindowRepaint([] {
    if (gpWin) gpWin->update();
  });
  InstallOperatorNoticeBoxes();
  // The IO board; clamping stays forbidden during the start-up. Only now
  // may a start-up box wait for the operator: the board is polled.
  gpControlIO = new ControlPort;
  gpControlIO->IOSetOut(IoOutput::Clmp, 1);
  gpControlIO->IOFlashOut();
  ConfirmRestoredDatabases();
  // Grey colour table for 8-bit images.
  pGrayTable = new QVector<QRgb>(GreyColourTable());
  // The camera views and the camera count; the camera workers: two for
  // every camera in use but the one the GUI thread runs (WorkerPool wakes
  // twice as many as it has jobs), as far as there are cores beside the
  // GUI thread's, each bound to a processor of its own so that a trigger's
  // jobs start together.
  BuildCameraViews();
  CheckCameraCount();
  cameraWorkers_ =
      std::make_unique<WorkerPool>(CameraWorkerCount(numCamera, QThread::idealThreadCount()),
                                   "camera worker", WorkerPool::Placement::OwnProcessor);
  LogCameraWorkers(*cameraWorkers_);
  // One camera full screen, else the grid.
  showCamera = numCamera == 1 ? 0 : numCamera;
  // Child widgets, hooks, layout.
  CreateChildWidgets();
  InstallHooks();
  // Result, template and test image folders.
  PrepareFolders();
  // The cycle's timers: pass, input time-out, drawing hint, delays.
  pRunTimer = new QTimer(this);
  pRunTimer->setSingleShot(true);
  connect(pRunTimer, &QTimer::timeout, this, &MoJuWizard::Run);
  // A changed input word starts the waiting pass at once.
  connect(gpControlIO->pIOThread, &IOThread::inputsChanged, this, &MoJuWizard::InputsArrived,
          Qt::QueuedConnection);
  // The delays, the no-input time-out and the output windows and pulses run
  // on precise timers (a coarse one may fire 5 % early or late).
  pInCheckTimer = new QTimer(this);
  pInCheckTimer->setTimerType(Qt::PreciseTimer);
  connect(pInCheckTimer, &QTimer::timeout, this, &MoJuWizard::InCheck);
  pDrawHintTimer = new QTimer(this);
  connect(pDrawHintTimer, &QTimer::timeout, this, &MoJuWizard::SlotDrawHint);
  void (MoJuWizard::*const timerUp[kMaxDetections])() = {
      &MoJuWizard::TimerUp0, &MoJuWizard::TimerUp1, &MoJuWizard::TimerUp2, &MoJuWizard::TimerUp3,
      &MoJuWizard::TimerUp4, &MoJuWizard::TimerUp5, &MoJuWizard::TimerUp6, &MoJuWizard::TimerUp7};
  for (int j = 0; j < kMaxDetections; ++j) {
    pDelayTimer[j] = new QTimer(this);
    pDelayTimer[j]->setTimerType(Qt::PreciseTimer);
    connect(pDelayTimer[j], &QTimer::timeout, this, timerUp[j]);
  }
  // The result-image slots, then the image saver.
  AllocateResultImages();
  gpSaveFialImageThread = new SaveFialImageThread;
  gpSaveFialImageThread->start(QThread::InheritPriority);
  // Result display and output pulse timers.
  pShowTimer = new QTimer(this);
  connect(pShowTimer, &QTimer::timeout, this, &MoJuWizard::TimerShow);
  pOutNgTimer = new QTimer(this);
  pOutNgTimer->setTimerType(Qt::PreciseTimer);
  connect(pOutNgTimer, &QTimer::timeout, this, &MoJuWizard::OutTimerOutNG);
  pNotAllowCloseTimer = new QTimer(this);
  pNotAllowCloseTimer->setTimerType(Qt::PreciseTimer);
  connect(pNotAllowCloseTimer, &QTimer::timeout, this, &MoJuWizard::OutTimerNotAllowClose);
  pNotAllowThimbleTimer = new QTimer(this);
  pNotAllowThimbleTimer->setTimerType(Qt::PreciseTimer);
  connect(pNotAllowThimbleTimer, &QTimer::timeout, this, &MoJuWizard::OutTimerNotAllowThimble);
  // The record folder "./RECORD".
  record.PrepareRecordDir();
  // Date check and serial check timers.
  pCheckDateTimer = new QTimer(this);
  connect(pCheckDateTimer, &QTimer::timeout, this, &MoJuWizard::SlotCheckDate);
  pCheckSNTimer = new QTimer(this);
  pCheckSNTimer->setInterval(1000);
  connect(pCheckSNTimer, &QTimer::timeout, this, &MoJuWizard::ChecSN);
  // Record date, daily rotation.
  record.LoadRecordDate();
  // Detection starts (every output cleared and published).
  StartDetect();
  // No area group in alarm, no manual shot pending; the window filters its
  // own events.
  for (bool& group : isAreaGroupAlarm) group = false;
  manualTrig = gDNum;
  isManualShot = false;
  installEventFilter(this);
  // The start-up message goes, the cycle and the date check start.
  gpWarnBox->hide();
  pRunTimer->start(kFirstRunMs);
  pCheckDateTimer->start(kCheckDateMs);
  if (!memoryNotice.isEmpty()) OperatorNotice::WarnAfterStartup(memoryNotice);
  // The start-up record.
  InsertRecord(LanStr(kReadyEntry).arg(numCamera));
  dbRecord = record.database();  // the record (re)opened its connection by now
  // The frame rates are counted every second.
  pFpsTimer = new QTimer(this);
  connect(pFpsTimer, &QTimer::timeout, this, &MoJuWizard::SlotFPS);
  pFpsTimer->start(kFpsMs);
  // The MV SDK's version goes to the record.
  if (gCameraID == static_cast<int>(CameraSdk::Mv)) InsertRecord(CameraSdkVersionText());
  // Cycle time and the time of the last cycle start.
  cycleTime = 0;
  lastTrigTime = TrigTimeTenths(QDateTime::currentMSecsSinceEpoch());
  // The counters are read back; the cameras' frame speed is set.
  CountRead();
  CameraSetSpeed();
  // The shared-video description to the platform.
  if (CNT_Net::MaySend(true)) gpNet->CNT_SendMemoryInfo();
  // The screen saver counts down when one is set.
  if (gpWPara->screenSaverTime > 0)
    pLcdTimer->start(TimerIntervals::ScreenSaverMs(gpWPara->screenSaverTime));
  // The boxes and keypads belong to the window (and stay windows).
  AdoptBox(gpWarnBox, this);
  AdoptBox(gpChooseBox, this);
  AdoptBox(gpNumPad, this);
  AdoptBox(gpNumCharPad, this);
  AdoptBox(gpPasswordBox, this);
  // No input chained to a next detection, no simulated input.
  nextInput = -1;
  simInput = -1;
  // Simulation buttons "Input 1".."Input 8", hidden.
  CreateSimulationButtons();
  // The warnings kept during the start-up, now that the boxes belong to the
  // window (adopting a box hides it) and nothing covers them.
  OperatorNotice::EndStartup();
}

MoJuWizard::~MoJuWizard() {
  SetLostCameraHost(nullptr);
  PasswordBox::SetLevelSink(nullptr);
  if (gStopAtExit == this) {
    qRemovePostRoutine(StopThreadsAtExit);
    gStopAtExit = nullptr;
  }
  StopThreads();
}

void MoJuWizard::StopThreads() {
  if (pRunTimer) pRunTimer->stop();
  for (CammerWidget* view : pCammer) {
    if (!view) continue;
    view->CameraStop();
    view->CameraClose();
  }
  if (gpSaveFialImageThread) {
    gpSaveFialImageThread->requestInterruption();
    gpSaveFialImageThread->wait();
  }
  if (gpControlIO) gpControlIO->StopPolling();
  if (pALSATools) pALSATools->StopPlayer();
  cameraWorkers_.reset();  // joins the camera workers (no batch runs: this is the GUI thread)
}
