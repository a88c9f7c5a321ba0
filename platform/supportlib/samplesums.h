#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Sums of one correlation of a position model's sample points with a search
// image: the search image's grey level s at each point, bilinearly
// interpolated and less 128 (to keep single-precision products small), its
// square and its product with the point's template value t; the checked
// kernels also count the points inside the image and sum their t and t * t.
//
// Every kernel accumulates point i into lane i % kSampleLanes and adds the
// lanes in one fixed order at the end, on every processor: the AVX2 path
// (chosen at run time where the processor has it and the image spans under
// 2 GB) and the plain x86-64 path
// give the same sums (bit for bit, but for the sign of a zero).
//
// Thread: pure functions, any thread.
struct SampleSums {
  float n = 0.0f;    // points summed
  float st = 0.0f;   // sum of t
  float stt = 0.0f;  // sum of t * t
  float ss = 0.0f;   // sum of s
  float sss = 0.0f;  // sum of s * s
  float sts = 0.0f;  // sum of t * s
};

constexpr int kSampleLanes = 8;

// Which path computes the sums: the best the processor has, or the plain
// x86-64 one (for tests that compare the two).
enum class SampleKernel { Best, Plain };

// An 8-bit single-channel image: cols x rows pixels, rows step bytes apart.
struct SampleImage {
  const unsigned char* data = nullptr;
  size_t step = 0;
  int cols = 0;
  int rows = 0;
};

// Row runs: one flag per group of kSampleLanes points (points 8g..8g+7 form
// group g; a last, incomplete group has none), nonzero where the group's
// points lie on one template row at consecutive columns (xs[8g + k] =
// xs[8g] + k, ys[8g + k] = ys[8g]). Where the processor has AVX2 the kernels
// fetch such a group's pixels with a few row reads instead of one read per
// point and row when its whole-pixel places allow it; the sums are the same.
// Unturned kernels take the marks as they are (they must be MarkRowRuns's for
// the points); turned ones check the places of each marked group themselves.
std::vector<uint8_t> MarkRowRuns(const int32_t* xs, const int32_t* ys, size_t n);

// Unturned points: point i at the pixel (ix + xs[i], iy + ys[i]), all with the
// same interpolation weights w00 (the pixel itself), w01 (right), w10
// (below), w11 (below right).
struct UnturnedPoints {
  const int32_t* xs = nullptr;
  const int32_t* ys = nullptr;
  const float* vals = nullptr;    // t
  const uint8_t* runs = nullptr;  // row runs of the points (MarkRowRuns); null: none
  size_t n = 0;
  int ix = 0;
  int iy = 0;
  float w00 = 1.0f, w01 = 0.0f, w10 = 0.0f, w11 = 0.0f;
};

// Turned points: point i, (qx[i], qy[i]) relative to the place (cx, cy) and
// turned by the rotation with cosine a and sine b, lands at
// (cx + a qx + b qy, cy - b qx + a qy).
struct TurnedPoints {
  const float* qx = nullptr;
  const float* qy = nullptr;
  const float* vals = nullptr;    // t
  const uint8_t* runs = nullptr;  // row runs of the template pixels the points
                                  // stand for (MarkRowRuns); null: none
  size_t n = 0;
  float cx = 0.0f, cy = 0.0f, a = 1.0f, b = 0.0f;
};

// Every point and its right and lower neighbours inside the image: s, s * s
// and t * s only (n, st, stt left 0).
SampleSums SumUnturnedInside(const SampleImage& img, const UnturnedPoints& p,
                             SampleKernel k = SampleKernel::Best);
SampleSums SumTurnedInside(const SampleImage& img, const TurnedPoints& p,
                           SampleKernel k = SampleKernel::Best);
// The same for count places of the same points (every one's qx, qy, vals,
// runs and n the same), out[j] the sums of places[j], as SumTurnedInside
// gives them one by one; faster where the places lie close together.
void SumTurnedInside(const SampleImage& img, const TurnedPoints* places, size_t count,
                     SampleSums* out, SampleKernel k = SampleKernel::Best);

// Any points: those outside the image are left out; a neighbour beyond the
// image's last column or row is taken from that column or row. Unturned, a
// point counts as inside when its pixel lies within columns 0..lastX and rows
// 0..lastY; turned, when it lies within the image.
SampleSums SumUnturnedChecked(const SampleImage& img, const UnturnedPoints& p, int lastX, int lastY,
                              SampleKernel k = SampleKernel::Best);
SampleSums SumTurnedChecked(const SampleImage& img, const TurnedPoints& p,
                            SampleKernel k = SampleKernel::Best);
