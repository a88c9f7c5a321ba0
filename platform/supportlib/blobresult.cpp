#include "platform/supportlib/blobresult.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

CBlobResult::CBlobResult(const cv::Mat& image, const cv::Mat* mask, int background) {
  if (image.empty() || image.type() != CV_8UC1) return;
  if (mask && !mask->empty() && (mask->size() != image.size() || mask->type() != CV_8UC1)) return;
  try {
    cv::Mat fg = image != background;
    if (mask && !mask->empty()) fg &= (*mask != 0);
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(fg, labels, stats, centroids, 8, CV_32S);
    // The labelling runs in parallel stripes on large images, so its label
    // order depends on the thread count: order the blobs by their first
    // pixel in a row-by-row scan (its row is the box's top row).
    struct First {
      int y, x, label;
    };
    std::vector<First> order;
    order.reserve(n > 1 ? size_t(n - 1) : 0);
    for (int i = 1; i < n; ++i) {
      const int* s = stats.ptr<int>(i);
      const int y = s[cv::CC_STAT_TOP];
      const int* row = labels.ptr<int>(y);
      int x = s[cv::CC_STAT_LEFT];
      while (x < s[cv::CC_STAT_LEFT] + s[cv::CC_STAT_WIDTH] - 1 && row[x] != i) ++x;
      order.push_back({y, x, i});
    }
    std::sort(order.begin(), order.end(),
              [](const First& a, const First& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    blobs_.reserve(order.size());
    for (const First& f : order) {
      const int* s = stats.ptr<int>(f.label);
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
