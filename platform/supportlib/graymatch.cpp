#include "platform/supportlib/graymatch.h"

#include "platform/supportlib/cpufeatures.h"
#include "platform/supportlib/modelmask.h"

#include <opencv2/imgproc.hpp>

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// Histogram bins of the brightness ratio for one limit: for every taught
// level t and frame level c the bin of log(c / t) over -log(limit)..
// log(limit) (kGainBins of them, the ends taking everything beyond), or
// kGainBins where the pair carries no ratio (dark taught pixel, saturated
// frame pixel).
struct GainBins {
  float lim = 0.0f;           // log(limit)
  std::vector<uint16_t> bin;  // [t * 256 + c]
};

namespace {

constexpr int kMaxExtraTolerance = 3;
constexpr int kMinMeanForGain = 16;  // darker taught pixels carry no usable ratio
constexpr int kMaxGainSamples = 40000;
constexpr int kMinGainSamples = 64;
constexpr int kGainBins = 512;
constexpr int kSpreadPool = 3;  // the spread is pooled over 3 x 3 pixels
// Pooled variance counts as variation only where it exceeds the camera noise
// by more than this many standard errors of its own estimate.
constexpr double kSpreadSignificance = 2.0;
constexpr double kMeanNoiseAllowance =
    2.0;  // the mean's own noise left out of the misalignment term, sigmas

// Natural logarithm of every grey level (level 0 taken as 1: never sampled).
const std::array<float, 256>& LogTable() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int v = 0; v < 256; ++v) t[size_t(v)] = float(std::log(double(std::max(v, 1))));
    return t;
  }();
  return table;
}

std::shared_ptr<const GainBins> MakeGainBins(double limit) {
  auto g = std::make_shared<GainBins>();
  const std::array<float, 256>& lg = LogTable();
  g->lim = float(std::log(limit));
  const float scale = float(kGainBins - 1) / (2.0f * g->lim);
  g->bin.assign(256 * 256, uint16_t(kGainBins));
  for (int t = kMinMeanForGain; t < 256; ++t)
    for (int c = 2; c <= 253; ++c) {
      const float r = lg[size_t(c)] - lg[size_t(t)];
      g->bin[size_t(t * 256 + c)] =
          uint16_t(std::clamp(int((r + g->lim) * scale + 0.5f), 0, kGainBins - 1));
    }
  return g;
}

// The bins for a limit, made once per limit for the whole process (any
// thread; a model's limit is one of a few percentages).
std::shared_ptr<const GainBins> GainBinsFor(double limit) {
  static std::mutex lock;
  static std::map<double, std::shared_ptr<const GainBins>> made;
  const std::lock_guard<std::mutex> hold(lock);
  std::shared_ptr<const GainBins>& g = made[limit];
  if (!g) g = MakeGainBins(limit);
  return g;
}

// The gain estimate's histograms: bins 0 .. kGainBins - 1 the ratio's,
// kGainBins pairs that carry no ratio, kUntested pixels outside the mask;
// kWays of them, taken in turn along a row.
constexpr int kUntested = kGainBins + 1;
constexpr int kWays = 4;
using GainParts = std::array<std::array<int, kGainBins + 2>, kWays>;

// Counts every stride-th pixel of one row (n pixels) into part: c the
// frame's levels, t the reference's, m the mask (read only when kMasked).
template <bool kMasked>
void SampleRow(const uchar* c, const uchar* t, const uchar* m, int n, int stride,
               const uint16_t* bin, GainParts& part) {
  const auto slot = [&](int x) {
    if (kMasked && !m[x]) return kUntested;
    return int(bin[size_t(t[x]) * 256 + c[x]]);
  };
  int x = 0;
  for (; x + (kWays - 1) * stride < n; x += kWays * stride) {
    ++part[0][size_t(slot(x))];
    ++part[1][size_t(slot(x + stride))];
    ++part[2][size_t(slot(x + 2 * stride))];
    ++part[3][size_t(slot(x + 3 * stride))];
  }
  for (; x < n; x += stride) ++part[0][size_t(slot(x))];
}

#define MM_AVX2 __attribute__((target("avx2")))

// Samples taken at a time by the AVX2 row pass (a whole number of its steps).
constexpr int kIndexChunk = 256;

// The 32 bytes from p.
MM_AVX2 inline __m256i Load32(const uchar* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The table index t * 256 + c of every stride-th pixel (stride 1 or 2) of
// the n pixels from c and t, 32 pixels a step, as long as a step's samples
// fit kIndexChunk: written to idx in an order of their own (the histogram
// does not depend on it). kMasked: a pixel whose m is 0 gets index 0, a pair
// without ratio (level 0 taught), which leaves the median and the samples
// that carry a ratio as they are. Returns the pixels consumed (a multiple of
// 32, the samples written are that divided by stride).
template <bool kMasked>
MM_AVX2 int RowIndicesAvx2(const uchar* c, const uchar* t, const uchar* m, int n, int stride,
                           uint16_t* idx) {
  const __m256i zero = _mm256_setzero_si256();
  int x = 0;
  int k = 0;
  if (stride == 1) {
    for (; x + 32 <= n && k + 32 <= kIndexChunk; x += 32, k += 32) {
      const __m256i vc = Load32(c + x);
      const __m256i vt = Load32(t + x);
      __m256i lo = _mm256_unpacklo_epi8(vc, vt);
      __m256i hi = _mm256_unpackhi_epi8(vc, vt);
      if (kMasked) {
        const __m256i vm = Load32(m + x);
        lo = _mm256_andnot_si256(_mm256_cmpeq_epi16(_mm256_unpacklo_epi8(vm, zero), zero), lo);
        hi = _mm256_andnot_si256(_mm256_cmpeq_epi16(_mm256_unpackhi_epi8(vm, zero), zero), hi);
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(idx + k), lo);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(idx + k + 16), hi);
    }
  } else {
    const __m256i low = _mm256_set1_epi16(0x00ff);
    for (; x + 32 <= n && k + 16 <= kIndexChunk; x += 32, k += 16) {
      __m256i v = _mm256_or_si256(_mm256_and_si256(Load32(c + x), low),
                                  _mm256_slli_epi16(Load32(t + x), 8));
      if (kMasked)
        v = _mm256_andnot_si256(_mm256_cmpeq_epi16(_mm256_and_si256(Load32(m + x), low), zero), v);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(idx + k), v);
    }
  }
  return x;
}

// Counts n samples of table indices into part, in turn over its histograms.
void CountIndices(const uint16_t* idx, int n, const uint16_t* bin, GainParts& part) {
  int i = 0;
  for (; i + kWays <= n; i += kWays) {
    ++part[0][bin[idx[i]]];
    ++part[1][bin[idx[i + 1]]];
    ++part[2][bin[idx[i + 2]]];
    ++part[3][bin[idx[i + 3]]];
  }
  for (; i < n; ++i) ++part[0][bin[idx[i]]];
}

// One row, stride 1 or 2, with AVX2 (m read only when kMasked): the indices
// of a chunk of samples at a time, then their counts; the row's rest plain.
template <bool kMasked>
MM_AVX2 void SampleRowAvx2(const uchar* c, const uchar* t, const uchar* m, int n, int stride,
                           const uint16_t* bin, GainParts& part) {
  uint16_t idx[kIndexChunk];
  int x = 0;
  while (n - x >= 32) {
    const int used =
        RowIndicesAvx2<kMasked>(c + x, t + x, kMasked ? m + x : nullptr, n - x, stride, idx);
    CountIndices(idx, used / stride, bin, part);
    x += used;
  }
  if (x < n) SampleRow<kMasked>(c + x, t + x, kMasked ? m + x : nullptr, n - x, stride, bin, part);
}

// Asks the caches for the n bytes from p, a row read soon (n at least 1).
// The passes below ask for the rows two steps ahead: a crop's rows lie a
// frame width apart, and a few short rows that far apart are not foreseen
// by the processor.
inline void PrefetchRow(const uchar* p, int n) {
  for (int o = 0; o < n; o += 64) _mm_prefetch(reinterpret_cast<const char*>(p + o), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(p + n - 1), _MM_HINT_T0);
}

// Median brightness ratio of img against ref over the mask, limited by the
// bins' limit; 1 without bins (a limit of 1 or less), when too few pixels
// carry a ratio, or when the ratio is within 1 % of 1. Saturated pixels of
// img and dark pixels of ref are left out. All three 8-bit, of one size;
// total: the mask's non-zero pixels (it sets the sampling stride). avx2:
// rows sampled at stride 1 or 2 take the AVX2 pass (the same median).
//
// The samples of a row go in turn to four histograms, summed at the end:
// neighbouring samples mostly fall into the same bin, and one counter
// incremented again right after its last increment waits for that store.
// Pixels outside the mask count into a slot of their own (the AVX2 pass:
// into the no-ratio slot) instead of branching on the mask.
double MedianGain(const cv::Mat& img, const cv::Mat& ref, const cv::Mat& mask, int total,
                  const GainBins* bins, bool avx2) {
  if (!bins) return 1.0;
  const int stride = std::max(1, int(std::ceil(std::sqrt(double(total) / kMaxGainSamples))));
  const uint16_t* bin = bins->bin.data();
  const float lim = bins->lim;
  GainParts part{};
  // Every pixel tested (the usual mask): the mask is not read.
  const bool whole = total == img.rows * img.cols;
  const bool wide = avx2 && stride <= 2;
  for (int y = 0; y < img.rows; y += stride) {
    if (y + 2 * stride < img.rows) {
      PrefetchRow(img.ptr<uchar>(y + 2 * stride), img.cols);
      PrefetchRow(ref.ptr<uchar>(y + 2 * stride), img.cols);
      if (!whole) PrefetchRow(mask.ptr<uchar>(y + 2 * stride), img.cols);
    }
    const uchar* c = img.ptr<uchar>(y);
    const uchar* t = ref.ptr<uchar>(y);
    const uchar* m = whole ? nullptr : mask.ptr<uchar>(y);
    if (wide && whole) SampleRowAvx2<false>(c, t, m, img.cols, stride, bin, part);
    else if (wide) SampleRowAvx2<true>(c, t, m, img.cols, stride, bin, part);
    else if (whole) SampleRow<false>(c, t, m, img.cols, stride, bin, part);
    else SampleRow<true>(c, t, m, img.cols, stride, bin, part);
  }
  std::array<int, kGainBins + 1> hist{};
  int tested = 0;
  for (int b = 0; b <= kGainBins; ++b) {
    int n = 0;
    for (int w = 0; w < kWays; ++w) n += part[size_t(w)][size_t(b)];
    hist[size_t(b)] = n;
    tested += n;
  }
  const int samples = tested - hist[size_t(kGainBins)];
  if (samples < kMinGainSamples) return 1.0;
  int acc = 0;
  int median = kGainBins / 2;
  for (int b = 0; b < kGainBins; ++b) {
    acc += hist[size_t(b)];
    if (2 * acc >= samples) {
      median = b;
      break;
    }
  }
  const double g = std::exp(double(median) / (kGainBins - 1) * 2.0 * double(lim) - double(lim));
  return std::abs(g - 1.0) < 0.01 ? 1.0 : g;
}

// One level scaled as convertTo(CV_8U, a) scales it: the float product,
// rounded to nearest (even on a tie, the processor's default), saturated.
inline uchar ScaleLevel(uchar c, float a) { return cv::saturate_cast<uchar>(float(c) * a); }

// One row of the band test, plain: out = 255 where the (scaled) level lies
// outside lo..hi, else 0; returns the pixels marked. levels: the scaled
// level of every grey level, null for no scaling.
int MarkRowPlain(const uchar* c, const uchar* lo, const uchar* hi, uchar* out, int n,
                 const uchar* levels) {
  int marked = 0;
  for (int x = 0; x < n; ++x) {
    const uchar s = levels ? levels[c[x]] : c[x];
    const bool outside = s < lo[x] || s > hi[x];
    out[x] = outside ? 255 : 0;
    marked += outside ? 1 : 0;
  }
  return marked;
}

// The same with AVX2, 32 pixels a step (the rest plain). Scaled: the 32
// levels widened to floats, multiplied by a and rounded by the processor's
// conversion (to nearest, even on a tie, as convertTo's), packed back with
// saturation. Outside the band where lo - s or s - hi (saturated) is not 0.

// Group g (0..3) of the 32 levels, the bytes 4g .. 4g + 3 of each 128-bit
// half, times a and rounded, as 32-bit integers: packing groups 0 and 1,
// 2 and 3, then the two results gives the levels back in their order.
MM_AVX2 inline __m256i ScaleGroupAvx2(__m256i bytes, int g, __m256 a) {
  const char z = char(0x80);  // shuffle: a zero byte
  const char b = char(4 * g);
  const __m256i pick = _mm256_setr_epi8(b, z, z, z, char(b + 1), z, z, z, char(b + 2), z, z, z,
                                        char(b + 3), z, z, z, b, z, z, z, char(b + 1), z, z, z,
                                        char(b + 2), z, z, z, char(b + 3), z, z, z);
  const __m256 f = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(bytes, pick));
  return _mm256_cvtps_epi32(_mm256_mul_ps(f, a));
}

// The 32 pixels from x: 0xff where outside the band, else 0.
template <bool kScale>
MM_AVX2 inline __m256i OutsideAvx2(const uchar* c, const uchar* lo, const uchar* hi, int x,
                                   __m256 va) {
  __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + x));
  if (kScale) {
    // Words beyond 32767 would count as negative in the byte pack: limited
    // to 255 first.
    const __m256i top = _mm256_set1_epi16(255);
    const __m256i w01 = _mm256_packus_epi32(ScaleGroupAvx2(s, 0, va), ScaleGroupAvx2(s, 1, va));
    const __m256i w23 = _mm256_packus_epi32(ScaleGroupAvx2(s, 2, va), ScaleGroupAvx2(s, 3, va));
    s = _mm256_packus_epi16(_mm256_min_epu16(w01, top), _mm256_min_epu16(w23, top));
  }
  const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lo + x));
  const __m256i h = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hi + x));
  const __m256i off = _mm256_or_si256(_mm256_subs_epu8(l, s), _mm256_subs_epu8(s, h));
  return _mm256_xor_si256(_mm256_cmpeq_epi8(off, _mm256_setzero_si256()), _mm256_set1_epi8(-1));
}

// True when the n bytes from a and from b share none.
inline bool Apart(const uchar* a, const uchar* b, int n) { return a + n <= b || b + n <= a; }

// kScale: the levels scaled by a (levels: the scaled level of every grey
// level, for the rest).
template <bool kScale>
MM_AVX2 int MarkRowAvx2(const uchar* c, const uchar* lo, const uchar* hi, uchar* out, int n,
                        float a, const uchar* levels) {
  const __m256 va = _mm256_set1_ps(a);
  int marked = 0;
  int x = 0;
  for (; x + 32 <= n; x += 32) {
    const __m256i outside = OutsideAvx2<kScale>(c, lo, hi, x, va);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), outside);
    marked += __builtin_popcount(unsigned(_mm256_movemask_epi8(outside)));
  }
  if (x == n) return marked;
  // The rest: the row's last 32 pixels again (the same bytes written twice
  // where they overlap the last step, counted once), unless out shares
  // bytes with the inputs or the row is shorter.
  if (n >= 32 && Apart(out, c, n) && Apart(out, lo, n) && Apart(out, hi, n)) {
    const int last = n - 32;
    const __m256i outside = OutsideAvx2<kScale>(c, lo, hi, last, va);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + last), outside);
    return marked + __builtin_popcount(unsigned(_mm256_movemask_epi8(outside)) >> (x - last));
  }
  return marked + MarkRowPlain(c + x, lo + x, hi + x, out + x, n - x, kScale ? levels : nullptr);
}

// Median of the values of a CV_32F image over the mask; 0 without a pixel.
float MaskedMedian(const cv::Mat& values, const cv::Mat& mask) {
  std::vector<float> v;
  v.reserve(size_t(values.total()));
  for (int y = 0; y < values.rows; ++y) {
    const float* p = values.ptr<float>(y);
    const uchar* m = mask.ptr<uchar>(y);
    for (int x = 0; x < values.cols; ++x)
      if (m[x]) v.push_back(p[x]);
  }
  if (v.empty()) return 0.0f;
  auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// Lowest and highest value every pixel of img (CV_32F) takes when img moves
// by up to shift pixels in x and in y: the whole neighbourhood of the whole
// pixels within shift, and the eight moves by exactly shift (bilinear, so a
// move by half a pixel gives half the step to a neighbour). img itself
// counts as well (no move).
void ShiftEnvelope(const cv::Mat& img, double shift, cv::Mat* lo, cv::Mat* hi) {
  const int whole = int(std::floor(shift + 1e-9));
  if (whole > 0) {
    const cv::Mat k =
        cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * whole + 1, 2 * whole + 1));
    cv::erode(img, *lo, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    cv::dilate(img, *hi, k, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
  } else {
    img.copyTo(*lo);
    img.copyTo(*hi);
  }
  if (shift <= double(whole) + 1e-9) return;
  cv::Mat moved;
  for (int sy = -1; sy <= 1; ++sy) {
    for (int sx = -1; sx <= 1; ++sx) {
      if (sx == 0 && sy == 0) continue;
      const cv::Matx23d m(1, 0, sx * shift, 0, 1, sy * shift);
      cv::warpAffine(img, moved, m, img.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
      cv::min(*lo, moved, *lo);
      cv::max(*hi, moved, *hi);
    }
  }
}

}  // namespace

int MarkOutsideBand(const cv::Mat& crop, double gain, const cv::Mat& lower, const cv::Mat& upper,
                    cv::Mat& out, BandKernel k) {
  if (crop.type() != CV_8UC1 || lower.type() != CV_8UC1 || upper.type() != CV_8UC1 ||
      lower.size() != crop.size() || upper.size() != crop.size() || !(gain > 0.0))
    return -1;
  if (out.size() != crop.size() || out.type() != CV_8UC1) out.create(crop.size(), CV_8UC1);
  const bool scale = gain != 1.0;
  const float a = float(1.0 / gain);
  std::array<uchar, 256> levels{};
  if (scale)
    for (int v = 0; v < 256; ++v) levels[size_t(v)] = ScaleLevel(uchar(v), a);
  const bool avx2 = k == BandKernel::Best && CpuHasAvx2();
  int marked = 0;
  for (int y = 0; y < crop.rows; ++y) {
    const uchar* c = crop.ptr<uchar>(y);
    const uchar* lo = lower.ptr<uchar>(y);
    const uchar* hi = upper.ptr<uchar>(y);
    uchar* o = out.ptr<uchar>(y);
    if (y + 2 < crop.rows) PrefetchRow(crop.ptr<uchar>(y + 2), crop.cols);
    if (!avx2) marked += MarkRowPlain(c, lo, hi, o, crop.cols, scale ? levels.data() : nullptr);
    else if (scale) marked += MarkRowAvx2<true>(c, lo, hi, o, crop.cols, a, levels.data());
    else marked += MarkRowAvx2<false>(c, lo, hi, o, crop.cols, a, levels.data());
  }
  return marked;
}

double MedianBrightnessRatio(const cv::Mat& img, const cv::Mat& ref, const cv::Mat& mask,
                             int maskCount, double limit, BandKernel k) {
  if (!(limit > 1.0)) return 1.0;
  return MedianGain(img, ref, mask, maskCount, GainBinsFor(limit).get(),
                    k == BandKernel::Best && CpuHasAvx2());
}

void GrayMatch::ReleaseTemplates() {
  templates_.clear();
  templates_.shrink_to_fit();
}

void GrayMatch::Clear() {
  created_ = false;
  valid_ = false;
  w_ = h_ = 0;
  count_ = 0;
  lastGain_ = 1.0;
  noise_ = 0.0;
  mask_.release();
  maskCount_ = 0;
  ReleaseTemplates();
  lower_.release();
  upper_.release();
  mean_.release();
}

bool GrayMatch::Create(int w, int h, const cv::Mat& mask, int extraTolerance) {
  Clear();
  if (w < 1 || h < 1) return false;
  try {
    if (!MakeModelMask(w, h, mask, &mask_)) return false;
    maskCount_ = cv::countNonZero(mask_);
    w_ = w;
    h_ = h;
    radius_ = 1 + std::clamp(extraTolerance, 0, kMaxExtraTolerance);
    created_ = true;
    return true;
  } catch (const cv::Exception&) {
    Clear();
    return false;
  } catch (const std::bad_alloc&) {
    Clear();
    return false;
  }
}

bool GrayMatch::AddTemp(const cv::Mat& templ) {
  if (!created_ || templ.cols != w_ || templ.rows != h_ || templ.type() != CV_8UC1) return false;
  try {
    templates_.push_back(templ.clone());
    ++count_;
    valid_ = false;
    return true;
  } catch (const cv::Exception&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool GrayMatch::Train(int sensitivity, int multiplier, int envelopePercent, int gainLimitPercent) {
  valid_ = false;
  if (!created_ || templates_.empty()) return false;
  try {
    const double gainLimit = std::max(1.0, gainLimitPercent / 100.0);
    gainBins_ = gainLimit > 1.0 ? GainBinsFor(gainLimit) : nullptr;
    const int n = int(templates_.size());
    // Mean and spread of the templates, each at the first one's brightness.
    cv::Mat sum = cv::Mat::zeros(h_, w_, CV_32F);
    cv::Mat sumSq = cv::Mat::zeros(h_, w_, CV_32F);
    cv::Mat t;
    for (int i = 0; i < n; ++i) {
      const double g = i == 0 ? 1.0
                              : MedianGain(templates_[size_t(i)], templates_[0], mask_, maskCount_,
                                           gainBins_.get(), CpuHasAvx2());
      templates_[size_t(i)].convertTo(t, CV_32F, 1.0 / g);
      sum += t;
      cv::accumulateSquare(t, sumSq);
    }
    const cv::Mat mean = sum / double(n);
    cv::Mat spread = cv::Mat::zeros(h_, w_, CV_32F);
    noise_ = 0.0;
    if (n > 1) {
      // Unbiased per-pixel variance, pooled over the neighbourhood so that a
      // few templates still give a steady figure.
      cv::Mat var = (sumSq / double(n) - mean.mul(mean)) * (double(n) / (n - 1.0));
      var = cv::max(var, 0.0);
      cv::blur(var, var, cv::Size(kSpreadPool, kSpreadPool), cv::Point(-1, -1),
               cv::BORDER_REPLICATE);
      const float noiseVar = MaskedMedian(var, mask_);
      noise_ = std::sqrt(double(noiseVar));
      const double dof = double(kSpreadPool * kSpreadPool) * (n - 1);
      const double floor = noiseVar * (1.0 + kSpreadSignificance * std::sqrt(2.0 / dof));
      cv::Mat excess = cv::max(var - floor, 0.0);
      cv::sqrt(excess, spread);
    }
    // Misalignment: how much darker (brighter) the mean becomes where the
    // part lies up to `shift` pixels off in x and y, less the mean's own noise.
    const double shift = double(radius_ - 1) + std::clamp(envelopePercent, 0, 200) / 100.0;
    cv::Mat nbLo, nbHi;
    ShiftEnvelope(mean, shift, &nbLo, &nbHi);
    const double allowance = kMeanNoiseAllowance * noise_ / std::sqrt(double(n));
    const cv::Mat darker = cv::max(mean - nbLo - allowance, 0.0);
    const cv::Mat brighter = cv::max(nbHi - mean - allowance, 0.0);

    const double sens = double(std::clamp(sensitivity, 0, 255));
    const double mult = double(std::clamp(multiplier, 0, 3));
    const cv::Mat tol = spread * mult + sens;
    const cv::Mat lower = mean - tol - darker;
    const cv::Mat upper = mean + tol + brighter;
    lower.convertTo(lower_, CV_8U);  // saturates: below 0 the pixel cannot be too dark
    upper.convertTo(upper_, CV_8U);
    // Untested pixels can never leave the band.
    lower_.setTo(0, mask_ == 0);
    upper_.setTo(255, mask_ == 0);
    mean.convertTo(mean_, CV_8U);
    ReleaseTemplates();
    created_ = false;
    valid_ = true;
    return true;
  } catch (const cv::Exception&) {
    valid_ = false;
    return false;
  } catch (const std::bad_alloc&) {
    valid_ = false;
    return false;
  }
}

int GrayMatch::Match(const cv::Mat& crop, cv::Mat& out) {
  if (!valid_ || crop.cols != w_ || crop.rows != h_ || crop.type() != CV_8UC1) return -1;
  try {
    lastGain_ = MedianGain(crop, mean_, mask_, maskCount_, gainBins_.get(), CpuHasAvx2());
    // One pass: scaled by the gain, compared with the band, marked, counted.
    return MarkOutsideBand(crop, lastGain_, lower_, upper_, out);
  } catch (const cv::Exception&) {
    return -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}
