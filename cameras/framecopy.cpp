/*
 * Both row helpers touch only the first rowBytes of each row, so padding is neither copied nor
 * compared; FrameToImage relies on this to fill an image whose rows are longer than the frame's.
 */
#include "cameras/framecopy.h"

#include <cstring>

void CopyPlaneRows(unsigned char* dst, std::size_t dstStride, const unsigned char* src,
                   std::size_t srcStride, std::size_t rowBytes, int rows) {
  // One block copy is valid only when neither side has padding.
  if (dstStride == rowBytes && srcStride == rowBytes) {
    std::memcpy(dst, src, rowBytes * std::size_t(rows));
    return;
  }
  for (int y = 0; y < rows; ++y) std::memcpy(dst + y * dstStride, src + y * srcStride, rowBytes);
}

bool PlaneRowsEqual(const unsigned char* a, std::size_t aStride, const unsigned char* b,
                    std::size_t bStride, std::size_t rowBytes, int rows) {
  if (aStride == rowBytes && bStride == rowBytes)
    return std::memcmp(a, b, rowBytes * std::size_t(rows)) == 0;
  for (int y = 0; y < rows; ++y)
    if (std::memcmp(a + y * aStride, b + y * bStride, rowBytes) != 0) return false;
  return true;
}

QVector<QRgb> GreyColourTable() {
  QVector<QRgb> grey(256);
  for (int k = 0; k < 256; ++k) grey[k] = qRgb(k, k, k);
  return grey;
}

QImage FrameToImage(const unsigned char* frame, int width, int height, bool colour) {
  QImage image(width, height, colour ? QImage::Format_RGB32 : QImage::Format_Indexed8);
  // A failed allocation or invalid size gives a null image, which has no pixels to copy into.
  if (image.isNull() || !frame) return QImage();
  if (!colour) image.setColorTable(GreyColourTable());
  const std::size_t rowBytes = std::size_t(width) * (colour ? 4 : 1);
  // QImage aligns rows to 4 bytes: a grey width of 6 has rowBytes 6 but bytesPerLine 8.
  CopyPlaneRows(image.bits(), std::size_t(image.bytesPerLine()), frame, rowBytes, rowBytes, height);
  return image;
}
