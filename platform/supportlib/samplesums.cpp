#include "platform/supportlib/samplesums.h"

#include "platform/supportlib/cpufeatures.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Per-lane sums; lane i % kSampleLanes holds point i.
struct Lanes {
  float n[kSampleLanes] = {};
  float st[kSampleLanes] = {};
  float stt[kSampleLanes] = {};
  float ss[kSampleLanes] = {};
  float sss[kSampleLanes] = {};
  float sts[kSampleLanes] = {};

  // A point of the inside kernels: s sums only.
  void Add(size_t lane, float t, float v) {
    const float s = v - 128.0f;
    ss[lane] += s;
    sss[lane] += s * s;
    sts[lane] += t * s;
  }
  // A point of the checked kernels: counted, with t sums.
  void AddCounted(size_t lane, float t, float v) {
    n[lane] += 1.0f;
    st[lane] += t;
    stt[lane] += t * t;
    Add(lane, t, v);
  }
};

// The lanes added pairwise in one fixed order.
float Reduce(const float* l) {
  const float a = l[0] + l[4], b = l[1] + l[5], c = l[2] + l[6], d = l[3] + l[7];
  return (a + c) + (b + d);
}

SampleSums Total(const Lanes& l) {
  SampleSums r;
  r.n = Reduce(l.n);
  r.st = Reduce(l.st);
  r.stt = Reduce(l.stt);
  r.ss = Reduce(l.ss);
  r.sss = Reduce(l.sss);
  r.sts = Reduce(l.sts);
  return r;
}

// Grey level of unturned point i, its neighbours at x1, y1 (x + 1, y + 1
// where they lie inside).
inline float UnturnedAt(const SampleImage& img, const UnturnedPoints& p, int x, int y, int x1,
                        int y1) {
  const unsigned char* r0 = img.data + size_t(y) * img.step;
  const unsigned char* r1 = img.data + size_t(y1) * img.step;
  return p.w00 * r0[x] + p.w01 * r0[x1] + p.w10 * r1[x] + p.w11 * r1[x1];
}

// Grey level at the turned place (x, y), x0, y0 its whole part, neighbours at
// x1, y1.
inline float TurnedAt(const SampleImage& img, float x, float y, int x0, int y0, int x1, int y1) {
  const float fx = x - float(x0), fy = y - float(y0);
  const unsigned char* r0 = img.data + size_t(y0) * img.step;
  const unsigned char* r1 = img.data + size_t(y1) * img.step;
  const float top = r0[x0] + fx * float(r0[x1] - r0[x0]);
  const float bottom = r1[x0] + fx * float(r1[x1] - r1[x0]);
  return top + fy * (bottom - top);
}

inline float TurnedX(const TurnedPoints& p, size_t i) {
  return p.cx + p.a * p.qx[i] + p.b * p.qy[i];
}
inline float TurnedY(const TurnedPoints& p, size_t i) {
  return p.cy - p.b * p.qx[i] + p.a * p.qy[i];
}

// The plain loops, from point `from` on.
void UnturnedInsideFrom(size_t from, const SampleImage& img, const UnturnedPoints& p, Lanes* l) {
  for (size_t i = from; i < p.n; ++i) {
    const int x = p.ix + p.xs[i], y = p.iy + p.ys[i];
    l->Add(i % kSampleLanes, p.vals[i], UnturnedAt(img, p, x, y, x + 1, y + 1));
  }
}

// Value of unturned point i when it lies inside.
inline bool UnturnedChecked(const SampleImage& img, const UnturnedPoints& p, size_t i, int lastX,
                            int lastY, float* v) {
  const int x = p.ix + p.xs[i], y = p.iy + p.ys[i];
  if (x < 0 || y < 0 || x > lastX || y > lastY) return false;
  *v = UnturnedAt(img, p, x, y, std::min(x + 1, img.cols - 1), std::min(y + 1, img.rows - 1));
  return true;
}

void UnturnedCheckedFrom(size_t from, const SampleImage& img, const UnturnedPoints& p, int lastX,
                         int lastY, Lanes* l) {
  float v = 0.0f;
  for (size_t i = from; i < p.n; ++i)
    if (UnturnedChecked(img, p, i, lastX, lastY, &v)) l->AddCounted(i % kSampleLanes, p.vals[i], v);
}

void TurnedInsideFrom(size_t from, const SampleImage& img, const TurnedPoints& p, Lanes* l) {
  for (size_t i = from; i < p.n; ++i) {
    const float x = TurnedX(p, i), y = TurnedY(p, i);
    const int x0 = int(x), y0 = int(y);
    l->Add(i % kSampleLanes, p.vals[i], TurnedAt(img, x, y, x0, y0, x0 + 1, y0 + 1));
  }
}

// Value of turned point i when it lies inside.
inline bool TurnedChecked(const SampleImage& img, const TurnedPoints& p, size_t i, float* v) {
  const float x = TurnedX(p, i), y = TurnedY(p, i);
  if (x < 0.0f || y < 0.0f || x > float(img.cols - 1) || y > float(img.rows - 1)) return false;
  const int x0 = int(x), y0 = int(y);
  *v = TurnedAt(img, x, y, x0, y0, std::min(x0 + 1, img.cols - 1), std::min(y0 + 1, img.rows - 1));
  return true;
}

void TurnedCheckedFrom(size_t from, const SampleImage& img, const TurnedPoints& p, Lanes* l) {
  float v = 0.0f;
  for (size_t i = from; i < p.n; ++i)
    if (TurnedChecked(img, p, i, &v)) l->AddCounted(i % kSampleLanes, p.vals[i], v);
}

// AVX2: eight points at a time. A point's pixel and its right neighbour come
// from one 2-byte read, the row below from another (or a row run's from a
// few 16-byte row reads); every operation is the one the plain path does per
// point, in the same order, so each lane's sums are the plain path's. Points
// left out add zeros.
#define MM_AVX2 __attribute__((target("avx2")))

struct Avx2Lanes {
  __m256 n, st, stt, ss, sss, sts;
};

MM_AVX2 inline Avx2Lanes Avx2Zero() {
  const __m256 z = _mm256_setzero_ps();
  return Avx2Lanes{z, z, z, z, z, z};
}

MM_AVX2 inline void Avx2Add(Avx2Lanes* acc, __m256 t, __m256 v) {
  const __m256 s = _mm256_sub_ps(v, _mm256_set1_ps(128.0f));
  acc->ss = _mm256_add_ps(acc->ss, s);
  acc->sss = _mm256_add_ps(acc->sss, _mm256_mul_ps(s, s));
  acc->sts = _mm256_add_ps(acc->sts, _mm256_mul_ps(t, s));
}

// Every lane counted: Avx2AddCounted with every bit of the mask set.
MM_AVX2 inline void Avx2AddAll(Avx2Lanes* acc, __m256 t, __m256 v) {
  acc->n = _mm256_add_ps(acc->n, _mm256_set1_ps(1.0f));
  acc->st = _mm256_add_ps(acc->st, t);
  acc->stt = _mm256_add_ps(acc->stt, _mm256_mul_ps(t, t));
  Avx2Add(acc, t, v);
}

// The lanes of mask (all bits set) counted, the others as zeros.
MM_AVX2 inline void Avx2AddCounted(Avx2Lanes* acc, __m256 t, __m256 v, __m256 mask) {
  const __m256 s = _mm256_and_ps(_mm256_sub_ps(v, _mm256_set1_ps(128.0f)), mask);
  t = _mm256_and_ps(t, mask);
  acc->n = _mm256_add_ps(acc->n, _mm256_and_ps(_mm256_set1_ps(1.0f), mask));
  acc->st = _mm256_add_ps(acc->st, t);
  acc->stt = _mm256_add_ps(acc->stt, _mm256_mul_ps(t, t));
  acc->ss = _mm256_add_ps(acc->ss, s);
  acc->sss = _mm256_add_ps(acc->sss, _mm256_mul_ps(s, s));
  acc->sts = _mm256_add_ps(acc->sts, _mm256_mul_ps(t, s));
}

MM_AVX2 inline void Avx2Store(const Avx2Lanes& acc, Lanes* l) {
  _mm256_storeu_ps(l->n, acc.n);
  _mm256_storeu_ps(l->st, acc.st);
  _mm256_storeu_ps(l->stt, acc.stt);
  _mm256_storeu_ps(l->ss, acc.ss);
  _mm256_storeu_ps(l->sss, acc.sss);
  _mm256_storeu_ps(l->sts, acc.sts);
}

// The kernels compute the places of a chunk of points ahead of their reads:
// a group's reads wait on a long chain (place, whole part, row-run checks,
// reads, interpolation), and with the places of the following groups
// already at hand the processor overlaps more groups' chains.
constexpr size_t kChunkPoints = 256;

// The four pixels of each of eight points: the pixel, right, below, below
// right.
struct Avx2Quad {
  __m256i p00, p01, p10, p11;
};

// The four pixels of every lane k, its pixel at byte offset at[k] from the
// image's start: two 2-byte reads a lane (the pixel and its right neighbour,
// on its row and the row below). Scalar reads: an 8-lane gather of each row
// costs about twice as much on the processors this runs on.
MM_AVX2 inline Avx2Quad Avx2FetchAt(const SampleImage& img, const int32_t* at) {
  const unsigned char* r0 = img.data;
  const unsigned char* r1 = img.data + img.step;
  const auto pair = [](const unsigned char* b) {
    uint16_t v;
    std::memcpy(&v, b, sizeof v);
    return int(v);
  };
  // Four lanes in 16-bit halves: the pair of its row, then the row below.
  const auto four = [&](const int32_t* a) {
    __m128i h = _mm_cvtsi32_si128(pair(r0 + a[0]));
    h = _mm_insert_epi16(h, pair(r1 + a[0]), 1);
    h = _mm_insert_epi16(h, pair(r0 + a[1]), 2);
    h = _mm_insert_epi16(h, pair(r1 + a[1]), 3);
    h = _mm_insert_epi16(h, pair(r0 + a[2]), 4);
    h = _mm_insert_epi16(h, pair(r1 + a[2]), 5);
    h = _mm_insert_epi16(h, pair(r0 + a[3]), 6);
    return _mm_insert_epi16(h, pair(r1 + a[3]), 7);
  };
  const __m128i lo = four(at), hi = four(at + 4);
  // Per lane the bytes: pixel, right, below, below right.
  const __m256i v = _mm256_set_m128i(hi, lo);
  const __m256i low = _mm256_set1_epi32(0xff);
  return Avx2Quad{_mm256_and_si256(v, low), _mm256_and_si256(_mm256_srli_epi32(v, 8), low),
                  _mm256_and_si256(_mm256_srli_epi32(v, 16), low), _mm256_srli_epi32(v, 24)};
}

// The same, the offsets in a vector.
MM_AVX2 inline Avx2Quad Avx2Fetch(const SampleImage& img, __m256i off) {
  alignas(32) int32_t at[kSampleLanes];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), off);
  return Avx2FetchAt(img, at);
}

// Reading a row run's pixels from rows: what every group of one call shares.
// Only small turns read rows: where eight points along a template row fall
// by a row or more (the sine at least 1 / 7) most groups would not fit and
// the checks would only add to the per-lane reads. The run's lowest column is
// its first point's (the points' columns grow with the template's when the
// turn's cosine is positive; other turns read per lane), its lowest row the first
// point's or the one above (when the sine is positive, the rows fall along
// the template's row).
struct RowReads {
  bool on = false;   // row runs may be read from rows
  int above = 0;     // 1: the lowest row lies one above the first point's
  int lastFrom = 0;  // the last column a 16-byte read may start at
  int lastRow = 0;   // the last row the three rows may start at
};

inline RowReads RowReadsFor(const SampleImage& img, const TurnedPoints& p) {
  RowReads r;
  r.on = p.runs && p.a > 0.0f && std::abs(p.b) * float(kSampleLanes - 1) < 1.0f && img.cols >= 16 &&
         img.rows >= 3;
  r.above = p.b > 0.0f ? 1 : 0;
  r.lastFrom = img.cols - 16;
  r.lastRow = img.rows - 3;
  return r;
}

// The four pixels of eight turned points of a row run (the values
// Avx2Fetch gives) whose whole pixels (x0, y0) lie within 15 columns and two
// rows from the lowest ones, from one 16-byte read of each of the three
// rows from the lowest on, starting at the lowest column (or 16 columns
// before the image's right edge, when that is nearer): every read lies
// within the image's rows. False, and nothing read, where the pixels do not
// fit (spread wider, or the reads would leave the image).
MM_AVX2 inline bool Avx2TurnedRowQuad(const SampleImage& img, const RowReads& rr, __m256i x0,
                                      __m256i y0, Avx2Quad* q) {
  const int from = std::min(_mm256_cvtsi256_si32(x0), rr.lastFrom);
  const int lowY = _mm256_cvtsi256_si32(y0) - rr.above;
  if (from < 0 || unsigned(lowY) > unsigned(rr.lastRow)) return false;
  // Per lane: the pixel's byte in the reads (0..14, its right neighbour the
  // next) and its row (0 or 1) from the lowest. As unsigned numbers the
  // larger of the byte and 8 x the row is at most 14 exactly where both fit
  // (a lane left of or above the lowest does not).
  const __m256i dx = _mm256_sub_epi32(x0, _mm256_set1_epi32(from));
  const __m256i dy = _mm256_sub_epi32(y0, _mm256_set1_epi32(lowY));
  const __m256i reach = _mm256_max_epu32(dx, _mm256_slli_epi32(dy, 3));
  const __m256i fits = _mm256_cmpeq_epi32(_mm256_min_epu32(reach, _mm256_set1_epi32(14)), reach);
  if (_mm256_movemask_epi8(fits) != -1) return false;
  const unsigned char* r = img.data + size_t(lowY) * img.step + size_t(from);
  const __m256i r0 =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r)));
  const __m256i r1 =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r + img.step)));
  const __m256i r2 = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 2 * img.step)));
  // Byte indices per lane: the pixel, a zero, its right neighbour, a zero.
  const __m256i pick = _mm256_add_epi32(_mm256_add_epi32(dx, _mm256_slli_epi32(dx, 16)),
                                        _mm256_set1_epi32(int32_t(0x80018000u)));
  const __m256i s0 = _mm256_shuffle_epi8(r0, pick), s1 = _mm256_shuffle_epi8(r1, pick);
  const __m256i s2 = _mm256_shuffle_epi8(r2, pick);
  // Lanes on the lower row take their rows one further down.
  const __m256i lower = _mm256_cmpeq_epi32(dy, _mm256_set1_epi32(1));
  const __m256i g0 = _mm256_blendv_epi8(s0, s1, lower), g1 = _mm256_blendv_epi8(s1, s2, lower);
  const __m256i low = _mm256_set1_epi32(0xffff);
  *q = Avx2Quad{_mm256_and_si256(g0, low), _mm256_srli_epi32(g0, 16), _mm256_and_si256(g1, low),
                _mm256_srli_epi32(g1, 16)};
  return true;
}

// Eight bytes from at on, one a lane.
MM_AVX2 inline __m256i Avx2Eight(const unsigned char* at) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
}

// The four pixels of eight unturned points on one row at consecutive
// columns from (x, y) on: two 8-byte reads of that row and two of the next,
// all within the image's rows. False, and nothing read, where they would
// leave it.
MM_AVX2 inline bool Avx2UnturnedRowQuad(const SampleImage& img, int x, int y, Avx2Quad* q) {
  if (x < 0 || y < 0 || x + kSampleLanes + 1 > img.cols || y + 1 >= img.rows) return false;
  const unsigned char* r = img.data + size_t(y) * img.step + size_t(x);
  *q = Avx2Quad{Avx2Eight(r), Avx2Eight(r + 1), Avx2Eight(r + img.step),
                Avx2Eight(r + img.step + 1)};
  return true;
}

// Whether the group of point i is a row run.
inline bool RowRun(const UnturnedPoints& p, size_t i) { return p.runs && p.runs[i / kSampleLanes]; }

MM_AVX2 inline __m256 Avx2Unturned(const Avx2Quad& q, const UnturnedPoints& p) {
  __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(p.w00), _mm256_cvtepi32_ps(q.p00)),
                           _mm256_mul_ps(_mm256_set1_ps(p.w01), _mm256_cvtepi32_ps(q.p01)));
  v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_set1_ps(p.w10), _mm256_cvtepi32_ps(q.p10)));
  return _mm256_add_ps(v, _mm256_mul_ps(_mm256_set1_ps(p.w11), _mm256_cvtepi32_ps(q.p11)));
}

MM_AVX2 inline __m256 Avx2Turned(const Avx2Quad& q, __m256 fx, __m256 fy) {
  const __m256 top =
      _mm256_add_ps(_mm256_cvtepi32_ps(q.p00),
                    _mm256_mul_ps(fx, _mm256_cvtepi32_ps(_mm256_sub_epi32(q.p01, q.p00))));
  const __m256 bottom =
      _mm256_add_ps(_mm256_cvtepi32_ps(q.p10),
                    _mm256_mul_ps(fx, _mm256_cvtepi32_ps(_mm256_sub_epi32(q.p11, q.p10))));
  return _mm256_add_ps(top, _mm256_mul_ps(fy, _mm256_sub_ps(bottom, top)));
}

// Pixel coordinates of unturned points i..i+7.
MM_AVX2 inline void Avx2UnturnedXY(const UnturnedPoints& p, size_t i, __m256i* x, __m256i* y) {
  *x = _mm256_add_epi32(_mm256_set1_epi32(p.ix),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.xs + i)));
  *y = _mm256_add_epi32(_mm256_set1_epi32(p.iy),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.ys + i)));
}

// Places of turned points i..i+7.
MM_AVX2 inline void Avx2TurnedXY(const TurnedPoints& p, size_t i, __m256* x, __m256* y) {
  const __m256 qx = _mm256_loadu_ps(p.qx + i), qy = _mm256_loadu_ps(p.qy + i);
  const __m256 a = _mm256_set1_ps(p.a), b = _mm256_set1_ps(p.b);
  *x = _mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(p.cx), _mm256_mul_ps(a, qx)),
                     _mm256_mul_ps(b, qy));
  *y = _mm256_add_ps(_mm256_sub_ps(_mm256_set1_ps(p.cy), _mm256_mul_ps(b, qx)),
                     _mm256_mul_ps(a, qy));
}

MM_AVX2 inline __m256i Avx2Offsets(const SampleImage& img, __m256i x, __m256i y) {
  return _mm256_add_epi32(_mm256_mullo_epi32(y, _mm256_set1_epi32(int32_t(img.step))), x);
}

// x within lo..hi, per lane (all bits set where it is).
MM_AVX2 inline __m256i Avx2Within(__m256i x, int lo, int hi) {
  return _mm256_and_si256(_mm256_cmpgt_epi32(x, _mm256_set1_epi32(lo - 1)),
                          _mm256_cmpgt_epi32(_mm256_set1_epi32(hi + 1), x));
}
MM_AVX2 inline __m256 Avx2Within(__m256 x, float lo, float hi) {
  return _mm256_and_ps(_mm256_cmp_ps(x, _mm256_set1_ps(lo), _CMP_GE_OQ),
                       _mm256_cmp_ps(x, _mm256_set1_ps(hi), _CMP_LE_OQ));
}

MM_AVX2 SampleSums UnturnedInsideAvx2(const SampleImage& img, const UnturnedPoints& p) {
  Avx2Lanes acc = Avx2Zero();
  const size_t groups = p.n - p.n % kSampleLanes;
  // The byte offsets of a chunk of points computed ahead of their reads.
  alignas(32) int32_t off[kChunkPoints];
  for (size_t from = 0; from < groups; from += kChunkPoints) {
    const size_t end = std::min(groups, from + kChunkPoints);
    for (size_t i = from; i < end; i += kSampleLanes) {
      __m256i x, y;
      Avx2UnturnedXY(p, i, &x, &y);
      _mm256_store_si256(reinterpret_cast<__m256i*>(off + (i - from)), Avx2Offsets(img, x, y));
    }
    for (size_t i = from; i < end; i += kSampleLanes) {
      Avx2Quad q;
      if (!(RowRun(p, i) && Avx2UnturnedRowQuad(img, p.ix + p.xs[i], p.iy + p.ys[i], &q)))
        q = Avx2FetchAt(img, off + (i - from));
      Avx2Add(&acc, _mm256_loadu_ps(p.vals + i), Avx2Unturned(q, p));
    }
  }
  Lanes l;
  Avx2Store(acc, &l);
  UnturnedInsideFrom(groups, img, p, &l);
  return Total(l);
}

MM_AVX2 SampleSums UnturnedCheckedAvx2(const SampleImage& img, const UnturnedPoints& p, int lastX,
                                       int lastY) {
  Avx2Lanes acc = Avx2Zero();
  size_t i = 0;
  for (; i + kSampleLanes <= p.n; i += kSampleLanes) {
    __m256i x, y;
    Avx2UnturnedXY(p, i, &x, &y);
    const __m256i inside = _mm256_and_si256(Avx2Within(x, 0, lastX), Avx2Within(y, 0, lastY));
    // A group with no point inside would add only zeros.
    const int lanesIn = _mm256_movemask_epi8(inside);
    if (lanesIn == 0) continue;
    // Safe: neighbours unclamped, so within the image.
    const __m256i safe =
        _mm256_and_si256(Avx2Within(x, 0, img.cols - 2), Avx2Within(y, 0, img.rows - 2));
    __m256 v;
    if (_mm256_testc_si256(safe, inside)) {
      // A row run entirely inside reads rows; any other group reads each
      // lane's pixels, the lanes outside the image's first ones (which a
      // safe lane implies).
      Avx2Quad q;
      if (!(RowRun(p, i) && lanesIn == -1 &&
            Avx2UnturnedRowQuad(img, p.ix + p.xs[i], p.iy + p.ys[i], &q)))
        q = Avx2Fetch(img,
                      Avx2Offsets(img, _mm256_and_si256(x, inside), _mm256_and_si256(y, inside)));
      v = Avx2Unturned(q, p);
    } else {  // a point at the last column or row: the plain path's value
      alignas(32) float vv[kSampleLanes] = {};
      for (size_t k = 0; k < size_t(kSampleLanes); ++k)
        UnturnedChecked(img, p, i + k, lastX, lastY, &vv[k]);
      v = _mm256_load_ps(vv);
    }
    Avx2AddCounted(&acc, _mm256_loadu_ps(p.vals + i), v, _mm256_castsi256_ps(inside));
  }
  Lanes l;
  Avx2Store(acc, &l);
  UnturnedCheckedFrom(i, img, p, lastX, lastY, &l);
  return Total(l);
}

// The places of a chunk of turned points, computed ahead of their reads.

struct TurnedChunk {
  alignas(32) int32_t x0[kChunkPoints];  // whole parts
  alignas(32) int32_t y0[kChunkPoints];
  alignas(32) float fx[kChunkPoints];  // fractions
  alignas(32) float fy[kChunkPoints];
  alignas(32) int32_t off[kChunkPoints];      // byte offsets of the whole pixels
  uint8_t safe[kChunkPoints / kSampleLanes];  // checked: the group's points all safe
};

// Places of the groups of points from..end - 1 (end - from at most
// kChunkPoints, a multiple of kSampleLanes); checked: whether each group is
// safe throughout (inside, whole parts at most cols - 2 and rows - 2: the
// neighbours unclamped).
MM_AVX2 inline void Avx2TurnedChunk(const SampleImage& img, const TurnedPoints& p, size_t from,
                                    size_t end, bool checked, TurnedChunk* c) {
  const __m256 zero = _mm256_setzero_ps();
  const __m256 lastX = _mm256_set1_ps(float(img.cols - 1));
  const __m256 lastY = _mm256_set1_ps(float(img.rows - 1));
  for (size_t i = from; i < end; i += kSampleLanes) {
    const size_t k = i - from;
    __m256 x, y;
    Avx2TurnedXY(p, i, &x, &y);
    const __m256i x0 = _mm256_cvttps_epi32(x), y0 = _mm256_cvttps_epi32(y);
    _mm256_store_si256(reinterpret_cast<__m256i*>(c->x0 + k), x0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(c->y0 + k), y0);
    _mm256_store_ps(c->fx + k, _mm256_sub_ps(x, _mm256_cvtepi32_ps(x0)));
    _mm256_store_ps(c->fy + k, _mm256_sub_ps(y, _mm256_cvtepi32_ps(y0)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(c->off + k), Avx2Offsets(img, x0, y0));
    if (!checked) continue;
    const __m256 safe = _mm256_and_ps(
        _mm256_and_ps(_mm256_cmp_ps(x, zero, _CMP_GE_OQ), _mm256_cmp_ps(y, zero, _CMP_GE_OQ)),
        _mm256_and_ps(_mm256_cmp_ps(x, lastX, _CMP_LT_OQ), _mm256_cmp_ps(y, lastY, _CMP_LT_OQ)));
    c->safe[k / kSampleLanes] = _mm256_movemask_ps(safe) == 0xff ? 1 : 0;
  }
}

// The grey levels of the group of turned point i (from the chunk's first,
// from), every one with its whole part within columns 0..cols - 2 and rows
// 0..rows - 2: a row run reads rows where its pixels lie close enough, any
// other group reads each lane's pixels.
MM_AVX2 inline __m256 Avx2TurnedInside(const SampleImage& img, const RowReads& rr,
                                       const TurnedPoints& p, const TurnedChunk& c, size_t from,
                                       size_t i) {
  const size_t k = i - from;
  const __m256i x0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(c.x0 + k));
  const __m256i y0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(c.y0 + k));
  Avx2Quad q;
  if (!(rr.on && p.runs[i / kSampleLanes] && Avx2TurnedRowQuad(img, rr, x0, y0, &q)))
    q = Avx2FetchAt(img, c.off + k);
  return Avx2Turned(q, _mm256_load_ps(c.fx + k), _mm256_load_ps(c.fy + k));
}

// Up to kManyPlaces places of the same points, chunk by chunk: the places
// of one refinement lie within a pixel or two and a step of turn of each
// other, so a chunk's pixels, read for the first place, are at hand for the
// others (one place after another, the reads of a large level's points
// outgrow the processor's caches between two readings of a pixel).
constexpr size_t kManyPlaces = 32;

MM_AVX2 void TurnedInsideAvx2(const SampleImage& img, const TurnedPoints* places, size_t count,
                              SampleSums* out) {
  const TurnedPoints& first = places[0];
  const size_t groups = first.n - first.n % kSampleLanes;
  Avx2Lanes acc[kManyPlaces];
  RowReads rr[kManyPlaces];
  for (size_t j = 0; j < count; ++j) {
    acc[j] = Avx2Zero();
    rr[j] = RowReadsFor(img, places[j]);
  }
  TurnedChunk c;
  for (size_t from = 0; from < groups; from += kChunkPoints) {
    const size_t end = std::min(groups, from + kChunkPoints);
    for (size_t j = 0; j < count; ++j) {
      const TurnedPoints& p = places[j];
      Avx2TurnedChunk(img, p, from, end, false, &c);
      Avx2Lanes a = acc[j];
      for (size_t i = from; i < end; i += kSampleLanes)
        Avx2Add(&a, _mm256_loadu_ps(p.vals + i), Avx2TurnedInside(img, rr[j], p, c, from, i));
      acc[j] = a;
    }
  }
  for (size_t j = 0; j < count; ++j) {
    Lanes l;
    Avx2Store(acc[j], &l);
    TurnedInsideFrom(groups, img, places[j], &l);
    out[j] = Total(l);
  }
}

// A group of the checked kernel not safe throughout: its points inside
// counted, those outside as zeros.
MM_AVX2 inline void Avx2TurnedEdge(const SampleImage& img, const RowReads& rr,
                                   const TurnedPoints& p, size_t i, Avx2Lanes* acc) {
  __m256 x, y;
  Avx2TurnedXY(p, i, &x, &y);
  const __m256 inside = _mm256_and_ps(Avx2Within(x, 0.0f, float(img.cols - 1)),
                                      Avx2Within(y, 0.0f, float(img.rows - 1)));
  // A group with no point inside would add only zeros.
  const int lanesIn = _mm256_movemask_ps(inside);
  if (lanesIn == 0) return;
  // Safe: whole parts at most cols - 2 and rows - 2.
  const __m256 safe = _mm256_and_ps(
      _mm256_and_ps(inside, _mm256_cmp_ps(x, _mm256_set1_ps(float(img.cols - 1)), _CMP_LT_OQ)),
      _mm256_cmp_ps(y, _mm256_set1_ps(float(img.rows - 1)), _CMP_LT_OQ));
  __m256 v;
  if (_mm256_testc_ps(safe, inside)) {
    // Lanes outside may hold any coordinates: their whole parts are zeroed
    // (they read the image's first pixels, which a safe lane implies).
    const __m256i in = _mm256_castps_si256(inside);
    const __m256i x0 = _mm256_and_si256(_mm256_cvttps_epi32(x), in);
    const __m256i y0 = _mm256_and_si256(_mm256_cvttps_epi32(y), in);
    const __m256 fx = _mm256_sub_ps(x, _mm256_cvtepi32_ps(x0));
    const __m256 fy = _mm256_sub_ps(y, _mm256_cvtepi32_ps(y0));
    // A row run entirely inside reads rows where its pixels lie close
    // enough; any other group reads each lane's pixels.
    Avx2Quad q;
    if (!(rr.on && p.runs[i / kSampleLanes] && lanesIn == 0xff &&
          Avx2TurnedRowQuad(img, rr, x0, y0, &q)))
      q = Avx2Fetch(img, Avx2Offsets(img, x0, y0));
    v = Avx2Turned(q, fx, fy);
  } else {  // a point at the last column or row: the plain path's value
    alignas(32) float vv[kSampleLanes] = {};
    for (size_t k = 0; k < size_t(kSampleLanes); ++k) TurnedChecked(img, p, i + k, &vv[k]);
    v = _mm256_load_ps(vv);
  }
  Avx2AddCounted(acc, _mm256_loadu_ps(p.vals + i), v, inside);
}

MM_AVX2 SampleSums TurnedCheckedAvx2(const SampleImage& img, const TurnedPoints& p) {
  Avx2Lanes acc = Avx2Zero();
  const RowReads rr = RowReadsFor(img, p);
  const size_t groups = p.n - p.n % kSampleLanes;
  TurnedChunk c;
  for (size_t from = 0; from < groups; from += kChunkPoints) {
    const size_t end = std::min(groups, from + kChunkPoints);
    Avx2TurnedChunk(img, p, from, end, true, &c);
    // A group safe throughout is summed as the inside kernel does, its
    // lanes counted.
    for (size_t i = from; i < end; i += kSampleLanes) {
      if (c.safe[(i - from) / kSampleLanes])
        Avx2AddAll(&acc, _mm256_loadu_ps(p.vals + i), Avx2TurnedInside(img, rr, p, c, from, i));
      else Avx2TurnedEdge(img, rr, p, i, &acc);
    }
  }
  Lanes l;
  Avx2Store(acc, &l);
  TurnedCheckedFrom(groups, img, p, &l);
  return Total(l);
}

#undef MM_AVX2

// The AVX2 path addresses pixels by 32-bit offsets from the image's start.
bool UseAvx2(SampleKernel k, const SampleImage& img) {
  return k == SampleKernel::Best && CpuHasAvx2() &&
         (size_t(img.rows) + 1) * img.step <= size_t(INT32_MAX);
}

}  // namespace

std::vector<uint8_t> MarkRowRuns(const int32_t* xs, const int32_t* ys, size_t n) {
  std::vector<uint8_t> runs(n / kSampleLanes, 0);
  for (size_t g = 0; g < runs.size(); ++g) {
    const size_t i = g * kSampleLanes;
    bool run = true;
    for (size_t k = 1; k < size_t(kSampleLanes) && run; ++k)
      run = xs[i + k] == xs[i] + int32_t(k) && ys[i + k] == ys[i];
    runs[g] = run ? 1 : 0;
  }
  return runs;
}

SampleSums SumUnturnedInside(const SampleImage& img, const UnturnedPoints& p, SampleKernel k) {
  if (UseAvx2(k, img)) return UnturnedInsideAvx2(img, p);
  Lanes l;
  UnturnedInsideFrom(0, img, p, &l);
  return Total(l);
}

SampleSums SumTurnedInside(const SampleImage& img, const TurnedPoints& p, SampleKernel k) {
  SampleSums r;
  SumTurnedInside(img, &p, 1, &r, k);
  return r;
}

void SumTurnedInside(const SampleImage& img, const TurnedPoints* places, size_t count,
                     SampleSums* out, SampleKernel k) {
  if (UseAvx2(k, img)) {
    for (size_t j = 0; j < count; j += kManyPlaces)
      TurnedInsideAvx2(img, places + j, std::min(kManyPlaces, count - j), out + j);
    return;
  }
  for (size_t j = 0; j < count; ++j) {
    Lanes l;
    TurnedInsideFrom(0, img, places[j], &l);
    out[j] = Total(l);
  }
}

SampleSums SumUnturnedChecked(const SampleImage& img, const UnturnedPoints& p, int lastX, int lastY,
                              SampleKernel k) {
  if (UseAvx2(k, img)) return UnturnedCheckedAvx2(img, p, lastX, lastY);
  Lanes l;
  UnturnedCheckedFrom(0, img, p, lastX, lastY, &l);
  return Total(l);
}

SampleSums SumTurnedChecked(const SampleImage& img, const TurnedPoints& p, SampleKernel k) {
  if (UseAvx2(k, img)) return TurnedCheckedAvx2(img, p);
  Lanes l;
  TurnedCheckedFrom(0, img, p, &l);
  return Total(l);
}
