#include "detection/roiframes.h"

#include <algorithm>

#include "core/globals.h"
#include "core/wizardpara.h"
#include "detection/cameraviewdata.h"
#include "detection/cammersingleton.h"
#include "platform/supportlib/pixelconvert.h"

cv::Rect RoiBox(const CammerSingleton& data, int d, int r) {
  int left, top, right, bottom;
  switch (data.kind[d][r]) {
    case RoiKind::Rect: {
      const ClustomRect& s = data.rect[d][r];
      left = s.left, top = s.top, right = s.right, bottom = s.bottom;
      break;
    }
    case RoiKind::Circle: {
      const Circle& s = data.circle[d][r];
      left = s.left, top = s.top, right = s.right, bottom = s.bottom;
      break;
    }
    default: {
      const RePolygon& s = data.poly[d][r];
      left = s.left, top = s.top, right = s.right, bottom = s.bottom;
      break;
    }
  }
  return cv::Rect(left, top, right - left + 1, bottom - top + 1);
}

bool BoxInImage(const cv::Rect& box) {
  return box.width >= 1 && box.height >= 1 && box.x >= 0 && box.y >= 0 && box.x + box.width <= gImageW &&
         box.y + box.height <= gImageH;
}

cv::Mat FrameView(unsigned char* buffer) {
  if (!buffer || gImageW <= 0 || gImageH <= 0) return cv::Mat();
  return cv::Mat(gImageH, gImageW, CV_8UC1, buffer, size_t(gImageW));
}

cv::Mat TestPlane(CameraViewData* view, unsigned char* frame) {
  if (!frame) return cv::Mat();
  if (!gisColor) return FrameView(frame);
  if (!view || !view->pGrayBuf) return cv::Mat();
  if (gisGrayHue)
    RGBA2Gray(view->pGrayBuf, frame, gImageW, gImageH);
  else
    RGBA2Hue(view->pGrayBuf, frame, gImageW, gImageH);
  return FrameView(view->pGrayBuf);
}

const WizardPara& EngineSettings() {
  static const WizardPara defaults;
  return gpWPara ? *gpWPara : defaults;
}

int SafeKernelSize(int k) { return std::clamp(k, 1, 100); }
