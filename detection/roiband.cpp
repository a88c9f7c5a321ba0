#include "detection/roiband.h"

#include <algorithm>

#include "detection/cameraviewdata.h"
#include "detection/roitypes.h"
#include "platform/supportlib/blobresult.h"

GreyBand RoiGreyBand(int func, int minWH, int sensitivity) {
  switch (func) {
    case RoiFunction::Spot: {
      const int a = minWH & 0xFF, b = (minWH >> 8) & 0xFF;
      return GreyBand{std::min(a, b), std::max(a, b)};
    }
    case RoiFunction::BlackPoints: return GreyBand{0, sensitivity & 0xFF};
    default: return GreyBand{sensitivity & 0xFF, 255};
  }
}

void SelectGreyBand(const cv::Mat& crop, GreyBand band, cv::Mat& work) {
  cv::inRange(crop, cv::Scalar(band.lo), cv::Scalar(band.hi), work);
}

int MeasureBlobs(const cv::Mat& opened, cv::Point offset, DefectBox* boxes) {
  // Labelling only where the opened image has a pixel (the usual good part has none).
  if (opened.type() == CV_8UC1 && cv::countNonZero(opened) == 0) {
    if (boxes) boxes[0].left = 0;
    return 0;
  }
  const CBlobResult blobs(opened, nullptr, 0);
  int area = 0;
  int count = 0;
  for (int i = 0; i < blobs.GetNumBlobs(); ++i) {
    const CBlob blob = blobs.GetBlob(i);
    area = int(area + blob.Area());
    if (!boxes || count >= kDefectBoxes - 1) continue;
    const cv::Rect b = blob.GetBoundingBox();
    ++count;
    boxes[count] = DefectBox{b.x + offset.x, b.y + offset.y, b.x + b.width + offset.x,
                             b.y + b.height + offset.y};
  }
  if (boxes) boxes[0].left = count;
  return area;
}
