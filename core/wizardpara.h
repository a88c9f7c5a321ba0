#pragma once

#include <QString>
#include <QStringList>

#include <type_traits>

// The settings record: every system setting in one flat record of 32-bit
// integers and six 100-byte texts, stored in "PARAM.db", table sysparam.
// gpWPara is the record in force; gpWParaBak the copy the settings dialog edits.
// Plain data: a byte copy (or the implicit copy) is a valid record.
// Thread: written on the GUI thread only; other threads read single fields.

enum MachineMode { Standard = 0, TwoColor = 1, Turntable = 2, AutoParts = 3, MultiDetect = 4 };
enum MouldSide { LeftMold = 0, RightMold = 1, AllMolds = 2 };
// Input 3 stands in for input 0 (Open), 1 (Safety) or 2 (Back).
enum Input4Function { In4Rsv = 0, In4Open = 1, In4Safety = 2, In4Back = 3 };
// Logical output 0 (Clmp), 1 (Thim) or 2 (Alrm) is also driven on output bit 3.
enum Output4Function { Out4Rsv = 0, Out4Clmp = 1, Out4Thim = 2, Out4Alrm = 3 };
enum VideoType { NoVideo = 0, ScreenImage = 1, CameraImage = 2 };
enum CutMode { CutAll = 0, CutSelf = 1 };

constexpr int kParaTextLen = 100;  // bytes of a text field, NUL included

struct DetectionPlan;  // core/detectionplan.h

class WizardPara {
 public:
  WizardPara();
  ~WizardPara() = default;

  // --- per camera position (0..7) ---
  int exposeTime[8];  // exposure, ms
  int adjustPlus[8];  // analogue gain
  int sharp[8];       // sharpness
  int contrast[8];    // contrast
  int gamma[8];       // gamma
  // --- per detection (0..7) ---
  int trigInDelay[8];    // trigger to detection i, 100 ms units
  int detectTrigger[8];  // derived: logical input starting detection i; -1 none; 255 either
                         // mould-side input
  int inputInvert[9];    // not stored: per logical input, non-zero inverts its level
  int outInitState[9];   // per logical output: 1 inverts the driven level
  int semiAuto;          // semi-automatic machine: input 2 triggers the mould detection
  int detectEnabled[8];  // derived: detection i is in use
  int sameParamsBothDetections;
  int stopClampOnStopDetect;
  int motionCorrection;  // position correction: 0 on, -1 off
  int cutThimbleOnClamp;
  int isPswUsed;
  int enableScreenAlert;  // alarm sound on NG
  int templateAutoUpdate;
  int enableProductDetect;
  int serialCount;   // derived: valid camera serials read from SN.db
  int maxTemplates;  // templates per detection, 1..50
  int ngImageKeep;
  int okImageKeep;
  int screenSaverTime;  // minutes; 0 never
  int captureSpeed;
  int differenceMultiplier;  // 0..3
  int autoLogoutTime;        // seconds; 0 never
  int frontMoldTimeLen;      // not stored
  int reCheckCount;
  int thimblePulse;     // 100 ms units
  int moldPulse;        // 100 ms units
  int inputTimeoutLen;  // seconds without a trigger before the no-input warning
  int minimumSize;
  int minimumArea;
  int noThimbleControlInProd;
  int thimblePulseOnNgNoAlarm;
  int input4Function;  // Input4Function
  int cutClampAfterMoldOk;
  int cutThimbleAfterProdOk;
  int okNgOutputPulse;
  int pswForNoDetect;
  int pswForAddTemplate;
  int pswForIgnoreAlarm;
  int doorOpenClearsAlarm;
  int enableDefectDetect;
  int enableSpotDetect;
  int enableIgnoreArea;
  int enableManualEdit;
  int enableDisplayDetail;
  int safetyDoorTrigger;
  int enableOneNotMold;
  int autoGenerateArea;
  int output4Function;  // Output4Function
  int maxOffset;        // search margin of the shape match, pixels
  int templateIsNg;
  int showRoiRealtime;
  int showCavityNo;
  int lostCameraWarn;
  int ioPort;
  int enableColorCamera;
  int enableGrayChannel;
  int prohibitOptimize;
  int minSpot;
  int snapShot;
  int factoryParam;
  int machineMode;     // MachineMode in force since start-up
  int machineModeNew;  // MachineMode chosen in the settings dialog
  int mouldSide;       // MouldSide
  int preCut;          // 100 ms units
  int autoExposure;
  int autoWDR;
  int saveOkRecord;
  int blackPointsCheck;
  int whitePointsCheck;
  int similarityCheck;
  int rotationCorrection;  // degrees, 0 none
  int spare;               // value of every spare position
  char password[kParaTextLen];
  int enableNetwork;  // not stored
  int ip[4];
  int mask[4];
  int gateway[4];
  int cntNetEnable;
  char cntUseName[kParaTextLen];
  int videoType;  // VideoType
  int videoFps;   // 0..4 for 5, 10, 15, 20, 25 frames/s
  int cntNgVideo;
  int cntMsgEnable;
  char cntMsgTechName[kParaTextLen];
  char cntMsgTechNum[kParaTextLen];
  char cntProName[kParaTextLen];
  int cntProSerial;
  int cntProCavity;
  int cntProNum;
  char cntOperator[kParaTextLen];
  int volume;
  int customDetectNum;  // MultiDetect: detections, 2..8
  int customDetectSource[8];
  int customInputMap[8];
  int customCutMode[8];           // CutMode per trigger row
  int customDetectSourceCopy[8];  // derived
  int inputFunc[8];               // index into gInName
  int outputFunc[8];              // index into gOutName
  int ioCount;                    // derived
  // The maintenance password's settings (core/maintenancecode.h): never
  // shown, logged, recorded or sent.
  char maintenanceCode[kParaTextLen];  // 4 decimal digits
  int maintenanceHourOffset;           // 0..76

  // Storage in PARAM.db (table sysparam) through the connection "dbIn", and
  // the camera serials in SN.db through "dbT"; both opened by the main window.
  // GUI thread only.

  // Makes sure PARAM.db has a row of that name: inserts it with "0" when the
  // select finds none. False when a statement failed (logged).
  bool SaveChkDBItem(const QString& name);
  // Writes every settings row from this record and gLan in one transaction;
  // a missing row is inserted. On a failed statement the transaction is rolled
  // back, the failure logged and false returned: nothing is stored. Then, when
  // the platform link is up, pushes the configuration (CNT_SendParam).
  bool SaveDatatoFile();
  // Writes the one settings row name from this record (a missing row is
  // inserted), without the platform push; false when it is no settings row
  // or the statement failed (logged). The freed bytes of the old value are
  // zeroed in the file, as by every save.
  bool SaveRowToFile(const QString& name);
  // Reads every row, applies the range rules and the function fallback,
  // derives the detection plan (sets gDNum), sets the IO names (gaName) and
  // reads the camera serials (gSerialNB, serialCount). A damaged or missing
  // row is logged and never stops the load.
  void LoadDatafromFile();
  // Rows of the last LoadDatafromFile that exist, or may exist, in an open
  // database but could not be read: their select failed, or their value
  // holds a token that is not a 32-bit integer. Their settings kept the
  // values they had (select) or read 0 (token). The caller tells the
  // operator; a database that is not open gives no row here.
  static const QStringList& UnreadableRows();
  // Plan derived by the last LoadDatafromFile. The main window takes its
  // isLeftMould from it after the load:
  //   isLeftMould = WizardPara::LoadedPlan().LeftMouldOr(isLeftMould);
  // (the plan leaves the side open with both moulds inspected).
  static const DetectionPlan& LoadedPlan();
};

// The six text fields hold UTF-8 bytes, NUL-terminated, at most 99 bytes.
// SetParaText stores text cut at a character boundary and zero-fills the rest
// (the settings dialog compares all 100 bytes); ParaText reads it back.
void SetParaText(char (&field)[kParaTextLen], const QString& text);
QString ParaText(const char (&field)[kParaTextLen]);

static_assert(std::is_trivially_copyable<WizardPara>::value, "WizardPara is copied byte for byte");
