#pragma once

#include <cstddef>

// Whole-frame writes that leave alone the bytes already holding what is to
// be written. A frame buffer that mostly holds its new content already (a
// view frame that the cycle's pass copied from the same current frame, a
// difference image that is zero but in the boxes of the last defects) is
// then read, and written back only where it changes. With several cameras
// run at once the frames' memory traffic, not the computation, is what
// their runs wait for: a frame written in full leaves its whole size to be
// written back to memory, a frame only compared does not.
//
// The buffer is taken in blocks of kFrameWriteBlock bytes from its start;
// a block that differs is written whole, the others are not written at all.
// The result is that of memcpy / memset, byte for byte. The buffers must not
// overlap. Thread: any; the caller owns both buffers meanwhile.
constexpr std::size_t kFrameWriteBlock = 4096;

// dst = src over n bytes.
void CopyChangedBlocks(unsigned char* dst, const unsigned char* src, std::size_t n);

// dst = 0 over n bytes.
void ZeroNonZeroBlocks(unsigned char* dst, std::size_t n);

// dst = src over n bytes, written past the caches (non-temporal stores
// where the processor has them): for a whole frame copied from another
// that is read back only in part, if at all. A plain copy first reads
// every line of dst into the cache and later writes it back; this one
// only writes. The result is that of memcpy, byte for byte. The buffers
// must not overlap. Thread: any; the caller owns both buffers meanwhile.
void StreamCopy(unsigned char* dst, const unsigned char* src, std::size_t n);

// StreamCopy(dst, src, n) and CopyChangedBlocks(follower, src, n) in one
// pass over src: each block of src is read once for both. The buffers must
// not overlap. Thread: any; the caller owns the three buffers meanwhile.
void StreamCopyAndCopyChanged(unsigned char* dst, unsigned char* follower, const unsigned char* src,
                              std::size_t n);
