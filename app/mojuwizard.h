#pragma once

#include <QDir>
#include <QRgb>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVector>
#include <QWidget>

#include <atomic>
#include <memory>

#include "cameras/alarmreviewhost.h"
#include "cameras/cameraviewhost.h"
#include "cameras/lostcamera.h"
#include "core/globals.h"
#include "core/oprecord.h"
#include "core/tickgrid.h"
#include "core/windowstates.h"
#include "widgets/keypadtarget.h"

class ALSATools;
class CammerWidget;
class ColorButton;
class CustomIONameWidget;
class DrawROIWidget;
class HelpWidget;
class IndexButton;
class IOStatusWidget;
class NewUserWidget;
class OtherNetWidget;
class QTimer;
class WidgetChangeCamera;
class WizardParaWidget;
class WorkerPool;

// The main window and inspection controller (gpWin): a frameless widget of
// the screen's size whose constructor performs the start-up of the monitor
// (update script, databases, settings, camera discovery, geometry, dialogs,
// IO board, camera views, child widgets, folders, image saver, record date,
// counters, first record entry), leaving the window built but not shown.
// It lives until the process ends.
//
// Thread: GUI thread only; other threads reach shared data through the
// globals guarded by the process mutexes. isCameraDisconnected is the one
// field written elsewhere (the MV connection callback, an SDK thread). At a
// trigger the cameras' engines run on the camera workers while the GUI
// thread waits for them (RunCameras); they touch no field of the window.
class MoJuWizard : public QWidget, public LostCameraHost, public AlarmReviewHost {
  Q_OBJECT
 public:
  explicit MoJuWizard(QWidget* parent = nullptr);
  // Stops the threads (StopThreads).
  ~MoJuWizard() override;

  // Ends the monitor's worker threads before the process ends: the cycle
  // is no longer re-armed, the cameras in use stop and close (their grab
  // threads end), the result-image thread finishes the images already
  // queued and ends, the IO board is no longer polled (the board keeps the
  // outputs it was last set to) and the sound player ends. Threads left
  // running would go on encoding images and waiting in the camera SDK while
  // the libraries they use are torn down. It runs when the application
  // object is destroyed (a post routine the constructor registers; the
  // monitor's and a test's application alike) and from the destructor;
  // calling it again does nothing more.
  // Thread: GUI thread.
  void StopThreads();

  // Time of day in 0.1 s since 1970 for a wall-clock time in ms, kept modulo
  // 2^32 as the trigger rules store it (computed in 64 bits, then cut to its
  // low 32 bits).
  static int TrigTimeTenths(qint64 msSinceEpoch);

  // The camera views' host (mojuwizard_viewhost.cpp): the fields below they
  // read and write, the side panel and the layout.
  QWidget* ViewParent() override;
  bool* CameraOpenFlag(int camera) override;
  std::atomic<bool>* CameraDisconnectedFlag() override;
  bool IsSafetyDoorShot() const override;
  int& ResultImageState(int camera, int d) override;
  int EditDetection() const override;
  void RestartDrawHint(int ms) override;
  IndexButton* SidePanel() override;
  int ScreenState() const override;
  int ShownCamera() const override;
  void ShowCameraFullScreen(int camera) override;
  int& DrawToolChoice() override;
  bool& DrawHandChoice() override;
  bool& CopyAreaChoice() override;
  int RunStateNow() const override;
  int CurrentDetection() const override;
  bool NewUserModeOn() const override;
  ViewScales Scales() const override;
  float DelayLeft() const override;
  int FramesPerSecond(int camera) const override;
  DrawROIWidget* AreaPage() override;
  CammerWidget* CameraView(int camera) override;
  void SetEditDetection(int d) override;
  void SetScreenState(int state) override;
  QWidget* IoStatusBar() override;
  int AskLogin() override;
  void GenerateArea(int d) override;
  void ResumeDetection() override;
  void NewUserLastStep() override;
  HelpWidget* HelpPages() override;
  QWidget* NewUserWizard() override;

  // The lost-camera handling's host (mojuwizard_viewhost.cpp).
  bool DetectionStopped() const override;
  CammerWidget* LostCameraView(int camera) override;
  void ForgetFrameTaken(int camera) override;
  void RestartStallCount(int camera) override;
  void StartSerialCheck(int rounds, int intervalMs) override;
  void StopSerialCheck() override;

  // The alarm review's host (mojuwizard_viewhost.cpp).
  int ReviewLogin() override;
  void ResetRunResults() override;
  void DecideDetection() override;
  QDir ResultFolder(int camera, int d, bool ok) const override;

  // --- fields, in declaration order ---
  CammerWidget* pCammer[kMaxCameras] = {};
  DrawROIWidget* pDrawROIWidget = nullptr;
  WizardParaWidget* pWizardParaWidget = nullptr;
  IOStatusWidget* pIOStatusWidget = nullptr;
  IndexButton* pIndexButton = nullptr;
  HelpWidget* pHelpWidget = nullptr;
  NewUserWidget* pNewUserWidget = nullptr;
  WidgetChangeCamera* pWidgetChangeCamera = nullptr;
  ALSATools* pALSATools = nullptr;
  CustomIONameWidget* pCustomIONameWidget = nullptr;
  ColorButton* pSimTrigInButton[8] = {};
  int showCamera = 0;
  bool isNoInputWarn = false;
  bool isCameraOpen[kMaxCameras] = {};
  QDir alarmDir[kMaxCameras][kMaxDetections][2];
  OperationRecord record;  // the operation record ("RECORD.db", "./RECORD", "time.txt")
  QDir& recordDir;         // record.recordDir
  QString& recordDate;     // record.recordDate
  QTimer* pRunTimer = nullptr;
  QTimer* pTsCalibrateTimer = nullptr;
  QTimer* pShowTimer = nullptr;
  QTimer* pInCheckTimer = nullptr;
  QTimer* pDrawHintTimer = nullptr;
  int stallSeconds[kMaxCameras] = {};
  QTimer* pDelayTimer[kMaxDetections] = {};
  float delayLeft[kMaxDetections] = {};
  QTimer* pOutNgTimer = nullptr;
  QTimer* pNotAllowCloseTimer = nullptr;
  QTimer* pNotAllowThimbleTimer = nullptr;
  QTimer* pLogoutTimer = nullptr;
  QTimer* pCheckDateTimer = nullptr;
  QTimer* pCheckSNTimer = nullptr;
  int checkSNRounds = 0;
  QTimer* pFpsTimer = nullptr;
  // Per camera: frames taken over by the cycle (one per new frame copied).
  int frameCount[kMaxCameras] = {};
  int lastFrameCount[kMaxCameras] = {};
  int fps[kMaxCameras] = {};
  QTimer* pLcdTimer = nullptr;
  int isLcdOff = 0;
  int manualTrig = 0;
  int pendingMask[kMaxDetections] = {};
  bool isCountAll[kMaxCameras] = {};
  bool isCountFail[kMaxCameras] = {};
  int imageState[kMaxCameras][kMaxDetections] = {};
  QVector<QRgb>* pGrayTable = nullptr;
  int curDetect = 0;
  int editDetect = 0;
  int drawTool = DrawTool::None;
  KeypadTarget pCurEdit;  // the keypads' target, an Edit (null once it is destroyed)
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  float zoomX = 1.0f;
  float zoomY = 1.0f;
  int runState = RunState::Detecting;
  int displayState = DisplayState::Live;
  int userLevel = UserLevel::Unlogged;
  int isNewUserMode = 0;
  int isLeftMould = 1;
  int isSafetyDoorShot = 0;
  bool isSaveTestImages = false;
  bool isCopyArea = false;
  bool isDrawHand = false;
  bool isAreaGroupAlarm[4] = {};
  int reCheckLeft[kMaxDetections] = {};
  int isReCheckPending = 0;
  QSqlDatabase dbRecord;  // "dbRecord", the handle of record's connection
  QSqlDatabase dbIn;      // "dbIn", "PARAM.db"
  QSqlQuery paramQuery;   // on dbIn
  QSqlDatabase dbT;       // "dbT", "SN.db"
  QSqlQuery snQuery;      // on dbT
  int cycleTime = 0;      // 0.1 s
  int lastTrigTime = 0;   // 0.1 s since 1970, modulo 2^32
  int isTsCalibrate = 0;
  qint64 alarmStartMs = 0;
  OtherNetWidget* pOtherNetWidget = nullptr;
  int trigSource = TrigSource::None;
  int simInput = -1;
  int nextInput = -1;
  bool isManualShot = false;
  std::atomic<bool> isCameraDisconnected{false};

  // Per camera: the monotonic time (MonotonicMs) at which the cycle last
  // took over a frame, kNoFrameTaken while none was taken since the camera
  // opened (set so by the lost-camera handling when it closes and reopens
  // the cameras). A detection, re-check or resampling judges a frame only
  // while it is at most kFreshFrameMs old (no-camera mode: always).
  static constexpr qint64 kNoFrameTaken = -1;
  static constexpr qint64 kFreshFrameMs = 1000;
  qint64 frameTakenMs[kMaxCameras] = {kNoFrameTaken, kNoFrameTaken, kNoFrameTaken, kNoFrameTaken,
                                      kNoFrameTaken, kNoFrameTaken, kNoFrameTaken, kNoFrameTaken};
  // Milliseconds on the steady clock (never set back).
  static qint64 MonotonicMs();
  // Nanoseconds on the same clock.
  static qint64 MonotonicNs();
  // The wait until the next 3 ms pass is due; counts the pass just ended,
  // unless it was offGrid (an input change started it between two due times).
  int NextPassWaitMs(bool offGrid = false);
  // When the delay of a detection last started, on the MonotonicNs clock
  // (0 before any). GUI thread.
  qint64 DelayStartNs(int detection) const {
    return detection >= 0 && detection < kMaxDetections ? delayGrid_[detection].startNs() : 0;
  }

  // Runs detection j (as TimerUp and the re-checks pass it) on every camera
  // of cameraMask (bit c: camera c below numCamera), with the effects of
  // RunAlgorithm on each, in camera order. The position correction and the
  // tests of the cameras that are judged run side by side, one camera each,
  // on the camera workers and this thread, which runs nothing else until
  // the last has ended (the engine's data of a camera is touched by one
  // thread alone meanwhile); what precedes them (pending mask, frame age, test
  // image, resampling) and what follows (view frame, records, log lines,
  // shot results, NG outputs, counters, area groups, recent NG frames,
  // repaints) is done here, camera after camera, as a run of one camera
  // after the other does it. The frame ages of the batch are judged before
  // any engine runs: once the cameras are lost none of the batch is judged.
  // GUI thread.
  void RunCameras(int cameraMask, int detection);
  // Workers the window starts for `cameras` cameras in use on `cores`
  // cores: two for every camera but the one the GUI thread runs, at most
  // one for every core beside the GUI thread's.
  static int CameraWorkerCount(int cameras, int cores);
  // The camera workers are woken this long before a counted-down detection
  // is due, and poll for its batch for at most kPreWakePollMs from then (a
  // sleeping processor of a virtual machine takes some milliseconds to
  // start a woken thread). Delays of 0 and re-checks have no lead.
  static constexpr int kPreWakeLeadMs = 4;
  static constexpr int kPreWakePollMs = 10;
  // Wakes one camera worker for every camera in use, polling for
  // kPreWakePollMs (one more than the jobs besides the GUI thread's: the
  // GUI thread may share a processor with one of them; the batch then goes
  // to them alone; nothing with fewer than two cameras
  // or once the workers are stopped). What the delay countdown calls
  // kPreWakeLeadMs before its detection. GUI thread.
  void PreWakeCameraWorkers();
  // Pre-wakes made since the start, and the time of the last (MonotonicNs
  // clock, 0 before any). GUI thread.
  int PreWakeCount() const { return preWakes_; }
  qint64 LastPreWakeNs() const { return lastPreWakeNs_; }
  // The camera workers (null once StopThreads has ended them: RunCameras
  // then runs the engines on the GUI thread).
  const WorkerPool* CameraWorkers() const { return cameraWorkers_.get(); }

  // Set when the start-up had to fit the template library to the memory
  // (gTempNum below WizardPara::maxTemplates): the reason, shown to the
  // operator once the start-up message is gone.
  QString memoryNotice;

 public slots:
  // Inspection cycle.
  void Run();
  // The IO thread brought a changed input word (queued from it): the pass
  // waiting for the cycle's 3 ms period runs at once, so an edge is read
  // and answered without that wait. Only the ordinary wait between passes
  // is cut short: not the start-up's first wait, the lost-camera wait or a
  // re-check's passes, and never a pass that is running (its timer is armed
  // again only at its end).
  void InputsArrived();
  void RunAlgorithm(int camera, int detection);
  void TimerUp(int detection);
  void TimerUp0();
  void TimerUp1();
  void TimerUp2();
  void TimerUp3();
  void TimerUp4();
  void TimerUp5();
  void TimerUp6();
  void TimerUp7();
  void CheckNG();
  void ReCheck();
  void BackTrain();
  void TimerShow();
  void OutTimerOutNG();
  void OutTimerNotAllowClose();
  void OutTimerNotAllowThimble();
  // Run control. StartDetect clears every output (clamping stays forbidden
  // when clampForbidden) and publishes the result as one word, so the board
  // never drives the cleared word in between.
  void StartDetect(bool clampForbidden = false);
  void StopDetect();
  void SetStopDetect();
  void ResetRun();
  void InCheck();
  void SlotStartStop();
  void SlotReTrain();
  void SlotManualTrig(int detection);
  void SlotManualTrig0();
  void SlotManualTrig1();
  void SlotSimulationTrigIn1();
  void SlotSimulationTrigIn2();
  void SlotSimulationTrigIn3();
  void SlotSimulationTrigIn4();
  void SlotSimulationTrigIn5();
  void SlotSimulationTrigIn6();
  void SlotSimulationTrigIn7();
  void SlotSimulationTrigIn8();
  // Operation record and counters (forwarded to the core objects).
  void InsertRecord(QString text);
  void ClearRecord();
  void FLushAll();
  void SlotCheckDate();
  void CountRead();
  void CountWrite();
  // Panel devices, screen saver, logout and touch calibration.
  void TimerLogout();
  void TimerLCD();
  void TSClibrate();
  void SlotFPS();
  void LCDOnOff(int on);
  void LEDOnOff(int led, int on);
  // View layout and pages.
  void ChangeCammer();
  void SlotHelp();
  void SlotNewUser();
  void SlotReturn();
  void SlotDrawHint();
  void SlotNewUserLastStep();
  int CheckPassword();
  void CheckArea(bool flag = false);
  bool CheckRoot();
  void SlotSystemPara();
  void SlotAdjustArea();
  // Automatic area of the shown camera's edit block.
  void AutogenerationRegion(int detection);
  // Serial check after a camera restart (pCheckSNTimer).
  void ChecSN();
  // The area page's re-detection of an alarm ("Re-detected", also pressed by
  // the safety door during the alarm): re-runs the alarm's detection on the
  // cameras that take part and decides with CheckNG.
  void AreaReCheck();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Start-up helpers (mojuwizard_startup.cpp).
  // Opens the three databases (PARAM.db, RECORD.db, SN.db); one that cannot be used is
  // logged, kept aside and restored at once, and its message and reboot are
  // left to ConfirmRestoredDatabases.
  void OpenDatabases();
  // After the IO board is polled with clamping forbidden: for each database
  // restored by OpenDatabases, its English message until confirmed, then the
  // reboot.
  void ConfirmRestoredDatabases();
  // After the settings load: settings rows that exist but could not be read
  // are logged, recorded once and shown once the start-up has ended.
  void ReportUnreadableSettings();
  void CreateEarlyTimers();
  void FitViewMemory();
  void BuildCameraViews();
  void CheckCameraCount();
  void CreateChildWidgets();
  void InstallHooks();
  void PrepareFolders();
  void AllocateResultImages();
  void CreateSimulationButtons();

  // Panel devices (mojuwizard_slots.cpp): a warning box or the NG alarm
  // wakes the screen: when the backlight is off, it goes on and the
  // screen-saver countdown starts again.
  void WakeScreen();

  // Inspection cycle (mojuwizard_cycle.cpp).
  void TakeFrames();
  // Cameras of mask (bit c: camera c) whose newest frame is older than
  // kFreshFrameMs make the cameras lost (CameraCheck) before a detection,
  // re-check or resampling judges any of them. No-camera mode: nothing.
  void DeclareStaleCamerasLost(int mask, int detection);
  // Whether camera's current frame may be judged by detection d now: always
  // in the no-camera mode; never while the cameras are lost or before a
  // frame was taken since the camera opened; a frame too old makes the
  // cameras lost. A refusal is logged.
  bool FrameJudgeable(int camera, int detection);
  void TakeTriggerTime();
  bool AnyDelayRunning() const;
  void ScanInputs();
  void ApplyModeRule(int input);
  void StartCycle(int input);
  void MouldCheck(int input);
  void StartDelays(int input);
  void ChainStep(int input);
  void CutChain(int input);
  void StartDetection(int t);
  // One tick of delay timer j: TimerUp(j), then, while the countdown goes
  // on, the timer is armed for the next tick on the grid of its start.
  void DelayTick(int j);
  // When the next tick of detection j's countdown runs the detection: arms
  // the pre-wake of the camera workers kPreWakeLeadMs before it is due.
  void ArmPreWake(int j);
  // Detection run and decision (mojuwizard_detect.cpp, mojuwizard_decision.cpp).
  // The parts of a camera's run in a batch (RunCameras).
  enum class RunStep { Nothing, Repaint, Refused, Engine };
  RunStep BeginRun(int camera, int d, int k);
  void RefuseRun(int camera, int d, int k);
  void FinishRun(int camera, int d, int k);
  void LogUnjudged(int camera, int d) const;
  void SetNgOutputs(int camera, int k);
  void FlagAreaGroups(int camera, int d);
  void RecordAlarm();
  void LeaveAlarm(int k);
  void FinalNgReport(int k);
  void RaiseAlarm();
  void ShowResult(bool ng);
  void StartReleaseWindows(int k, bool ng);
  void SettleResultImages(int k);
  void QueueResultImages();

  // Databases restored by OpenDatabases: message entry and the wait between
  // the restore and the reboot (ms), in the order found.
  struct RestoredDatabase {
    int entry;
    int settleMs;
  };
  QList<RestoredDatabase> restoredDatabases_;

  // Per camera: a frame was taken over in this pass of Run.
  bool newFrame_[kMaxCameras] = {};
  // Per camera: SlotFPS logged the beginning of a stall not yet over.
  bool stallLogged_[kMaxCameras] = {};
  // Delay in 100 ms units given to the last detection started (kept across
  // cycles: the mould detection's delay counts on from the product's).
  int lastDelay_ = 0;
  // Per detection: the due times of its delay ticks, from the start of its
  // countdown.
  TickGrid delayGrid_[kMaxDetections];
  TickGrid passGrid_;  // due times of the 3 ms passes (GUI thread)
  // pRunTimer is armed for the wait between two of the cycle's passes (not
  // the start-up's first wait nor the lost-camera wait), however long the
  // grid makes it.
  bool passPaced_ = false;
  bool passOffGrid_ = false;  // the next pass is started by an input change
  // The camera workers, started once (after the camera count is known) and
  // ended by StopThreads.
  std::unique_ptr<WorkerPool> cameraWorkers_;
  int preWakes_ = 0;
  qint64 lastPreWakeNs_ = 0;
};

extern MoJuWizard* gpWin;
