/*
 * Obtains the grab, ISP and RGBA buffers of one camera and lends them out as a CameraTarget.
 * Allocate either gets every buffer the mode needs or keeps none, and Target is of use only after
 * it succeeded.
 */
#include "cameras/cameraframebuffers.h"

#include <glog/logging.h>

namespace {

// Largest side a camera image may have; anything above is a damaged setting.
constexpr int kMaxSide = 16384;

}  // namespace

std::size_t CameraFrameBuffers::BytesNeeded(int width, int height, bool colour) {
  // Both sides are widened before they are multiplied, so the product is not formed in int. For
  // 1600 x 1200 this gives 1,920,000 pixels: 23,040,000 bytes in colour (4 + 4 + 4 per pixel),
  // 9,600,000 in grey (1 + 4).
  const std::size_t pixels = std::size_t(width) * std::size_t(height);
  return (colour ? 4 : 1) * pixels + 4 * pixels + (colour ? 4 * pixels : 0);
}

bool CameraFrameBuffers::Allocate(int width, int height, bool colour, QString* error) {
  // Earlier buffers are given up even when the new size is then refused.
  grab_.reset();
  isp_.reset();
  rgba_.reset();
  frameBytes_ = 0;
  QString why;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    why = QStringLiteral("A camera image of %1 x %2 pixels is not possible").arg(width).arg(height);
  } else {
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    const std::size_t frame = (colour ? 4 : 1) * pixels;
    grab_ = ZeroedPages(frame);
    isp_ = ZeroedPages(4 * pixels);
    if (colour) rgba_ = ZeroedPages(frame);
    if (grab_ && isp_ && (!colour || rgba_)) {
      frameBytes_ = frame;
      return true;
    }
    // One buffer may have failed after others succeeded; those are released too.
    grab_.reset();
    isp_.reset();
    rgba_.reset();
    why = QStringLiteral(
              "Not enough memory for the camera frame buffers of a %1 x %2 %3 image "
              "(%4 MB)")
              .arg(width)
              .arg(height)
              .arg(colour ? QStringLiteral("colour") : QStringLiteral("grey"))
              .arg(double(BytesNeeded(width, height, colour)) / (1024.0 * 1024.0), 0, 'f', 1);
  }
  LOG(INFO) << why.toStdString();
  if (error) *error = why;
  return false;
}

// The target only borrows the pointers, so this object must outlive its use. In grey mode
// rgbaBuffer is null.
CameraTarget CameraFrameBuffers::Target() const {
  CameraTarget t;
  t.grabBuffer = grab_.data();
  t.ispBuffer = isp_.data();
  t.rgbaBuffer = rgba_.data();
  return t;
}
