#include "cameras/bitmap32.h"

#include <QtEndian>

#include <cstring>
#include <limits>

namespace {
constexpr int kFileHeaderBytes = 14;
constexpr int kInfoHeaderBytes = 40;

void Put16(char* at, quint16 v) { qToLittleEndian(v, at); }
void Put32(char* at, quint32 v) { qToLittleEndian(v, at); }
}  // namespace

QByteArray EncodeBitmap32(const unsigned char* frame, int width, int height) {
  if (!frame || width <= 0 || height <= 0) return QByteArray();
  const qint64 rowBytes = qint64(width) * 4;
  const qint64 pixelBytes = rowBytes * height;
  const qint64 offset = kFileHeaderBytes + kInfoHeaderBytes;
  if (offset + pixelBytes > std::numeric_limits<int>::max()) return QByteArray();
  QByteArray out(int(offset + pixelBytes), '\0');
  char* p = out.data();
  // File header: "BM", file size, two reserved words, offset of the pixels.
  p[0] = 'B';
  p[1] = 'M';
  Put32(p + 2, quint32(out.size()));
  Put32(p + 10, quint32(offset));
  // Info header: size, width, height (positive: bottom-up), one plane,
  // 32 bits, no compression, the pixel bytes, 2835 pixels per metre
  // (72 dpi) both ways, no colour table.
  char* h = p + kFileHeaderBytes;
  Put32(h, kInfoHeaderBytes);
  Put32(h + 4, quint32(width));
  Put32(h + 8, quint32(height));
  Put16(h + 12, 1);
  Put16(h + 14, 32);
  Put32(h + 16, 0);
  Put32(h + 20, quint32(pixelBytes));
  Put32(h + 24, 2835);
  Put32(h + 28, 2835);
  char* pixels = p + offset;
  for (int y = 0; y < height; ++y)
    std::memcpy(pixels + (qint64(height - 1 - y) * rowBytes), frame + qint64(y) * rowBytes,
                std::size_t(rowBytes));
  return out;
}
