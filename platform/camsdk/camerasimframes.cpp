#include "platform/camsdk/camerasimframes.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

std::string ResolveSimPath(const std::string& path, const std::string& baseDir) {
  if (path.empty() || path[0] == '/' || baseDir.empty()) return path;
  return baseDir + "/" + path;
}

cv::Mat LoadSensorFrame(const std::string& path, int width, int height, bool color,
                        std::string* error) {
  try {
    cv::Mat img = cv::imread(path, color ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE);
    if (img.empty()) {
      *error = "cannot read the image file " + path;
      return {};
    }
    if (img.cols == width && img.rows == height) return img.isContinuous() ? img : img.clone();
    const double scale = std::max(double(width) / img.cols, double(height) / img.rows);
    const int sw = std::max(width, int(std::ceil(img.cols * scale)));
    const int sh = std::max(height, int(std::ceil(img.rows * scale)));
    cv::Mat scaled;
    cv::resize(img, scaled, cv::Size(sw, sh), 0, 0, scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    const cv::Rect window((sw - width) / 2, (sh - height) / 2, width, height);
    return scaled(window).clone();
  } catch (const cv::Exception& e) {
    *error = "cannot prepare the image file " + path + " as a " + std::to_string(width) + " x " +
             std::to_string(height) + " frame: " + e.what();
    return {};
  }
}

cv::Mat TestPattern(int width, int height, bool color, int seed) {
  cv::Mat m(height, width, color ? CV_8UC3 : CV_8UC1);
  for (int y = 0; y < height; ++y) {
    unsigned char* row = m.ptr<unsigned char>(y);
    for (int x = 0; x < width; ++x) {
      if (color) {
        row[3 * x + 0] = static_cast<unsigned char>(x);
        row[3 * x + 1] = static_cast<unsigned char>(y);
        row[3 * x + 2] = static_cast<unsigned char>(x + y + 40 * seed);
      } else {
        row[x] = static_cast<unsigned char>(x + 2 * y + 40 * seed);
      }
    }
  }
  return m;
}

void SimFrameSource::Reset(int width, int height, bool color, int seed,
                           const std::vector<std::string>& files, const std::string& baseDir,
                           bool hold, bool upsideDown, std::vector<std::string>* problems) {
  width_ = width;
  height_ = height;
  color_ = color;
  hold_ = hold;
  upsideDown_ = upsideDown;
  frames_.clear();
  for (const std::string& f : files) {
    std::string error;
    cv::Mat m = LoadSensorFrame(ResolveSimPath(f, baseDir), width, height, color, &error);
    if (m.empty()) {
      problems->push_back(error + "; the test pattern stands in");
      m = TestPattern(width, height, color, seed);
    } else if (upsideDown_) {
      cv::flip(m, m, 0);
    }
    frames_.push_back(std::move(m));
  }
  if (frames_.empty()) frames_.push_back(TestPattern(width, height, color, seed));
}

bool SimFrameSource::Replace(const std::string& path, std::string* error) {
  cv::Mat m = LoadSensorFrame(path, width_, height_, color_, error);
  if (m.empty()) return false;
  if (upsideDown_) cv::flip(m, m, 0);
  frames_.clear();
  frames_.push_back(std::move(m));
  hold_ = true;
  return true;
}

const cv::Mat& SimFrameSource::Frame(std::uint64_t k) const {
  if (hold_ || frames_.size() == 1) return frames_.front();
  return frames_[k % frames_.size()];
}
