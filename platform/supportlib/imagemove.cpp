#include "platform/supportlib/imagemove.h"

#include "platform/supportlib/cpufeatures.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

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

// The position tables of a rect: for column r.x + x the source offsets
// m[0] (r.x + x) and m[3] (r.x + x) in 1/1024 pixel.
void ColumnSteps(const double* m, const cv::Rect& r, std::vector<int>* ax, std::vector<int>* bx) {
  const double scale = double(1 << kPositionBits);
  ax->resize(size_t(r.width));
  bx->resize(size_t(r.width));
  for (int x = 0; x < r.width; ++x) {
    (*ax)[size_t(x)] = cv::saturate_cast<int>(m[0] * (r.x + x) * scale);
    (*bx)[size_t(x)] = cv::saturate_cast<int>(m[3] * (r.x + x) * scale);
  }
}

// The row terms of row y: m[1] y + m[2] and m[4] y + m[5] in 1/1024 pixel,
// with the rounding to 1/32 pixel added.
void RowStart(const double* m, int y, int* x0, int* y0) {
  const double scale = double(1 << kPositionBits);
  *x0 = cv::saturate_cast<int>((m[1] * y + m[2]) * scale) + kRoundDelta;
  *y0 = cv::saturate_cast<int>((m[4] * y + m[5]) * scale) + kRoundDelta;
}

// The plain path: the map of every pixel, then cv::remap.
void TurnRectPlain(const cv::Mat& src, cv::Mat& dst, const double* m, const cv::Rect& r) {
  std::vector<int> ax, bx;
  ColumnSteps(m, r, &ax, &bx);
  const int rowsPerBlock = std::max(1, kBlockPixels / r.width);
  cv::Mat xy, phase;
  for (int y0 = 0; y0 < r.height; y0 += rowsPerBlock) {
    const int rows = std::min(rowsPerBlock, r.height - y0);
    xy.create(rows, r.width, CV_16SC2);
    phase.create(rows, r.width, CV_16UC1);
    for (int j = 0; j < rows; ++j) {
      int x0 = 0, yy0 = 0;
      RowStart(m, r.y + y0 + j, &x0, &yy0);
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

// One pixel as cv::remap computes it from the source position X, Y in
// 1/32 pixel: the whole-pixel position saturated to 16 bits, the four
// neighbours (each coordinate held within the image, which repeats the
// edge) weighted by the products of the phases. remap's weights are these
// products times 32 (the weight 32768 of phase 0 stored as 32767 with 1 on
// the lower right neighbour, which rounds to the same value), so its
// (sum + 2^14) >> 15 is (sum / 32 + 2^9) >> 10 here.
inline uchar RemapPixel(const uchar* s, size_t step, int cols, int rows, int X, int Y) {
  const int sx = cv::saturate_cast<short>(X >> kPhaseBits);
  const int sy = cv::saturate_cast<short>(Y >> kPhaseBits);
  const int fx = X & (kPhaseSize - 1), fy = Y & (kPhaseSize - 1);
  const int x0 = std::clamp(sx, 0, cols - 1), x1 = std::clamp(sx + 1, 0, cols - 1);
  const uchar* r0 = s + size_t(std::clamp(sy, 0, rows - 1)) * step;
  const uchar* r1 = s + size_t(std::clamp(sy + 1, 0, rows - 1)) * step;
  const int top = (kPhaseSize - fx) * r0[x0] + fx * r0[x1];
  const int bottom = (kPhaseSize - fx) * r1[x0] + fx * r1[x1];
  return uchar(((kPhaseSize - fy) * top + fy * bottom + (1 << 9)) >> 10);
}

// AVX2: eight pixels at a time, computed directly from the integer
// positions without a map. A group's source positions are monotone along
// the row (rising or falling with the signs of the map's column terms), so
// two of its pixels, the first and the last, give the extremes of its
// source columns and rows. Where they lie within 15 columns and two
// consecutive rows, well inside the image, every pixel's neighbours come
// from three 16-byte loads of the rows involved, picked by byte shuffles.
// Otherwise, where all eight lie at least four bytes inside their row and
// above the last row, the two upper neighbours of each pixel come from one
// 4-byte gather and the lower two from another. Other groups take
// RemapPixel per pixel. No read leaves the image's rows.
#define MM_AVX2 __attribute__((target("avx2")))

constexpr int kDrop = kPositionBits - kPhaseBits;  // 1/1024 to 1/32 pixel
constexpr int kRowBytes = 16;                      // bytes of one source row a loaded group reads

// The source of a turn: 8-bit pixels, rows step bytes apart.
struct TurnSource {
  const uchar* s;
  size_t step;
  int cols, rows;
};

// The 1/32-pixel source coordinates of eight pixels: the column offsets a
// (ax or bx) plus the row term start (in every lane).
MM_AVX2 inline __m256i Positions(const int* a, __m256i start) {
  return _mm256_srai_epi32(
      _mm256_add_epi32(start, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a))), kDrop);
}

// Eight pixels from their 1/32-pixel source positions X, Y and their upper
// and lower neighbours as 16-bit pairs (left, right) per 32-bit lane, with
// remap's weights and rounding, stored at out.
MM_AVX2 inline void StoreBlended(uchar* out, __m256i X, __m256i Y, __m256i up, __m256i down) {
  const __m256i phaseLow = _mm256_set1_epi32(kPhaseSize - 1);
  const __m256i full = _mm256_set1_epi32(kPhaseSize);
  // Weights as 16-bit pairs (32 - f, f).
  const __m256i fx = _mm256_and_si256(X, phaseLow), fy = _mm256_and_si256(Y, phaseLow);
  const __m256i wx = _mm256_or_si256(_mm256_sub_epi32(full, fx), _mm256_slli_epi32(fx, 16));
  const __m256i wy = _mm256_or_si256(_mm256_sub_epi32(full, fy), _mm256_slli_epi32(fy, 16));
  const __m256i top = _mm256_madd_epi16(up, wx);  // at most 32 * 255
  const __m256i bottom = _mm256_madd_epi16(down, wx);
  const __m256i sum = _mm256_madd_epi16(_mm256_or_si256(top, _mm256_slli_epi32(bottom, 16)), wy);
  const __m256i v = _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(1 << 9)), 10);
  const __m256i words = _mm256_packs_epi32(v, v);
  const __m256i w = _mm256_packus_epi16(words, words);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                   _mm_unpacklo_epi32(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1)));
}

// A group that the row loads cannot take: gathered where all eight source
// pixels lie at least four bytes inside their row and above the last row
// (0 <= sx <= cols - 4, 0 <= sy <= rows - 2, as unsigned limits; the caller
// has checked cols >= 4 and rows >= 2), otherwise per pixel.
MM_AVX2 __attribute__((noinline)) void TurnGroupOther(const TurnSource& t, const int* ax,
                                                      const int* bx, int x0, int y0, uchar* out) {
  const __m256i X = Positions(ax, _mm256_set1_epi32(x0)), Y = Positions(bx, _mm256_set1_epi32(y0));
  const __m256i sx = _mm256_srai_epi32(X, kPhaseBits), sy = _mm256_srai_epi32(Y, kPhaseBits);
  const __m256i lastX = _mm256_set1_epi32(t.cols - 4), lastY = _mm256_set1_epi32(t.rows - 2);
  const __m256i in = _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_min_epu32(sx, lastX), sx),
                                      _mm256_cmpeq_epi32(_mm256_min_epu32(sy, lastY), sy));
  if (_mm256_movemask_epi8(in) != -1) {
    for (int k = 0; k < 8; ++k)
      out[k] =
          RemapPixel(t.s, t.step, t.cols, t.rows, (x0 + ax[k]) >> kDrop, (y0 + bx[k]) >> kDrop);
    return;
  }
  // Bytes 0 and 1 of every 32-bit lane spread to two 16-bit words.
  const __m256i spread = _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1,
                                          0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1);
  const __m256i off = _mm256_add_epi32(_mm256_mullo_epi32(sy, _mm256_set1_epi32(int(t.step))), sx);
  const int* row0 = reinterpret_cast<const int*>(t.s);
  const int* row1 = reinterpret_cast<const int*>(t.s + t.step);
  const __m256i up = _mm256_shuffle_epi8(_mm256_i32gather_epi32(row0, off, 1), spread);
  const __m256i down = _mm256_shuffle_epi8(_mm256_i32gather_epi32(row1, off, 1), spread);
  StoreBlended(out, X, Y, up, down);
}

// Eight pixels whose source columns lie within c0..c0 + 15 (right
// neighbours included) and rows within top..bottom + 1, bottom <= top + 1:
// three 16-byte loads of the rows at c0 (the third the second again where
// bottom is top), byte shuffles, and for pixels whose row is the lower one
// the next pair of rows. The caller has checked that every read lies
// inside the image's rows (rows of them). The row three below top (or the
// last) is fetched into the cache ahead: the rows after the next one start
// reading it, and a source row's first read otherwise waits for memory.
MM_AVX2 inline void TurnLoadedGroup(const uchar* s, size_t step, int rows, int c0, int top,
                                    int bottom, const int* ax, const int* bx, __m256i vx,
                                    __m256i vy, uchar* out) {
  _mm_prefetch(
      reinterpret_cast<const char*>(s + size_t(std::min(top + 3, rows - 1)) * step + size_t(c0)),
      _MM_HINT_T0);
  const __m256i X = Positions(ax, vx), Y = Positions(bx, vy);
  const __m256i sx = _mm256_srai_epi32(X, kPhaseBits), sy = _mm256_srai_epi32(Y, kPhaseBits);
  const uchar* p0 = s + size_t(top) * step + size_t(c0);
  const uchar* p2 = bottom > top ? p0 + 2 * step : p0 + step;
  const __m256i r0 =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p0)));
  const __m256i r1 =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + step)));
  const __m256i r2 =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p2)));
  // Byte indices per 32-bit lane: d, none, d + 1, none (d = sx - c0 < 15).
  const __m256i d = _mm256_sub_epi32(sx, _mm256_set1_epi32(c0));
  const __m256i pick = _mm256_add_epi32(_mm256_add_epi32(d, _mm256_slli_epi32(d, 16)),
                                        _mm256_set1_epi32(int(0x80018000u)));
  const __m256i s0 = _mm256_shuffle_epi8(r0, pick);
  const __m256i s1 = _mm256_shuffle_epi8(r1, pick);
  const __m256i s2 = _mm256_shuffle_epi8(r2, pick);
  const __m256i lower = _mm256_cmpgt_epi32(sy, _mm256_set1_epi32(top));
  StoreBlended(out, X, Y, _mm256_blendv_epi8(s0, s1, lower), _mm256_blendv_epi8(s1, s2, lower));
}

// One group of eight of a narrow box checked on its own: loaded where its
// source lies inside (its read at c0 = min(sxLo, cols - 16)), otherwise
// gathered or computed per pixel. Out of line, for the pair steps' rare
// groups at the source's edges.
template <int colLow, int rowLow>
MM_AVX2 __attribute__((noinline)) void TurnGroupChecked(const TurnSource& t, const int* ax,
                                                        const int* bx, int x0, int y0, uchar* out) {
  constexpr int kWhole = kPositionBits;
  const int sxLo = (x0 + ax[colLow]) >> kWhole, sxHi = (x0 + ax[7 - colLow]) >> kWhole;
  const int syLo = (y0 + bx[rowLow]) >> kWhole, syHi = (y0 + bx[7 - rowLow]) >> kWhole;
  const int c0 = std::min(sxLo, t.cols - kRowBytes);
  if (c0 < 0 || sxHi - c0 > kRowBytes - 2 || syLo < 0 || syHi - syLo > 1 || syHi > t.rows - 2) {
    TurnGroupOther(t, ax, bx, x0, y0, out);
    return;
  }
  TurnLoadedGroup(t.s, t.step, t.rows, c0, syLo, syHi, ax, bx, _mm256_set1_epi32(x0),
                  _mm256_set1_epi32(y0), out);
}

// Sixteen pixels of a row at a time, as two groups of eight (one per
// 128-bit half), in 16-bit lanes. The position x0 + ax of a pixel, split
// into whole pixels and the part below (x0 = Qx 1024 + Rx, 0 <= Rx < 1024),
// is Qx 1024 + AX + (Rx + px) with AX a multiple of 1024 fixed per step and
// px = ax - AX small: Rx + px gives the phase ((Rx + px) >> 5) & 31 and the
// source column relative to the step, (Rx + px) >> 10, in 16 bits; the same
// for the rows. Each half reads its rows at its lowest source column and
// row, found from the tables by the scalar side for the addresses and
// relative to the step by the vector side for the byte picks.
struct PairStep {
  int16_t px[16], py[16];  // ax - AX, bx - BY of the step's pixels, 1/1024 pixel
  int colA[2], rowA[2];    // ax and bx of each half's lowest source column and row
  int x;                   // the step's first pixel
};

// The steps of a rect, and their halves' colA and rowA by half, each
// padded with the last step's to a multiple of eight steps (for rows that
// find every step's reads at once).
struct PairTable {
  std::vector<PairStep> steps;
  std::vector<int> colA[2], rowA[2];
};

// The steps of a rect of at least 16 columns: every 16 pixels, the last
// overlapping the one before where the width is not a multiple of 16.
// False where a step's offsets do not fit 16 bits with any Rx (turns
// with scale above 1 only).
template <int colLow, int rowLow>
bool PairSteps(const int* ax, const int* bx, int width, PairTable* table) {
  constexpr int kFrac = (1 << kPositionBits) - 1;
  std::vector<PairStep>* steps = &table->steps;
  steps->clear();
  steps->reserve(size_t(width + 15) / 16);
  for (int x = 0; x < width; x += 16) {
    if (x > width - 16) x = width - 16;
    PairStep st;
    st.x = x;
    const int AX = ax[x] & ~kFrac, BY = bx[x] & ~kFrac;
    for (int i = 0; i < 16; ++i) {
      const int px = ax[x + i] - AX, py = bx[x + i] - BY;
      if (px < INT16_MIN || px > INT16_MAX - kFrac || py < INT16_MIN || py > INT16_MAX - kFrac)
        return false;
      st.px[i] = int16_t(px);
      st.py[i] = int16_t(py);
    }
    for (int h = 0; h < 2; ++h) {
      st.colA[h] = ax[x + 8 * h + colLow];
      st.rowA[h] = bx[x + 8 * h + rowLow];
    }
    steps->push_back(st);
  }
  const size_t padded = (steps->size() + 7) / 8 * 8;
  for (int h = 0; h < 2; ++h) {
    table->colA[h].assign(padded, steps->back().colA[h]);
    table->rowA[h].assign(padded, steps->back().rowA[h]);
    for (size_t i = 0; i < steps->size(); ++i) {
      table->colA[h][i] = (*steps)[i].colA[h];
      table->rowA[h][i] = (*steps)[i].rowA[h];
    }
  }
  return true;
}

// The constants of the pair steps of a box.
struct PairConstants {
  __m256i colPick, rowPick, pair, nextByte, spread, full, half;
};

MM_AVX2 inline PairConstants MakePairConstants(int colLow, int rowLow) {
  // colPick (rowPick): the 16-bit lane colLow (rowLow) of each half into
  // every lane of it; pair: the low byte of each lane into both of its
  // bytes; nextByte adds 1 to the upper one.
  const short c = short(2 * colLow), r = short(2 * rowLow);
  return PairConstants{_mm256_set1_epi16(short(c | (c + 1) << 8)),
                       _mm256_set1_epi16(short(r | (r + 1) << 8)),
                       _mm256_setr_epi8(0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14, 0, 0,
                                        2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14),
                       _mm256_set1_epi16(0x0100),
                       _mm256_set1_epi16(255),
                       _mm256_set1_epi16(kPhaseSize),
                       _mm256_set1_epi32(1 << 9)};
}

// 16 bytes at p0 in the lower half, 16 at p1 in the upper.
MM_AVX2 inline __m256i Halves(const uchar* p0, const uchar* p1) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p0))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1)), 1);
}

// Sixteen pixels of a step whose halves read 16 bytes at p0 (p1) of their
// lowest source row and the two rows below, as 16-bit lanes in order. rx,
// ry hold the row's Rx and Ry in every lane.
MM_AVX2 inline __m256i TurnPairWords(const PairStep& st, const PairConstants& k, const uchar* p0,
                                     const uchar* p1, size_t step, __m256i rx, __m256i ry) {
  const __m256i ux =
      _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(st.px)), rx);
  const __m256i uy =
      _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(st.py)), ry);
  const __m256i sx = _mm256_srai_epi16(ux, kPositionBits);
  const __m256i sy = _mm256_srai_epi16(uy, kPositionBits);
  const __m256i low = _mm256_set1_epi16(kPhaseSize - 1);
  const __m256i fx = _mm256_and_si256(_mm256_srai_epi16(ux, kDrop), low);
  const __m256i fy = _mm256_and_si256(_mm256_srai_epi16(uy, kDrop), low);
  // Byte picks (d, d + 1) per 16-bit lane, d = sx - the half's lowest
  // source column (< 15); the lower rows where sy is below the half's
  // lowest source row (by one at most: the mask is 0 - (sy - lowest)).
  const __m256i d = _mm256_sub_epi16(sx, _mm256_shuffle_epi8(sx, k.colPick));
  const __m256i pick = _mm256_add_epi16(_mm256_shuffle_epi8(d, k.pair), k.nextByte);
  const __m256i lower = _mm256_sub_epi16(_mm256_setzero_si256(),
                                         _mm256_sub_epi16(sy, _mm256_shuffle_epi8(sy, k.rowPick)));
  const __m256i s0 = _mm256_shuffle_epi8(Halves(p0, p1), pick);
  const __m256i s1 = _mm256_shuffle_epi8(Halves(p0 + step, p1 + step), pick);
  const __m256i s2 = _mm256_shuffle_epi8(Halves(p0 + 2 * step, p1 + 2 * step), pick);
  const __m256i up = _mm256_blendv_epi8(s0, s1, lower);
  const __m256i down = _mm256_blendv_epi8(s1, s2, lower);
  // Byte weights (32 - fx, fx) = 32 + 255 fx per lane; the upper and lower
  // neighbours' sums (at most 32 * 255), then remap's vertical weighting
  // and rounding in 32 bits.
  const __m256i wx = _mm256_add_epi16(_mm256_mullo_epi16(fx, k.spread), k.full);
  const __m256i top = _mm256_maddubs_epi16(up, wx);
  const __m256i bottom = _mm256_maddubs_epi16(down, wx);
  const __m256i wy = _mm256_sub_epi16(k.full, fy);
  const __m256i lo =
      _mm256_madd_epi16(_mm256_unpacklo_epi16(top, bottom), _mm256_unpacklo_epi16(wy, fy));
  const __m256i hi =
      _mm256_madd_epi16(_mm256_unpackhi_epi16(top, bottom), _mm256_unpackhi_epi16(wy, fy));
  const __m256i words = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(lo, k.half), 10),
                                           _mm256_srai_epi32(_mm256_add_epi32(hi, k.half), 10));
  return words;
}

// The same, stored at out.
MM_AVX2 inline void TurnPairStep(const PairStep& st, const PairConstants& k, const uchar* p0,
                                 const uchar* p1, size_t step, __m256i rx, __m256i ry, uchar* out) {
  const __m256i words = TurnPairWords(st, k, p0, p1, step, rx, ry);
  const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
}

// Where the halves of a pair step read: their lowest source columns c0, c1
// and rows t0, t1 in the row whose terms are x0, y0.
struct PairReads {
  int c0, c1, t0, t1;
};

inline PairReads ReadsOf(const PairStep& st, int x0, int y0) {
  return PairReads{(x0 + st.colA[0]) >> kPositionBits, (x0 + st.colA[1]) >> kPositionBits,
                   (y0 + st.rowA[0]) >> kPositionBits, (y0 + st.rowA[1]) >> kPositionBits};
}

// Whether both halves' reads lie inside: columns 0..lastCol (= cols - 16)
// and rows 0..lastTop (= rows - 3).
inline bool ReadsInside(const PairReads& p, unsigned lastCol, unsigned lastTop) {
  return unsigned(p.c0) <= lastCol && unsigned(p.c1) <= lastCol && unsigned(p.t0) <= lastTop &&
         unsigned(p.t1) <= lastTop;
}

// The whole source pixels of eight positions a + start (1/1024 pixel).
MM_AVX2 inline __m256i WholePixels(const int* a, __m256i start) {
  return _mm256_srai_epi32(
      _mm256_add_epi32(start, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a))),
      kPositionBits);
}

// How many rows below a step's first source row its fetch ahead goes: the
// rows three output rows further down start reading there (a turned row's
// source moves down about a row per row), so the line is in the cache by
// then.
constexpr int kAheadRows = 5;

// The byte offsets from the image's start of every step's reads in a row
// (rows * step fits 32 bits; those of steps reading outside are not used):
// of each half's first byte (at0, at1), and of the first half's column
// kAheadRows below (or in the last row; ahead). Eight steps at a time,
// into arrays of the table's padded length.
MM_AVX2 inline void PairOffsets(const TurnSource& t, const PairTable& table, int x0, int y0,
                                int* at0, int* at1, int* ahead) {
  const __m256i vx = _mm256_set1_epi32(x0), vy = _mm256_set1_epi32(y0);
  const __m256i step = _mm256_set1_epi32(int(t.step)), lastRow = _mm256_set1_epi32(t.rows - 1);
  for (size_t i = 0; i < table.colA[0].size(); i += 8) {
    const __m256i c0 = WholePixels(&table.colA[0][i], vx), c1 = WholePixels(&table.colA[1][i], vx);
    const __m256i t0 = WholePixels(&table.rowA[0][i], vy), t1 = WholePixels(&table.rowA[1][i], vy);
    const __m256i below =
        _mm256_min_epi32(_mm256_add_epi32(t0, _mm256_set1_epi32(kAheadRows)), lastRow);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at0 + i),
                        _mm256_add_epi32(_mm256_mullo_epi32(t0, step), c0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at1 + i),
                        _mm256_add_epi32(_mm256_mullo_epi32(t1, step), c1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(ahead + i),
                        _mm256_add_epi32(_mm256_mullo_epi32(below, step), c0));
  }
}

// The rows of a narrow box of at least 16 columns by pair steps. A step
// whose reads lie inside loads (their three rows, 16 bytes each; the
// narrow groups' columns and rows then lie within them), from offsets
// found for the whole row at once; the others check each half on their
// own. The reads move monotonely along a row, so the steps reading inside
// are one run: all of them where the first and the last step's do.
template <int colLow, int rowLow>
MM_AVX2 void TurnPairRows(const TurnSource& t, cv::Mat& dst, const double* m, const cv::Rect& r,
                          const int* ax, const int* bx, const PairTable& table) {
  constexpr int kFrac = (1 << kPositionBits) - 1;
  const std::vector<PairStep>& steps = table.steps;
  const size_t n = steps.size();
  const unsigned lastCol = unsigned(t.cols - kRowBytes), lastTop = unsigned(t.rows - 3);
  const PairConstants k = MakePairConstants(colLow, rowLow);
  const size_t padded = table.colA[0].size();
  std::vector<int> offsets(3 * padded);
  int* at0 = offsets.data();
  int* at1 = at0 + padded;
  int* ahead = at1 + padded;
  const uchar* s = t.s;
  const size_t step = t.step;
  for (int j = 0; j < r.height; ++j) {
    const int y = r.y + j;
    int x0 = 0, y0 = 0;
    RowStart(m, y, &x0, &y0);
    uchar* out = dst.ptr<uchar>(y) + r.x;
    const auto inside = [&](size_t i) {
      return ReadsInside(ReadsOf(steps[i], x0, y0), lastCol, lastTop);
    };
    // The steps reading inside: begin..end - 1.
    size_t begin = 0, end = n;
    if (!inside(0) || !inside(n - 1)) {
      while (begin < n && !inside(begin)) ++begin;
      end = begin;
      while (end < n && inside(end)) ++end;
    }
    for (size_t i = 0; i < n; ++i) {
      if (i == begin) i = end;
      if (i >= n) break;
      const PairStep& st = steps[i];
      TurnGroupChecked<colLow, rowLow>(t, ax + st.x, bx + st.x, x0, y0, out + st.x);
      TurnGroupChecked<colLow, rowLow>(t, ax + st.x + 8, bx + st.x + 8, x0, y0, out + st.x + 8);
    }
    if (begin == end) continue;
    PairOffsets(t, table, x0, y0, at0, at1, ahead);
    const __m256i rx = _mm256_set1_epi16(short(x0 & kFrac)),
                  ry = _mm256_set1_epi16(short(y0 & kFrac));
    // Two adjacent steps at a time, packed and stored together; the
    // overlapping last step (and an odd one) alone.
    size_t i = begin;
    for (; i + 1 < end && steps[i + 1].x == steps[i].x + 16; i += 2) {
      _mm_prefetch(reinterpret_cast<const char*>(s + ahead[i]), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(s + ahead[i + 1]), _MM_HINT_T0);
      const __m256i a = TurnPairWords(steps[i], k, s + at0[i], s + at1[i], step, rx, ry);
      const __m256i b =
          TurnPairWords(steps[i + 1], k, s + at0[i + 1], s + at1[i + 1], step, rx, ry);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + steps[i].x),
                          _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
    }
    for (; i < end; ++i) {
      _mm_prefetch(reinterpret_cast<const char*>(s + ahead[i]), _MM_HINT_T0);
      TurnPairStep(steps[i], k, s + at0[i], s + at1[i], step, rx, ry, out + steps[i].x);
    }
  }
}

// The rows of r, for groups whose lowest source column (row) is that of
// pixel colLow (rowLow) of the group: 0 where the column steps rise along
// the row, 7 where they fall. Rows of at least eight pixels end with a
// group that overlaps the one before (its pixels get the same values).
template <int colLow, int rowLow>
MM_AVX2 void TurnRows(const TurnSource& t, cv::Mat& dst, const double* m, const cv::Rect& r,
                      const int* ax, const int* bx) {
  constexpr int kWhole = kPositionBits;  // 1/1024 pixel to whole pixels
  const uchar* s = t.s;
  const size_t step = t.step;
  const int cols = t.cols, rows = t.rows, width = r.width;
  // The column where a loaded group's read starts at the latest, so that
  // it ends with the row's last byte (negative: rows too short to load).
  const int lastLoad = cols - kRowBytes;
  // Whether every group of eight of the box spans less than 14 source
  // columns and one row in 1/1024 pixel, so at most 15 whole columns and
  // two rows, wherever a row's source starts.
  bool narrow = width >= 8 && lastLoad >= 0;
  for (int x = 0; narrow && x + 8 <= width; ++x)
    narrow =
        std::abs(ax[x + 7] - ax[x]) < (14 << kWhole) && std::abs(bx[x + 7] - bx[x]) < (1 << kWhole);
  if (narrow && width >= 16 && rows >= 3) {
    PairTable table;
    if (PairSteps<colLow, rowLow>(ax, bx, width, &table)) {
      TurnPairRows<colLow, rowLow>(t, dst, m, r, ax, bx, table);
      return;
    }
  }
  for (int j = 0; j < r.height; ++j) {
    const int y = r.y + j;
    int x0 = 0, y0 = 0;
    RowStart(m, y, &x0, &y0);
    uchar* out = dst.ptr<uchar>(y) + r.x;
    const __m256i vx = _mm256_set1_epi32(x0), vy = _mm256_set1_epi32(y0);
    if (width < 8) {
      for (int x = 0; x < width; ++x)
        out[x] = RemapPixel(s, step, cols, rows, (x0 + ax[x]) >> kDrop, (y0 + bx[x]) >> kDrop);
      continue;
    }
    // A row whose source (its first and last pixel's) lies within columns
    // 0..cols - 2 and rows 0..rows - 2 of a narrow box: every group loads,
    // its reads at c0 = min(sxLo, cols - 16) >= 0 holding sxHi + 1.
    const int sxA = (x0 + ax[0]) >> kWhole, sxB = (x0 + ax[width - 1]) >> kWhole;
    const int syA = (y0 + bx[0]) >> kWhole, syB = (y0 + bx[width - 1]) >> kWhole;
    if (narrow && std::min(sxA, sxB) >= 0 && std::max(sxA, sxB) <= cols - 2 &&
        std::min(syA, syB) >= 0 && std::max(syA, syB) <= rows - 2) {
      for (int x = 0; x < width; x += 8) {
        if (x > width - 8) x = width - 8;
        const int c0 = std::min((x0 + ax[x + colLow]) >> kWhole, lastLoad);
        TurnLoadedGroup(s, step, rows, c0, (y0 + bx[x + rowLow]) >> kWhole,
                        (y0 + bx[x + 7 - rowLow]) >> kWhole, ax + x, bx + x, vx, vy, out + x);
      }
      continue;
    }
    // Otherwise runs of groups checked one by one, each run ended by one
    // that is gathered or computed per pixel (out of line, so that the
    // loop keeps its constants in registers).
    int x = 0;
    while (x < width) {
      for (; x < width; x += 8) {
        if (x > width - 8) x = width - 8;
        // The group's source columns sxLo..sxHi and rows syLo..syHi.
        const int sxLo = (x0 + ax[x + colLow]) >> kWhole;
        const int sxHi = (x0 + ax[x + 7 - colLow]) >> kWhole;
        const int syLo = (y0 + bx[x + rowLow]) >> kWhole;
        const int syHi = (y0 + bx[x + 7 - rowLow]) >> kWhole;
        // One 16-byte read per row at c0, inside the row (0 <= c0 and
        // c0 + 16 <= cols) and holding every right neighbour; the rows syLo
        // to syHi + 1 inside the image.
        const int c0 = std::min(sxLo, lastLoad);
        if (c0 < 0 || sxHi - c0 > kRowBytes - 2 || syLo < 0 || syHi - syLo > 1 || syHi > rows - 2)
          break;
        TurnLoadedGroup(s, step, rows, c0, syLo, syHi, ax + x, bx + x, vx, vy, out + x);
      }
      if (x >= width) break;
      TurnGroupOther(t, ax + x, bx + x, x0, y0, out + x);
      x += 8;
    }
  }
}

MM_AVX2 void TurnRectAvx2(const cv::Mat& src, cv::Mat& dst, const double* m, const cv::Rect& r) {
  std::vector<int> ax, bx;
  ColumnSteps(m, r, &ax, &bx);
  const TurnSource t{src.data, src.step[0], src.cols, src.rows};
  // m[0] and m[3] are the column terms of the source column and row.
  if (m[0] >= 0) {
    if (m[3] >= 0) TurnRows<0, 0>(t, dst, m, r, ax.data(), bx.data());
    else TurnRows<0, 7>(t, dst, m, r, ax.data(), bx.data());
  } else {
    if (m[3] >= 0) TurnRows<7, 0>(t, dst, m, r, ax.data(), bx.data());
    else TurnRows<7, 7>(t, dst, m, r, ax.data(), bx.data());
  }
}
#undef MM_AVX2

// The AVX2 path addresses pixels by 32-bit offsets from the image's start
// and gathers groups only in images of at least 4 x 2 pixels.
bool UseAvx2(TurnKernel k, const cv::Mat& src) {
  return k == TurnKernel::Best && CpuHasAvx2() && src.cols >= 4 && src.rows >= 2 &&
         (size_t(src.rows) + 1) * src.step[0] <= size_t(INT32_MAX);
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

std::vector<cv::Rect> TurnSources(cv::Size size, cv::Point shift, cv::Point centre, double angle,
                                  const std::vector<cv::Rect>& regions) {
  std::vector<cv::Rect> out;
  if (size.width < 1 || size.height < 1) return out;
  const cv::Mat map = TurnMatrix(shift, centre, angle);
  const double* m = map.ptr<double>();
  const cv::Rect image(0, 0, size.width, size.height);
  for (const cv::Rect& region : regions) {
    const cv::Rect r = region & image;
    if (r.empty()) continue;
    // The map is affine: the source positions of a rect's pixels lie within
    // those of its corners.
    double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
    bool first = true;
    for (const int x : {r.x, r.x + r.width - 1}) {
      for (const int y : {r.y, r.y + r.height - 1}) {
        const double sx = m[0] * x + m[1] * y + m[2], sy = m[3] * x + m[4] * y + m[5];
        x0 = first ? sx : std::min(x0, sx);
        x1 = first ? sx : std::max(x1, sx);
        y0 = first ? sy : std::min(y0, sy);
        y1 = first ? sy : std::max(y1, sy);
        first = false;
      }
    }
    // A pixel reads the whole-pixel position of its fixed-point source
    // position (within a 1/32 pixel of the exact one) and the next, each held
    // within the image: a pixel to spare on either side.
    auto within = [](double v, int n) { return int(std::clamp(v, 0.0, double(n - 1))); };
    const int left = within(std::floor(x0) - 1.0, size.width);
    const int right = within(std::floor(x1) + 2.0, size.width);
    const int top = within(std::floor(y0) - 1.0, size.height);
    const int bottom = within(std::floor(y1) + 2.0, size.height);
    out.emplace_back(left, top, right - left + 1, bottom - top + 1);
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
                           double angle, const std::vector<cv::Rect>& regions, TurnKernel k) {
  if (!SameFrames(src, dst)) return false;
  try {
    const cv::Mat m = TurnMatrix(shift, centre, angle);
    const uchar* before = dst.data;
    const bool avx2 = UseAvx2(k, src);
    for (const cv::Rect& r : DisjointCover(src.size(), regions, false)) {
      if (avx2) TurnRectAvx2(src, dst, m.ptr<double>(), r);
      else TurnRectPlain(src, dst, m.ptr<double>(), r);
    }
    return dst.data == before;
  } catch (const cv::Exception&) {
    return false;
  }
}
