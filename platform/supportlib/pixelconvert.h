#pragma once

#include <cstdint>

// Pixel converters between the camera output, the 32-bit frame layout and the
// 8-bit planes the tests read. A 32-bit frame pixel is a QImage::Format_RGB32
// pixel: blue, green, red and an unused byte, in memory order. Every function
// converts w x h pixels, rows without gaps; buffers must not overlap.
// Thread: any (no shared state).

// 24-bit camera pixels (blue, green, red in memory order) to 32-bit pixels;
// the unused byte is set to 255.
void RGB2RGBA(unsigned char* dst, const unsigned char* src, int w, int h);
// 8-bit grey to 32-bit grey pixels.
void Gray2RGBA(const unsigned char* grey, int* dst, int w, int h);
// Mean of n 8-bit samples, truncated; 0 for none. n fits an int.
int MeanGray(const unsigned char* grey, int64_t n);
// 32-bit pixels to their grey level, 0.299 R + 0.587 G + 0.114 B, rounded.
void RGBA2Gray(unsigned char* dst, const int* src, int w, int h);
void RGBA2Gray(unsigned char* dst, const unsigned char* src, int w, int h);
// 32-bit pixels to their hue, the colour circle scaled to 0..255
// (0 red, 85 green, 170 blue); pixels without colour (grey) give 0.
void RGBA2Hue(unsigned char* dst, const int* src, int w, int h);
void RGBA2Hue(unsigned char* dst, const unsigned char* src, int w, int h);
