#pragma once

#include <opencv2/core.hpp>

struct DefectBox;

// Grey-level steps of the ROI tests, shared by the cycle's test and the
// slider preview so that both measure the same value. Thread: any.

// Inclusive grey band lo..hi (0..255, lo <= hi) that a band function selects:
//   Spot: from the smaller to the larger of grayMin (byte 0 of minWH) and
//         grayMax (byte 1);
//   BlackPoints: 0 to the low byte of sensitivity;
//   WhitePoints and any other function value: the low byte of sensitivity to 255.
struct GreyBand {
  int lo;
  int hi;
};
GreyBand RoiGreyBand(int func, int minWH, int sensitivity);

// One pass over crop: work (crop's size, 8-bit; its buffer kept when it
// already has that size and type) becomes 255 & roiMask & valid where
// lo <= crop <= hi and 0 elsewhere, the bytes cv::inRange and two
// cv::bitwise_and give. Returns the pixels it marks (non-zero bytes); -1,
// work untouched, unless crop, roiMask and valid are 8-bit single channel of
// one size (views inside larger pictures are fine).
int MarkGreyBand(const cv::Mat& crop, GreyBand band, const cv::Mat& roiMask, const cv::Mat& valid,
                 cv::Mat& work);

// Blob analysis of an opened work image: returns the summed blob area
// (pixels). With boxes (an ROI's 100 records) the first 99 blobs, in the
// analysis' row-scan order, are stored in records 1.. as image-pixel boxes
// (offset added, right and bottom exclusive) and record 0's left holds their
// number; blobs beyond the 99th add to the area only.
int MeasureBlobs(const cv::Mat& opened, cv::Point offset, DefectBox* boxes);
