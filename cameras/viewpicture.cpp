#include "cameras/viewpicture.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The 32-bit pixel of each grey level: 0xFFgggggg.
const std::array<quint32, 256>& GreyPixels() {
  static const std::array<quint32, 256> table = [] {
    std::array<quint32, 256> t{};
    for (unsigned g = 0; g < 256; ++g) t[g] = 0xFF000000u | g * 0x010101u;
    return t;
  }();
  return table;
}

// Which of n source pixels Qt's raster engine draws at each of m target
// pixels along one axis: an n x 1 (or 1 x n) image of pixel numbers is
// drawn over an m x 1 (1 x m) target, as the view draws its image over its
// rect, and read back.
std::vector<int> QtSourceIndices(int n, int m, bool columns) {
  QImage numbers(columns ? n : 1, columns ? 1 : n, QImage::Format_RGB32);
  for (int i = 0; i < n; ++i) {
    const QRgb value = 0xFF000000u | quint32(i);
    numbers.setPixel(columns ? i : 0, columns ? 0 : i, value);
  }
  QImage drawn(columns ? m : 1, columns ? 1 : m, QImage::Format_RGB32);
  drawn.fill(0xFF000000u | 0xFFFFFFu);  // not a pixel number of any image here
  {
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(QPoint(0, 0), drawn.size()), numbers);
  }
  std::vector<int> index(std::size_t(m), 0);
  for (int j = 0; j < m; ++j) {
    const int i = int(drawn.pixel(columns ? j : 0, columns ? 0 : j) & 0xFFFFFFu);
    index[std::size_t(j)] = std::clamp(i, 0, n - 1);  // a pixel left undrawn shows the nearest edge
  }
  return index;
}

}  // namespace

void ViewPicture::Layout(QSize source, QSize target) {
  if (source == source_ && target == image_.size() && !image_.isNull()) return;
  source_ = source;
  xmap_.clear();
  ymap_.clear();
  image_ = QImage();
  if (source.isEmpty() || target.isEmpty()) return;
  xmap_ = QtSourceIndices(source.width(), target.width(), true);
  ymap_ = QtSourceIndices(source.height(), target.height(), false);
  image_ = QImage(target, QImage::Format_RGB32);
}

template <typename Pixel, typename RowFill>
void ViewPicture::Fill(const Pixel* src, RowFill fillRow) {
  if (!src || image_.isNull()) return;
  const int w = image_.width();
  const std::size_t rowBytes = std::size_t(w) * 4;
  const int* xmap = xmap_.data();
  for (int y = 0; y < image_.height(); ++y) {
    auto* out = reinterpret_cast<quint32*>(image_.scanLine(y));
    // A row drawn from the same source row as the one above is a copy of it.
    if (y > 0 && ymap_[std::size_t(y)] == ymap_[std::size_t(y) - 1]) {
      std::memcpy(out, image_.constScanLine(y - 1), rowBytes);
      continue;
    }
    const Pixel* row = src + std::size_t(ymap_[std::size_t(y)]) * std::size_t(source_.width());
    fillRow(row, xmap, w, out);
  }
}

void ViewPicture::FromGrey(const uchar* grey) {
  const quint32* pixel = GreyPixels().data();
  Fill(grey, [pixel](const uchar* row, const int* xmap, int w, quint32* out) {
    for (int x = 0; x < w; ++x) out[x] = pixel[row[xmap[x]]];
  });
}

void ViewPicture::FromRgb32(const uchar* rgb32) {
  Fill(reinterpret_cast<const quint32*>(rgb32),
       [](const quint32* row, const int* xmap, int w, quint32* out) {
         for (int x = 0; x < w; ++x) out[x] = row[xmap[x]];
       });
}
