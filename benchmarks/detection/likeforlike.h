#pragma once

#include <opencv2/core.hpp>

#include <memory>
#include <vector>

#include "benchmarks/detection/framerig.h"
#include "benchmarks/detection/harness.h"

// The engine against a plain-OpenCV inspection doing the same job on the same
// frames and geometry: a position search with a template of 80 % of each side
// of the frame within +-64 pixels (rotation off or a range of degrees), the
// frame brought back into the taught position, then ten rectangular areas
// over 60 % of the frame tested against the taught picture. Used by
// bench_detection (time, alternating) and inspectioncost (instructions).
namespace quality {

// The plain pipeline: a pyramid matchTemplate search (coarse level over the
// whole +-range, then +-2 pixels and three angles per finer level), one
// warpAffine of the whole frame, then per area |frame - taught| above a
// tolerance, a 3 x 3 opening and the connected components.
// Thread: one caller at a time.
class ReferenceInspection {
 public:
  struct Config {
    cv::Rect box;                 // position template, taught-image pixels
    int range = 64;               // the part moves by at most this, pixels
    int angleRange = 0;           // and turns by at most this, degrees (0: no rotation)
    std::vector<cv::Rect> areas;  // tested areas
    int tolerance = 40;           // grey levels a pixel may differ from the taught picture
    int maxArea = 100;            // an area with more opened pixels is NG
  };
  struct Result {
    cv::Point2d move;  // how far the part moved from its taught place, pixels
    double angle = 0.0;
    double score = 0.0;  // correlation at the found place, -1..1
    int ngAreas = 0;     // areas over maxArea
    int area = 0;        // opened pixels summed over every area
    int components = 0;  // connected components summed over every area
  };

  // taught: the picture the position template is cut from; reference: the
  // picture the areas are compared with (both 8-bit, the frame size).
  ReferenceInspection(const cv::Mat& taught, const cv::Mat& reference, const Config& config);

  // Inspects frame (8-bit, the frame size).
  Result Inspect(const cv::Mat& frame);

  // The corrected frame of the last Inspect.
  const cv::Mat& Corrected() const { return corrected_; }

 private:
  // Best place of the (turned) template of level l around estimate within
  // +-window pixels of that level; angles: those tried. Updates place (level
  // pixels, window coordinates of the template centre) and angle.
  double Search(int l, const std::vector<double>& angles, int window, cv::Point2d* place,
                double* angle) const;

  Config config_;
  cv::Mat reference_;
  cv::Rect window_;                 // search window: box grown by range, clipped
  std::vector<cv::Mat> templates_;  // template pyramid, level 0 = full resolution
  std::vector<cv::Mat> searchPyr_;  // pyramid of the last frame's search window
  int levels_ = 0;                  // coarsest level
  double coarseStep_ = 1.0;         // angle step on the coarsest level, degrees
  cv::Mat corrected_;
};

// One camera taught for the comparison: the engine in a FrameRig (a position
// ROI at the reference's box with maxOffset = range, the areas as Defect
// ROIs), the reference pipeline, and frames in which the part moved by up to
// 20 pixels (scaled with the width) and, with a rotation range, turned by up
// to 5 degrees. Only one may live at a time (FrameRig's globals).
struct LikeForLike {
  LikeForLike(cv::Size frame, int angleRange, int frameCount = 8);

  // One shot of frame i through the engine: the frame into the current frame
  // (not part of the inspection), then ShapeMatch and Run of detection 0 as
  // the cycle's camera workers run them (results collected, not applied).
  void LoadFrame(size_t i);
  void EngineInspect();
  // What the cycle leaves for after the decision: with rotation the rest of
  // the detection frame, turned for the result image.
  void EngineCompleteFrame();
  ReferenceInspection::Result ReferenceInspect(size_t i);

  // How far the correction found by either side is from the true move of
  // frame i, pixels (the engine's from its last ShapeMatch).
  double EngineError(size_t i) const;
  double ReferenceError(size_t i, const ReferenceInspection::Result& r) const;

  std::unique_ptr<FrameRig> rig;
  std::unique_ptr<SceneMaker> scene;
  std::unique_ptr<ReferenceInspection> reference;
  ReferenceInspection::Config config;
  std::vector<cv::Mat> frames;
  std::vector<Nuisance> moves;
};

}  // namespace quality
