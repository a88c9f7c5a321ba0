#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>

#include "tests/support/guardedbytes.h"

// An 8-bit image of random grey levels, cols x rows pixels with no gap
// between rows, in GuardedBytes: with GuardAfter its last byte is the last
// one before an inaccessible page, otherwise its first byte is the first
// one after it. A read beyond the image on the guarded side faults.
class GuardedPixels {
 public:
  using Side = GuardedBytes::Side;
  static constexpr Side GuardAfter = GuardedBytes::GuardAfter;
  static constexpr Side GuardBefore = GuardedBytes::GuardBefore;

  GuardedPixels(int cols, int rows, uint64_t seed, Side side = GuardAfter)
      : cols_(cols), rows_(rows), bytes_(size_t(cols) * size_t(rows), side) {
    if (!ok()) return;
    cv::Mat view = Mat();
    cv::RNG rng(seed);
    rng.fill(view, cv::RNG::UNIFORM, 0, 256);
  }

  bool ok() const { return bytes_.data() != nullptr; }
  const unsigned char* data() const { return bytes_.data(); }
  int cols() const { return cols_; }
  int rows() const { return rows_; }
  int At(int x, int y) const { return bytes_.data()[size_t(y) * size_t(cols_) + size_t(x)]; }
  // The pixels as a Mat (no copy; valid while this lives).
  cv::Mat Mat() const { return cv::Mat(rows_, cols_, CV_8UC1, bytes_.data()); }

 private:
  int cols_ = 0, rows_ = 0;
  GuardedBytes bytes_;
};
