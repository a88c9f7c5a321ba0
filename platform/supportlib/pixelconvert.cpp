#include "platform/supportlib/pixelconvert.h"

#include <algorithm>
#include <cstdint>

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
  const int64_t n = int64_t(w) * h;
  auto* out = reinterpret_cast<unsigned char*>(dst);
  for (int64_t i = 0; i < n; ++i) {
    const unsigned char g = grey[i];
    out[4 * i] = g;
    out[4 * i + 1] = g;
    out[4 * i + 2] = g;
    out[4 * i + 3] = 255;
  }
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
