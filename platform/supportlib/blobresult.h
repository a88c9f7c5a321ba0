#pragma once

#include <opencv2/core.hpp>

#include <vector>

// Blob analysis: the 8-connected regions of foreground pixels of an 8-bit
// single-channel image. Thread: any.

class CBlob {
 public:
  CBlob() = default;
  CBlob(double area, const cv::Rect& box) : area_(area), box_(box) {}
  // Number of pixels of the blob.
  double Area() const { return area_; }
  // Bounding box (x, y, width, height) in the analysed image.
  cv::Rect GetBoundingBox() const { return box_; }

 private:
  double area_ = 0.0;
  cv::Rect box_;
};

class CBlobResult {
 public:
  CBlobResult() = default;
  // Foreground: pixels whose value differs from background and, with a mask
  // (same size, 8-bit), whose mask pixel is non-zero. Blobs are numbered in
  // the order their first pixel appears in a row-by-row scan. An unusable
  // image (empty, not 8-bit single channel, mask of another size) gives no blob.
  CBlobResult(const cv::Mat& image, const cv::Mat* mask, int background);

  int GetNumBlobs() const { return static_cast<int>(blobs_.size()); }
  // Blob i, 0 <= i < GetNumBlobs(); an empty blob beyond.
  CBlob GetBlob(int i) const;

 private:
  std::vector<CBlob> blobs_;
};
