#include "platform/supportlib/blobresult.h"

#include <opencv2/imgproc.hpp>

CBlobResult::CBlobResult(const cv::Mat& image, const cv::Mat* mask, int background) {
  if (image.empty() || image.type() != CV_8UC1) return;
  if (mask && !mask->empty() && (mask->size() != image.size() || mask->type() != CV_8UC1)) return;
  try {
    cv::Mat fg = image != background;
    if (mask && !mask->empty()) fg &= (*mask != 0);
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(fg, labels, stats, centroids, 8, CV_32S);
    blobs_.reserve(n > 1 ? n - 1 : 0);
    for (int i = 1; i < n; ++i) {
      const int* s = stats.ptr<int>(i);
      blobs_.emplace_back(double(s[cv::CC_STAT_AREA]),
                          cv::Rect(s[cv::CC_STAT_LEFT], s[cv::CC_STAT_TOP], s[cv::CC_STAT_WIDTH],
                                   s[cv::CC_STAT_HEIGHT]));
    }
  } catch (const cv::Exception&) {
    blobs_.clear();
  }
}

CBlob CBlobResult::GetBlob(int i) const {
  if (i < 0 || i >= GetNumBlobs()) return CBlob();
  return blobs_[size_t(i)];
}
