/*
 * Maps and unmaps anonymous kernel memory for one owner, with a null data_ and a zero size_
 * together standing for empty.
 */
#include "core/zeroedpages.h"

#include <sys/mman.h>

#include <utility>

ZeroedPages::ZeroedPages(std::size_t bytes) {
  if (bytes == 0) return;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return;
  data_ = static_cast<unsigned char*>(p);
  size_ = bytes;
}

ZeroedPages::~ZeroedPages() { reset(); }

ZeroedPages::ZeroedPages(ZeroedPages&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ZeroedPages& ZeroedPages::operator=(ZeroedPages&& other) noexcept {
  if (this != &other) {
    // The old mapping goes first, because overwriting data_ would lose the only address it can be
    // unmapped by.
    reset();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void ZeroedPages::reset() {
  if (data_) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}
