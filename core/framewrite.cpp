#include "core/framewrite.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// StreamCopy without the closing fence.
void StreamBytes(unsigned char* dst, const unsigned char* src, std::size_t n) {
#if defined(__SSE2__)
  // Up to the first 16-byte boundary of dst, and the tail, by memcpy; the
  // rest 64 bytes at a time.
  const std::size_t head = std::min(n, (16 - reinterpret_cast<std::uintptr_t>(dst) % 16) % 16);
  std::memcpy(dst, src, head);
  std::size_t at = head;
  for (; at + 64 <= n; at += 64) {
    const auto* s = reinterpret_cast<const __m128i*>(src + at);
    auto* d = reinterpret_cast<__m128i*>(dst + at);
    const __m128i a = _mm_loadu_si128(s);
    const __m128i b = _mm_loadu_si128(s + 1);
    const __m128i c = _mm_loadu_si128(s + 2);
    const __m128i e = _mm_loadu_si128(s + 3);
    _mm_stream_si128(d, a);
    _mm_stream_si128(d + 1, b);
    _mm_stream_si128(d + 2, c);
    _mm_stream_si128(d + 3, e);
  }
  std::memcpy(dst + at, src + at, n - at);
#else
  std::memcpy(dst, src, n);
#endif
}

// The streamed stores are seen by other threads, in order, from here on.
void StreamFence() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

}  // namespace

void StreamCopy(unsigned char* dst, const unsigned char* src, std::size_t n) {
  if (!dst || !src || n == 0) return;
  StreamBytes(dst, src, n);
  StreamFence();
}

void StreamCopyAndCopyChanged(unsigned char* dst, unsigned char* follower, const unsigned char* src,
                              std::size_t n) {
  if (!dst || !src) return;
  if (!follower) {
    StreamCopy(dst, src, n);
    return;
  }
  for (std::size_t at = 0; at < n; at += kFrameWriteBlock) {
    const std::size_t len = std::min(kFrameWriteBlock, n - at);
    StreamBytes(dst + at, src + at, len);
    if (std::memcmp(follower + at, src + at, len) != 0) std::memcpy(follower + at, src + at, len);
  }
  StreamFence();
}
