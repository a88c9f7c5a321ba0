#pragma once

// Pictures of the camera simulator: a simulated camera's frames at its sensor
// size, from image files or a generated test pattern, and the window
// (resolution) cut out of them.
//
// Layout: grey sensors CV_8UC1, colour sensors CV_8UC3 in blue, green, red
// byte order; every matrix continuous (rows without gaps).
// Thread: not shared; the simulator guards its sources with its own lock.

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

// Reads an image file and fits it to the sensor: scaled to cover it, keeping
// the aspect, and cut centred (an image of the sensor's size is taken as it
// is). Returns an empty matrix and says why in *error when the file cannot be
// read or memory runs out.
cv::Mat LoadSensorFrame(const std::string& path, int width, int height, bool color,
                        std::string* error);

// A picture that differs along both axes and between cameras (seed), so that
// crops, mirrors and mix-ups show: grey (x + 2y + 40 seed) mod 256; colour
// blue x, green y, red x + y + 40 seed (mod 256).
cv::Mat TestPattern(int width, int height, bool color, int seed);

// The frames one camera delivers.
class SimFrameSource {
 public:
  // Files relative to baseDir; a file that cannot be read is replaced by the
  // test pattern and reported in *problems (one text per file). upsideDown
  // turns every picture read from a file upside down (as a camera mounted
  // that way sees it).
  void Reset(int width, int height, bool color, int seed, const std::vector<std::string>& files,
             const std::string& baseDir, bool hold, bool upsideDown,
             std::vector<std::string>* problems);
  // Makes one image file the only frame, held. False (frames unchanged) when
  // it cannot be read.
  bool Replace(const std::string& path, std::string* error);
  bool empty() const { return frames_.empty(); }
  // Frame number k (cycled, or the first one when held).
  const cv::Mat& Frame(std::uint64_t k) const;

 private:
  int width_ = 0;
  int height_ = 0;
  bool color_ = false;
  bool hold_ = false;
  bool upsideDown_ = false;
  std::vector<cv::Mat> frames_;
};

// Resolves path against baseDir unless it is absolute.
std::string ResolveSimPath(const std::string& path, const std::string& baseDir);
