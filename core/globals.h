#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>

#include "platform/supportlib/supportglobals.h"

class QMutex;
class WizardPara;

// Fixed capacities of the monitor.
constexpr int kMaxCameras = 8;
constexpr int kMaxDetections = 8;
constexpr int kMaxRois = 50;
constexpr int kMaxPolygonPoints = 8096;
constexpr int kIoPoints = 9;

// Version text written to the file log at start-up and shown on the settings dialog.
inline constexpr const char* kVersionText = "13.61.27.3";

// ---- Process globals -------------------------------------------------------
// Unless noted, written on the GUI thread during start-up and read anywhere.

extern int gfLED;  // descriptor of the panel device in live host mode; -1 when it
                   // did not open or the device is simulated (PanelDevice)

extern QMutex* pMutex;                 // guards every camera's grab buffer and isImageFill
extern QMutex* pMutexIO;               // guards gDataIn and gDataOut (the lock of gIoWords)
extern QMutex* pMutexSaveFail;         // guards gpFailImage and gisSaveFail
extern bool isImageFill[kMaxCameras];  // a new frame waits in camera i's grab buffer (pMutex)

extern int gLan;  // language in force: 0 Chinese, 1 English

extern WizardPara* gpWPara;     // settings in force (written on the GUI thread only)
extern WizardPara* gpWParaBak;  // the copy the settings dialog edits

// Settings copied into globals at start-up.
extern int gTempNum;    // templates per detection
extern int gPicNumNG;   // NG images kept per folder
extern int gPicNumOK;   // OK images kept per folder
extern int gisCOM;      // IO board serial port index
extern int gisGrayHue;  // colour frames: 1 grey, 0 hue channel
extern int gisCut;      // 1 - prohibitOptimize: the sensor may be cropped
extern int gisColor;    // colour camera pipeline

// Image geometry, derived after camera discovery.
extern int gImageLen;  // gImageW * gImageH, pixels of a working image
extern int gColorLen;  // bytes of one frame: 4 * gImageLen in colour, else gImageLen
extern float gShowAW;  // gShowW / gImageW
extern float gShowAH;  // gShowH / gImageH

// Camera bookkeeping.
extern int numCamera;    // camera views in use
extern int gFindCamera;  // cameras found at start-up
// Camera SDK in use (CameraSdk): written on the GUI thread (discovery, the
// switch to the no-camera mode), read by the grab threads at every pass.
extern std::atomic<int> gCameraID;
extern int gCamNO[kMaxCameras];           // logical position of each camera
extern char gSerialNB[kMaxCameras][100];  // serial bound to each logical position
extern int gisLost;                       // non-zero while a camera is lost (GUI thread)
extern int gLost;          // camera-lost events since the counters were reset (GUI thread)
extern int gSource;        // what the views show while the area page is open (-1 none)
extern QString gTempTime;  // modification time of the template shown on the area page
                           // ("yyyy-MM-dd hh.mm.ss", empty when unknown); GUI thread

// Detections and counters.
// Detections in use: written on the GUI thread (settings load and commit),
// read by the image-saving thread at every step of its sweep.
extern std::atomic<int> gDNum;
extern quint32 gAllNum[kMaxCameras];   // cycles per camera
extern quint32 gFailNum[kMaxCameras];  // NG cycles per camera
extern int gFromTrain;                 // area editing in progress: the cycle skips its decision
extern bool gisReTrain;                // retrain every enabled detection at the next result display
extern bool gisReShape;                // re-learn detection 1's shape at the next result display

// IO words exchanged with the board (pMutexIO): the words of the monitor's
// block gIoWords (core/iowords.h), which the IO thread is handed.
extern int& gDataIn;   // input word of the last valid status frame
extern int& gDataOut;  // output word the IO thread sets on the board
// Set by the IO front end when the safety door opens, cleared at each cycle
// start; GUI thread only.
extern bool gisSafeDoorOpen;

// Creates the grab-buffer and image-slot mutexes, points pMutexIO at the
// lock of gIoWords and clears isImageFill; the process start-up
// calls it before anything locks them.
void CreateProcessMutexes();
