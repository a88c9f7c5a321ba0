#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

// n bytes right next to a page that may be neither read nor written: with
// GuardAfter the last byte is the last one before that page, with
// GuardBefore the first byte is the first one after it. An access beyond
// the bytes on the guarded side faults, so a test that reads too far
// crashes instead of passing on what lay there.
class GuardedBytes {
 public:
  enum Side { GuardAfter, GuardBefore };

  explicit GuardedBytes(std::size_t n, Side side = GuardAfter) : size_(n) {
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    mapped_ = ((n + page - 1) / page + 1) * page;
    void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    base_ = static_cast<unsigned char*>(p);
    unsigned char* guard = side == GuardAfter ? base_ + mapped_ - page : base_;
    if (mprotect(guard, page, PROT_NONE) != 0) return;
    data_ = side == GuardAfter ? guard - n : base_ + page;
  }
  ~GuardedBytes() {
    if (base_) munmap(base_, mapped_);
  }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  unsigned char* data() const { return data_; }  // null when it could not be made
  std::size_t size() const { return size_; }

 private:
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;
  unsigned char* base_ = nullptr;
  unsigned char* data_ = nullptr;
};
