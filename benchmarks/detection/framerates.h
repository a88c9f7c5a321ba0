#pragma once

#include <opencv2/core.hpp>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "benchmarks/detection/defectmodels.h"
#include "benchmarks/detection/harness.h"

// Whole-frame quality of the detection engine: a camera taught on a scene
// (a photograph or a procedural surface) with a layout of ROIs of every
// testing function, shot with good frames under one class of nuisance and
// with synthetic defects inside one ROI at a time, through position
// correction and the tests of the cycle. The Defect ROIs can also be measured
// by the former defect model and a plain per-pixel reference on the same
// corrected frames (defectmodels.h).
namespace quality {

enum class FrameNuisance {
  Noise,       // camera noise (sigma 3) and sub-pixel jitter
  Gain,        // noise and a gain change of up to 12 %
  Blur,        // noise and a defocus of up to 0.8 pixel (Gaussian sigma)
  HeavyNoise,  // camera noise of sigma 6 and a gain change of up to 5 %
  SmallShift,  // shifts of up to 5 pixels: needs position correction
  LargeShift,  // shifts of up to 40 pixels, a position ROI (margin 60): needs position correction
  Rotation,    // turns of up to 2 degrees and shifts of up to 5 pixels: needs rotation correction
  AllAtOnce,   // noise, gain up to 8 %, defocus up to 0.6, shifts up to 4 px, turns up to 1 degree
};
const char* FrameNuisanceName(FrameNuisance n);
const std::vector<FrameNuisance>& AllFrameNuisances();
// The part moves in frames of this class: position correction is needed.
bool NuisanceMoves(FrameNuisance n);
// The part turns in frames of this class: rotation correction is needed.
bool NuisanceTurns(FrameNuisance n);

// Position correction of a run.
enum class Correction {
  Auto,    // what the class needs: off for the still classes, shift for the shift classes, rotation
           // for the turning ones
  Off,     // off
  Shift,   // position correction, no rotation
  Rotate,  // position correction with a rotation range of 10 degrees
};
const char* CorrectionName(Correction c);
// Whether frames of class n are good frames under correction c (a moving
// part is not, without correction; a turning part not without rotation).
bool CorrectionFits(FrameNuisance n, Correction c);

struct FrameRateConfig {
  cv::Size frame{640, 480};
  int templates = 3;                        // good frames taught per detection
  int cleanFrames = 10;                     // good frames shot
  int trials = 3;                           // shots per function, defect kind, contrast and size
  std::vector<int> sizes{3, 5, 8, 12, 20};  // defect diameters (scratches: widths), pixels
  // Grey-level change of the Defect function's spots and scratches (the sign
  // is chosen against the ground: dark on bright, bright on dark).
  std::vector<int> contrasts{60};
  bool wholeRoiDefects = true;  // Similarity also gets defects covering most of its ROI
  unsigned seed = 1;
  Correction correction = Correction::Auto;
  bool sideModels = false;  // also measure the former model and the reference
  // Band functions (BlackPoints, WhitePoints, Spot) and Defect ROIs take their
  // alarm area from here (the default ROI's unless set).
  int alarmArea = -1;
  // With 0 or more, defects are placed only where the taught picture varies
  // by at most this many grey levels under them and one pixel around (ground
  // on which their contrast is clear); -1 anywhere.
  int maxGroundRange = -1;
  // A defect lies on smooth ground when no pixel under it or one pixel around
  // differs from a neighbour by more than this many grey levels in the
  // noise-free scene.
  int smoothStep = 8;
};

struct Tally {
  int trials = 0;
  int ng = 0;
  void Add(const Tally& o) {
    trials += o.trials;
    ng += o.ng;
  }
};

// Size of a defect covering most of the ROI (its size in a DefectKey).
constexpr int kWholeRoi = -1;

// One row and column of the detection tables.
struct DefectKey {
  int model = int(ModelKind::New);
  int func = 0;
  int kind = 0;      // DefectKind
  int contrast = 0;  // grey levels; 0 where it does not apply (band functions, lost regions)
  int size = 0;
  bool smooth = false;  // on smooth ground (FrameRateConfig::smoothStep)
  bool operator<(const DefectKey& o) const {
    return std::tie(model, func, kind, contrast, size, smooth) <
           std::tie(o.model, o.func, o.kind, o.contrast, o.size, o.smooth);
  }
};

// Position correction on good frames: where the corrected part lies against
// where it should (at the position model's reference point, and at the
// corners of the ROI grid, where a wrong turn shows).
struct PositionTally {
  int frames = 0;
  int found = 0;
  int within1 = 0;              // found and at most 1 pixel off at the reference point
  double maxError = 0.0;        // over the frames found, pixels
  int cornersWithin1 = 0;       // found and at most 1 pixel off at every grid corner
  double maxCornerError = 0.0;  // over the frames found, pixels
  void Add(const PositionTally& o);
};

struct FrameRates {
  // (model, RoiFunction): ROI tests on good frames, NG among them. The other
  // models only for Defect ROIs.
  std::map<std::pair<int, int>, Tally> clean;
  std::map<int, std::pair<int, int>>
      cleanRange;                      // per RoiFunction: lowest and highest value on good frames
  Tally cleanCamera;                   // good frames, camera NG among them
  std::map<DefectKey, Tally> defects;  // shots, NG of the ROI holding the defect
  PositionTally position;              // runs with position correction
  int pipelineMismatches =
      0;  // harness measure of the engine's model disagreeing with the engine's
  std::vector<std::string>
      notes;  // one line per false alarm, missed defect and position off by more than 1 px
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
// scene: a name of SceneNames().
FrameRates EvaluateFrames(const std::string& scene, FrameNuisance n, const FrameRateConfig& cfg);

const char* DefectKindName(DefectKind k);

}  // namespace quality
