#pragma once

#include <QString>

#include <cstddef>

#include "cameras/cameratarget.h"
#include "core/zeroedpages.h"

// The frame buffers of one camera at the working resolution, sized as the
// drivers need them: grab buffer gColorLen bytes (4 per pixel in colour mode,
// 1 in grey), ISP buffer 4 bytes per pixel, RGBA buffer gColorLen bytes in
// colour mode only. Sizes are computed in 64 bits and allocated without
// throwing, so a resolution the machine cannot hold fails with a message
// instead of ending the process. Allocated once; never reallocated. The
// buffers are zeroed pages (ZeroedPages): what the drivers never write
// takes no memory.
// For a camera driven without a view (tests, benchmarks, tools): a camera
// view holds its own buffers (CammerWidget, CameraViewData).
// Thread: allocate on the GUI thread; the buffers are then shared as
// CameraTarget describes.
class CameraFrameBuffers {
 public:
  // False, with the reason in *error (when given), when memory runs out or
  // the size is not a usable frame size; the object then holds nothing.
  bool Allocate(int width, int height, bool colour, QString* error);

  unsigned char* grab() const { return grab_.data(); }
  unsigned char* isp() const { return isp_.data(); }
  unsigned char* rgba() const { return rgba_.data(); }
  std::size_t frameBytes() const { return frameBytes_; }
  // The buffers as a target (flags and parent left empty).
  CameraTarget Target() const;

  // Bytes the buffers of one camera take at that size.
  static std::size_t BytesNeeded(int width, int height, bool colour);

 private:
  ZeroedPages grab_;
  ZeroedPages isp_;
  ZeroedPages rgba_;
  std::size_t frameBytes_ = 0;
};
