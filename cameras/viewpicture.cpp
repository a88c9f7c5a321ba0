#include "cameras/viewpicture.h"

#include "platform/supportlib/cpufeatures.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)
// One grey row: each run of 16 target columns whose source columns lie in
// a few 16-byte chunks from its first one, all inside the frame
// (`readable` bytes from the row on), is one shuffle per chunk and four
// spreads to 32-bit pixels; the other columns are looked up one by one.
__attribute__((target("ssse3"))) void GreyRowRuns(const uchar* row, std::ptrdiff_t readable,
                                                  const int* xmap, const int* runStart,
                                                  const int* runChunks,
                                                  const std::array<unsigned char, 64>* runMasks,
                                                  int w, quint32* out) {
  const quint32* pixel = GreyPixels().data();
  const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
  __m128i spread[4];
  for (int j = 0; j < 4; ++j) {
    alignas(16) char m[16];
    for (int i = 0; i < 4; ++i) {
      m[4 * i] = m[4 * i + 1] = m[4 * i + 2] = char(4 * j + i);
      m[4 * i + 3] = char(-128);  // cleared, then the alpha byte
    }
    spread[j] = _mm_load_si128(reinterpret_cast<const __m128i*>(m));
  }
  const int runs = w / 16;
  for (int k = 0; k < runs; ++k) {
    const int start = runStart[k];
    const int chunks = runChunks[k];
    quint32* o = out + 16 * k;
    if (chunks == 0 || start + 16 * chunks > readable) {
      for (int x = 16 * k; x < 16 * k + 16; ++x) out[x] = pixel[row[xmap[x]]];
      continue;
    }
    const unsigned char* mask = runMasks[k].data();
    __m128i grey = _mm_setzero_si128();
    for (int c = 0; c < chunks; ++c)
      grey = _mm_or_si128(
          grey,
          _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + start + 16 * c)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + 16 * c))));
    for (int j = 0; j < 4; ++j)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4 * j),
                       _mm_or_si128(_mm_shuffle_epi8(grey, spread[j]), alpha));
  }
  for (int x = 16 * runs; x < w; ++x) out[x] = pixel[row[xmap[x]]];
}
#endif

}  // namespace

void ViewPicture::Layout(QSize source, QSize target) {
  if (source == source_ && target == image_.size() && !image_.isNull()) return;
  source_ = source;
  xmap_.clear();
  ymap_.clear();
  runStart_.clear();
  runChunks_.clear();
  runMasks_.clear();
  image_ = QImage();
  if (source.isEmpty() || target.isEmpty()) return;
  xmap_ = QtSourceIndices(source.width(), target.width(), true);
  ymap_ = QtSourceIndices(source.height(), target.height(), false);
  const int runs = target.width() / 16;
  runStart_.assign(std::size_t(runs), 0);
  runChunks_.assign(std::size_t(runs), 0);
  runMasks_.assign(std::size_t(runs), {});
  for (std::size_t k = 0; k < std::size_t(runs); ++k) {
    const int* x = xmap_.data() + 16 * k;
    const int start = *std::min_element(x, x + 16);
    const int span = *std::max_element(x, x + 16) - start + 1;
    if (span > 16 * kRunChunks) continue;
    runStart_[k] = start;
    runChunks_[k] = (span + 15) / 16;
    runMasks_[k].fill(0x80);
    for (int i = 0; i < 16; ++i) {
      const int offset = x[i] - start;
      runMasks_[k][std::size_t(16 * (offset / 16) + i)] = static_cast<unsigned char>(offset % 16);
    }
  }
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
#if defined(__x86_64__)
  if (CpuHasSsse3()) {
    const std::ptrdiff_t frame = std::ptrdiff_t(source_.width()) * source_.height();
    Fill(grey, [&](const uchar* row, const int* xmap, int w, quint32* out) {
      GreyRowRuns(row, frame - (row - grey), xmap, runStart_.data(), runChunks_.data(),
                  runMasks_.data(), w, out);
    });
    return;
  }
#endif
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
