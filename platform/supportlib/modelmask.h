#pragma once

#include <opencv2/core.hpp>

// Mask of a model over a w x h box: 255 where mask is non-zero, every pixel
// when mask is empty. False for a mask of another size or type.
// Thread: any.
inline bool MakeModelMask(int w, int h, const cv::Mat& mask, cv::Mat* out) {
  if (mask.empty()) {
    *out = cv::Mat(h, w, CV_8UC1, cv::Scalar(255));
    return true;
  }
  if (mask.cols != w || mask.rows != h || mask.type() != CV_8UC1) return false;
  *out = mask != 0;
  return true;
}
