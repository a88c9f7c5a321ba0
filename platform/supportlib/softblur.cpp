#include "platform/supportlib/softblur.h"

#include "platform/supportlib/cpufeatures.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The taps: outer, inner, centre (2 + 53 + 146 + 53 + 2 = 256).
constexpr int kOuter = 2;
constexpr int kInner = 53;
constexpr int kCentre = 146;

// The five source rows of output row y, the picture's first and last rows
// repeated beyond it.
struct FiveRows {
  const uint8_t* r[5];
};

FiveRows RowsAround(const cv::Mat& src, int y) {
  FiveRows f;
  for (int k = 0; k < 5; ++k) f.r[k] = src.ptr<uint8_t>(std::clamp(y + k - 2, 0, src.rows - 1));
  return f;
}

// Column sums are kept less 32768, in 16-bit signed lanes (a sum is at most
// 255 * 256 = 65280); a row's taps add 256 * 32768 back.
constexpr int32_t kColumnBias = 32768;
constexpr int32_t kRowOffset = 256 * kColumnBias + 32768;  // bias back, and rounding

// Column sums of columns [from, to) into col[2 + x].
void ColumnsPlain(const FiveRows& f, int from, int to, int16_t* col) {
  for (int x = from; x < to; ++x)
    col[2 + x] = int16_t(kOuter * (f.r[0][x] + f.r[4][x]) + kInner * (f.r[1][x] + f.r[3][x]) +
                         kCentre * f.r[2][x] - kColumnBias);
}

// The column sums of the two columns beyond each side: the edge columns'.
void RepeatEdges(int cols, int16_t* col) {
  col[0] = col[1] = col[2];
  col[cols + 2] = col[cols + 3] = col[cols + 1];
}

// Output pixels [from, to) of a row from its padded column sums.
void RowPlain(const int16_t* col, int from, int to, uint8_t* out) {
  for (int x = from; x < to; ++x) {
    const int32_t s = kOuter * (int32_t(col[x]) + col[x + 4]) +
                      kInner * (int32_t(col[x + 1]) + col[x + 3]) + kCentre * int32_t(col[x + 2]);
    out[x] = uint8_t((s + kRowOffset) >> 16);
  }
}

void BlurPlain(const cv::Mat& src, cv::Mat* out, int16_t* col) {
  for (int y = 0; y < src.rows; ++y) {
    ColumnsPlain(RowsAround(src, y), 0, src.cols, col);
    RepeatEdges(src.cols, col);
    RowPlain(col, 0, src.cols, out->ptr<uint8_t>(y));
  }
}

// AVX2: column sums sixteen columns at a time in 16-bit lanes, the row pass
// sixteen pixels at a time, its even and its odd pixels each as eight 32-bit
// sums of 16-bit pair products; the columns and pixels left over at a row's
// end take the plain path. Source reads are 16-byte loads wholly inside the
// row; column sum reads 32-byte loads inside the padded row.
#define MM_AVX2 __attribute__((target("avx2")))

MM_AVX2 inline __m256i Widen8(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

MM_AVX2 inline __m256i Load16(const int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Taps as 16-bit pairs (first, second) for _mm256_madd_epi16.
MM_AVX2 inline __m256i TapPair(int first, int second) {
  return _mm256_set1_epi32(int32_t(uint32_t(uint16_t(first)) | (uint32_t(uint16_t(second)) << 16)));
}

// Pixels c[0], c[2], ..., c[14] of the padded column sums at c (32-bit
// lanes, each below 256).
MM_AVX2 inline __m256i RowEven(const int16_t* c, __m256i t01, __m256i t23, __m256i t4) {
  const __m256i s = _mm256_add_epi32(
      _mm256_add_epi32(_mm256_madd_epi16(Load16(c), t01), _mm256_madd_epi16(Load16(c + 2), t23)),
      _mm256_add_epi32(_mm256_madd_epi16(Load16(c + 4), t4), _mm256_set1_epi32(kRowOffset)));
  return _mm256_srli_epi32(s, 16);
}

MM_AVX2 void BlurAvx2(const cv::Mat& src, cv::Mat* out, int16_t* col) {
  const int cols = src.cols;
  const int wide = cols - cols % 16;
  const __m256i inner = _mm256_set1_epi16(kInner);
  const __m256i centre = _mm256_set1_epi16(kCentre);
  const __m256i bias = _mm256_set1_epi16(int16_t(-kColumnBias));
  const __m256i t01 = TapPair(kOuter, kInner), t23 = TapPair(kCentre, kInner),
                t4 = TapPair(kOuter, 0);
  for (int y = 0; y < src.rows; ++y) {
    const FiveRows f = RowsAround(src, y);
    for (int x = 0; x < wide; x += 16) {
      const __m256i o =
          _mm256_slli_epi16(_mm256_add_epi16(Widen8(f.r[0] + x), Widen8(f.r[4] + x)), 1);
      const __m256i i =
          _mm256_mullo_epi16(_mm256_add_epi16(Widen8(f.r[1] + x), Widen8(f.r[3] + x)), inner);
      const __m256i c = _mm256_mullo_epi16(Widen8(f.r[2] + x), centre);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(col + 2 + x),
                          _mm256_add_epi16(_mm256_add_epi16(o, i), _mm256_add_epi16(c, bias)));
    }
    ColumnsPlain(f, wide, cols, col);
    RepeatEdges(cols, col);
    uint8_t* dst = out->ptr<uint8_t>(y);
    for (int x = 0; x < wide; x += 16) {
      // Even pixels in the low half of each 32-bit lane, odd ones in the
      // high half: the sixteen pixels in order as 16-bit lanes.
      const __m256i w = _mm256_or_si256(RowEven(col + x, t01, t23, t4),
                                        _mm256_slli_epi32(RowEven(col + x + 1, t01, t23, t4), 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                       _mm_packus_epi16(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1)));
    }
    RowPlain(col, wide, cols, dst);
  }
}

#undef MM_AVX2

}  // namespace

bool SoftBlur(const cv::Mat& src, cv::Mat* out, SoftBlurKernel k) {
  if (src.empty() || src.type() != CV_8UC1 || !out) return false;
  // Into src itself: into a fresh buffer, handed over at the end.
  cv::Mat fresh;
  cv::Mat* dst = out->data == src.data ? &fresh : out;
  dst->create(src.size(), CV_8UC1);
  // Column sums of one row, two columns of the repeated edge on each side
  // and room for the last 32-byte reads beyond them.
  std::vector<int16_t> col(size_t(src.cols) + 4 + 16, 0);
  if (k == SoftBlurKernel::Best && CpuHasAvx2()) BlurAvx2(src, dst, col.data());
  else BlurPlain(src, dst, col.data());
  if (dst == &fresh) *out = fresh;
  return true;
}
