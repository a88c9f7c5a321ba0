/*
 * Allocates and owns the memory of one camera view and builds its detection objects in dependent
 * steps. AllocateFrames and AllocateDetection map the fixed frames and the slot tables, then
 * CreateDetection loads the live ROI block and starts the engine on them. Raw pointers are what
 * readers use, while private owners beside them hold the pages. Template, ignore and recent-NG
 * memory is mapped on first request, and a default template can stay pending until its slot is
 * asked for.
 */
#include "detection/cameraviewdata.h"

#include <glog/logging.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "detection/cammerrecong.h"
#include "detection/cammersingleton.h"

// Sets the arrays that have no initializer in the class; no buffer is allocated yet. Zeroed box
// records mean a box count of 0 for each ROI.
CameraViewData::CameraViewData(int index) : camIndex(index) {
  for (int d = 0; d < kMaxDetections; ++d) {
    for (int r = 0; r < kMaxRois; ++r) {
      isRoiOK[d][r] = true;
      roiValue[d][r] = 0;
    }
    isSkipReCheck[d] = false;
    isResamplePending[d] = false;
    recentNgCount[d] = 0;
    templateCount[d] = 0;
  }
  std::memset(defectBox, 0, sizeof(defectBox));
}

// Defined here, where CammerRecong is a complete type. Members go in reverse order of declaration,
// so the engine ends before the ROI blocks and the frames it refers to.
CameraViewData::~CameraViewData() = default;

uchar* CameraViewData::Allocate(ZeroedPages* owner, size_t bytes, const char* what) {
  if (bytes == 0) {
    LOG(INFO) << "camera " << camIndex << ": no image geometry for " << what;
    return nullptr;
  }
  *owner = ZeroedPages(bytes);
  if (!*owner)
    LOG(INFO) << "camera " << camIndex << ": out of memory for " << what << " (" << bytes
              << " bytes)";
  return owner->data();
}

uchar* CameraViewData::Frame(size_t bytes, const char* what) {
  ZeroedPages pages;
  uchar* p = Allocate(&pages, bytes, what);
  // Growing the vector moves the owners but not the mappings, so pointers handed out earlier stay
  // valid.
  if (p) frames_.push_back(std::move(pages));
  return p;
}

bool CameraViewData::AllocateFrames() {
  const size_t frame = gColorLen > 0 ? size_t(gColorLen) : 0;
  const size_t plane = gImageLen > 0 ? size_t(gImageLen) : 0;
  bool ok = true;
  // Only missing buffers are requested, so a repeated call keeps existing ones, and one failure
  // does not stop the remaining attempts.
  if (!pGrabBuf) ok &= (pGrabBuf = Frame(frame, "the grab buffer")) != nullptr;
  if (!pViewFrame) ok &= (pViewFrame = Frame(frame, "the view frame")) != nullptr;
  if (gisColor && !pGrayBuf) ok &= (pGrayBuf = Frame(plane, "the grey plane")) != nullptr;
  return ok;
}

bool CameraViewData::AllocateDetection() {
  const size_t frame = gColorLen > 0 ? size_t(gColorLen) : 0;
  const size_t plane = gImageLen > 0 ? size_t(gImageLen) : 0;
  bool ok = AllocateFrames();
  if (!pCurFrame) ok &= (pCurFrame = Frame(frame, "the current frame")) != nullptr;
  if (!pDetectFrame) ok &= (pDetectFrame = Frame(frame, "the detection frame")) != nullptr;
  if (!pDiffImage) ok &= (pDiffImage = Frame(plane, "the difference image")) != nullptr;
  const int slotCount = gTempNum > 0 ? gTempNum : 1;
  for (int d = 0; d < kMaxDetections; ++d) {
    if (ppTemplate[d]) continue;
    templateSlots_[d].reset(new (std::nothrow) uchar*[size_t(slotCount)]());
    templateFlags_[d].reset(new (std::nothrow) qint32[size_t(slotCount)]());
    templatePages_[d].reset(new (std::nothrow) ZeroedPages[size_t(slotCount)]);
    // The three tables exist together or not at all; a partial set is dropped so that a later call
    // can try this detection again.
    if (!templateSlots_[d] || !templateFlags_[d] || !templatePages_[d]) {
      LOG(INFO) << "camera " << camIndex << ": out of memory for the template library";
      templateSlots_[d].reset();
      templateFlags_[d].reset();
      templatePages_[d].reset();
      ok = false;
      continue;
    }
    ppTemplate[d] = templateSlots_[d].get();
    pTemplateValid[d] = templateFlags_[d].get();
    templateCount[d] = 0;
    defaultPending_[d] = false;
  }
  return ok;
}

uchar* CameraViewData::SlotFrame(int d, int s, bool* fresh) {
  *fresh = false;
  if (d < 0 || d >= kMaxDetections || s < 0 || s >= std::max(gTempNum, 1) || !ppTemplate[d])
    return nullptr;
  if (!ppTemplate[d][s]) {
    ppTemplate[d][s] =
        Allocate(&templatePages_[d][s], gColorLen > 0 ? size_t(gColorLen) : 0, "a template");
    *fresh = ppTemplate[d][s] != nullptr;
  }
  return ppTemplate[d][s];
}

uchar* CameraViewData::TemplateSlot(int d, int s) {
  bool fresh = false;
  uchar* t = SlotFrame(d, s, &fresh);
  // A non-null t also proves that d is in range, so defaultPending_ can be indexed.
  if (t && s == 0 && defaultPending_[d]) MakeDefaultTemplate(d);
  return t;
}

uchar* CameraViewData::IgnoreBitmap(int d) {
  if (d < 0 || d >= kMaxDetections) return nullptr;
  if (!pIgnoreMask[d])
    pIgnoreMask[d] =
        Allocate(&ignorePages_[d], gImageLen > 0 ? size_t(gImageLen) : 0, "an ignore-point bitmap");
  return pIgnoreMask[d];
}

void CameraViewData::ClearIgnoreBitmap(int d) {
  if (d < 0 || d >= kMaxDetections) return;
  // Pointers or matrix headers taken from this bitmap earlier must not be used after this; the
  // next IgnoreBitmap call maps a new one.
  pIgnoreMask[d] = nullptr;
  ignorePages_[d].reset();
}

uchar* CameraViewData::RecentNgFrame(int d, int k) {
  if (d < 0 || d >= kMaxDetections || k < 0 || k >= kRecentNgFrames) return nullptr;
  if (!pRecentNg[d][k])
    pRecentNg[d][k] =
        Allocate(&recentNgPages_[d][k], gColorLen > 0 ? size_t(gColorLen) : 0, "a recent NG frame");
  return pRecentNg[d][k];
}

void CameraViewData::MakeDefaultTemplate(int d) {
  bool fresh = false;
  // Uses SlotFrame and not TemplateSlot, which would call back here for as long as the default is
  // pending.
  uchar* t = SlotFrame(d, 0, &fresh);
  if (!t) return;
  // Cleared only once the frame exists, so after a failed allocation the next TemplateSlot call
  // tries again.
  defaultPending_[d] = false;
  const int bpp = gisColor ? 4 : 1;
  if (!fresh)
    std::memset(t, 0, size_t(gColorLen));  // fresh pages are zero: only the white part is written
  const int x0 = gImageW / 4, x1 = 3 * (gImageW / 4);
  const int y0 = gImageH / 4, y1 = 3 * (gImageH / 4);
  // Both ends are included: a 640 x 480 image gets columns 160 to 480 and rows 120 to 360, which
  // is 321 pixels a row, or 1284 bytes in colour.
  for (int y = y0; y <= y1 && y < gImageH; ++y)
    std::memset(t + (size_t(y) * gImageW + x0) * bpp, 255,
                size_t(std::min(x1, gImageW - 1) - x0 + 1) * bpp);
  // UseDefaultTemplate may have counted the slot already; counting only on the change to 1 keeps
  // templateCount from counting it twice.
  if (pTemplateValid[d][0] != 1) {
    pTemplateValid[d][0] = 1;
    ++templateCount[d];
  }
}

void CameraViewData::UseDefaultTemplate(int d) {
  if (d < 0 || d >= kMaxDetections || !ppTemplate[d]) return;
  defaultPending_[d] = true;
  if (pTemplateValid[d][0] != 1) {
    pTemplateValid[d][0] = 1;
    ++templateCount[d];
  }
}

bool CameraViewData::CreateDetection() {
  if (!pCurFrame || !pDetectFrame || !pDiffImage) {
    LOG(INFO) << "camera " << camIndex << ": detection not created, its buffers are missing";
    return false;
  }
  // Each stage is skipped when its object exists, so a call after a failure resumes where the last
  // one stopped. The live block comes first because the engine's constructor trains from it and
  // from liveMask.
  if (!live_) {
    live_ = NewRoiBlock(camIndex);
    if (!live_) {
      LOG(INFO) << "camera " << camIndex << ": out of memory for the live ROI block";
      return false;
    }
    pLiveData = live_.get();
    pLiveData->LoadDatafromFile(this);
  }
  if (!edit_) {
    edit_ = NewRoiBlock(camIndex);
    if (!edit_) {
      LOG(INFO) << "camera " << camIndex << ": out of memory for the edit ROI block";
      return false;
    }
    pEditData = edit_.get();
  }
  if (!engine_) {
    // Training runs inside this constructor, so pRecong is still null until it has finished.
    engine_.reset(new (std::nothrow) CammerRecong(pLiveData, this));
    if (!engine_) {
      LOG(INFO) << "camera " << camIndex << ": out of memory for the detection engine";
      return false;
    }
    pRecong = engine_.get();
  }
  return true;
}
