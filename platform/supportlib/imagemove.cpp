#include "platform/supportlib/imagemove.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

bool SameFrames(const cv::Mat& src, const cv::Mat& dst) {
  return !src.empty() && src.type() == CV_8UC1 && dst.type() == CV_8UC1 &&
         src.size() == dst.size() && src.data != dst.data;
}

// The inverse map of TransformImage: for destination pixel p the source
// position m (p, 1).
cv::Mat TurnMatrix(cv::Point shift, cv::Point centre, double angle) {
  cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(float(centre.x), float(centre.y)), angle, 1.0);
  m.at<double>(0, 2) -= shift.x;
  m.at<double>(1, 2) -= shift.y;
  return m;
}

// Bilinear fixed-point resampling as cv::warpAffine does it with an inverse
// map: source positions in 1/1024 pixel from the map, rounded to 1/32
// pixel, then cv::remap with the whole-pixel positions and the 1/32 phase.
// The position of a pixel depends on its own coordinates only, so a region
// gets exactly the values a whole-image warp gives it.
constexpr int kPositionBits = 10;           // warpAffine's fixed-point positions
constexpr int kPhaseBits = cv::INTER_BITS;  // interpolation phase, 1/32 pixel
constexpr int kPhaseSize = 1 << kPhaseBits;
constexpr int kRoundDelta = (1 << kPositionBits) / kPhaseSize / 2;
constexpr int kBlockPixels = 4096;  // map block, pixels

void TurnRect(const cv::Mat& src, cv::Mat& dst, const double* m, const cv::Rect& r) {
  const double scale = double(1 << kPositionBits);
  std::vector<int> ax(size_t(r.width)), bx(size_t(r.width));
  for (int x = 0; x < r.width; ++x) {
    ax[size_t(x)] = cv::saturate_cast<int>(m[0] * (r.x + x) * scale);
    bx[size_t(x)] = cv::saturate_cast<int>(m[3] * (r.x + x) * scale);
  }
  const int rowsPerBlock = std::max(1, kBlockPixels / r.width);
  cv::Mat xy, phase;
  for (int y0 = 0; y0 < r.height; y0 += rowsPerBlock) {
    const int rows = std::min(rowsPerBlock, r.height - y0);
    xy.create(rows, r.width, CV_16SC2);
    phase.create(rows, r.width, CV_16UC1);
    for (int j = 0; j < rows; ++j) {
      const int y = r.y + y0 + j;
      const int x0 = cv::saturate_cast<int>((m[1] * y + m[2]) * scale) + kRoundDelta;
      const int yy0 = cv::saturate_cast<int>((m[4] * y + m[5]) * scale) + kRoundDelta;
      short* p = xy.ptr<short>(j);
      ushort* a = phase.ptr<ushort>(j);
      int x = 0;
#if CV_SIMD128
      // Eight pixels at a time, the same integer steps (packing saturates
      // as saturate_cast<short> does).
      const cv::v_int32x4 vx = cv::v_setall_s32(x0), vy = cv::v_setall_s32(yy0);
      const cv::v_int32x4 low = cv::v_setall_s32(kPhaseSize - 1);
      constexpr int kDrop = kPositionBits - kPhaseBits;
      for (; x + 8 <= r.width; x += 8) {
        const cv::v_int32x4 X0 = (vx + cv::v_load(&ax[size_t(x)])) >> kDrop;
        const cv::v_int32x4 X1 = (vx + cv::v_load(&ax[size_t(x) + 4])) >> kDrop;
        const cv::v_int32x4 Y0 = (vy + cv::v_load(&bx[size_t(x)])) >> kDrop;
        const cv::v_int32x4 Y1 = (vy + cv::v_load(&bx[size_t(x) + 4])) >> kDrop;
        cv::v_store_interleave(p + 2 * x, cv::v_pack(X0 >> kPhaseBits, X1 >> kPhaseBits),
                               cv::v_pack(Y0 >> kPhaseBits, Y1 >> kPhaseBits));
        const cv::v_int32x4 A0 = ((Y0 & low) << kPhaseBits) + (X0 & low);
        const cv::v_int32x4 A1 = ((Y1 & low) << kPhaseBits) + (X1 & low);
        cv::v_store(reinterpret_cast<short*>(a + x), cv::v_pack(A0, A1));
      }
#endif
      for (; x < r.width; ++x) {
        const int X = (x0 + ax[size_t(x)]) >> (kPositionBits - kPhaseBits);
        const int Y = (yy0 + bx[size_t(x)]) >> (kPositionBits - kPhaseBits);
        p[2 * x] = cv::saturate_cast<short>(X >> kPhaseBits);
        p[2 * x + 1] = cv::saturate_cast<short>(Y >> kPhaseBits);
        a[x] = ushort((Y & (kPhaseSize - 1)) * kPhaseSize + (X & (kPhaseSize - 1)));
      }
    }
    cv::Mat part = dst(cv::Rect(r.x, r.y + y0, r.width, rows));
    cv::remap(src, part, xy, phase, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  }
}

}  // namespace

std::vector<cv::Rect> DisjointCover(cv::Size size, const std::vector<cv::Rect>& rects,
                                    bool outside) {
  const cv::Rect image(0, 0, size.width, size.height);
  std::vector<cv::Rect> in;
  std::vector<int> cuts{0, size.height};
  for (const cv::Rect& r : rects) {
    const cv::Rect c = r & image;
    if (c.empty()) continue;
    in.push_back(c);
    cuts.push_back(c.y);
    cuts.push_back(c.y + c.height);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::vector<cv::Rect> out;
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    const int top = cuts[i], bottom = cuts[i + 1];
    // The covered spans of this band of rows, merged.
    std::vector<std::pair<int, int>> spans;
    for (const cv::Rect& c : in)
      if (c.y <= top && c.y + c.height >= bottom) spans.emplace_back(c.x, c.x + c.width);
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& s : spans) {
      if (!merged.empty() && s.first <= merged.back().second)
        merged.back().second = std::max(merged.back().second, s.second);
      else merged.push_back(s);
    }
    if (!outside) {
      for (const auto& s : merged) out.emplace_back(s.first, top, s.second - s.first, bottom - top);
      continue;
    }
    int x = 0;
    for (const auto& s : merged) {
      if (s.first > x) out.emplace_back(x, top, s.first - x, bottom - top);
      x = s.second;
    }
    if (x < size.width) out.emplace_back(x, top, size.width - x, bottom - top);
  }
  return out;
}

bool MoveImage(const cv::Mat& src, cv::Mat& dst, int dx, int dy) {
  if (!SameFrames(src, dst)) return false;
  const int w = src.cols;
  const int h = src.rows;
  if (std::abs(dx) >= w || std::abs(dy) >= h) {
    // Nothing of src stays in view: every pixel repeats the nearest corner.
    dx = dx >= w ? w - 1 : (dx <= -w ? -(w - 1) : dx);
    dy = dy >= h ? h - 1 : (dy <= -h ? -(h - 1) : dy);
  }
  try {
    // The part of src that stays inside, then its edges repeated outwards.
    const cv::Rect kept(dx > 0 ? 0 : -dx, dy > 0 ? 0 : -dy, w - std::abs(dx), h - std::abs(dy));
    const uchar* before = dst.data;
    cv::copyMakeBorder(src(kept), dst, dy > 0 ? dy : 0, dy < 0 ? -dy : 0, dx > 0 ? dx : 0,
                       dx < 0 ? -dx : 0, cv::BORDER_REPLICATE);
    return dst.data == before;
  } catch (const cv::Exception&) {
    return false;
  }
}

bool TransformImage(const cv::Mat& src, cv::Mat& dst, cv::Point shift, cv::Point centre,
                    double angle) {
  if (!SameFrames(src, dst)) return false;
  try {
    // Inverse map: for every destination pixel p the source position
    // R(angle)(p - centre) + centre - shift.
    const cv::Mat m = TurnMatrix(shift, centre, angle);
    const uchar* before = dst.data;
    cv::warpAffine(src, dst, m, src.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REPLICATE);
    return dst.data == before;
  } catch (const cv::Exception&) {
    return false;
  }
}

bool TransformImageRegions(const cv::Mat& src, cv::Mat& dst, cv::Point shift, cv::Point centre,
                           double angle, const std::vector<cv::Rect>& regions) {
  if (!SameFrames(src, dst)) return false;
  try {
    const cv::Mat m = TurnMatrix(shift, centre, angle);
    const uchar* before = dst.data;
    for (const cv::Rect& r : DisjointCover(src.size(), regions, false))
      TurnRect(src, dst, m.ptr<double>(), r);
    return dst.data == before;
  } catch (const cv::Exception&) {
    return false;
  }
}
