#pragma once

#include <QImage>
#include <QSize>

#include <array>
#include <vector>

// A camera view's picture at the view's own size, made once per change of
// what it shows and then drawn 1:1 by every paint, instead of scaling the
// whole image again at each paint.
//
// Pixels: the picture equals what QPainter::drawImage(QRect(QPoint(0, 0),
// target), image) draws without smooth transform on a 32-bit raster
// device: the source pixel of each target column and row is taken from
// Qt's own raster engine at Layout (it scales an image of column numbers
// and one of row numbers once), so nearest-neighbour choices and rounding
// are Qt's. The picture is Format_RGB32, grey g shown as 0xFFgggggg.
//
// Thread: the owner's (the GUI thread for a view).
class ViewPicture {
 public:
  // Lays the picture out for a source of `source` pixels drawn over a
  // target of `target` pixels; nothing when both are as before. An empty
  // source or target leaves an empty picture.
  void Layout(QSize source, QSize target);
  QSize source() const { return source_; }
  QSize target() const { return image_.size(); }

  // Fills the picture from an 8-bit grey image of source() (rows without
  // gaps), or from a 32-bit image (Format_RGB32 byte order) of source().
  void FromGrey(const uchar* grey);
  void FromRgb32(const uchar* rgb32);

  // The picture (null before a Layout with non-empty sizes).
  const QImage& image() const { return image_; }
  // The source column of target column x and the source row of target row
  // y as Qt chooses them.
  int sourceColumn(int x) const { return xmap_[std::size_t(x)]; }
  int sourceRow(int y) const { return ymap_[std::size_t(y)]; }

 private:
  // Fills every target row: fillRow(source row, xmap, width, output row);
  // a row with the source row of the one above is
  // copied from it.
  template <typename Pixel, typename RowFill>
  void Fill(const Pixel* src, RowFill fillRow);

  QSize source_;
  std::vector<int> xmap_, ymap_;
  // Per run of 16 target columns from column 16 k, when its source columns
  // lie within 64 bytes from the first one: that column, the number of
  // 16-byte chunks from it that hold them (0 otherwise) and, per chunk, which
  // chunk byte each target column takes (0x80: none). A grey row's run is
  // then a few shuffles of its chunks.
  static constexpr int kRunChunks = 4;
  std::vector<int> runStart_;
  std::vector<int> runChunks_;
  std::vector<std::array<unsigned char, 16 * kRunChunks>> runMasks_;
  QImage image_;
};
