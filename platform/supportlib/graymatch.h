#pragma once

#include <opencv2/core.hpp>

#include <memory>
#include <vector>

struct GainBins;  // the gain estimate's histogram bins for one limit (graymatch.cpp)

// Which path the per-frame kernels below (band test, brightness ratio) take:
// the best the processor has (AVX2, chosen at run time), or the plain one
// (for tests that compare the two). Both give the same bytes, counts and
// ratios.
enum class BandKernel { Best, Plain };

// Marks the pixels of crop that, brought back by the brightness ratio gain,
// lie outside lower..upper: the level is crop scaled by 1 / gain exactly as
// convertTo(CV_8U, 1.0 / gain) scales it (float factor, rounded to nearest,
// even on a tie, saturated), and crop as it is at a gain of exactly 1. out
// becomes an 8-bit image of crop's size (its buffer kept when it already
// has that size and type) with 255 where the level is below lower or above
// upper, 0 elsewhere. crop, lower and upper: 8-bit single channel of one
// size, views inside larger pictures are fine. Returns the pixels marked,
// -1 (out untouched) for other sizes or types or a gain that is not above 0.
// Thread: any.
int MarkOutsideBand(const cv::Mat& crop, double gain, const cv::Mat& lower, const cv::Mat& upper,
                    cv::Mat& out, BandKernel k = BandKernel::Best);

// The brightness ratio GrayMatch brings a frame back by: the median ratio of
// img against ref over mask (non-zero = tested), taken from every stride-th
// pixel in x and y where stride keeps the samples near 40 000 for
// maskCount, the mask's non-zero pixels; limited to limit (1 or less: 1), 1
// when fewer than 64 samples carry a ratio (saturated img, dark ref) or
// when the ratio is within 1 % of 1. All three 8-bit single channel of one
// size. k: the path (the same ratio on either). Thread: any.
double MedianBrightnessRatio(const cv::Mat& img, const cv::Mat& ref, const cv::Mat& mask,
                             int maskCount, double limit, BandKernel k = BandKernel::Best);

// Defect model of one ROI: a per-pixel variation model learned from every
// template of the ROI's box.
//
// Model: per pixel the templates' mean c, their spread s beyond the camera
// noise of the box, and the grey change m that the part lying up to half a
// pixel off in x and y causes there (zero on flat ground, half the step to a
// neighbour at edges); the band is
// c - (sensitivity + multiplier * s + m_darker) .. c + (sensitivity + multiplier * s + m_brighter).
//
// In detail:
//  - Each template is first brought to the brightness of the first one (the
//    median brightness ratio over the mask), so that a gain change between
//    good cycles is not learned as variation.
//  - s: the templates' standard deviation, pooled over 3 x 3 pixels, less
//    the box's camera noise (the median of that pooled deviation over the
//    mask) in quadrature. Noise that is independent from pixel to pixel does
//    not widen the band: the opening the tests apply removes it.
//  - m: how much darker (brighter) than c the mean template becomes when it
//    is moved by half a pixel in x, in y or in both (bilinear), less twice
//    the mean's own noise (camera noise / sqrt(templates)), never below 0.
//    Position correction moves frames by whole pixels, so a corrected part
//    lies up to half a pixel off, as does a still part between cycles; a
//    larger shift changes an edge along a line one or two pixels wide, which
//    the opening the tests apply removes.
//  - A frame whose brightness differs from the templates as a whole (camera
//    gain, lighting drift) is brought back to the taught brightness by the
//    median brightness ratio over the mask, within a limit, before the band
//    is applied; a local defect moves the median only little.
//
// Use: Create, AddTemp for every template, Train; then Match per frame.
// Thread: one model is used by one thread at a time (GUI thread in the monitor).
class GrayMatch {
 public:
  GrayMatch() = default;

  // Starts a model for a box of w x h pixels. mask: 8-bit, w x h, non-zero =
  // pixel tested (empty: every pixel). extraTolerance: whole pixels of
  // misalignment tolerated beyond the shift Train's envelopePercent gives,
  // 0 (none) to 3. False, and no model, for a size below 1 or a mask of
  // another size.
  bool Create(int w, int h, const cv::Mat& mask, int extraTolerance);
  // Learns one template: 8-bit single channel, w x h (a view is fine: it is
  // copied). False for another size or type.
  bool AddTemp(const cv::Mat& templ);
  // Builds the band from the templates added since Create.
  //   sensitivity      tolerance in grey levels beyond the good parts' own
  //                    variation, 0..255
  //   multiplier       weight of the spread s, 0..3 (0: not used)
  //   envelopePercent  shift the misalignment term m covers, percent of a
  //                    pixel in x and y (50: half a pixel; 100: a whole
  //                    pixel, the 3 x 3 neighbourhood; 0: none), 0..200
  //   gainLimitPercent largest brightness ratio compensated, percent (150:
  //                    frames and templates between 1/1.5 and 1.5 times the
  //                    taught brightness are brought back; 100 or less: none)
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
  double LastGain() const { return lastGain_; }  // brightness ratio of the last Match
  double NoiseLevel() const {
    return noise_;
  }  // camera noise learned, grey levels (0: one template)
  const cv::Mat& Lower() const { return lower_; }  // band, 8-bit, valid after Train
  const cv::Mat& Upper() const { return upper_; }

 private:
  void ReleaseTemplates();

  bool created_ = false;
  bool valid_ = false;
  int w_ = 0;
  int h_ = 0;
  int radius_ = 1;
  int count_ = 0;
  // The gain estimate's bins for Train's limit, shared by every model of
  // that limit (null without compensation); taken by Train, read by Match.
  std::shared_ptr<const GainBins> gainBins_;
  double lastGain_ = 1.0;
  double noise_ = 0.0;
  cv::Mat mask_;                    // 255 = tested
  int maskCount_ = 0;               // pixels of mask_ that are tested
  std::vector<cv::Mat> templates_;  // copies while templates are added (released by Train)
  // Trained model.
  cv::Mat lower_, upper_;  // 8-bit band
  cv::Mat mean_;           // 8-bit mean template, for the brightness ratio
};
