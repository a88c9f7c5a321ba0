/*
 * Gives training, position correction and the tests one common reading of ROI boxes, image buffers
 * and settings. The matrices returned are views, so the buffers behind them must outlive them.
 */
#include "detection/roiframes.h"

#include <algorithm>

#include "core/globals.h"
#include "core/wizardpara.h"
#include "detection/cameraviewdata.h"
#include "detection/cammersingleton.h"
#include "platform/supportlib/pixelconvert.h"

cv::Rect RoiBox(const CammerSingleton& data, int d, int r) {
  auto box = [](const auto& s) {
    // Right and bottom are inclusive here: left 50 and right 100 make a box 51 pixels wide.
    return cv::Rect(s.left, s.top, s.right - s.left + 1, s.bottom - s.top + 1);
  };
  switch (data.kind[d][r]) {
    case RoiKind::Rect: return box(data.rect[d][r]);
    case RoiKind::Circle: return box(data.circle[d][r]);
    default: return box(data.poly[d][r]);
  }
}

bool BoxInImage(const cv::Rect& box) {
  return box.width >= 1 && box.height >= 1 && box.x >= 0 && box.y >= 0 &&
         box.x + box.width <= gImageW && box.y + box.height <= gImageH;
}

int RoiCount(const CammerSingleton& data, int d) {
  return std::clamp(int(data.roiCount[d]), 0, kMaxRois);
}

cv::Mat FrameView(unsigned char* buffer) {
  if (!buffer || gImageW <= 0 || gImageH <= 0) return cv::Mat();
  return cv::Mat(gImageH, gImageW, CV_8UC1, buffer, size_t(gImageW));
}

cv::Mat TemplateView(CameraViewData* view, int d, int s) {
  if (!view || d < 0 || d >= kMaxDetections) return cv::Mat();
  return FrameView(view->TemplateSlot(d, s));
}

cv::Mat TestPlane(CameraViewData* view, unsigned char* frame) {
  if (!frame) return cv::Mat();
  if (!gisColor) return FrameView(frame);
  if (!view || !view->pGrayBuf) return cv::Mat();
  // Both conversions overwrite the view's one grey buffer, so a plane returned earlier for a
  // colour frame changes with the next call.
  if (gisGrayHue) RGBA2Gray(view->pGrayBuf, frame, gImageW, gImageH);
  else RGBA2Hue(view->pGrayBuf, frame, gImageW, gImageH);
  return FrameView(view->pGrayBuf);
}

const WizardPara& EngineSettings() {
  // Static because a reference to it is returned.
  static const WizardPara defaults;
  return gpWPara ? *gpWPara : defaults;
}

int SafeKernelSize(int k) { return std::clamp(k, 1, 100); }
