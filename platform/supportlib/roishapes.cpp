/*
 * Geometry of rectangular, circular and polygonal regions on an image: hit testing, dragging by
 * handles, drawing and making 8-bit masks. Each shape holds its editable geometry (corners, centre
 * and radii, or points) and, separately, an inclusive box left..bottom clamped to the image. Hit
 * tests, drawing and Resize work on the geometry, while UpdateMask takes its size and origin from
 * the box. So setImageRect must run after a geometry change and before UpdateMask, or the mask
 * describes the old place. Image and display sizes come from the globals gImageW, gImageH and
 * gShowW.
 */
#include "platform/supportlib/roishapes.h"

#include <QPainter>
#include <QPen>
#include <QPolygon>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/supportlib/supportglobals.h"

namespace {

constexpr int kHandleScreenPx = 15;  // fingertip size of a handle hit zone
constexpr int kHandleDrawPx = 5;     // half size of a drawn handle, screen pixels

// With lo above hi, a value below lo gives lo, so callers pass an ordered range.
int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Inclusive image rectangle clamped into the image (no clamping without a
// working size). Sets right < left when nothing of it lies inside.
void ClampImageRect(int l, int t, int r, int b, int32_t* left, int32_t* top, int32_t* right,
                    int32_t* bottom) {
  // Each side is limited in one direction only, which is how a box outside the image becomes
  // empty: l = -20, r = -5 ends as 0 and -5.
  if (gImageW > 0) {
    l = std::max(l, 0);
    r = std::min(r, gImageW - 1);
  }
  if (gImageH > 0) {
    t = std::max(t, 0);
    b = std::min(b, gImageH - 1);
  }
  *left = l;
  *top = t;
  *right = r;
  *bottom = b;
}

// Corner rectangle of corners (x1, y1), (x2, y2) given in either order.
QRect OrderedCorners(int x1, int y1, int x2, int y2) {
  // QRect built from two points includes both, so right() and bottom() give back the larger
  // coordinates exactly, while width() is one more than their difference.
  return QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
               QPoint(std::max(x1, x2), std::max(y1, y2)));
}

// Keeps the corner rectangle of a rectangle or circle inside the image.
template <class Shape>
void KeepCornersInImage(Shape* s, bool move) {
  // Goes through SetCornerRect so that a circle also recomputes its centre and radii from the
  // corrected corners.
  if (!s) return;
  QRect q = s->CornerRect();
  CheckInRange(&q, move);
  s->SetCornerRect(q);
}

// Mask for an inclusive box, hence the + 1 in both sizes: 10..20 gives 11 columns. An empty box
// gives an empty Mat, which callers must expect.
cv::Mat EmptyOr(int l, int t, int r, int b, unsigned char value) {
  if (r < l || b < t) return cv::Mat();
  return cv::Mat(b - t + 1, r - l + 1, CV_8UC1, cv::Scalar(value));
}

// The eight handles of an ordered rectangle.
QPoint HandlePoint(const QRect& r, int h) {
  // Handles are numbered row by row: 0 to 2 along the top, 3 and 4 at the sides, 5 to 7 along the
  // bottom. ResizeRect relies on the same numbering.
  const int mx = (r.left() + r.right()) / 2;
  const int my = (r.top() + r.bottom()) / 2;
  switch (h) {
    case 0: return {r.left(), r.top()};
    case 1: return {mx, r.top()};
    case 2: return {r.right(), r.top()};
    case 3: return {r.left(), my};
    case 4: return {r.right(), my};
    case 5: return {r.left(), r.bottom()};
    case 6: return {mx, r.bottom()};
    default: return {r.right(), r.bottom()};
  }
}

// Finds the handle nearest to p among those within the tolerance on both axes. On a small
// rectangle several zones overlap; the smallest dx + dy wins, and a tie keeps the lower number.
// Without a hit, *handle is left as it was.
bool RectHandleHit(const QRect& r, QPoint p, int* handle) {
  const int tol = ShapeHandleTolerance();
  int best = -1;
  int bestDist = 0;
  for (int h = 0; h < 8; ++h) {
    const QPoint q = HandlePoint(r, h);
    const int dx = std::abs(q.x() - p.x());
    const int dy = std::abs(q.y() - p.y());
    if (dx > tol || dy > tol) continue;
    if (best < 0 || dx + dy < bestDist) {
      best = h;
      bestDist = dx + dy;
    }
  }
  if (best < 0) return false;
  if (handle) *handle = best;
  return true;
}

// Moves the sides that belong to the handle by to - from, then orders them again. A side dragged
// past its opposite therefore swaps with it: with left 10 and right 20, handle 3 moved by +15
// gives 20..25.
QRect ResizeRect(QRect r, int handle, QPoint from, QPoint to) {
  const int dx = to.x() - from.x();
  const int dy = to.y() - from.y();
  int l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
  switch (handle) {
    case 0:
      l += dx;
      t += dy;
      break;
    case 1: t += dy; break;
    case 2:
      rt += dx;
      t += dy;
      break;
    case 3: l += dx; break;
    case 4: rt += dx; break;
    case 5:
      l += dx;
      b += dy;
      break;
    case 6: b += dy; break;
    case 7:
      rt += dx;
      b += dy;
      break;
    default: return r;
  }
  return QRect(QPoint(std::min(l, rt), std::min(t, b)), QPoint(std::max(l, rt), std::max(t, b)));
}

// Painter scale from image pixels to device pixels (1 without scaling).
double PainterScale(const QPainter& p) {
  // The absolute value covers a mirrored painter; a scale near zero is replaced by 1 because
  // DrawHandle divides by it.
  const double s = std::abs(p.worldTransform().m11());
  return s > 1e-6 ? s : 1.0;
}

void DrawHandle(QPainter& painter, QPoint c) {
  // Dividing by the scale keeps the handle the same size on the screen at every zoom: at scale 0.5
  // the half size is 10 image pixels, drawn as 5.
  const double half = kHandleDrawPx / PainterScale(painter);
  painter.drawRect(QRectF(c.x() - half, c.y() - half, 2 * half, 2 * half));
}

void DrawRectHandles(QPainter& painter, const QRect& r) {
  for (int h = 0; h < 8; ++h) DrawHandle(painter, HandlePoint(r, h));
}

}  // namespace

// Axis 1 limits v by the image width, any other value by the height. Without a working size v
// stays as it is.
void CheckInRange(int* v, int axis) {
  if (!v) return;
  const int limit = axis == 1 ? gImageW : gImageH;
  if (limit <= 0) return;
  *v = ClampInt(*v, 0, limit - 1);
}

// With move set, the rectangle is shifted back inside and keeps its size; otherwise each side is
// cut on its own, so the size may shrink. In an image 100 wide, -10..20 becomes 0..30 when moved
// and 0..20 when cut.
void CheckInRange(QRect* r, bool move) {
  if (!r || gImageW <= 0 || gImageH <= 0) return;
  int l = r->left(), t = r->top(), rt = r->right(), b = r->bottom();
  if (move) {
    if (l < 0) {
      rt -= l;
      l = 0;
    }
    if (rt > gImageW - 1) {
      l -= rt - (gImageW - 1);
      rt = gImageW - 1;
    }
    if (t < 0) {
      b -= t;
      t = 0;
    }
    if (b > gImageH - 1) {
      t -= b - (gImageH - 1);
      b = gImageH - 1;
    }
  }
  // Still needed after a move, for a rectangle larger than the image: at width 100, -10..120
  // shifts to 0..130, then to -31..99, and is cut here to 0..99.
  l = ClampInt(l, 0, gImageW - 1);
  rt = ClampInt(rt, 0, gImageW - 1);
  t = ClampInt(t, 0, gImageH - 1);
  b = ClampInt(b, 0, gImageH - 1);
  *r = QRect(QPoint(l, t), QPoint(rt, b));
}

// Converts the hit zone from screen to image pixels, so that a handle is equally easy to grab at
// every zoom: an image 2000 wide shown 500 wide gives 15 * 2000 / 500 = 60. At least 2 remains
// when the image is shown enlarged.
int ShapeHandleTolerance() {
  if (gShowW <= 0 || gImageW <= 0) return 6;
  const int tol = static_cast<int>(std::lround(double(kHandleScreenPx) * gImageW / gShowW));
  return std::max(2, tol);
}

// ---- ClustomRect -----------------------------------------------------------

QRect ClustomRect::CornerRect() const { return OrderedCorners(x1, y1, x2, y2); }

// Leaves left..bottom alone; setImageRect brings them up to date.
void ClustomRect::SetCornerRect(const QRect& r) {
  x1 = r.left();
  y1 = r.top();
  x2 = r.right();
  y2 = r.bottom();
}

void ClustomRect::setImageRect() {
  const QRect r = CornerRect();
  ClampImageRect(r.left(), r.top(), r.right(), r.bottom(), &left, &top, &right, &bottom);
}

cv::Mat ClustomRect::UpdateMask() const { return EmptyOr(left, top, right, bottom, 255); }

// Tests the unclamped corners, edges included, so it also holds for parts outside the image.
bool ClustomRect::Contains(QPoint p) const { return CornerRect().contains(p); }

bool ClustomRect::PtInCtrl(QPoint p, int* handle) const {
  return RectHandleHit(CornerRect(), p, handle);
}

void ClustomRect::Resize(int handle, QPoint from, QPoint to) {
  SetCornerRect(ResizeRect(CornerRect(), handle, from, to));
}

void ClustomRect::Draw(QPainter& painter) const {
  painter.save();
  painter.setBrush(Qt::NoBrush);
  const QRect r = CornerRect();
  // width() counts both edge pixels; one less puts the outline through the corner coordinates,
  // where the handles sit.
  painter.drawRect(QRectF(r.left(), r.top(), r.width() - 1, r.height() - 1));
  if (IsSelected()) DrawRectHandles(painter, r);
  painter.restore();
}

// ---- Circle ----------------------------------------------------------------

QRect Circle::CornerRect() const { return OrderedCorners(x1, y1, x2, y2); }

void Circle::SetCornerRect(const QRect& r) {
  x1 = r.left();
  y1 = r.top();
  x2 = r.right();
  y2 = r.bottom();
  UpdateAll();
}

// Fits the circle into the corner rectangle, which need not be square: corners (0, 0) and (101,
// 60) give centre (50, 30) and radius 30. The inner radius is cut to the outer one and does not
// grow back when the circle is enlarged later.
void Circle::UpdateAll() {
  const QRect r = CornerRect();
  cx = (r.left() + r.right()) / 2;
  cy = (r.top() + r.bottom()) / 2;
  outerR = std::min(r.right() - r.left(), r.bottom() - r.top()) / 2;
  innerR = ClampInt(innerR, 0, outerR);
}

// The reverse of UpdateAll: rebuilds square corners from centre and radius, for use after those
// were set directly.
void Circle::UpdateRect() {
  x1 = cx - outerR;
  y1 = cy - outerR;
  x2 = cx + outerR;
  y2 = cy + outerR;
}

// Uses the circle itself, not the corners, so a corner rectangle that is not square adds no empty
// margin to the mask.
void Circle::setImageRect() {
  ClampImageRect(cx - outerR, cy - outerR, cx + outerR, cy + outerR, &left, &top, &right, &bottom);
}

cv::Mat Circle::UpdateMask() const {
  cv::Mat mask = EmptyOr(left, top, right, bottom, 0);
  if (mask.empty()) return mask;
  // Squared distances are compared in 64 bits, which avoids both a square root and overflow at
  // large radii.
  const int64_t ro = int64_t(outerR) * outerR;
  const int64_t ri = int64_t(innerR) * innerR;
  for (int y = 0; y < mask.rows; ++y) {
    unsigned char* row = mask.ptr<unsigned char>(y);
    // Mask pixel (0, 0) is image pixel (left, top), so a circle cut by the image edge keeps its
    // true centre.
    const int64_t dy = int64_t(top + y) - cy;
    for (int x = 0; x < mask.cols; ++x) {
      const int64_t dx = int64_t(left + x) - cx;
      const int64_t d2 = dx * dx + dy * dy;
      if (d2 <= ro && d2 >= ri) row[x] = 255;
    }
  }
  return mask;
}

// The same ring test as UpdateMask, both radii included: a point in the hole is not inside.
bool Circle::Contains(QPoint p) const {
  const int64_t dx = p.x() - cx;
  const int64_t dy = p.y() - cy;
  const int64_t d2 = dx * dx + dy * dy;
  return d2 <= int64_t(outerR) * outerR && d2 >= int64_t(innerR) * innerR;
}

// The handles lie on the corner rectangle, so a corner handle can be hit where Contains is false.
bool Circle::PtInCtrl(QPoint p, int* handle) const {
  return RectHandleHit(CornerRect(), p, handle);
}

void Circle::Resize(int handle, QPoint from, QPoint to) {
  SetCornerRect(ResizeRect(CornerRect(), handle, from, to));
}

void Circle::Draw(QPainter& painter) const {
  painter.save();
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(QPointF(cx, cy), outerR, outerR);
  if (innerR > 0) painter.drawEllipse(QPointF(cx, cy), innerR, innerR);
  if (IsSelected()) DrawRectHandles(painter, CornerRect());
  painter.restore();
}

// ---- RePolygon -------------------------------------------------------------

RePolygon::RePolygon(int n, const QPoint* points) {
  // Points beyond kShapeMaxPoints are dropped, and a null array gives an empty polygon.
  count = points ? ClampInt(n, 0, kShapeMaxPoints) : 0;
  for (int i = 0; i < count; ++i) pts[i] = ShapePoint{points[i].x(), points[i].y()};
}

void RePolygon::setImageRect() {
  if (count <= 0) {
    left = top = 0;
    // Right below left marks the box as empty, which makes UpdateMask return an empty Mat.
    right = bottom = -1;
    return;
  }
  int l = pts[0].x, r = pts[0].x, t = pts[0].y, b = pts[0].y;
  for (int i = 1; i < count; ++i) {
    l = std::min(l, int(pts[i].x));
    r = std::max(r, int(pts[i].x));
    t = std::min(t, int(pts[i].y));
    b = std::max(b, int(pts[i].y));
  }
  ClampImageRect(l, t, r, b, &left, &top, &right, &bottom);
}

cv::Mat RePolygon::UpdateMask() const {
  cv::Mat mask = EmptyOr(left, top, right, bottom, 0);
  if (mask.empty() || count <= 0) return mask;
  std::vector<cv::Point> poly(count);
  // Shifted into mask coordinates. Points outside the clamped box fall outside the mask, where
  // OpenCV clips the drawing.
  for (int i = 0; i < count; ++i) poly[i] = cv::Point(pts[i].x - left, pts[i].y - top);
  if (count >= 3) {
    const cv::Point* p = poly.data();
    const int n = count;
    cv::fillPoly(mask, &p, &n, 1, cv::Scalar(255), cv::LINE_8);
  }
  // The boundary belongs to the shape (and is all of it below three points).
  cv::polylines(mask, poly, true, cv::Scalar(255), 1, cv::LINE_8);
  return mask;
}

bool RePolygon::Contains(QPoint p) const {
  if (count <= 0) return false;
  // Even-odd crossing test; points on a vertex count as inside.
  bool inside = false;
  // j trails i by one and starts at the last point, so the closing edge is tested too.
  for (int i = 0, j = count - 1; i < count; j = i++) {
    const ShapePoint a = pts[i];
    const ShapePoint b = pts[j];
    if (a.x == p.x() && a.y == p.y()) return true;
    // Only edges with ends on different sides of the row count. This skips horizontal edges, so
    // the division below never meets zero, and counts a vertex shared by two edges correctly.
    if ((a.y > p.y()) != (b.y > p.y())) {
      const double xc = a.x + double(p.y() - a.y) * (b.x - a.x) / double(b.y - a.y);
      if (p.x() < xc) inside = !inside;
    }
  }
  return inside;
}

// Here the handle number is the index of the point, found by the same nearest rule as in
// RectHandleHit.
bool RePolygon::PtInCtrl(QPoint p, int* handle) const {
  const int tol = ShapeHandleTolerance();
  int best = -1;
  int bestDist = 0;
  for (int i = 0; i < count; ++i) {
    const int dx = std::abs(pts[i].x - p.x());
    const int dy = std::abs(pts[i].y - p.y());
    if (dx > tol || dy > tol) continue;
    if (best < 0 || dx + dy < bestDist) {
      best = i;
      bestDist = dx + dy;
    }
  }
  if (best < 0) return false;
  if (handle) *handle = best;
  return true;
}

// Moves one point and holds it inside the image on each axis; the other points stay.
void RePolygon::Resize(int handle, QPoint from, QPoint to) {
  if (handle < 0 || handle >= count) return;
  int x = pts[handle].x + to.x() - from.x();
  int y = pts[handle].y + to.y() - from.y();
  CheckInRange(&x, 1);
  CheckInRange(&y, 0);
  pts[handle] = ShapePoint{x, y};
}

// For a drag given in screen pixels, with aw and ah as screen pixels per image pixel: 10 pixels at
// aw = 0.5 move the point by 20. Scales of zero or below are ignored, as they cannot be divided
// by.
void RePolygon::Resize(int handle, QPoint from, QPoint to, float aw, float ah) {
  if (aw <= 0.0f || ah <= 0.0f) return;
  const int dx = static_cast<int>(std::lround((to.x() - from.x()) / aw));
  const int dy = static_cast<int>(std::lround((to.y() - from.y()) / ah));
  Resize(handle, QPoint(0, 0), QPoint(dx, dy));
}

void RePolygon::Draw(QPainter& painter) const {
  if (count <= 0) return;
  painter.save();
  painter.setBrush(Qt::NoBrush);
  QPolygon poly(count);
  for (int i = 0; i < count; ++i) poly.setPoint(i, pts[i].x, pts[i].y);
  painter.drawPolygon(poly);
  if (IsSelected())
    for (int i = 0; i < count; ++i) DrawHandle(painter, QPoint(pts[i].x, pts[i].y));
  painter.restore();
}

// ---- corner rectangles -----------------------------------------------------

void CheckInRange(ClustomRect* r, bool move) { KeepCornersInImage(r, move); }

// Without move, cutting the corners also shrinks and recentres the circle: x from -10 to 30 and y
// from 0 to 40 turn radius 20 into 15.
void CheckInRange(Circle* c, bool move) { KeepCornersInImage(c, move); }
