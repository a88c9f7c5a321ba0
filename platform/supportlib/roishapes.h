#pragma once

#include <QPoint>
#include <QRect>

#include <opencv2/core.hpp>

#include <cstdint>
#include <type_traits>

class QPainter;

// ROI shapes of the support library: a rectangle, a circle (ring) and a
// polygon. All coordinates are image pixels of the working image
// (gImageW x gImageH); screens convert touch points and painter scale with
// gShowAW / gShowAH. Every shape keeps its data inline and owns no storage,
// so a byte copy (memcpy) of a shape, or of a block holding shapes, is a valid
// shape. Thread: any, but one shape is used by one thread at a time.

constexpr int kShapeMaxPoints = 8096;  // points of a polygon

// Clamps *v into the image: axis 1 horizontal (0..gImageW-1), 0 vertical
// (0..gImageH-1). Without a working size (0) nothing is clamped.
void CheckInRange(int* v, int axis);
// Keeps a corner rectangle (inclusive corners) inside the image. With move the
// rectangle is shifted back inside and keeps its size (clipped only when it is
// larger than the image); without move the sides that stick out are cut.
void CheckInRange(QRect* r, bool move);

// Tolerance of the handle hit tests in image pixels: about a fingertip
// (15 screen pixels) at the current screen scale, at least 2.
int ShapeHandleTolerance();

struct ShapePoint {
  int32_t x;
  int32_t y;
};

// Rectangle: corners (x1, y1), (x2, y2) as drawn, in either order.
class ClustomRect {
 public:
  int32_t x1 = 0;
  int32_t y1 = 0;
  int32_t x2 = 0;
  int32_t y2 = 0;
  // Inclusive image rectangle, from setImageRect(); empty (right < left) before.
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = -1;
  int32_t bottom = -1;
  int32_t selected = 0;

  // Image rectangle from the corners, clamped into the image.
  void setImageRect();
  // New 8-bit mask of the image rectangle's size, 255 everywhere (empty when
  // the image rectangle is empty).
  cv::Mat UpdateMask() const;
  bool Contains(QPoint p) const;
  // True on one of the eight handles of the corner rectangle: 0 top-left,
  // 1 top, 2 top-right, 3 left, 4 right, 5 bottom-left, 6 bottom,
  // 7 bottom-right; the nearest handle is reported.
  bool PtInCtrl(QPoint p, int* handle) const;
  // Moves handle by to - from; the corners come back ordered (x1 <= x2).
  void Resize(int handle, QPoint from, QPoint to);
  void SetSelected(bool s) { selected = s ? 1 : 0; }
  bool IsSelected() const { return selected != 0; }
  // Outline (and, when selected, a square handle of about 10 device pixels
  // at each handle) in the painter's pen and coordinates: the caller sets the
  // pen and scales the painter from image pixels to the screen. The outline
  // runs along the border pixels of the corner rectangle.
  void Draw(QPainter& painter) const;
  QRect CornerRect() const;  // ordered corner rectangle
  void SetCornerRect(const QRect& r);
};

// Circle or ring: corner rectangle (x1, y1)-(x2, y2), centre (cx, cy), outer
// and inner radius. The ring holds the pixels whose distance d from the centre
// satisfies innerR <= d <= outerR (innerR 0: the full disc).
class Circle {
 public:
  int32_t x1 = 0;
  int32_t y1 = 0;
  int32_t x2 = 0;
  int32_t y2 = 0;
  int32_t cx = 0;
  int32_t cy = 0;
  int32_t outerR = 0;
  int32_t innerR = 0;
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = -1;
  int32_t bottom = -1;
  int32_t selected = 0;

  // Centre and outer radius from the corner rectangle (radius: half its
  // smaller side); the inner radius is kept but not above the outer one.
  void UpdateAll();
  // Corner rectangle from centre and outer radius.
  void UpdateRect();
  // Image rectangle of the outer circle, clamped into the image.
  void setImageRect();
  cv::Mat UpdateMask() const;
  bool Contains(QPoint p) const;
  bool PtInCtrl(QPoint p, int* handle) const;       // handles of the corner rectangle
  void Resize(int handle, QPoint from, QPoint to);  // then UpdateAll()
  void SetSelected(bool s) { selected = s ? 1 : 0; }
  bool IsSelected() const { return selected != 0; }
  void Draw(QPainter& painter) const;  // outer and inner circle, as ClustomRect::Draw
  QRect CornerRect() const;
  void SetCornerRect(const QRect& r);  // then UpdateAll()
};

// Polygon of 1..8096 points, closed.
class RePolygon {
 public:
  RePolygon() = default;
  // n points from pts (n clamped to 0..8096).
  RePolygon(int n, const QPoint* points);

  int32_t count = 0;
  ShapePoint pts[kShapeMaxPoints] = {};
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = -1;
  int32_t bottom = -1;
  int32_t selected = 0;

  void setImageRect();         // bounding box of the points, clamped into the image
  cv::Mat UpdateMask() const;  // filled polygon, boundary included
  bool Contains(QPoint p) const;
  // True on a point (the handle is the point index, the nearest one).
  bool PtInCtrl(QPoint p, int* handle) const;
  // Moves point handle by to - from (image pixels), clamped into the image.
  void Resize(int handle, QPoint from, QPoint to);
  // The same with from and to in screen pixels: the move is divided by the
  // screen pixels per image pixel (aw horizontally, ah vertically).
  void Resize(int handle, QPoint from, QPoint to, float aw, float ah);
  void SetSelected(bool s) { selected = s ? 1 : 0; }
  bool IsSelected() const { return selected != 0; }
  void Draw(
      QPainter& painter) const;  // closed outline, handles at the points, as ClustomRect::Draw
};

// Keep a corner rectangle of a shape inside the image (see CheckInRange(QRect*)).
void CheckInRange(ClustomRect* r, bool move);
void CheckInRange(Circle* c, bool move);  // then UpdateAll()

static_assert(std::is_trivially_copyable<ClustomRect>::value, "shapes are copied byte for byte");
static_assert(std::is_trivially_copyable<Circle>::value, "shapes are copied byte for byte");
static_assert(std::is_trivially_copyable<RePolygon>::value, "shapes are copied byte for byte");
static_assert(sizeof(RePolygon) == sizeof(int32_t) * (6 + 2 * kShapeMaxPoints),
              "polygon without padding, so byte comparisons are exact");
