#pragma once

#include <QImage>

#include <cstddef>

// Copies and comparisons of frame planes whose rows may carry padding: a row
// of rowBytes pixels bytes starts every stride bytes. Thread: any.

void CopyPlaneRows(unsigned char* dst, std::size_t dstStride, const unsigned char* src,
                   std::size_t srcStride, std::size_t rowBytes, int rows);
bool PlaneRowsEqual(const unsigned char* a, std::size_t aStride, const unsigned char* b,
                    std::size_t bStride, std::size_t rowBytes, int rows);

// The colour table of 8-bit grey images: entry k = opaque grey k.
QVector<QRgb> GreyColourTable();

// A deep copy of a frame (rows without gaps: 1 byte per pixel grey, 4 bytes
// per pixel colour in the Format_RGB32 layout) as an image with its own row
// length, so that widths that are not a multiple of 4 keep their rows.
// Grey frames become Format_Indexed8 images with the grey colour table
// (entry k = opaque grey k), as the 8-bit bitmaps are stored.
QImage FrameToImage(const unsigned char* frame, int width, int height, bool colour);
