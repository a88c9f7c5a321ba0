/*
 * Learns from template pictures the lowest and highest grey level a good part may show at each
 * pixel, then marks the pixels of a crop that leave this band. Create sets up the accumulators,
 * AddTemp folds templates into them, and Train turns them into the band and frees them, so further
 * learning has to start again at Create. Match works from the trained band and a brightness ratio
 * that EstimateGain takes over the mask.
 */
#include "benchmarks/detection/oldgraymatch.h"

#include "platform/supportlib/modelmask.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quality {

namespace {

constexpr int kMaxExtraTolerance = 3;
constexpr int kMinMeanForGain = 16;  // darker taught pixels carry no usable ratio
constexpr int kMaxGainSamples = 40000;
constexpr int kMinGainSamples = 64;

}  // namespace

void OldGrayMatch::ReleaseAccumulators() {
  for (cv::Mat* m : {&sum_, &sumSq_, &rawLo_, &rawHi_, &envLo_, &envHi_}) m->release();
}

// Leaves radius_ and gainLimit_ alone: Create and Train set them again before they are read.
void OldGrayMatch::Clear() {
  created_ = false;
  valid_ = false;
  w_ = h_ = 0;
  count_ = 0;
  lastGain_ = 1.0;
  mask_.release();
  ReleaseAccumulators();
  lower_.release();
  upper_.release();
  mean_.release();
}

bool OldGrayMatch::Create(int w, int h, const cv::Mat& mask, int extraTolerance) {
  Clear();
  if (w < 1 || h < 1) return false;
  try {
    if (!MakeModelMask(w, h, mask, &mask_)) return false;
    w_ = w;
    h_ = h;
    radius_ = 1 + std::clamp(extraTolerance, 0, kMaxExtraTolerance);
    sum_ = cv::Mat::zeros(h, w, CV_32F);
    sumSq_ = cv::Mat::zeros(h, w, CV_32F);
    // Minima start at 255 and maxima at 0, so the first template replaces them everywhere.
    rawLo_ = cv::Mat(h, w, CV_8UC1, cv::Scalar(255));
    envLo_ = cv::Mat(h, w, CV_8UC1, cv::Scalar(255));
    rawHi_ = cv::Mat::zeros(h, w, CV_8UC1);
    envHi_ = cv::Mat::zeros(h, w, CV_8UC1);
    created_ = true;
    return true;
  } catch (const cv::Exception&) {
    Clear();
    return false;
  } catch (const std::bad_alloc&) {
    Clear();
    return false;
  }
}

bool OldGrayMatch::AddTemp(const cv::Mat& templ) {
  if (!created_ || templ.cols != w_ || templ.rows != h_ || templ.type() != CV_8UC1) return false;
  try {
    const cv::Mat k =
        cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * radius_ + 1, 2 * radius_ + 1));
    cv::Mat lo, hi;
    // Erosion gives the neighbourhood minimum and dilation the maximum; the replicated border
    // brings in no grey level that the template itself lacks.
    cv::erode(templ, lo, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    cv::dilate(templ, hi, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    cv::min(envLo_, lo, envLo_);
    cv::max(envHi_, hi, envHi_);
    cv::min(rawLo_, templ, rawLo_);
    cv::max(rawHi_, templ, rawHi_);
    cv::accumulate(templ, sum_);
    cv::accumulateSquare(templ, sumSq_);
    ++count_;
    valid_ = false;
    return true;
  } catch (const cv::Exception&) {
    return false;
  }
}

// Works once per Create: success clears created_, so a second call returns false and leaves the
// model not valid.
bool OldGrayMatch::Train(int sensitivity, int multiplier, int envelopePercent,
                         int gainLimitPercent) {
  valid_ = false;
  if (!created_ || count_ < 1) return false;
  try {
    const double n = count_;
    cv::Mat mean = sum_ / n;
    cv::Mat var = sumSq_ / n - mean.mul(mean);
    // Float rounding can push the variance of a constant pixel slightly below 0, and its square
    // root would be NaN.
    var = cv::max(var, 0.0);
    if (count_ > 1) var *= n / (n - 1.0);  // unbiased: few templates understate the spread
    cv::Mat sigma;
    cv::sqrt(var, sigma);
    const float sens = float(std::clamp(sensitivity, 0, 255));
    const float mult = float(std::clamp(multiplier, 0, 3));
    cv::Mat tol = cv::max(sigma * mult, sens);
    const float e = float(std::clamp(envelopePercent, 0, 200)) / 100.0f;
    cv::Mat rawLo, rawHi, envLo, envHi;
    rawLo_.convertTo(rawLo, CV_32F);
    rawHi_.convertTo(rawHi, CV_32F);
    envLo_.convertTo(envLo, CV_32F);
    envHi_.convertTo(envHi, CV_32F);
    // With raw minimum 100, neighbourhood minimum 80, e = 0.5 and tolerance 10, the lower limit is
    // 100 - 10 - 10 = 80.
    cv::Mat lower = rawLo - (rawLo - envLo) * e - tol;
    cv::Mat upper = rawHi + (envHi - rawHi) * e + tol;
    lower.convertTo(lower_, CV_8U);  // saturates: below 0 the pixel cannot be too dark
    upper.convertTo(upper_, CV_8U);
    // Untested pixels can never leave the band.
    lower_.setTo(0, mask_ == 0);
    upper_.setTo(255, mask_ == 0);
    mean.convertTo(mean_, CV_8U);
    gainLimit_ = std::max(1.0, gainLimitPercent / 100.0);
    ReleaseAccumulators();
    created_ = false;
    valid_ = true;
    return true;
  } catch (const cv::Exception&) {
    valid_ = false;
    return false;
  } catch (const std::bad_alloc&) {
    valid_ = false;
    return false;
  }
}

double OldGrayMatch::EstimateGain(const cv::Mat& crop) const {
  if (gainLimit_ <= 1.0) return 1.0;
  const int total = cv::countNonZero(mask_);
  // 160000 tested pixels give a stride of 2 in both directions, hence about 40000 samples.
  const int stride = std::max(1, int(std::ceil(std::sqrt(double(total) / kMaxGainSamples))));
  // Histogram of log brightness ratios between the limits; the median wins.
  constexpr int kBins = 512;
  const double lim = std::log(gainLimit_);
  std::vector<int> hist(kBins, 0);
  int samples = 0;
  for (int y = 0; y < h_; y += stride) {
    const uchar* m = mask_.ptr<uchar>(y);
    const uchar* c = crop.ptr<uchar>(y);
    const uchar* t = mean_.ptr<uchar>(y);
    for (int x = 0; x < w_; x += stride) {
      // Grey levels at the ends of the range may be clipped, and their ratio would then be false.
      if (!m[x] || t[x] < kMinMeanForGain || c[x] < 2 || c[x] > 253) continue;
      const double r = std::log(double(c[x]) / double(t[x]));
      // Ratios beyond the limit fall into the end bins, so they still count and the result stays
      // within the limit. With limit 1.5, a ratio of 1 gives bin 256 of 0..511.
      const int b = std::clamp(int((r + lim) / (2.0 * lim) * (kBins - 1) + 0.5), 0, kBins - 1);
      ++hist[size_t(b)];
      ++samples;
    }
  }
  if (samples < kMinGainSamples) return 1.0;
  int acc = 0;
  int median = kBins / 2;
  for (int b = 0; b < kBins; ++b) {
    acc += hist[size_t(b)];
    if (2 * acc >= samples) {
      median = b;
      break;
    }
  }
  const double g = std::exp(double(median) / (kBins - 1) * 2.0 * lim - lim);
  // Within 1 % the gain becomes exactly 1.0, the value for which Match tests the crop without a
  // converted copy.
  return std::abs(g - 1.0) < 0.01 ? 1.0 : g;
}

int OldGrayMatch::Match(const cv::Mat& crop, cv::Mat& out) {
  if (!valid_ || crop.cols != w_ || crop.rows != h_ || crop.type() != CV_8UC1) return -1;
  try {
    lastGain_ = EstimateGain(crop);
    cv::Mat s;
    if (lastGain_ == 1.0) s = crop;
    else crop.convertTo(s, CV_8U, 1.0 / lastGain_);
    // The comparisons yield 255 or 0 per pixel. At gain 1.25 a grey level of 150 is tested as 120.
    cv::Mat defects = (s < lower_) | (s > upper_);
    if (out.size() != crop.size() || out.type() != CV_8UC1) out.create(crop.size(), CV_8UC1);
    defects.copyTo(out);
    return cv::countNonZero(out);
  } catch (const cv::Exception&) {
    return -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

}  // namespace quality
