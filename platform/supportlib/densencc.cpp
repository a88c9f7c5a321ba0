/*
 * Scores every placement of equally sized 8-bit templates in an image by combining exact integer
 * sums. Add turns a template into pixel pairs and its own sums; Load packs the image the same way
 * and computes the window sums. For each template, Products then fills cross_ and Score turns one
 * place of it into a correlation. Since cross_ holds one template at a time, Score must run after
 * Products for that same template and before the next one.
 */
#include "platform/supportlib/densencc.h"

#include "platform/supportlib/cpufeatures.h"

#include <immintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// The products sti of one template at every place of map rows 0..mapH - 1:
// packed holds the image as 16-bit pairs (packedW a row), pairs the template
// (pairW a row, h rows), cross receives mapW8 values a row.
struct ProductsJob {
  const int32_t* packed = nullptr;
  int packedW = 0;
  const int32_t* pairs = nullptr;
  int pairW = 0;
  int h = 0;
  int mapW8 = 0;
  int mapH = 0;
  int32_t* cross = nullptr;
};

int32_t Low(int32_t v) { return v & 0xffff; }
int32_t High(int32_t v) { return (v >> 16) & 0xffff; }

void ProductsPlain(const ProductsJob& j) {
  for (int y = 0; y < j.mapH; ++y)
    for (int x = 0; x < j.mapW8; ++x) {
      // The sum cannot overflow: 32768 pixels of 255 * 255 give 2130739200, just under the 32-bit
      // limit of 2147483647.
      int32_t sum = 0;
      for (int r = 0; r < j.h; ++r) {
        // Neighbouring packed entries overlap by one pixel, so stepping by 2 * k reads disjoint
        // pairs: at x = 3, k = 1 reads entry 5, which holds pixels 5 and 6.
        const int32_t* row = j.packed + size_t(y + r) * size_t(j.packedW) + x;
        const int32_t* t = j.pairs + size_t(r) * size_t(j.pairW);
        for (int k = 0; k < j.pairW; ++k)
          sum += Low(row[2 * k]) * Low(t[k]) + High(row[2 * k]) * High(t[k]);
      }
      j.cross[size_t(y) * size_t(j.mapW8) + size_t(x)] = sum;
    }
}

// AVX2: eight places of a map row at a time, four such groups together where
// the row is wide enough; one multiply-add takes a template pair against the
// image pairs at eight places.
#define MM_AVX2 __attribute__((target("avx2")))

// The multiply-add treats the halves as signed 16-bit numbers, which grey levels up to 255 fit.
// The load is unaligned because p can start at any column.
MM_AVX2 inline __m256i MulAdd(__m256i acc, const int32_t* p, __m256i t) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  return _mm256_add_epi32(acc, _mm256_madd_epi16(v, t));
}

MM_AVX2 void ProductsAvx2(const ProductsJob& j) {
  for (int y = 0; y < j.mapH; ++y) {
    int32_t* out = j.cross + size_t(y) * size_t(j.mapW8);
    const int32_t* rows = j.packed + size_t(y) * size_t(j.packedW);
    int x = 0;
    // One broadcast template pair serves 32 places here. The furthest read, x + 31 + 2 * (pairW -
    // 1), stays inside the row because packedW is mapW8 + 2 * pairW.
    for (; x + 32 <= j.mapW8; x += 32) {
      __m256i a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0, a3 = a0;
      for (int r = 0; r < j.h; ++r) {
        const int32_t* row = rows + size_t(r) * size_t(j.packedW) + x;
        const int32_t* t = j.pairs + size_t(r) * size_t(j.pairW);
        for (int k = 0; k < j.pairW; ++k) {
          const __m256i tk = _mm256_set1_epi32(t[k]);
          const int32_t* p = row + 2 * k;
          a0 = MulAdd(a0, p, tk);
          a1 = MulAdd(a1, p + 8, tk);
          a2 = MulAdd(a2, p + 16, tk);
          a3 = MulAdd(a3, p + 24, tk);
        }
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), a0);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 8), a1);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 16), a2);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 24), a3);
    }
    // mapW8 is a multiple of 8, so whole groups finish the row exactly: a width of 48 takes one
    // group of 32 and two of 8.
    for (; x < j.mapW8; x += 8) {
      __m256i a = _mm256_setzero_si256();
      for (int r = 0; r < j.h; ++r) {
        const int32_t* row = rows + size_t(r) * size_t(j.packedW) + x;
        const int32_t* t = j.pairs + size_t(r) * size_t(j.pairW);
        for (int k = 0; k < j.pairW; ++k) a = MulAdd(a, row + 2 * k, _mm256_set1_epi32(t[k]));
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), a);
    }
  }
}

int32_t Pair(int32_t low, int32_t high) { return low | (high << 16); }

}  // namespace

void DenseNcc::Clear() {
  templates_.clear();
  tsize_ = cv::Size();
  pairW_ = 0;
}

bool DenseNcc::Add(const cv::Mat& templ) {
  if (templ.empty() || templ.type() != CV_8UC1) return false;
  // Multiplied as doubles, so that huge dimensions cannot overflow int before the limit is
  // checked.
  if (double(templ.cols) * double(templ.rows) > kMaxTemplatePixels) return false;
  if (!templates_.empty() && templ.size() != tsize_) return false;
  tsize_ = templ.size();
  pairW_ = (tsize_.width + 1) / 2;
  Templ t;
  t.pairs.reserve(size_t(pairW_) * size_t(tsize_.height));
  for (int r = 0; r < tsize_.height; ++r) {
    const uchar* row = templ.ptr<uchar>(r);
    for (int k = 0; k < pairW_; ++k) {
      const int32_t lo = row[2 * k];
      // With an odd width the last pair gets a zero, which cancels the image pixel just outside
      // the window: width 5 gives three pairs, the third being (t[4], 0).
      const int32_t hi = 2 * k + 1 < tsize_.width ? row[2 * k + 1] : 0;
      t.pairs.push_back(Pair(lo, hi));
    }
    for (int c = 0; c < tsize_.width; ++c) {
      t.st += row[c];
      t.stt += int64_t(row[c]) * row[c];
    }
  }
  const int64_t n = int64_t(tsize_.area());
  // Zero exactly when all pixels are equal. Pixels 10 and 20 give 2 * 500 - 30 * 30 = 100, hence
  // an invNorm of 0.1.
  const int64_t energy = n * t.stt - t.st * t.st;
  t.invNorm = energy > 0 ? 1.0 / std::sqrt(double(energy)) : 0.0;
  templates_.push_back(std::move(t));
  return true;
}

bool DenseNcc::Load(const cv::Mat& image) {
  if (templates_.empty() || image.empty() || image.type() != CV_8UC1) return false;
  if (image.cols < tsize_.width || image.rows < tsize_.height) return false;
  const int w = tsize_.width, h = tsize_.height;
  mapSize_ = cv::Size(image.cols - w + 1, image.rows - h + 1);
  // A map 45 wide is computed as 48. The three extra products a row are padding that Score is not
  // asked for.
  mapW8_ = (mapSize_.width + 7) / 8 * 8;
  packedW_ = mapW8_ + 2 * pairW_;
  // The image as pairs of neighbours, zeros beyond its last column.
  packed_.resize(size_t(image.rows) * size_t(packedW_));
  for (int y = 0; y < image.rows; ++y) {
    const uchar* row = image.ptr<uchar>(y);
    int32_t* out = packed_.data() + size_t(y) * size_t(packedW_);
    // The last column has no right neighbour, so it is left to the next loop, which pairs it with
    // 0.
    const int inside = std::min(packedW_, image.cols - 1);
    for (int x = 0; x < inside; ++x) out[x] = Pair(row[x], row[x + 1]);
    for (int x = inside; x < packedW_; ++x) out[x] = x < image.cols ? Pair(row[x], 0) : 0;
  }
  // Window sums: column sums over h rows, moved down a row at a time, then
  // summed over w columns, moved right a column at a time.
  const size_t places = size_t(mapSize_.area());
  si_.resize(places);
  invVar_.resize(places);
  // Cleared on each load, since the sums are updated by adding and subtracting. The first half
  // holds the grey levels, the second their squares.
  columns_.assign(size_t(2 * image.cols), 0);
  int32_t* cs = columns_.data();
  int32_t* css = cs + image.cols;
  auto addRow = [&](int y, int sign) {
    const uchar* row = image.ptr<uchar>(y);
    for (int x = 0; x < image.cols; ++x) {
      cs[x] += sign * row[x];
      css[x] += sign * int32_t(row[x]) * row[x];
    }
  };
  // Only h - 1 rows go in beforehand: each map row adds its lowest row first and drops its top row
  // at the end. The columns below work alike.
  for (int y = 0; y < h - 1; ++y) addRow(y, 1);
  const int64_t n = int64_t(tsize_.area());
  for (int y = 0; y < mapSize_.height; ++y) {
    addRow(y + h - 1, 1);
    int64_t s = 0, ss = 0;
    for (int x = 0; x < w - 1; ++x) {
      s += cs[x];
      ss += css[x];
    }
    for (int x = 0; x < mapSize_.width; ++x) {
      s += cs[x + w - 1];
      ss += css[x + w - 1];
      const size_t p = size_t(y) * size_t(mapSize_.width) + size_t(x);
      si_[p] = s;
      // n times the sum of squared deviations; a window with at most
      // min(0.5, 10 FLT_EPSILON sii) of them counts as flat.
      const int64_t var = n * ss - s * s;
      // The threshold carries the factor n because var does. The 0.5 takes over once ss exceeds
      // about 419430.
      const double flat = double(n) * std::min(0.5, 10.0 * double(FLT_EPSILON) * double(ss));
      invVar_[p] = double(var) <= flat ? 0.0 : 1.0 / std::sqrt(double(var));
      s -= cs[x];
      ss -= css[x];
    }
    addRow(y, -1);
  }
  // Needs no clearing, as Products writes every value.
  cross_.resize(size_t(mapSize_.height) * size_t(mapW8_));
  return true;
}

void DenseNcc::Products(const Templ& t, Kernel k) {
  ProductsJob j;
  j.packed = packed_.data();
  j.packedW = packedW_;
  j.pairs = t.pairs.data();
  j.pairW = pairW_;
  j.h = tsize_.height;
  j.mapW8 = mapW8_;
  j.mapH = mapSize_.height;
  j.cross = cross_.data();
  if (k == Kernel::Best && CpuHasAvx2()) ProductsAvx2(j);
  else ProductsPlain(j);
}

float DenseNcc::Score(const Templ& t, int x, int y) const {
  const size_t p = size_t(y) * size_t(mapSize_.width) + size_t(x);
  const int64_t n = int64_t(tsize_.area());
  // The two buffers have different row lengths: cross_ uses the padded width, si_ the true map
  // width.
  const int64_t num = n * int64_t(cross_[size_t(y) * size_t(mapW8_) + size_t(x)]) - t.st * si_[p];
  const double r = double(num) * invVar_[p] * t.invNorm;
  if (std::abs(r) < 1.0) return float(r);
  if (std::abs(r) < 1.125) return r > 0.0 ? 1.0f : -1.0f;
  return 0.0f;
}

bool DenseNcc::Correlate(const cv::Mat& image, size_t i, cv::Mat* map, Kernel k) {
  // Load also fails when there are no templates, and it overwrites the buffers of the previous
  // image.
  if (!map || i >= templates_.size() || !Load(image)) return false;
  const Templ& t = templates_[i];
  Products(t, k);
  map->create(mapSize_, CV_32F);
  for (int y = 0; y < mapSize_.height; ++y) {
    float* out = map->ptr<float>(y);
    for (int x = 0; x < mapSize_.width; ++x) out[x] = Score(t, x, y);
  }
  return true;
}

bool DenseNcc::Best(const cv::Mat& image, bool absolute, cv::Mat* best, cv::Mat* index, Kernel k) {
  if (!best || !index || !Load(image)) return false;
  best->create(mapSize_, CV_32F);
  index->create(mapSize_, CV_32S);
  for (size_t i = 0; i < templates_.size(); ++i) {
    const Templ& t = templates_[i];
    Products(t, k);
    for (int y = 0; y < mapSize_.height; ++y) {
      float* b = best->ptr<float>(y);
      int32_t* at = index->ptr<int32_t>(y);
      for (int x = 0; x < mapSize_.width; ++x) {
        float s = Score(t, x, y);
        if (absolute) s = std::abs(s);
        // The first template fills the freshly created maps, whose contents are undefined until
        // then. The strict comparison keeps the earlier template on a tie: scores 0.8, 0.9, 0.9
        // give index 1.
        if (i == 0 || s > b[x]) {
          b[x] = s;
          at[x] = int32_t(i);
        }
      }
    }
  }
  return true;
}
