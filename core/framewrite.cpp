#include "core/framewrite.h"

#include <algorithm>
#include <cstring>

namespace {

// A block of zeros to compare with (the library's memcmp reads it from the
// first-level cache).
alignas(64) const unsigned char kZeros[kFrameWriteBlock] = {};

}  // namespace

void CopyChangedBlocks(unsigned char* dst, const unsigned char* src, std::size_t n) {
  if (!dst || !src) return;
  for (std::size_t at = 0; at < n; at += kFrameWriteBlock) {
    const std::size_t len = std::min(kFrameWriteBlock, n - at);
    if (std::memcmp(dst + at, src + at, len) != 0) std::memcpy(dst + at, src + at, len);
  }
}

void ZeroNonZeroBlocks(unsigned char* dst, std::size_t n) {
  if (!dst) return;
  for (std::size_t at = 0; at < n; at += kFrameWriteBlock) {
    const std::size_t len = std::min(kFrameWriteBlock, n - at);
    if (std::memcmp(dst + at, kZeros, len) != 0) std::memset(dst + at, 0, len);
  }
}
