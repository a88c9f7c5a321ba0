/*
 * Defines the process-wide state with its start-up values; the mutex pointers stay null until
 * CreateProcessMutexes runs, so nothing may lock through them earlier.
 */
#include "core/globals.h"

#include <QMutex>

#include "core/iowords.h"

int gfLED = -1;
QMutex* pMutex = nullptr;
QMutex* pMutexIO = nullptr;
QMutex* pMutexSaveFail = nullptr;
bool isImageFill[kMaxCameras] = {};
int gLan = 0;
WizardPara* gpWPara = nullptr;
WizardPara* gpWParaBak = nullptr;

int gTempNum = 1;
int gPicNumNG = 0;
int gPicNumOK = 0;
int gisCOM = 0;
int gisGrayHue = 0;
int gisCut = 0;
int gisColor = 0;

int gImageLen = 0;
int gColorLen = 0;
float gShowAW = 1.0f;
float gShowAH = 1.0f;

int numCamera = 0;
int gFindCamera = 0;
std::atomic<int> gCameraID{0};
int gCamNO[kMaxCameras] = {0, 1, 2, 3, 4, 5, 6, 7};
char gSerialNB[kMaxCameras][100] = {};
int gisLost = 0;
int gLost = 0;
int gSource = -1;
QString gTempTime;

std::atomic<int> gDNum{2};
quint32 gAllNum[kMaxCameras] = {};
quint32 gFailNum[kMaxCameras] = {};
int gFromTrain = 0;
bool gisReTrain = false;
bool gisReShape = false;

IoWords gIoWords;
// Aliases, not copies: a write through either name changes the word inside gIoWords.
int& gDataIn = gIoWords.in;
int& gDataOut = gIoWords.out;
bool gisSafeDoorOpen = false;

void CreateProcessMutexes() {
  pMutex = new QMutex;
  // Borrowed from gIoWords, unlike the two mutexes allocated here, so it must never be deleted.
  pMutexIO = &gIoWords.mutex;
  pMutexSaveFail = new QMutex;
  for (bool& f : isImageFill) f = false;
}
