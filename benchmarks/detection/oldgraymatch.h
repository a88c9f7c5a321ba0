#pragma once

#include <opencv2/core.hpp>

// The engine's former defect model, kept for the quality harness only so
// that its detection and false-alarm rates can be printed beside the
// engine's on the same frames. Not used by the monitor.
//
// Defect model of one ROI: a per-pixel variation model learned from every
// template of the ROI's box.
//
// For each pixel it learns the band of grey levels a good part may show
// there. The band starts from the envelope of the templates: the lowest and
// highest template value at the pixel, widened towards the minimum and
// maximum over its neighbourhood (3 x 3 by default) so that the residual
// misalignment of about one pixel left after position correction does not
// show at edges. Beyond the envelope the band grows by a tolerance that is the
// larger of the sensitivity (grey levels) and the template-to-template
// variation at the pixel (standard deviation times the multiplier). A frame
// whose brightness differs from the templates as a whole (camera gain,
// lighting drift) is first brought back to the taught brightness by the
// median brightness ratio over the mask, within a limit, so that a gain
// change alone does not create defect pixels; a local defect moves the median
// only little and stays visible.
//
// Use: Create, AddTemp for every template, Train; then Match per frame.
// Thread: one model is used by one thread at a time (GUI thread in the monitor).
namespace quality {

class OldGrayMatch {
 public:
  OldGrayMatch() = default;

  // Starts a model for a box of w x h pixels. mask: 8-bit, w x h, non-zero =
  // pixel tested (empty: every pixel). extraTolerance: misalignment tolerated
  // beyond one pixel, pixels (0: the 3 x 3 neighbourhood; 1: 5 x 5; ...; at
  // most 3). False, and no model, for a size below 1 or a mask of another size.
  bool Create(int w, int h, const cv::Mat& mask, int extraTolerance);
  // Learns one template: 8-bit single channel, w x h (a view is fine: its
  // pixels are consumed at once). False for another size or type.
  bool AddTemp(const cv::Mat& templ);
  // Builds the band from the templates added since Create.
  //   sensitivity      smallest tolerance beyond the envelope, grey levels 0..255
  //   multiplier       tolerance in standard deviations of the template-to-
  //                    template variation, 0..3 (0: the sensitivity alone)
  //   envelopePercent  how far the envelope reaches into the neighbourhood's
  //                    minimum and maximum, percent (100: all the way; 0: the
  //                    templates' own values only), 0..200
  //   gainLimitPercent largest brightness ratio compensated, percent (150:
  //                    frames between 1/1.5 and 1.5 times the taught
  //                    brightness are brought back; 100 or less: none)
  // False (model not valid) without templates.
  bool Train(int sensitivity, int multiplier, int envelopePercent, int gainLimitPercent);
  bool IsValid() const { return valid_; }
  void Clear();

  // Marks the defect pixels of crop (8-bit, w x h): out becomes an 8-bit image
  // of crop's size (its buffer kept when it already has that size and type)
  // with 255 where the brightness-corrected crop leaves the band inside the
  // mask, 0 elsewhere. Returns the number of defect pixels, -1 (out
  // untouched) when the model is not valid or crop does not fit.
  int Match(const cv::Mat& crop, cv::Mat& out);

  int TemplateCount() const { return count_; }
  cv::Size Size() const { return cv::Size(w_, h_); }
  double LastGain() const { return lastGain_; }    // brightness ratio of the last Match
  const cv::Mat& Lower() const { return lower_; }  // band, 8-bit, valid after Train
  const cv::Mat& Upper() const { return upper_; }

 private:
  double EstimateGain(const cv::Mat& crop) const;
  void ReleaseAccumulators();

  bool created_ = false;
  bool valid_ = false;
  int w_ = 0;
  int h_ = 0;
  int radius_ = 1;
  int count_ = 0;
  double gainLimit_ = 1.0;
  double lastGain_ = 1.0;
  cv::Mat mask_;  // 255 = tested
  // Accumulators while templates are added (released by Train).
  cv::Mat sum_, sumSq_;    // CV_32F
  cv::Mat rawLo_, rawHi_;  // 8-bit: templates' own minimum and maximum
  cv::Mat envLo_, envHi_;  // 8-bit: neighbourhood minimum and maximum
  // Trained model.
  cv::Mat lower_, upper_;  // 8-bit band
  cv::Mat mean_;           // 8-bit mean template, for the brightness ratio
};

}  // namespace quality
