/*
 * Trains two comparison models on one set of template crops and measures the defect area each
 * finds on a crop. SideModels gives the same crops to the former model and to the per-pixel
 * reference. Its Area call lets the chosen model write defect pixels into a work image reused
 * between calls, then counts what survives a morphological opening. Training has to succeed before
 * areas can be measured.
 */
#include "benchmarks/detection/defectmodels.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

#include "detection/roiframes.h"

namespace quality {

namespace {
// The arguments the former engine trained its defect models with.
constexpr int kEnvelopePercent = 100;
constexpr int kGainLimitPercent = 150;
}  // namespace

const char* ModelName(ModelKind k) {
  switch (k) {
    case ModelKind::New: return "new";
    case ModelKind::Old: return "old";
    case ModelKind::Reference: return "reference";
  }
  return "?";
}

const std::vector<ModelKind>& AllModels() {
  static const std::vector<ModelKind> all = {ModelKind::New, ModelKind::Old, ModelKind::Reference};
  return all;
}

bool PixelReference::Train(const std::vector<cv::Mat>& templates, const cv::Mat& mask,
                           int sensitivity) {
  if (templates.empty() || mask.size() != templates.front().size()) return false;
  const cv::Size s = templates.front().size();
  cv::Mat sum = cv::Mat::zeros(s, CV_32F), sumSq = cv::Mat::zeros(s, CV_32F);
  for (const cv::Mat& t : templates) {
    if (t.size() != s || t.type() != CV_8UC1) return false;
    cv::accumulate(t, sum);
    cv::accumulateSquare(t, sumSq);
  }
  const double n = double(templates.size());
  mean_ = sum / n;
  // Rounding can push the mean of squares minus the squared mean just below zero where templates
  // agree; the floor keeps sqrt from yielding NaN. A single template gives zero variance, so its
  // tolerance is the sensitivity alone.
  cv::Mat var = cv::max(sumSq / n - mean_.mul(mean_), 0.0);
  if (templates.size() > 1) var *= n / (n - 1.0);
  cv::Mat sigma;
  cv::sqrt(var, sigma);
  // With sensitivity 10, sigma 2 gives max(8, 10) = 10 and sigma 5 gives 20.
  tol_ = cv::max(sigma * 4.0, double(sensitivity));
  mask_ = mask != 0;
  return true;
}

int PixelReference::Match(const cv::Mat& crop, cv::Mat& out) const {
  if (mean_.empty() || crop.size() != mean_.size() || crop.type() != CV_8UC1) return -1;
  cv::Mat c, diff;
  crop.convertTo(c, CV_32F);
  cv::absdiff(c, mean_, diff);
  out = (diff > tol_) & mask_;
  return cv::countNonZero(out);
}

int OpenedArea(const cv::Mat& work, int k) {
  const int kernel = SafeKernelSize(k);
  cv::Mat opened;
  // The default border value keeps pixels outside the image from eroding a defect that touches the
  // edge.
  cv::morphologyEx(work, opened, cv::MORPH_OPEN,
                   cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(kernel, kernel)),
                   cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
  return cv::countNonZero(opened);
}

bool SideModels::Train(const std::vector<cv::Mat>& crops, const cv::Mat& mask, int sensitivity,
                       int multiplier) {
  if (crops.empty()) return false;
  if (!old_.Create(crops.front().cols, crops.front().rows, mask, 0)) return false;
  for (const cv::Mat& c : crops)
    if (!old_.AddTemp(c)) return false;
  return old_.Train(sensitivity, multiplier, kEnvelopePercent, kGainLimitPercent) &&
         reference_.Train(crops, mask, sensitivity);
}

int SideModels::Area(ModelKind k, const cv::Mat& crop, int kernel) {
  // Any kind but Old is measured by the reference. A negative count skips the opening, as work_
  // then holds no result for this crop.
  const int n = k == ModelKind::Old ? old_.Match(crop, work_) : reference_.Match(crop, work_);
  return n < 0 ? -1 : OpenedArea(work_, kernel);
}

}  // namespace quality
