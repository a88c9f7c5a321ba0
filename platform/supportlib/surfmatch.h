#pragma once

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include <vector>

// Similarity model of one ROI: how much the ROI of a frame looks like the
// taught part, as a score 0..100.
//
// Two measures, the higher one counts:
//  - grey-value correlation: the normalised correlation coefficient between
//    the crop and the mean template inside the mask, searched over a few
//    pixels of residual shift (x 100, negative counts as 0);
//  - feature agreement: AKAZE features of each template matched against the
//    crop's (ratio test), kept when they lie near their taught place and
//    agree on one shift-rotation-scale (RANSAC); the score is the share of
//    the template's features so confirmed, where 60 % confirmed already
//    counts as 100.
// A template with little grey structure (textureless area) is judged by its
// mean and spread instead: the crop must be as bright and as flat.
// The same part under noise, gain change and small shifts scores high
// (typically above 85); a different part or an empty place scores low
// (typically below 40).
//
// Thread: one model is used by one thread at a time (GUI thread in the monitor).
class SURF {
 public:
  SURF() = default;

  // Starts a model for a box of w x h pixels; mask 8-bit w x h, non-zero =
  // pixel used (empty: all). False for a size below 1 or a mask of another size.
  bool Create(int w, int h, const cv::Mat& mask);
  // Learns one template (8-bit single channel, w x h; consumed at once).
  //   upright   1: features without orientation (the part keeps its turn,
  //             position correction has aligned it); 0: rotation invariant
  //   maxShift  largest distance in pixels between a feature's taught and
  //             found place that still counts
  //   minScore  the ROI's minimum score 0..100, kept for reference
  // The model is valid from the first accepted template on.
  bool AddTemp(const cv::Mat& templ, int upright, int maxShift, int minScore);
  bool IsValid() const { return count_ > 0; }
  void Clear();

  // Score of crop (8-bit, w x h) 0..100; 0 when the model is not valid or
  // crop does not fit. out becomes an all-zero 8-bit image of crop's size
  // (the score alone decides).
  float Match(const cv::Mat& crop, cv::Mat& out);

  int TemplateCount() const { return count_; }
  int MinScore() const { return minScore_; }
  float LastCorrelationScore() const { return lastCorr_; }
  float LastFeatureScore() const { return lastFeat_; }

 private:
  bool EnsureDetector();
  float CorrelationScore(const cv::Mat& crop) const;
  float FlatScore(const cv::Mat& crop) const;
  float FeatureScore(const cv::Mat& crop);

  int w_ = 0;
  int h_ = 0;
  int count_ = 0;
  int upright_ = 1;
  int maxShift_ = 50;
  int minScore_ = 0;
  bool created_ = false;
  float lastCorr_ = 0.0f;
  float lastFeat_ = 0.0f;
  cv::Mat mask_;
  cv::Mat sum_;    // CV_32F sum of the templates
  cv::Mat mean8_;  // 8-bit mean template
  double meanGrey_ = 0.0;
  double stdGrey_ = 0.0;
  cv::Ptr<cv::Feature2D> detector_;
  std::vector<std::vector<cv::KeyPoint>> keys_;
  std::vector<cv::Mat> descs_;
};
