/*
 * Scores a crop against a model learned from one or more templates. Create() sets up the mask and
 * an empty sum, each AddTemp() refreshes the mean template and its grey statistics and stores that
 * template's own features, and Match() reads them all. A model whose mean is nearly flat is scored
 * by FlatScore() alone; otherwise the higher of CorrelationScore() and FeatureScore() counts. Both
 * learning and matching use one lazily made detector, so their descriptors are of the same kind.
 */
#include "platform/supportlib/surfmatch.h"

#include "platform/supportlib/modelmask.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFlatStd = 4.0;  // grey levels: below, the template is textureless
constexpr int kMinFeatures = 12;  // template features needed for the feature measure
constexpr double kRatio = 0.8;    // Lowe's ratio test
// Largest distance in pixels between a moved template point and its match for the pair to count as
// agreeing.
constexpr double kRansacPx = 3.0;
constexpr double kConfirmedForFull = 0.6;  // share of confirmed features worth 100
constexpr int kMaxShiftSearch = 4;         // residual shift searched by the correlation, pixels

}  // namespace

// Leaves the upright, shift and score settings and the detector as they are; the first AddTemp()
// replaces them.
void SURF::Clear() {
  w_ = h_ = 0;
  count_ = 0;
  created_ = false;
  lastCorr_ = lastFeat_ = 0.0f;
  mask_.release();
  sum_.release();
  mean8_.release();
  keys_.clear();
  descs_.clear();
}

bool SURF::Create(int w, int h, const cv::Mat& mask) {
  Clear();
  if (w < 1 || h < 1) return false;
  try {
    if (!MakeModelMask(w, h, mask, &mask_)) return false;
    w_ = w;
    h_ = h;
    sum_ = cv::Mat::zeros(h, w, CV_32F);
    created_ = true;
    return true;
  } catch (const cv::Exception&) {
    Clear();
    return false;
  }
}

bool SURF::EnsureDetector() {
  if (detector_) return true;
  const auto type = upright_ ? cv::AKAZE::DESCRIPTOR_MLDB_UPRIGHT : cv::AKAZE::DESCRIPTOR_MLDB;
  detector_ = cv::AKAZE::create(type, 0, 3, 0.0005f, 4, 4, cv::KAZE::DIFF_PM_G2);
  return bool(detector_);
}

bool SURF::AddTemp(const cv::Mat& templ, int upright, int maxShift, int minScore) {
  if (!created_ || templ.cols != w_ || templ.rows != h_ || templ.type() != CV_8UC1) return false;
  try {
    // Only the first template's settings count; later calls' values are ignored. Dropping the
    // detector makes EnsureDetector() build one for the new upright setting.
    if (count_ == 0) {
      upright_ = upright ? 1 : 0;
      maxShift_ = std::max(1, maxShift);
      minScore_ = std::clamp(minScore, 0, 100);
      detector_.release();
    }
    cv::accumulate(templ, sum_);
    ++count_;
    // Averaged from the float sum, so rounding does not build up: 100, 101 and 101 give 100.67,
    // stored as 101.
    cv::Mat mean = sum_ / double(count_);
    mean.convertTo(mean8_, CV_8U);
    cv::Scalar m, s;
    cv::meanStdDev(mean8_, m, s, mask_);
    meanGrey_ = m[0];
    stdGrey_ = s[0];
    std::vector<cv::KeyPoint> keys;
    cv::Mat desc;
    // Features need some room; tiny boxes rely on the correlation alone.
    if (w_ >= 24 && h_ >= 24 && EnsureDetector()) {
      try {
        detector_->detectAndCompute(templ, mask_, keys, desc);
      } catch (const cv::Exception&) {
        keys.clear();
        desc.release();
      }
    }
    // Pushed even when empty, so that keys_[t] and descs_[t] belong to the same template.
    keys_.push_back(std::move(keys));
    descs_.push_back(desc);
    return true;
  } catch (const cv::Exception&) {
    return false;
  }
}

float SURF::CorrelationScore(const cv::Mat& crop) const {
  // The template loses k pixels on each side and slides over the whole crop, 2k + 1 places each
  // way. A 40 x 24 box gives k = min(4, 5, 3) = 3, a 34 x 18 template and 7 x 7 places; a side
  // below 8 gives k = 0 and a single place.
  const int k = std::min({kMaxShiftSearch, w_ / 8, h_ / 8});
  const cv::Rect inner(k, k, w_ - 2 * k, h_ - 2 * k);
  const cv::Mat t = mean8_(inner);
  const cv::Mat m = mask_(inner);
  cv::Mat res;
  if (cv::countNonZero(m) == m.rows * m.cols) cv::matchTemplate(crop, t, res, cv::TM_CCOEFF_NORMED);
  else cv::matchTemplate(crop, t, res, cv::TM_CCOEFF_NORMED, m);
  // A window without variation can divide by zero; its NaN must not reach the maximum.
  cv::patchNaNs(res, 0.0);
  double mx = 0.0;
  cv::minMaxLoc(res, nullptr, &mx);
  return float(std::clamp(mx, 0.0, 1.0) * 100.0);
}

// Only a spread more than 3 above the template's costs points; a flatter crop loses none. A mean
// off by 8 gives 0.75 and a spread 6 higher gives 1 - 3 / 12 = 0.75, together 56.25.
float SURF::FlatScore(const cv::Mat& crop) const {
  cv::Scalar m, s;
  cv::meanStdDev(crop, m, s, mask_);
  const double brightness = std::clamp(1.0 - std::abs(m[0] - meanGrey_) / 32.0, 0.0, 1.0);
  const double flatness = std::clamp(1.0 - std::max(0.0, s[0] - stdGrey_ - 3.0) / 12.0, 0.0, 1.0);
  return float(100.0 * brightness * flatness);
}

float SURF::FeatureScore(const cv::Mat& crop) {
  if (!EnsureDetector()) return 0.0f;
  std::vector<cv::KeyPoint> keys;
  cv::Mat desc;
  detector_->detectAndCompute(crop, mask_, keys, desc);
  if (keys.size() < 4 || desc.empty()) return 0.0f;
  cv::BFMatcher matcher(cv::NORM_HAMMING);
  double best = 0.0;
  for (size_t t = 0; t < keys_.size(); ++t) {
    const auto& tk = keys_[t];
    if (tk.size() < size_t(kMinFeatures) || descs_[t].empty()) continue;
    std::vector<std::vector<cv::DMatch>> knn;
    matcher.knnMatch(descs_[t], desc, knn, 2);
    std::vector<cv::Point2f> from, to;
    for (const auto& pair : knn) {
      if (pair.empty()) continue;
      // A match without a second neighbour has nothing to be compared with and passes.
      if (pair.size() > 1 && pair[0].distance > kRatio * pair[1].distance) continue;
      const cv::Point2f a = tk[size_t(pair[0].queryIdx)].pt;
      const cv::Point2f b = keys[size_t(pair[0].trainIdx)].pt;
      if (cv::norm(a - b) > maxShift_) continue;
      from.push_back(a);
      to.push_back(b);
    }
    if (from.size() < 6) continue;
    std::vector<uchar> inliers;
    const cv::Mat m = cv::estimateAffinePartial2D(from, to, inliers, cv::RANSAC, kRansacPx);
    if (m.empty()) continue;
    // Divided by all of the template's features, not just the matched ones: 18 confirmed of 40 is
    // 0.45, and 0.45 / 0.6 scores 75.
    const double confirmed = double(cv::countNonZero(inliers)) / double(tk.size());
    best = std::max(best, std::min(1.0, confirmed / kConfirmedForFull));
  }
  return float(best * 100.0);
}

float SURF::Match(const cv::Mat& crop, cv::Mat& out) {
  lastCorr_ = lastFeat_ = 0.0f;
  if (out.size() != crop.size() || out.type() != CV_8UC1) out.create(crop.size(), CV_8UC1);
  // Cleared before the checks, so a rejected crop also leaves an all-zero image.
  out.setTo(0);
  if (!IsValid() || crop.cols != w_ || crop.rows != h_ || crop.type() != CV_8UC1) return 0.0f;
  try {
    if (stdGrey_ < kFlatStd) return lastCorr_ = FlatScore(crop);
    lastCorr_ = CorrelationScore(crop);
    try {
      lastFeat_ = FeatureScore(crop);
    } catch (const cv::Exception&) {
      // A failure in the feature measure costs only that measure; the correlation score still
      // stands.
      lastFeat_ = 0.0f;
    }
    return std::max(lastCorr_, lastFeat_);
  } catch (const cv::Exception&) {
    return 0.0f;
  } catch (const std::bad_alloc&) {
    return 0.0f;
  }
}
