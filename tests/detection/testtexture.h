#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

// A picture with structure at every scale, grey levels 20..235: smoothed
// uniform noise of the given seed.
inline cv::Mat Texture(cv::Size s, unsigned seed, double blur = 2.0) {
  cv::Mat noise(s, CV_8UC1);
  cv::RNG rng(seed);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
  cv::Mat out;
  cv::GaussianBlur(noise, out, cv::Size(0, 0), blur);
  cv::normalize(out, out, 20, 235, cv::NORM_MINMAX);
  return out;
}
