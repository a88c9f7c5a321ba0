#pragma once

#include <cstddef>

// Zero-filled memory mapped straight from the kernel (an anonymous private
// mapping). Its pages take physical memory only when they are first written
// (reading an untouched page reads zeros and costs nothing), and all of it
// goes back to the system when the owner ends. For the large per-camera
// buffers, most of whose pages a start never writes. The mapping counts
// against the address-space limit (RLIMIT_AS) in full.
// Move-only owner; allocation never throws. Thread: any (the owner decides
// who touches the bytes).
class ZeroedPages {
 public:
  ZeroedPages() = default;
  // Maps bytes (> 0) of zeros; empty (null data) when the system refuses.
  explicit ZeroedPages(std::size_t bytes);
  ~ZeroedPages();
  ZeroedPages(ZeroedPages&& other) noexcept;
  ZeroedPages& operator=(ZeroedPages&& other) noexcept;
  ZeroedPages(const ZeroedPages&) = delete;
  ZeroedPages& operator=(const ZeroedPages&) = delete;

  unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }
  explicit operator bool() const { return data_ != nullptr; }
  // Unmaps now; empty afterwards.
  void reset();

 private:
  unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};
