#pragma once

// Pictures and data rows shared by the tests of the position search's exact
// integer filters (the turned refinement's smoothing, the pyramid), which
// compare them with OpenCV's own calls for the same pixels.
#include <QTest>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdint>

#include "tests/support/guardedbytes.h"

namespace filterrig {

// cols x rows grey levels: random, or a smooth ramp with a little noise
// (where rounding to the half matters most).
inline cv::Mat Picture(int cols, int rows, bool smooth, uint64_t seed) {
  cv::Mat m(rows, cols, CV_8UC1);
  cv::RNG rng(seed);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x)
      m.at<uchar>(y, x) = smooth ? cv::saturate_cast<uchar>(40 + x * 3 + y * 2 + rng.uniform(-2, 3))
                                 : uchar(rng.uniform(0, 256));
  return m;
}

// The pixels in which a and b differ; -1 for another size or type.
inline int Differing(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return -1;
  cv::Mat d;
  cv::compare(a, b, d, cv::CMP_NE);
  return cv::countNonZero(d);
}

// Rows "cols x rows random|smooth": 1 to 5 pixels wide or high, either side
// of the 16-pixel groups, and search window sizes.
inline void AddSizeRows() {
  QTest::addColumn<int>("cols");
  QTest::addColumn<int>("rows");
  QTest::addColumn<bool>("smooth");
  const int sizes[][2] = {{1, 1},   {1, 7},   {7, 1},    {2, 2},     {3, 5},     {4, 4},
                          {5, 3},   {5, 5},   {6, 2},    {15, 9},    {16, 16},   {17, 3},
                          {31, 33}, {32, 5},  {33, 2},   {47, 40},   {64, 48},   {65, 7},
                          {100, 1}, {1, 100}, {161, 97}, {320, 240}, {1152, 12}, {1153, 13}};
  for (const auto& s : sizes)
    for (bool smooth : {false, true})
      QTest::addRow("%dx%d %s", s[0], s[1], smooth ? "smooth" : "random") << s[0] << s[1] << smooth;
}

// Rows of sub-rectangles (x, y, w, h) of a 64 x 40 picture.
inline void AddSubRectangleRows() {
  QTest::addColumn<int>("x");
  QTest::addColumn<int>("y");
  QTest::addColumn<int>("w");
  QTest::addColumn<int>("h");
  QTest::newRow("inside") << 5 << 7 << 37 << 21;
  QTest::newRow("narrow") << 20 << 3 << 3 << 30;
  QTest::newRow("one row") << 2 << 10 << 50 << 1;
  QTest::newRow("one column") << 30 << 0 << 1 << 40;
  QTest::newRow("top left") << 0 << 0 << 33 << 17;
  QTest::newRow("wide") << 1 << 1 << 62 << 38;
}

// Rows of guarded pictures: size, bytes between rows, guard after or before.
inline void AddGuardRows() {
  QTest::addColumn<int>("cols");
  QTest::addColumn<int>("rows");
  QTest::addColumn<int>("pad");
  QTest::addColumn<bool>("after");
  const int sizes[][2] = {{1, 1}, {5, 4}, {16, 3}, {17, 17}, {33, 9}, {250, 6}};
  for (const auto& s : sizes)
    for (int pad : {0, 13})
      for (bool after : {true, false})
        QTest::addRow("%dx%d pad %d %s", s[0], s[1], pad, after ? "after" : "before")
            << s[0] << s[1] << pad << after;
}

// A random picture whose last pixel is the last byte before an unreadable
// page (after) or whose first is the first after one; rows cols + pad bytes
// apart, the bytes between them 255. A read beyond the picture on the
// guarded side faults. pic is empty where the page could not be made.
class GuardedPicture {
 public:
  GuardedPicture(int cols, int rows, int pad, bool after, uint64_t seed)
      : bytes_((size_t(rows) - 1) * size_t(cols + pad) + size_t(cols),
               after ? GuardedBytes::GuardAfter : GuardedBytes::GuardBefore) {
    if (!bytes_.data()) return;
    std::fill(bytes_.data(), bytes_.data() + bytes_.size(), uchar(255));
    pic = cv::Mat(rows, cols, CV_8UC1, bytes_.data(), size_t(cols + pad));
    Picture(cols, rows, false, seed).copyTo(pic);
  }

  cv::Mat pic;

 private:
  GuardedBytes bytes_;
};

}  // namespace filterrig
