#pragma once

#include <QtGlobal>

#include <opencv2/core.hpp>

#include <functional>
#include <memory>
#include <vector>

#include "core/globals.h"
#include "core/zeroedpages.h"
#include "detection/roiblockmemory.h"

class CammerSingleton;
class CammerRecong;

constexpr int kDefectBoxes = 100;  // records per ROI: record 0 counts, 1..99 boxes
constexpr int kRecentNgFrames = 5;

// One defect box in image pixels, right and bottom exclusive. In record 0 of
// an ROI's array, left holds the number of boxes that follow (0..99).
struct DefectBox {
  qint32 left;
  qint32 top;
  qint32 right;
  qint32 bottom;
};

// The data of one camera view that the detection engine reads and writes:
// frames, templates, ignore-point bitmaps, ROI masks, the ROI blocks, the
// engine and the results of the last run. The camera view owns one holder
// for the life of the process and hands it to the engine; the holder owns
// every buffer, both ROI blocks and the engine.
//
// Buffers are sized from the geometry globals (gImageLen, gColorLen,
// gTempNum, gisColor), which must be set before the first allocation, and
// never reallocated, so pointers and matrix headers over them stay valid.
// They are zeroed pages (ZeroedPages): a page takes memory when it is first
// written. The frames are allocated with the holder's steps below; the
// template slots, the ignore bitmaps and the recent-NG frames only when
// they are first used, through TemplateSlot, IgnoreBitmap and RecentNgFrame,
// so a view holds them for the detections and templates in use and not for
// all eight detections and every slot. Until then their pointers
// (ppTemplate[d][s], pIgnoreMask[d], pRecentNg[d][k]) are null: readers go
// through the functions (or treat null as "nothing there": no ignored
// point). A failed allocation is logged and reported (null or false).
//
// Thread: GUI thread, except pGrabBuf, which the grab thread fills under pMutex.
class CameraViewData {
 public:
  explicit CameraViewData(int index);
  ~CameraViewData();
  CameraViewData(const CameraViewData&) = delete;
  CameraViewData& operator=(const CameraViewData&) = delete;

  // Buffers every view holds, also one whose camera did not open: the grab
  // buffer, the view frame (zeroed) and, in colour mode, the grey plane.
  bool AllocateFrames();
  // Buffers of a view in use: current and detection frames, difference
  // image and the slot tables of the template library (no slot valid; the
  // slots' frames, the ignore bitmaps and the recent-NG frames come on
  // first use).
  bool AllocateDetection();
  // Creates the live ROI block and loads it (building liveMask), the edit
  // block (not loaded) and then the engine, which trains every enabled
  // detection. Needs AllocateDetection() first; false when that or an
  // allocation failed.
  bool CreateDetection();

  // Makes template slot 0 of detection d the white rectangle on black that
  // stands in for a missing template 0 (x from gImageW/4 to 3*(gImageW/4),
  // y likewise, inclusive), valid and counted.
  void MakeDefaultTemplate(int d);
  // The same, with the picture drawn when slot 0 is first used
  // (TemplateSlot): valid and counted now.
  void UseDefaultTemplate(int d);

  // Frame of template slot s of detection d (gColorLen bytes), allocated
  // zeroed on first use; a pending default template 0 is drawn then. Null
  // when d or s is out of range, the tables are missing or memory runs out.
  uchar* TemplateSlot(int d, int s);
  // Ignore-point bitmap of detection d (gImageLen bytes), allocated zeroed
  // (no ignored point) on first use; null out of range or out of memory.
  uchar* IgnoreBitmap(int d);
  // Drops the ignore bitmap of detection d: no ignored point, no memory.
  void ClearIgnoreBitmap(int d);
  // Frame k of the recent-NG ring of detection d (gColorLen bytes),
  // allocated zeroed on first use; null out of range or out of memory.
  uchar* RecentNgFrame(int d, int k);

  qint32 camIndex;

  // Frames, gColorLen bytes each.
  uchar* pGrabBuf = nullptr;      // filled by the grab thread under pMutex
  uchar* pCurFrame = nullptr;     // newest frame, copied from the grab buffer by the cycle
  uchar* pViewFrame = nullptr;    // the frame the view paints
  uchar* pDetectFrame = nullptr;  // position-corrected copy the tests read
  uchar* pGrayBuf = nullptr;      // colour mode only: grey or hue plane, gImageLen bytes

  qint32 meanGray = 0;
  bool isCamOK = true;
  bool isRoiOK[kMaxDetections][kMaxRois];
  qint32 roiValue[kMaxDetections][kMaxRois];
  DefectBox defectBox[kMaxDetections][kMaxRois][kDefectBoxes];
  uchar* pDiffImage = nullptr;  // gImageLen bytes, non-zero = defect pixel
  bool isShowTest = false;
  qint32 curTemplate = 0;
  bool isSkipReCheck[kMaxDetections];
  bool isResamplePending[kMaxDetections];
  uchar* pIgnoreMask[kMaxDetections] = {};  // gImageLen bytes each, 255 = ignored; null: none
  uchar* pRecentNg[kMaxDetections][kRecentNgFrames] =
      {};  // gColorLen bytes each; null until first stored
  qint32 recentNgCount[kMaxDetections];
  qint32 recentNgIndex = 0;
  uchar** ppTemplate[kMaxDetections] = {};  // gTempNum slots of gColorLen bytes; null until used
  qint32 templateCount[kMaxDetections];
  qint32* pTemplateValid[kMaxDetections] = {};  // gTempNum flags, 1 = slot holds a template
  cv::Mat liveMask[kMaxDetections][kMaxRois];   // masks of the live block's ROIs
  cv::Mat editMask[kMaxDetections][kMaxRois];   // masks of the edit block's ROIs
  CammerSingleton* pLiveData = nullptr;
  CammerSingleton* pEditData = nullptr;
  CammerRecong* pRecong = nullptr;
  qint32 selROI = -1;
  qint32 lastSelROI = -1;

  // Asks the owning view to repaint (the preview ends with it); may be empty.
  std::function<void()> requestRepaint;

 private:
  // Zeroed pages of bytes, kept in *owner; null (logged) when memory runs out.
  uchar* Allocate(ZeroedPages* owner, size_t bytes, const char* what);
  uchar* Frame(size_t bytes, const char* what);
  // The frame of slot s, allocated when missing (*fresh: just now, all zero).
  uchar* SlotFrame(int d, int s, bool* fresh);

  std::vector<ZeroedPages> frames_;  // grab, view, grey, current, detection, difference
  std::unique_ptr<uchar*[]> templateSlots_[kMaxDetections];
  std::unique_ptr<qint32[]> templateFlags_[kMaxDetections];
  std::unique_ptr<ZeroedPages[]> templatePages_[kMaxDetections];
  bool defaultPending_[kMaxDetections] = {};  // slot 0 is the default, not drawn yet
  ZeroedPages ignorePages_[kMaxDetections];
  ZeroedPages recentNgPages_[kMaxDetections][kRecentNgFrames];
  RoiBlockPtr live_;
  RoiBlockPtr edit_;
  std::unique_ptr<CammerRecong> engine_;
};
