#pragma once

#include <opencv2/core.hpp>

#include <vector>

// The position search's pyramid: each level half the size of the one above,
// ((w + 1) / 2, (h + 1) / 2), smoothed with taps {1, 4, 6, 4, 1} each way
// about every second pixel, the picture mirrored at its edges without
// repeating the edge pixel (dcb|abcd|cba), out = (sum + 128) >> 8. Exact in
// integers: bit for bit what cv::pyrDown (and cv::buildPyramid) give for an
// 8-bit picture with their default border.
//
// The AVX2 path (chosen at run time where the processor has it) and the plain
// x86-64 path give the same pixels; neither reads outside the picture's own
// pixels.
//
// Thread: pure functions, any thread.

// Which path computes the pixels: the best the processor has, or the plain
// x86-64 one (for tests that compare the two).
enum class HalfSizeKernel { Best, Plain };

// The next level of src (8-bit, one channel, not empty) into *out, made the
// half size; a buffer of that size already there is reused. *out must not be
// src or share its pixels. Returns false, leaving *out alone, for another
// kind of picture.
bool HalfSize(const cv::Mat& src, cv::Mat* out, HalfSizeKernel k = HalfSizeKernel::Best);

// src and levels halvings of it: (*pyr)[0] is src itself (shares its
// pixels), (*pyr)[l] the half of (*pyr)[l - 1]; buffers of the right size
// already in *pyr are reused. Returns false for another kind of picture.
bool HalfSizes(const cv::Mat& src, int levels, std::vector<cv::Mat>* pyr,
               HalfSizeKernel k = HalfSizeKernel::Best);
