#pragma once

#include <opencv2/core.hpp>

// The slight smoothing the turned refinement reads at full resolution: a
// Gaussian of 0.7 px, five taps each way, the picture's edge pixels repeated
// beyond it. Computed exactly in integers, with taps {2, 53, 146, 53, 2} down
// each column and then along each row of those column sums,
//
//   out = (sum + 32768) >> 16,
//
// which is, bit for bit, what cv::GaussianBlur gives for an 8-bit picture
// with sigma 0.7 and BORDER_REPLICATE.
//
// The AVX2 path (chosen at run time where the processor has it) and the plain
// x86-64 path give the same pixels; neither reads outside the picture's own
// pixels (a sub-rectangle of a wider picture reads nothing beside it).
//
// Thread: pure function, any thread.

// Which path computes the pixels: the best the processor has, or the plain
// x86-64 one (for tests that compare the two).
enum class SoftBlurKernel { Best, Plain };

// Smooths src (8-bit, one channel, not empty) into *out, which is made
// src's size and type; a buffer of that size already there is reused (keep
// *out between calls to save the allocation; whoever else holds that buffer
// sees it rewritten). *out may be src itself (it then gets a buffer of its
// own) but no other view of src's pixels. Returns false, leaving *out
// alone, for another kind of picture.
bool SoftBlur(const cv::Mat& src, cv::Mat* out, SoftBlurKernel k = SoftBlurKernel::Best);
