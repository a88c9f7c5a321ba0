#include "detection/cameraviewdata.h"

#include <glog/logging.h>

#include <cstring>
#include <new>

#include "detection/cammerrecong.h"
#include "detection/cammersingleton.h"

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

CameraViewData::~CameraViewData() = default;

uchar* CameraViewData::Allocate(size_t bytes, const char* what) {
  if (bytes == 0) {
    LOG(INFO) << "camera " << camIndex << ": no image geometry for " << what;
    return nullptr;
  }
  auto* p = static_cast<uchar*>(std::calloc(bytes, 1));
  if (!p) {
    LOG(INFO) << "camera " << camIndex << ": out of memory for " << what << " (" << bytes << " bytes)";
    return nullptr;
  }
  buffers_.emplace_back(p);
  return p;
}

bool CameraViewData::AllocateFrames() {
  const size_t frame = gColorLen > 0 ? size_t(gColorLen) : 0;
  const size_t plane = gImageLen > 0 ? size_t(gImageLen) : 0;
  bool ok = true;
  if (!pGrabBuf) ok &= (pGrabBuf = Allocate(frame, "the grab buffer")) != nullptr;
  if (!pViewFrame) ok &= (pViewFrame = Allocate(frame, "the view frame")) != nullptr;
  if (gisColor && !pGrayBuf) ok &= (pGrayBuf = Allocate(plane, "the grey plane")) != nullptr;
  return ok;
}

bool CameraViewData::AllocateDetection() {
  const size_t frame = gColorLen > 0 ? size_t(gColorLen) : 0;
  const size_t plane = gImageLen > 0 ? size_t(gImageLen) : 0;
  bool ok = AllocateFrames();
  if (!pCurFrame) ok &= (pCurFrame = Allocate(frame, "the current frame")) != nullptr;
  if (!pDetectFrame) ok &= (pDetectFrame = Allocate(frame, "the detection frame")) != nullptr;
  if (!pDiffImage) ok &= (pDiffImage = Allocate(plane, "the difference image")) != nullptr;
  const int slotCount = gTempNum > 0 ? gTempNum : 1;
  for (int d = 0; d < kMaxDetections; ++d) {
    if (!ppTemplate[d]) {
      templateSlots_[d].reset(new (std::nothrow) uchar*[size_t(slotCount)]());
      templateFlags_[d].reset(new (std::nothrow) qint32[size_t(slotCount)]());
      if (!templateSlots_[d] || !templateFlags_[d]) {
        LOG(INFO) << "camera " << camIndex << ": out of memory for the template library";
        templateSlots_[d].reset();
        templateFlags_[d].reset();
        ok = false;
        continue;
      }
      ppTemplate[d] = templateSlots_[d].get();
      pTemplateValid[d] = templateFlags_[d].get();
      templateCount[d] = 0;
      for (int s = 0; s < slotCount; ++s) ok &= (ppTemplate[d][s] = Allocate(frame, "a template")) != nullptr;
    }
    if (!pIgnoreMask[d]) ok &= (pIgnoreMask[d] = Allocate(plane, "an ignore-point bitmap")) != nullptr;
    for (int k = 0; k < kRecentNgFrames; ++k)
      if (!pRecentNg[d][k]) ok &= (pRecentNg[d][k] = Allocate(frame, "a recent NG frame")) != nullptr;
  }
  return ok;
}

void CameraViewData::MakeDefaultTemplate(int d) {
  if (d < 0 || d >= kMaxDetections || !ppTemplate[d] || !ppTemplate[d][0]) return;
  uchar* t = ppTemplate[d][0];
  const int bpp = gisColor ? 4 : 1;
  std::memset(t, 0, size_t(gColorLen));
  const int x0 = gImageW / 4, x1 = 3 * (gImageW / 4);
  const int y0 = gImageH / 4, y1 = 3 * (gImageH / 4);
  for (int y = y0; y <= y1 && y < gImageH; ++y)
    std::memset(t + (size_t(y) * gImageW + x0) * bpp, 255, size_t(std::min(x1, gImageW - 1) - x0 + 1) * bpp);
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
  if (!live_) {
    live_.reset(new (std::nothrow) CammerSingleton(camIndex));
    if (!live_) {
      LOG(INFO) << "camera " << camIndex << ": out of memory for the live ROI block";
      return false;
    }
    pLiveData = live_.get();
    pLiveData->LoadDatafromFile(this);
  }
  if (!edit_) {
    edit_.reset(new (std::nothrow) CammerSingleton(camIndex));
    if (!edit_) {
      LOG(INFO) << "camera " << camIndex << ": out of memory for the edit ROI block";
      return false;
    }
    pEditData = edit_.get();
  }
  if (!engine_) {
    engine_.reset(new (std::nothrow) CammerRecong(pLiveData, this));
    if (!engine_) {
      LOG(INFO) << "camera " << camIndex << ": out of memory for the detection engine";
      return false;
    }
    pRecong = engine_.get();
  }
  return true;
}
