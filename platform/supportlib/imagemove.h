#pragma once

#include <opencv2/core.hpp>

#include <vector>

// Moves of a frame, used by position correction to bring the current frame
// back into the taught position. src and dst are 8-bit single-channel images
// of the same size; dst's buffer is written in place (never reallocated) and
// must not overlap src. Pixels that the move uncovers repeat the nearest edge
// pixel of src, so that no artificial black border reaches the tests.
// Both return false, leaving dst untouched, when the images are unusable.
// Thread: any.

// dst(p) = src(p - (dx, dy)): the content moves by (dx, dy).
bool MoveImage(const cv::Mat& src, cv::Mat& dst, int dx, int dy);

// Undoes a movement found by FindShape: a part whose taught centre is centre
// and which was found displaced by -shift and turned by angle degrees
// (positive counter-clockwise on the screen, as cv::getRotationMatrix2D) is
// brought back: dst(p) = src(centre - shift + R(angle) (p - centre)), sampled
// bilinearly. With angle 0 it equals MoveImage(src, dst, shift.x, shift.y).
bool TransformImage(const cv::Mat& src, cv::Mat& dst, cv::Point shift, cv::Point centre,
                    double angle);

// Which path turns regions: the best the processor has (AVX2, chosen at run
// time), or the plain one (a map per pixel and cv::remap; for tests that
// compare the two). Both give the same pixels.
enum class TurnKernel { Best, Plain };

// The same turn written only inside regions (image pixels; clipped to the
// image, they may overlap): every pixel inside them gets exactly the value
// TransformImage gives it, every other pixel of dst is left as it was. No
// read leaves src's pixels.
bool TransformImageRegions(const cv::Mat& src, cv::Mat& dst, cv::Point shift, cv::Point centre,
                           double angle, const std::vector<cv::Rect>& regions,
                           TurnKernel k = TurnKernel::Best);

// The pixels of src that the same turn reads for the values it writes inside
// regions (image pixels, of an image of size): rectangles within the image
// (they may overlap) holding every source pixel that reaches a value inside
// them. A picture that agrees with src inside these rectangles, whatever it
// holds elsewhere, turns into the same pixels inside regions.
std::vector<cv::Rect> TurnSources(cv::Size size, cv::Point shift, cv::Point centre, double angle,
                                  const std::vector<cv::Rect>& regions);

// The union of rects (clipped to an image of size), or with outside set the
// rest of the image, as disjoint rectangles: bands of rows, left to right.
std::vector<cv::Rect> DisjointCover(cv::Size size, const std::vector<cv::Rect>& rects,
                                    bool outside);
