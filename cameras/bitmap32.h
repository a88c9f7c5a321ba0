#pragma once

#include <QByteArray>

// The bytes of a 32-bit BMP file (BITMAPINFOHEADER, uncompressed, rows
// bottom-up) of a colour frame: width x height pixels of 4 bytes each, rows
// without gaps, in the RGB32 layout of the frames (blue, green, red, one
// unused byte in memory order), which is the bitmap's own pixel layout.
// Empty for a non-positive size or a file beyond 2 GiB. Thread: any.
QByteArray EncodeBitmap32(const unsigned char* frame, int width, int height);
