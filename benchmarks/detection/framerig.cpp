/*
 * Sets up the detection engine over plain in-memory buffers and drives it shot by shot. The
 * constructor writes the geometry globals, builds the view, both data blocks and the engine, then
 * hands the view raw pointers to the others. Calls go in order: AddRoi and SetTemplates, then
 * Train, then Shoot. ROI geometry lives in the live block and masks in the view, both under the
 * same detection and ROI index.
 */
#include "benchmarks/detection/framerig.h"

#include <QPoint>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/globals.h"
#include "detection/cameraviewdata.h"
#include "detection/cammerrecong.h"
#include "detection/cammersingleton.h"

namespace quality {

FrameRig::FrameRig(cv::Size frame, int templateSlots) : size_(frame) {
  // Set before the view allocates its buffers, because SetTemplates and Shoot later copy gImageLen
  // bytes into them. A grey 640 x 480 frame gives 307200.
  gImageW = frame.width;
  gImageH = frame.height;
  gImageLen = frame.width * frame.height;
  gColorLen = gImageLen;
  gisColor = 0;
  gisGrayHue = 1;
  gTempNum = std::max(templateSlots, 1);
  para.motionCorrection = -1;
  para.maxOffset = 200;
  para.differenceMultiplier = 2;
  para.minimumSize = 3;
  para.minimumArea = 100;
  para.minSpot = 3;
  para.enableDisplayDetail = 1;
  for (int& e : para.detectEnabled) e = 0;
  gpWPara = &para;
  view_ = std::make_unique<CameraViewData>(0);
  view_->AllocateDetection();
  live_ = std::make_unique<CammerSingleton>(0);
  edit_ = std::make_unique<CammerSingleton>(0);
  engine_ = std::make_unique<CammerRecong>(live_.get(), view_.get());
  view_->pLiveData = live_.get();
  view_->pEditData = edit_.get();
  view_->pRecong = engine_.get();
}

FrameRig::~FrameRig() {
  // A rig made later may have pointed gpWPara at its own para, and that pointer must survive this
  // rig.
  if (gpWPara == &para) gpWPara = nullptr;
}

int FrameRig::AddRoi(int d, const RigRoi& roi) {
  CammerSingleton& b = *live_;
  const int r = b.roiCount[d];
  if (r >= kMaxRois) return -1;
  b.func[d][r] = roi.func;
  b.kind[d][r] = roi.kind;
  b.minWH[d][r] = roi.minWH;
  b.sensitivity[d][r] = roi.sensitivity;
  b.area[d][r] = roi.area;
  const cv::Rect& x = roi.box;
  cv::Mat mask;
  switch (roi.kind) {
    case RoiKind::Circle: {
      Circle& c = b.circle[d][r];
      c.cx = x.x + x.width / 2;
      c.cy = x.y + x.height / 2;
      // A 41 x 31 box gives radius 31 / 2 - 1 = 14; tiny boxes stay at radius 1.
      c.outerR = std::max(1, std::min(x.width, x.height) / 2 - 1);
      c.innerR = 0;
      c.UpdateRect();
      c.setImageRect();
      mask = c.UpdateMask();
      break;
    }
    case RoiKind::Polygon: {
      std::vector<QPoint> pts;
      const double cx = x.x + (x.width - 1) / 2.0, cy = x.y + (x.height - 1) / 2.0;
      for (int i = 0; i < 8; ++i) {
        // The half step puts vertices at 22.5, 67.5, ... degrees: in a 101 x 101 box at the origin
        // the first is (96, 69).
        const double a = (i + 0.5) * CV_PI / 4.0;
        pts.emplace_back(int(std::lround(cx + std::cos(a) * (x.width - 1) / 2.0)),
                         int(std::lround(cy + std::sin(a) * (x.height - 1) / 2.0)));
      }
      b.poly[d][r] = RePolygon(int(pts.size()), pts.data());
      b.poly[d][r].setImageRect();
      mask = b.poly[d][r].UpdateMask();
      break;
    }
    default: {
      ClustomRect& s = b.rect[d][r];
      s.x1 = x.x;
      s.y1 = x.y;
      // Corners are inclusive: x 10 and width 20 give x2 = 29.
      s.x2 = x.x + x.width - 1;
      s.y2 = x.y + x.height - 1;
      s.setImageRect();
      mask = s.UpdateMask();
      break;
    }
  }
  view_->liveMask[d][r] = mask;
  // The count goes up last, once the slot's parameters, shape and mask are filled in.
  b.roiCount[d] = r + 1;
  return r;
}

void FrameRig::SetTemplates(int d, const std::vector<cv::Mat>& templates) {
  const int n = std::min(int(templates.size()), gTempNum);
  for (int s = 0; s < n; ++s) {
    // One memcpy takes the whole picture, so a cropped view with gaps between its rows must be
    // cloned first.
    CV_Assert(templates[size_t(s)].size() == size_ && templates[size_t(s)].type() == CV_8UC1 &&
              templates[size_t(s)].isContinuous());
    std::memcpy(view_->TemplateSlot(d, s), templates[size_t(s)].data, size_t(gImageLen));
    view_->pTemplateValid[d][s] = 1;
  }
  view_->templateCount[d] = n;
}

void FrameRig::Train(int d) {
  engine_->CreateShape(d);
  engine_->VarTrain(d);
}

bool FrameRig::Shoot(int d, const cv::Mat& frame) {
  CV_Assert(frame.size() == size_ && frame.type() == CV_8UC1 && frame.isContinuous());
  std::memcpy(view_->pCurFrame, frame.data, size_t(gImageLen));
  engine_->ShapeMatch(d);
  engine_->Run(d);
  return view_->isCamOK;
}

void FrameRig::OpenAreaPage() {
  std::memcpy(static_cast<void*>(edit_.get()), live_.get(), sizeof(CammerSingleton));
  // Assigning a cv::Mat shares its pixels, so drawing into an edit mask in place would also change
  // the live mask.
  for (int d = 0; d < kMaxDetections; ++d)
    for (int r = 0; r < kMaxRois; ++r) view_->editMask[d][r] = view_->liveMask[d][r];
}

}  // namespace quality
