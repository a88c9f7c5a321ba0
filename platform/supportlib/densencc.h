#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

// Dense normalised correlation of an 8-bit image with a set of 8-bit
// templates of one size, at every place where a template lies wholly inside
// the image: the correlation coefficient of cv::matchTemplate's
// TM_CCOEFF_NORMED,
//
//   r(x, y) = sum (T - mean T) (I - mean I) / sqrt(sum (T - mean T)^2 sum (I - mean I)^2)
//
// over the window of the template's size whose top-left corner is (x, y).
// Every sum is taken exactly in integers (n the template's pixels, st and stt
// the sums of its grey levels and their squares, si and sii those of the
// window, sti the sum of their products):
//
//   r = (n sti - st si) / sqrt((n stt - st^2) (n sii - si^2))
//
// so the only rounding is that of the last division, square root and the
// conversion to float. As matchTemplate does, a window of (next to) one grey
// level, whose sum of squared deviations is at most min(0.5, 10 FLT_EPSILON
// sii), scores 0, and a value beyond +-1 by rounding is taken as +-1 (by up to
// an eighth; further it scores 0, which exact sums never reach). A template of
// one grey level scores 0 everywhere (it has nothing to correlate;
// matchTemplate returns 1 there).
//
// What depends only on the templates (their pixels as 16-bit pairs, their
// sums) is kept from Add; the buffers of a search are kept between calls.
//
// The AVX2 path (chosen at run time where the processor has it) and the plain
// x86-64 path give the same maps bit for bit: their sums are exact.
//
// Thread: one object is used by one thread at a time; copies share nothing.
class DenseNcc {
 public:
  // Which path computes the products: the best the processor has, or the
  // plain x86-64 one (for tests that compare the two).
  enum class Kernel { Best, Plain };

  // Templates of more pixels than this would overflow the exact 32-bit sums.
  static constexpr int kMaxTemplatePixels = 32768;

  void Clear();
  // Adds a template (8-bit single channel, at least 1 x 1, at most
  // kMaxTemplatePixels, of the size of those added before). False (and
  // nothing added) otherwise.
  bool Add(const cv::Mat& templ);
  size_t Count() const { return templates_.size(); }
  cv::Size TemplateSize() const { return tsize_; }

  // The correlation of template i with image (8-bit single channel, at least
  // the templates' size) at every place: *map becomes CV_32F of
  // (cols - w + 1) x (rows - h + 1). False for an unusable image or index.
  bool Correlate(const cv::Mat& image, size_t i, cv::Mat* map, Kernel k = Kernel::Best);

  // Of all templates, at every place the best correlation (its absolute
  // value when absolute) and the index of the first template reaching it:
  // *best CV_32F and *index CV_32S of the map's size. False for an unusable
  // image or without templates.
  bool Best(const cv::Mat& image, bool absolute, cv::Mat* best, cv::Mat* index,
            Kernel k = Kernel::Best);

 private:
  struct Templ {
    std::vector<int32_t> pairs;  // row by row, pairW_ 16-bit pairs (t[2k], t[2k + 1]) each
    int64_t st = 0, stt = 0;
    double invNorm = 0.0;  // 1 / sqrt(n stt - st^2), 0 for a flat template
  };

  // Readies the packed image, the window sums and the products' buffer for
  // image; false when it is unusable.
  bool Load(const cv::Mat& image);
  // sti of template t at every place, into cross_ (mapW8_ values a row).
  void Products(const Templ& t, Kernel k);
  // The correlation of t at the place (x, y), from the products in cross_.
  float Score(const Templ& t, int x, int y) const;

  cv::Size tsize_;
  int pairW_ = 0;  // 16-bit pairs per template row: (w + 1) / 2
  std::vector<Templ> templates_;

  // Search buffers, for the image last loaded.
  cv::Size mapSize_;
  int mapW8_ = 0;    // map width rounded up to 8
  int packedW_ = 0;  // packed image row length: mapW8_ + 2 pairW_
  // packed_[y][x]: the image's pixels x and x + 1 of row y as a 16-bit pair
  // (0 beyond the image).
  std::vector<int32_t> packed_;
  std::vector<int64_t> si_;       // window sums, mapSize_ row-major
  std::vector<double> invVar_;    // 1 / sqrt(n sii - si^2), 0 for a flat window
  std::vector<int32_t> cross_;    // products, mapW8_ a row
  std::vector<int32_t> columns_;  // column sums while loading
};
