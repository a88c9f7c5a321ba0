#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

// Quality harness of the detection engine: real photographs (shipped by
// Debian's python3-skimage) and procedural surfaces (scenes.h) turned into
// camera frames with the nuisances a camera sees and with synthetic defects
// of known extent. Used by the accuracy tools, the benchmarks and the
// quality tests.
namespace quality {

// Folder of the photographs; empty when it is not installed.
std::string PhotoDir();
// The photographs the harness uses by default.
const std::vector<std::string>& PhotoNames();
// Photograph name ("camera", "coins", ...) as 8-bit grey; empty when missing.
cv::Mat LoadPhoto(const std::string& name);
// Every scene of the harness: the photographs, then the procedural scenes.
const std::vector<std::string>& SceneNames();
// A scene as 8-bit grey of the given size: a photograph scaled to it, or a
// procedural scene drawn at it; empty when a photograph is missing or the
// name is unknown.
cv::Mat ScenePicture(const std::string& name, cv::Size size);

// What a frame suffers against the taught picture.
struct Nuisance {
  double dx = 0.0;  // the part moves by (dx, dy) pixels ...
  double dy = 0.0;
  double angle = 0.0;  // ... and turns by angle degrees about the pivot (cv sense)
  double blur = 0.0;   // defocus: Gaussian blur of this sigma, pixels (0: none)
  double gain = 1.0;   // grey = gain * grey + offset
  double offset = 0.0;
  double noise = 0.0;  // standard deviation of added Gaussian noise, grey levels
};

enum class DefectKind {
  PastedObject,   // a foreign object: a patch of another photograph, brightness shifted
  MissingRegion,  // the structure of a region is gone (set to its mean); the defect
                  // pixels are those that changed by more than contrast
  Spot,           // a dark or bright disc
  Scratch,        // a thin straight line
};

struct Defect {
  DefectKind kind = DefectKind::Spot;
  cv::Point centre;        // taught-image position
  int size = 8;            // diameter of object, region and spot; width of a scratch
  int contrast = 60;       // grey levels; the sign chooses dark (-) or bright (+)
  double direction = 0.0;  // scratch direction, degrees
  int length = 60;         // scratch length, pixels
  int level = -1;          // Spot: 0..255 paints the disc at this grey level
                           // instead of shifting it by contrast
};

// Frames of one scene: the photograph scaled to the frame plus a margin, so
// that moves bring real picture content into view rather than a border.
class SceneMaker {
 public:
  // frame: frame size; margin: extra picture around it on every side.
  SceneMaker(const cv::Mat& photo, cv::Size frame, int margin);

  cv::Size FrameSize() const { return frame_; }
  // The taught picture (no nuisance, no defect).
  cv::Mat Taught() const;
  // Pivot of the moves, in frame pixels; the frame centre unless set.
  void SetPivot(cv::Point2d p) { pivot_ = p; }
  cv::Point2d Pivot() const { return pivot_; }

  // A frame: the defects are put on the part in taught coordinates, then the
  // part moves and turns, then blur, gain, offset and noise apply. defectMask
  // (optional) receives the defects' pixels in taught coordinates (255).
  cv::Mat Make(const Nuisance& n, cv::RNG& rng, const std::vector<Defect>& defects = {},
               cv::Mat* defectMask = nullptr) const;

  // Where a taught frame point lies in a frame made with n.
  cv::Point2d Where(cv::Point2d taught, const Nuisance& n) const;

 private:
  cv::Mat canvas_;
  cv::Mat donor_;
  cv::Size frame_;
  int margin_;
  cv::Point2d pivot_;
};

// Puts one defect on img (8-bit) and marks its pixels in mask (same size).
void PaintDefect(cv::Mat& img, cv::Mat& mask, const Defect& d, const cv::Mat& donor);

// Accuracy of the position model on one photograph: the model is taught on
// the taught picture at box (empty: the engine's default box, from a quarter
// of the frame to its right and bottom edges), searched in the box grown by
// maxOffset, in frames with random nuisances.
struct PositionTrialConfig {
  cv::Size frame{640, 480};
  cv::Rect box;            // empty: default box
  int maxOffset = 8000;    // search margin, pixels
  int angleRange = 0;      // taught rotation range, degrees
  double maxShift = 40.0;  // frames move by up to this in x and y
  double maxAngle = 0.0;   // and turn by up to this
  double gainChange = 0.15;
  double noise = 4.0;
  int trials = 20;
  unsigned seed = 1;
};
struct PositionStats {
  int trials = 0;
  int found = 0;           // found with a score of at least 50
  double meanError = 0.0;  // reference point, pixels
  double maxError = 0.0;
  double maxCornerError = 0.0;  // box corners after undoing the found move, pixels
  double meanAngleError = 0.0;  // degrees
  double maxAngleError = 0.0;
  double meanScore = 0.0;
  double minScore = 100.0;
  double msPerSearch = 0.0;  // wall time of one search, for information only
};
PositionStats EvaluatePosition(const cv::Mat& photo, const PositionTrialConfig& cfg);

// Random nuisance within the given limits (uniform in each quantity).
Nuisance RandomNuisance(cv::RNG& rng, double maxShift, double maxAngle, double maxGainChange,
                        double noise);

}  // namespace quality
