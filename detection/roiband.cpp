/*
 * Turns an ROI's parameters into a grey band, marks the crop's pixels inside that band under two
 * masks, and sums and boxes the blobs of an opened image. The functions keep no state: the caller
 * carries the band and the work image from step to step and does the opening between marking and
 * measuring.
 */
#include "detection/roiband.h"

#include <emmintrin.h>

#include <algorithm>

#include "detection/cameraviewdata.h"
#include "detection/roitypes.h"
#include "platform/supportlib/blobresult.h"

GreyBand RoiGreyBand(int func, int minWH, int sensitivity) {
  switch (func) {
    case RoiFunction::Spot: {
      // The two bytes may come in either order: minWH 0x32C8 gives a = 200 and b = 50, hence the
      // band 50..200.
      const int a = minWH & 0xFF, b = (minWH >> 8) & 0xFF;
      return GreyBand{std::min(a, b), std::max(a, b)};
    }
    case RoiFunction::BlackPoints: return GreyBand{0, sensitivity & 0xFF};
    default: return GreyBand{sensitivity & 0xFF, 255};
  }
}

int MarkGreyBand(const cv::Mat& crop, GreyBand band, const cv::Mat& roiMask, const cv::Mat& valid,
                 cv::Mat& work) {
  if (crop.type() != CV_8UC1 || roiMask.type() != CV_8UC1 || valid.type() != CV_8UC1 ||
      roiMask.size() != crop.size() || valid.size() != crop.size())
    return -1;
  if (work.size() != crop.size() || work.type() != CV_8UC1) work.create(crop.size(), CV_8UC1);
  // Bounds outside 0..255 select as the saturated bounds do; lo > hi selects nothing.
  const int lo = std::max(band.lo, 0);
  const int hi = std::min(band.hi, 255);
  // Returning here also keeps the char casts below in range: a band 300..400 becomes 300..255 and
  // stops, where the cast would have cut 300 to 44.
  if (lo > hi) {
    work.setTo(0);
    return 0;
  }
  const __m128i vlo = _mm_set1_epi8(char(lo));
  const __m128i vhi = _mm_set1_epi8(char(hi));
  const __m128i zero = _mm_setzero_si128();
  int marked = 0;
  for (int y = 0; y < crop.rows; ++y) {
    const uchar* c = crop.ptr<uchar>(y);
    const uchar* m = roiMask.ptr<uchar>(y);
    const uchar* v = valid.ptr<uchar>(y);
    uchar* o = work.ptr<uchar>(y);
    int x = 0;
    for (; x + 16 <= crop.cols; x += 16) {
      const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x));
      // SSE2 has no unsigned byte comparison, so max(g, lo) == g stands for g >= lo, and min
      // likewise for g <= hi. With lo = 100, a grey of 90 gives max 100, which differs, so its
      // byte becomes 0.
      const __m128i in = _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(g, vlo), g),
                                       _mm_cmpeq_epi8(_mm_min_epu8(g, vhi), g));
      const __m128i w = _mm_and_si128(
          in, _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + x)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x))));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), w);
      // The mask has one bit per zero byte: 11 zero bytes leave 16 - 11 = 5 marked pixels.
      marked += 16 - __builtin_popcount(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(w, zero))));
    }
    // Columns left over from the blocks of 16, by the same rule: a 37-pixel row leaves its last 5
    // here.
    for (; x < crop.cols; ++x) {
      const uchar w = c[x] >= lo && c[x] <= hi ? uchar(m[x] & v[x]) : uchar(0);
      o[x] = w;
      marked += w != 0;
    }
  }
  return marked;
}

int MeasureBlobs(const cv::Mat& opened, cv::Point offset, DefectBox* boxes) {
  // Labelling only where the opened image has a pixel (the usual good part has none).
  if (opened.type() == CV_8UC1 && cv::countNonZero(opened) == 0) {
    if (boxes) boxes[0].left = 0;
    return 0;
  }
  const CBlobResult blobs(opened, nullptr, 0);
  int area = 0;
  int count = 0;
  for (int i = 0; i < blobs.GetNumBlobs(); ++i) {
    const CBlob blob = blobs.GetBlob(i);
    area = int(area + blob.Area());
    // Tested after the area is added, so blobs without a record still count; record 0 is kept for
    // the number.
    if (!boxes || count >= kDefectBoxes - 1) continue;
    const cv::Rect b = blob.GetBoundingBox();
    ++count;
    boxes[count] = DefectBox{b.x + offset.x, b.y + offset.y, b.x + b.width + offset.x,
                             b.y + b.height + offset.y};
  }
  if (boxes) boxes[0].left = count;
  return area;
}
