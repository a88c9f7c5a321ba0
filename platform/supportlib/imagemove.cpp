#include "platform/supportlib/imagemove.h"

#include <opencv2/imgproc.hpp>

#include <cstdlib>

namespace {

bool SameFrames(const cv::Mat& src, const cv::Mat& dst) {
  return !src.empty() && src.type() == CV_8UC1 && dst.type() == CV_8UC1 &&
         src.size() == dst.size() && src.data != dst.data;
}

}  // namespace

bool MoveImage(const cv::Mat& src, cv::Mat& dst, int dx, int dy) {
  if (!SameFrames(src, dst)) return false;
  const int w = src.cols;
  const int h = src.rows;
  if (std::abs(dx) >= w || std::abs(dy) >= h) {
    // Nothing of src stays in view: every pixel repeats the nearest corner.
    dx = dx >= w ? w - 1 : (dx <= -w ? -(w - 1) : dx);
    dy = dy >= h ? h - 1 : (dy <= -h ? -(h - 1) : dy);
  }
  try {
    // The part of src that stays inside, then its edges repeated outwards.
    const cv::Rect kept(dx > 0 ? 0 : -dx, dy > 0 ? 0 : -dy, w - std::abs(dx), h - std::abs(dy));
    const uchar* before = dst.data;
    cv::copyMakeBorder(src(kept), dst, dy > 0 ? dy : 0, dy < 0 ? -dy : 0, dx > 0 ? dx : 0,
                       dx < 0 ? -dx : 0, cv::BORDER_REPLICATE);
    return dst.data == before;
  } catch (const cv::Exception&) {
    return false;
  }
}

bool TransformImage(const cv::Mat& src, cv::Mat& dst, cv::Point shift, cv::Point centre,
                    double angle) {
  if (!SameFrames(src, dst)) return false;
  try {
    // Inverse map: for every destination pixel p the source position
    // R(angle)(p - centre) + centre - shift.
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(float(centre.x), float(centre.y)), angle, 1.0);
    m.at<double>(0, 2) -= shift.x;
    m.at<double>(1, 2) -= shift.y;
    const uchar* before = dst.data;
    cv::warpAffine(src, dst, m, src.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REPLICATE);
    return dst.data == before;
  } catch (const cv::Exception&) {
    return false;
  }
}
