// Prints the position accuracy of the shape match on real photographs under
// camera nuisances (noise, gain change, shifts of tens of pixels, rotation).
// Usage: shapeaccuracy [trials]
#include <cstdio>
#include <cstdlib>

#include "benchmarks/detection/harness.h"

// Runs every case on every photograph and prints one row of statistics for each pair. The exit
// code is 1 only when there is no photograph directory; the accuracy figures do not affect it.
int main(int argc, char** argv) {
  // atoi returns 0 for text that is not a number, which max raises to one trial.
  const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  if (quality::PhotoDir().empty()) {
    std::fprintf(stderr, "photographs of python3-skimage not installed\n");
    return 1;
  }
  struct Case {
    const char* name;
    cv::Size frame;
    cv::Rect box;
    int maxOffset;
    int angleRange;
    double maxAngle;
  };
  // In the cases with rotation the largest turn, 20 degrees, stays 10 degrees inside the range of
  // 30 given to the search.
  const Case cases[] = {
      {"default box, no rotation", {640, 480}, {}, 8000, 0, 0.0},
      {"default box, range 30, turns <= 20", {640, 480}, {}, 8000, 30, 20.0},
      {"ROI 200x150, offset 60, no rotation", {640, 480}, {220, 165, 200, 150}, 60, 0, 0.0},
      {"ROI 200x150, offset 60, range 30, turns <= 20",
       {640, 480},
       {220, 165, 200, 150},
       60,
       30,
       20.0},
  };
  std::printf("%-46s %-10s %6s %7s %7s %8s %8s %8s %7s %7s\n", "case", "photo", "found", "err",
              "maxerr", "corner", "angerr", "maxang", "score", "ms");
  for (const Case& c : cases) {
    for (const std::string& name : quality::PhotoNames()) {
      const cv::Mat photo = quality::LoadPhoto(name);
      // A photograph that cannot be loaded is left out without a row or a message.
      if (photo.empty()) continue;
      quality::PositionTrialConfig cfg;
      cfg.frame = c.frame;
      cfg.box = c.box;
      cfg.maxOffset = c.maxOffset;
      cfg.angleRange = c.angleRange;
      cfg.maxAngle = c.maxAngle;
      // Below the smallest maxOffset of the table, 60, so shifts of up to 40 pixels leave a margin
      // of 20.
      cfg.maxShift = 40.0;
      cfg.trials = trials;
      const quality::PositionStats s = quality::EvaluatePosition(photo, cfg);
      std::printf("%-46s %-10s %3d/%-3d %7.3f %7.3f %8.3f %8.3f %8.3f %7.1f %7.2f\n", c.name,
                  name.c_str(), s.found, s.trials, s.meanError, s.maxError, s.maxCornerError,
                  s.meanAngleError, s.maxAngleError, s.meanScore, s.msPerSearch);
    }
  }
  return 0;
}
