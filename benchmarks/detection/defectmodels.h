#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "benchmarks/detection/oldgraymatch.h"

// The defect models the quality harness compares on the same frames: the
// engine's own (GrayMatch, run by the engine), the engine's former model
// (OldGrayMatch) and a plain per-pixel reference. Thread: one set of models
// per thread.
namespace quality {

enum class ModelKind { New = 0, Old = 1, Reference = 2 };
const char* ModelName(ModelKind k);
const std::vector<ModelKind>& AllModels();

// The plain per-pixel reference: a pixel is a defect pixel where it differs
// from the templates' mean by more than max(4 sigma, sensitivity), sigma the
// templates' standard deviation at the pixel; no brightness correction, no
// misalignment allowance. It alarms above kReferenceArea pixels after the
// opening.
constexpr int kReferenceArea = 10;
class PixelReference {
 public:
  // templates: 8-bit crops of one size; mask: 8-bit, that size, non-zero =
  // tested. False without templates or on a size mismatch.
  bool Train(const std::vector<cv::Mat>& templates, const cv::Mat& mask, int sensitivity);
  // out: 255 at defect pixels inside the mask. -1 when untrained or crop misfits.
  int Match(const cv::Mat& crop, cv::Mat& out) const;

 private:
  cv::Mat mean_;  // CV_32F
  cv::Mat tol_;   // CV_32F
  cv::Mat mask_;
};

// The opened defect area that the engine's tests would measure for a work
// image (the elliptic opening with a kernel of k pixels, as the tests apply
// it; k clamped as the engine clamps it).
int OpenedArea(const cv::Mat& work, int k);

// The former model and the reference of one Defect ROI, trained on the same
// template crops and training mask as the engine's model.
class SideModels {
 public:
  bool Train(const std::vector<cv::Mat>& crops, const cv::Mat& mask, int sensitivity,
             int multiplier);
  // Opened area of model k (Old or Reference) on crop; -1 when it cannot
  // measure.
  int Area(ModelKind k, const cv::Mat& crop, int kernel);

 private:
  OldGrayMatch old_;
  PixelReference reference_;
  cv::Mat work_;
};

}  // namespace quality
