#include "platform/supportlib/pixelconvert.h"

#include <algorithm>
#include <cstdint>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

bool Usable(const void* a, const void* b, int w, int h) { return a && b && w > 0 && h > 0; }

inline unsigned char HueOf(int b, int g, int r) {
  const int mx = std::max(r, std::max(g, b));
  const int mn = std::min(r, std::min(g, b));
  const int c = mx - mn;
  if (c == 0) return 0;
  // Sector of 256/6 levels each, measured from red.
  int h;
  if (mx == r) h = (g - b) * 256 / (6 * c);  // -42..42
  else if (mx == g) h = 256 / 3 + (b - r) * 256 / (6 * c);
  else h = 2 * 256 / 3 + (r - g) * 256 / (6 * c);
  if (h < 0) h += 256;
  return static_cast<unsigned char>(h & 0xFF);
}

}  // namespace

void RGB2RGBA(unsigned char* dst, const unsigned char* src, int w, int h) {
  if (!Usable(dst, src, w, h)) return;
  const int64_t n = int64_t(w) * h;
  for (int64_t i = 0; i < n; ++i) {
    dst[4 * i] = src[3 * i];
    dst[4 * i + 1] = src[3 * i + 1];
    dst[4 * i + 2] = src[3 * i + 2];
    dst[4 * i + 3] = 255;
  }
}

void Gray2RGBA(const unsigned char* grey, int* dst, int w, int h) {
  if (!Usable(grey, dst, w, h)) return;
  // Grey in the three colour bytes and 255 in the fourth; OpenCV's
  // converter is vectorised (a plain loop is not at this build's -O2) and
  // writes into the caller's buffer, which has exactly this size and type.
  const cv::Mat src(h, w, CV_8UC1, const_cast<unsigned char*>(grey));
  cv::Mat out(h, w, CV_8UC4, dst);
  cv::cvtColor(src, out, cv::COLOR_GRAY2BGRA);
}

int MeanGray(const unsigned char* grey, int64_t n) {
  if (!grey || n <= 0) return 0;
  // Exact integer sum (a double holds every sum of up to 2^45 bytes).
  const int64_t sum =
      int64_t(cv::sum(cv::Mat(1, int(n), CV_8UC1, const_cast<unsigned char*>(grey)))[0]);
  return int(sum / n);
}

void RGBA2Gray(unsigned char* dst, const unsigned char* src, int w, int h) {
  if (!Usable(dst, src, w, h)) return;
  const int64_t n = int64_t(w) * h;
  for (int64_t i = 0; i < n; ++i) {
    const unsigned char* p = src + 4 * i;
    // 0.114 B + 0.587 G + 0.299 R in 1/1024 steps.
    dst[i] = static_cast<unsigned char>((117 * p[0] + 601 * p[1] + 306 * p[2] + 512) >> 10);
  }
}

void RGBA2Gray(unsigned char* dst, const int* src, int w, int h) {
  RGBA2Gray(dst, reinterpret_cast<const unsigned char*>(src), w, h);
}

void RGBA2Hue(unsigned char* dst, const unsigned char* src, int w, int h) {
  if (!Usable(dst, src, w, h)) return;
  const int64_t n = int64_t(w) * h;
  for (int64_t i = 0; i < n; ++i) {
    const unsigned char* p = src + 4 * i;
    dst[i] = HueOf(p[0], p[1], p[2]);
  }
}

void RGBA2Hue(unsigned char* dst, const int* src, int w, int h) {
  RGBA2Hue(dst, reinterpret_cast<const unsigned char*>(src), w, h);
}
