#pragma once

#include <opencv2/core.hpp>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "benchmarks/detection/harness.h"

// Whole-frame quality of the detection engine: a camera taught on a real
// photograph with a layout of ROIs of every testing function, shot with good
// frames under one class of nuisance and with synthetic defects inside one
// ROI at a time, through position correction and the tests of the cycle.
namespace quality {

enum class FrameNuisance {
  Noise,       // camera noise (sigma 3) and sub-pixel jitter, no correction
  Gain,        // noise and a gain change of up to 12 %, no correction
  SmallShift,  // shifts of up to 5 pixels, corrected with the default position box
  LargeShift,  // shifts of up to 40 pixels, corrected with a position ROI (margin 60)
  Rotation,    // turns of up to 2 degrees and shifts of up to 5 pixels, rotation correction 10
  HeavyNoise,  // camera noise of sigma 6 and a gain change of up to 5 %, no correction
};
const char* FrameNuisanceName(FrameNuisance n);
const std::vector<FrameNuisance>& AllFrameNuisances();

struct FrameRateConfig {
  cv::Size frame{640, 480};
  int templates = 3;             // good frames taught per detection
  int cleanFrames = 10;          // good frames shot
  int trials = 3;                // shots per function, defect kind and size
  std::vector<int> sizes{3, 5, 8, 12, 20};  // defect diameters, pixels
  bool wholeRoiDefects = true;   // Similarity also gets defects covering most of its ROI
  unsigned seed = 1;
  // Band functions (BlackPoints, WhitePoints, Spot) and Defect ROIs take their
  // alarm area from here (the default ROI's unless set).
  int alarmArea = -1;
  // With 0 or more, defects are placed only where the taught picture varies
  // by at most this many grey levels under them and one pixel around (ground
  // on which their contrast is clear); -1 anywhere.
  int maxGroundRange = -1;
};

struct Tally {
  int trials = 0;
  int ng = 0;
  void Add(const Tally& o) {
    trials += o.trials;
    ng += o.ng;
  }
};

// Size of a defect covering most of the ROI (its key in FrameRates::defects).
constexpr int kWholeRoi = -1;

struct FrameRates {
  std::map<int, Tally> clean;  // per RoiFunction: ROI tests on good frames, NG among them
  std::map<int, std::pair<int, int>> cleanRange;  // per RoiFunction: lowest and highest value on good frames
  Tally cleanCamera;           // good frames, camera NG among them
  // (function, DefectKind, size): shots, NG of the ROI holding the defect
  std::map<std::tuple<int, int, int>, Tally> defects;
  std::vector<std::string> notes;  // one line per false alarm and per missed defect
  void Add(const FrameRates& o);
};

// The layout: a 3 x 3 grid inside a border of 9 % of the frame; the cell with
// the darkest content gets WhitePoints (level 12 % plus 12 grey levels above
// its brightest pixel; at most 210, so that a saturated spot still passes it
// at 12 % less gain), the brightest gets BlackPoints (likewise below its
// darkest), the next darkest Spot (a 60 grey-level band above its content,
// the defect in the band's middle),
// the most structured Similarity (minimum score 80), the others Defect ROIs
// (rectangle, circle, polygon); a function without a fitting cell is left out.
FrameRates EvaluateFrames(const std::string& photo, FrameNuisance n, const FrameRateConfig& cfg);

const char* DefectKindName(DefectKind k);

}  // namespace quality
