#include "platform/supportlib/halfsize.h"

#include "platform/supportlib/cpufeatures.h"

#include <immintrin.h>

#include <cstdint>
#include <vector>

namespace {

// Index i mirrored into [0, n) without repeating the edge (dcb|abcd|cba).
int Mirror(int i, int n) {
  if (n == 1) return 0;
  while (i < 0 || i >= n) i = i < 0 ? -i : 2 * n - 2 - i;
  return i;
}

struct FiveRows {
  const uint8_t* r[5];
};

// Source rows 2y - 2 .. 2y + 2 of output row y.
FiveRows RowsAround(const cv::Mat& src, int y) {
  FiveRows f;
  for (int k = 0; k < 5; ++k) f.r[k] = src.ptr<uint8_t>(Mirror(2 * y + k - 2, src.rows));
  return f;
}

// Column sums (at most 16 * 255) of source columns [from, to) into col[2 + x].
void ColumnsPlain(const FiveRows& f, int from, int to, int16_t* col) {
  for (int x = from; x < to; ++x)
    col[2 + x] = int16_t(f.r[0][x] + f.r[4][x] + 4 * (f.r[1][x] + f.r[3][x]) + 6 * f.r[2][x]);
}

// The two column sums beyond each side, mirrored.
void MirrorEdges(int cols, int16_t* col) {
  for (int x : {-2, -1, cols, cols + 1}) col[2 + x] = col[2 + Mirror(x, cols)];
}

// Output pixels [from, to) of a row from its padded column sums.
void RowPlain(const int16_t* col, int from, int to, uint8_t* out) {
  for (int x = from; x < to; ++x) {
    const int16_t* c = col + 2 * x;
    const int s = c[0] + c[4] + 4 * (c[1] + c[3]) + 6 * c[2];
    out[x] = uint8_t((s + 128) >> 8);
  }
}

void HalvePlain(const cv::Mat& src, cv::Mat* out, int16_t* col) {
  for (int y = 0; y < out->rows; ++y) {
    ColumnsPlain(RowsAround(src, y), 0, src.cols, col);
    MirrorEdges(src.cols, col);
    RowPlain(col, 0, out->cols, out->ptr<uint8_t>(y));
  }
}

// AVX2: column sums sixteen source columns at a time in 16-bit lanes, then
// sixteen output pixels at a time, each a 32-bit sum of 16-bit pair products
// of the padded column sums (pairs (c[2x], c[2x + 1]) ...); what is left at a
// row's end takes the plain path. Source reads are 16-byte loads wholly
// inside the row; column sum reads 32-byte loads inside the padded row.
#define MM_AVX2 __attribute__((target("avx2")))

MM_AVX2 inline __m256i Widen8(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

MM_AVX2 inline __m256i Load16(const int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Output pixels 0..7 of the padded column sums at c (32-bit lanes < 256).
MM_AVX2 inline __m256i RowEight(const int16_t* c, __m256i t01, __m256i t23, __m256i t4) {
  const __m256i s = _mm256_add_epi32(
      _mm256_add_epi32(_mm256_madd_epi16(Load16(c), t01), _mm256_madd_epi16(Load16(c + 2), t23)),
      _mm256_add_epi32(_mm256_madd_epi16(Load16(c + 4), t4), _mm256_set1_epi32(128)));
  return _mm256_srli_epi32(s, 8);
}

MM_AVX2 void HalveAvx2(const cv::Mat& src, cv::Mat* out, int16_t* col) {
  const int cols = src.cols;
  const int wideIn = cols - cols % 16;
  // Output pixels x..x + 15 read col[2x .. 2x + 47]; the padded row has
  // cols + 4 sums and 32 more of room.
  const int wideOut = out->cols - out->cols % 16;
  const __m256i t01 = _mm256_set1_epi32(1 | (4 << 16)), t23 = _mm256_set1_epi32(6 | (4 << 16)),
                t4 = _mm256_set1_epi32(1);
  for (int y = 0; y < out->rows; ++y) {
    const FiveRows f = RowsAround(src, y);
    for (int x = 0; x < wideIn; x += 16) {
      const __m256i o = _mm256_add_epi16(Widen8(f.r[0] + x), Widen8(f.r[4] + x));
      const __m256i i =
          _mm256_slli_epi16(_mm256_add_epi16(Widen8(f.r[1] + x), Widen8(f.r[3] + x)), 2);
      const __m256i c = _mm256_mullo_epi16(Widen8(f.r[2] + x), _mm256_set1_epi16(6));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(col + 2 + x),
                          _mm256_add_epi16(_mm256_add_epi16(o, i), c));
    }
    ColumnsPlain(f, wideIn, cols, col);
    MirrorEdges(cols, col);
    uint8_t* dst = out->ptr<uint8_t>(y);
    for (int x = 0; x < wideOut; x += 16) {
      const __m256i w =
          _mm256_permute4x64_epi64(_mm256_packus_epi32(RowEight(col + 2 * x, t01, t23, t4),
                                                       RowEight(col + 2 * x + 16, t01, t23, t4)),
                                   0xD8);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                       _mm_packus_epi16(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1)));
    }
    RowPlain(col, wideOut, out->cols, dst);
  }
}

#undef MM_AVX2

}  // namespace

bool HalfSize(const cv::Mat& src, cv::Mat* out, HalfSizeKernel k) {
  if (src.empty() || src.type() != CV_8UC1 || !out) return false;
  out->create((src.rows + 1) / 2, (src.cols + 1) / 2, CV_8UC1);
  // Column sums of one row, two mirrored on each side, room for the last
  // 32-byte reads.
  std::vector<int16_t> col(size_t(src.cols) + 4 + 32, 0);
  if (k == HalfSizeKernel::Best && CpuHasAvx2()) HalveAvx2(src, out, col.data());
  else HalvePlain(src, out, col.data());
  return true;
}

bool HalfSizes(const cv::Mat& src, int levels, std::vector<cv::Mat>* pyr, HalfSizeKernel k) {
  if (src.empty() || src.type() != CV_8UC1 || !pyr || levels < 0) return false;
  pyr->resize(size_t(levels) + 1);
  (*pyr)[0] = src;
  for (size_t l = 1; l < pyr->size(); ++l)
    if (!HalfSize((*pyr)[l - 1], &(*pyr)[l], k)) return false;
  return true;
}
