#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <opencv2/core.hpp>

#include <cstddef>
#include <cstdint>

// An 8-bit image of random grey levels, cols x rows pixels with no gap
// between rows, next to an inaccessible page: with GuardAfter its last byte
// is the last one before that page, otherwise its first byte is the first
// one after it. A read beyond the image on the guarded side faults.
class GuardedPixels {
 public:
  enum Side { GuardAfter, GuardBefore };

  GuardedPixels(int cols, int rows, uint64_t seed, Side side = GuardAfter)
      : cols_(cols), rows_(rows) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t bytes = size_t(cols) * size_t(rows);
    mapped_ = ((bytes + page - 1) / page + 1) * page;
    void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    base_ = static_cast<unsigned char*>(p);
    if (side == GuardAfter) {
      mprotect(base_ + mapped_ - page, page, PROT_NONE);
      data_ = base_ + mapped_ - page - bytes;
    } else {
      mprotect(base_, page, PROT_NONE);
      data_ = base_ + page;
    }
    cv::Mat view = Mat();
    cv::RNG rng(seed);
    rng.fill(view, cv::RNG::UNIFORM, 0, 256);
  }
  ~GuardedPixels() {
    if (base_) munmap(base_, mapped_);
  }
  GuardedPixels(const GuardedPixels&) = delete;
  GuardedPixels& operator=(const GuardedPixels&) = delete;

  bool ok() const { return base_ != nullptr; }
  const unsigned char* data() const { return data_; }
  int cols() const { return cols_; }
  int rows() const { return rows_; }
  int At(int x, int y) const { return data_[size_t(y) * size_t(cols_) + size_t(x)]; }
  // The pixels as a Mat (no copy; valid while this lives).
  cv::Mat Mat() const { return cv::Mat(rows_, cols_, CV_8UC1, data_); }

 private:
  int cols_ = 0, rows_ = 0;
  unsigned char* base_ = nullptr;
  unsigned char* data_ = nullptr;
  size_t mapped_ = 0;
};
