// ROI editing operations of the camera view: selection, new ROIs, the copy
// tool, deletion, "Next Area", the nudge and move buttons. Everything works
// on the edit block (pEditData) and its masks (editMask), detection d =
// editDetection(), shapes and points in image pixels. GUI thread only.
#include <QPoint>
#include <QRect>

#include <glog/logging.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cameras/cameraviewhost.h"
#include "cameras/cammerwidget.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/operatornotice.h"
#include "core/windowstates.h"
#include "core/wizardpara.h"
#include "detection/cammersingleton.h"
#include "detection/roitypes.h"

namespace {

constexpr int kAreasFullEntry = 36;
constexpr int kCopyQuestionEntry = 38;
constexpr int kStoredPolygonPoints = kMaxPolygonPoints - 1;  // a stored polygon holds at most 8095
constexpr int kPolygonBorderView = 3;  // view pixels a moved polygon keeps from the screen edge

// Parameters of the first ROI of a detection by the function switches in
// force: spot band 0..50 (grayMin byte 0, grayMax byte 1).
constexpr qint32 kSpotBand = 50 << 8;

// The upper bound wins if lo exceeds hi, so unlike std::clamp the result is defined for such a
// range.
int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// Loops and slot numbers take the count from here, not from roiCount directly, so a damaged count
// such as -1 gives 0 and one that is too large stops at the array size.
int RoiCountOf(const CammerSingleton& block, int d) {
  return Clamp(block.roiCount[d], 0, kMaxRois);
}

}  // namespace

void CammerWidget::WarnOperator(int entry) {
  // simplified() turns line breaks into single spaces, so a notice of several lines stays one log
  // line.
  LOG(INFO) << "area editing: " << LanStr(entry, 1).simplified().toStdString();
  OperatorNotice::Warn(LanStr(entry));
}

// ---- helpers -------------------------------------------------------------------------

QPoint CammerWidget::ViewToImage(QPoint p) {
  // A scale of zero or less, as before the view has a size, counts as 1, which avoids the division
  // by zero. Half a pixel is added to map the middle of the view pixel, and floor keeps negative
  // positions going down instead of towards 0. At scale 0.5, view x 10 gives 10.5 / 0.5 = 21; at
  // scale 2, x 5 gives 2.75 and so 2.
  const float aw = gShowAW > 0.0f ? gShowAW : 1.0f;
  const float ah = gShowAH > 0.0f ? gShowAH : 1.0f;
  return QPoint(int(std::floor((float(p.x()) + 0.5f) / aw)),
                int(std::floor((float(p.y()) + 0.5f) / ah)));
}

// Without a host window, detection 0 is edited. The result is always a valid index, so callers use
// it for the block's arrays without a further check.
int CammerWidget::editDetection() const {
  const int d = pWin ? pWin->EditDetection() : 0;
  return Clamp(d, 0, kMaxDetections - 1);
}

// These three return references so that an assignment such as toolChoice() = DrawTool::None
// changes the host's setting, or the widget's own one without a host.
int& CammerWidget::toolChoice() { return pWin ? pWin->DrawToolChoice() : ownTool_; }
bool& CammerWidget::drawHandChoice() { return pWin ? pWin->DrawHandChoice() : ownDrawHand_; }
bool& CammerWidget::copyAreaChoice() { return pWin ? pWin->CopyAreaChoice() : ownCopyArea_; }

bool CammerWidget::editable() const {
  return complete_ && pEditData && camIndex < numCamera && gSource == PictureSource::Template;
}

// True also means that pEditData is set, and callers dereference it on that ground. An selROI of
// -1 fails here, so "nothing selected" needs no test of its own.
bool CammerWidget::validEditRoi(int d, int r) const {
  return pEditData && d >= 0 && d < kMaxDetections && r >= 0 && r < RoiCountOf(*pEditData, d);
}

bool CammerWidget::RoiSelected(const CammerSingleton& block, int d, int r) {
  switch (block.kind[d][r]) {
    case RoiKind::Rect: return block.rect[d][r].IsSelected();
    case RoiKind::Circle: return block.circle[d][r].IsSelected();
    case RoiKind::Polygon: return block.poly[d][r].IsSelected();
    default: return false;
  }
}

// Reads the kind, so a new slot must have its kind written before this call, as addNewRoi and
// SlotCopyArea do. The flags of the other two shapes are cleared on the way, which removes
// leftovers in a reused slot.
void CammerWidget::SetRoiSelected(CammerSingleton& block, int d, int r, bool selected) {
  // Only the shape in force carries the flag.
  block.rect[d][r].SetSelected(selected && block.kind[d][r] == RoiKind::Rect);
  block.circle[d][r].SetSelected(selected && block.kind[d][r] == RoiKind::Circle);
  block.poly[d][r].SetSelected(selected && block.kind[d][r] == RoiKind::Polygon);
}

// A handle counts as a hit even where it reaches outside the shape. handle receives -1 for a point
// inside the shape but off its handles; for an unknown kind it is not written at all.
bool CammerWidget::RoiHit(const CammerSingleton& block, int d, int r, QPoint p, int* handle) {
  int h = -1;
  bool onHandle = false;
  bool inside = false;
  switch (block.kind[d][r]) {
    case RoiKind::Rect:
      onHandle = block.rect[d][r].PtInCtrl(p, &h);
      inside = block.rect[d][r].Contains(p);
      break;
    case RoiKind::Circle:
      onHandle = block.circle[d][r].PtInCtrl(p, &h);
      inside = block.circle[d][r].Contains(p);
      break;
    case RoiKind::Polygon:
      onHandle = block.poly[d][r].PtInCtrl(p, &h);
      inside = block.poly[d][r].Contains(p);
      break;
    default: return false;
  }
  if (handle) *handle = onHandle ? h : -1;
  return onHandle || inside;
}

QRect CammerWidget::RoiImageRect(const CammerSingleton& block, int d, int r) {
  qint32 l = 0, t = 0, rt = -1, b = -1;
  switch (block.kind[d][r]) {
    case RoiKind::Rect: {
      const ClustomRect& s = block.rect[d][r];
      l = s.left, t = s.top, rt = s.right, b = s.bottom;
      break;
    }
    case RoiKind::Circle: {
      const Circle& s = block.circle[d][r];
      l = s.left, t = s.top, rt = s.right, b = s.bottom;
      break;
    }
    case RoiKind::Polygon: {
      const RePolygon& s = block.poly[d][r];
      l = s.left, t = s.top, rt = s.right, b = s.bottom;
      break;
    }
    default: return QRect();
  }
  // Whatever a damaged row or a stale copy holds, the rectangle lies in the image.
  l = std::max<qint32>(l, 0);
  t = std::max<qint32>(t, 0);
  rt = std::min<qint32>(rt, gImageW - 1);
  b = std::min<qint32>(b, gImageH - 1);
  // After the limits, an ROI wholly beyond the right edge has rt = gImageW - 1 below l and yields
  // an invalid rectangle. Edges are inclusive: left 10 and right 19 make a width of 10.
  if (rt < l || b < t) return QRect();
  return QRect(QPoint(l, t), QPoint(rt, b));
}

// Has to follow each change of a shape's geometry, because editMask does not update by itself. The
// caller checks d, r and pEditData beforehand.
void CammerWidget::rebuildRoi(int d, int r) {
  CammerSingleton& e = *pEditData;
  switch (e.kind[d][r]) {
    case RoiKind::Rect:
      e.rect[d][r].setImageRect();
      editMask[d][r] = e.rect[d][r].UpdateMask();
      break;
    case RoiKind::Circle:
      e.circle[d][r].setImageRect();
      editMask[d][r] = e.circle[d][r].UpdateMask();
      break;
    case RoiKind::Polygon:
      e.poly[d][r].setImageRect();
      editMask[d][r] = e.poly[d][r].UpdateMask();
      break;
    default: break;
  }
}

// False guarantees that slot roiCount is still inside the arrays, so the caller may write a new
// ROI there. True means that the operator has already been warned.
bool CammerWidget::refuseFullDetection(int d) {
  if (RoiCountOf(*pEditData, d) < kMaxRois) return false;
  WarnOperator(kAreasFullEntry);
  return true;
}

// The caller has checked refuseFullDetection and has already written the shape into slot roiCount,
// since rebuildRoi below computes the mask from it. This function adds flags, parameters and
// defaults, and raises the count.
void CammerWidget::addNewRoi(int d, int kind) {
  CammerSingleton& e = *pEditData;
  const int n = RoiCountOf(e, d);
  for (int r = 0; r < n; ++r) SetRoiSelected(e, d, r, false);  // the new ROI is the one selected
  e.kind[d][n] = kind;
  SetRoiSelected(e, d, n, true);
  rebuildRoi(d, n);
  if (n == 0) {
    // The first ROI: the first function switched on of spot, black points,
    // white points and similarity, else a defect area.
    if (!gpWPara) {
      // Without settings the fixed RoiDefaults stand in for the minimum size and area that
      // otherwise come from the settings.
      e.func[d][n] = RoiFunction::Defect;
      e.minWH[d][n] = RoiDefaults::kMinWH;
      e.sensitivity[d][n] = 25;
      e.area[d][n] = RoiDefaults::kArea;
    } else if (const WizardPara& p = *gpWPara; p.enableSpotDetect) {
      e.func[d][n] = RoiFunction::Spot;
      e.minWH[d][n] = kSpotBand;
      e.sensitivity[d][n] = 80;
      e.area[d][n] = 500;
    } else if (p.blackPointsCheck) {
      e.func[d][n] = RoiFunction::BlackPoints;
      e.sensitivity[d][n] = 50;
      e.area[d][n] = 100;
    } else if (p.whitePointsCheck) {
      e.func[d][n] = RoiFunction::WhitePoints;
      e.sensitivity[d][n] = 200;
      e.area[d][n] = 100;
    } else if (p.similarityCheck) {
      e.func[d][n] = RoiFunction::Similarity;
      e.sensitivity[d][n] = 80;
    } else {
      e.func[d][n] = RoiFunction::Defect;
      e.minWH[d][n] = p.minimumSize;
      e.sensitivity[d][n] = 25;
      e.area[d][n] = p.minimumArea;
    }
  } else {
    // Later ROIs inherit from the one before them in the list, not from the one that was selected;
    // SlotCopyArea by contrast takes the values of its source.
    e.minWH[d][n] = e.minWH[d][n - 1];
    e.sensitivity[d][n] = e.sensitivity[d][n - 1];
    e.area[d][n] = e.area[d][n - 1];
    e.func[d][n] = e.func[d][n - 1];
  }
  roiValue[d][n] = 0;
  // outN has one entry per ROI and no detection index; it belongs to detection 0, and writing it
  // for another detection would overwrite that one's group.
  if (d == 0) e.outN[n] = 0;
  // From here on validEditRoi accepts the new index, so selROI can point to it.
  e.roiCount[d] = n + 1;
  selROI = n;
  toolChoice() = DrawTool::None;
  mouseAction = MouseAction::None;
}

// Polygons and unknown kinds pass through unchanged; SlotMove uses ShiftPolygon for polygons and
// SlotCopyArea moves their points itself. The mask is not rebuilt here, so the caller has to run
// rebuildRoi afterwards.
void CammerWidget::ShiftCorners(CammerSingleton& block, int d, int r, int dx, int dy) {
  if (block.kind[d][r] == RoiKind::Rect) {
    ClustomRect& s = block.rect[d][r];
    s.x1 += dx, s.x2 += dx, s.y1 += dy, s.y2 += dy;
    CheckInRange(&s, true);
  } else if (block.kind[d][r] == RoiKind::Circle) {
    Circle& s = block.circle[d][r];
    s.x1 += dx, s.x2 += dx, s.y1 += dy, s.y2 += dy;
    CheckInRange(&s, true);  // centre and radii follow
  }
}

// Tests all points before it moves one, so a refused polygon keeps its place and shape. At a scale
// of 0.5, a point at x 6 moved by -1 lands on view 2.5, less than 3, and is refused; from x 7 it
// lands on 3.0 and passes. The far limit for a width of 1024 is 1020.
bool CammerWidget::ShiftPolygon(RePolygon& poly, int dx, int dy) {
  const int count = Clamp(poly.count, 0, kMaxPolygonPoints);
  const float maxX = float(gShowW - 1 - kPolygonBorderView);
  const float maxY = float(gShowH - 1 - kPolygonBorderView);
  for (int i = 0; i < count; ++i) {
    const float vx = float(poly.pts[i].x + dx) * gShowAW;
    const float vy = float(poly.pts[i].y + dy) * gShowAH;
    if (vx < kPolygonBorderView || vx > maxX || vy < kPolygonBorderView || vy > maxY) return false;
  }
  for (int i = 0; i < count; ++i) {
    poly.pts[i].x += dx;
    poly.pts[i].y += dy;
  }
  return true;
}

// The drag state is cleared even if the ROI is no longer valid; otherwise the view would stay in a
// drag with nothing to move.
void CammerWidget::finishDrag(int d) {
  if (validEditRoi(d, selROI)) rebuildRoi(d, selROI);
  isPolyDrag = false;
  mouseAction = MouseAction::None;
}

void CammerWidget::repaintEdit() { RequestRepaint(); }

// ---- selection -------------------------------------------------------------------------

void CammerWidget::DeselectROI() {
  // The drawing state goes before the test of selROI, so a half-drawn polygon is dropped even when
  // no ROI is selected.
  isPolyDrag = false;
  mouseAction = MouseAction::None;
  toolChoice() = DrawTool::None;
  polyCount = 0;
  if (selROI == -1) return;
  // Checked against the array size and not the ROI count, so the flag can still be cleared after
  // the count has dropped below selROI.
  if (pEditData && selROI >= 0 && selROI < kMaxRois)
    SetRoiSelected(*pEditData, editDetection(), selROI, false);
  selROI = -1;
}

// Recovers selROI from the flags in the edit block. If several ROIs carry the flag, the lowest
// index wins; with none, selROI becomes -1.
bool CammerWidget::GetSelectedRect() {
  if (!pEditData) return false;
  const int d = editDetection();
  const int n = RoiCountOf(*pEditData, d);
  for (int r = 0; r < n; ++r) {
    if (!RoiSelected(*pEditData, d, r)) continue;
    selROI = r;
    return true;
  }
  selROI = -1;
  return false;
}

bool CammerWidget::PtInRegion(QPoint p) {
  const int d = editDetection();
  if (!validEditRoi(d, selROI)) return false;
  return RoiHit(*pEditData, d, selROI, p, &hitHandle);
}

bool CammerWidget::PtInRect(QPoint p) {
  if (!pEditData) return false;
  const int d = editDetection();
  const int n = RoiCountOf(*pEditData, d);
  // The search begins at the selected ROI, so a tap where areas overlap keeps the current one.
  // With three ROIs and 1 selected the order is 1, 2, 0. With no ROIs the loop does not run, and
  // the modulo by zero with it.
  const int start = validEditRoi(d, selROI) ? selROI : 0;
  for (int i = 0; i < n; ++i) {
    const int r = (start + i) % n;
    if (!RoiHit(*pEditData, d, r, p, nullptr)) continue;
    selROI = r;
    // SlotNextROI later searches at this point. The selection flags are not changed here, only
    // selROI.
    tapPt = p;
    return true;
  }
  return false;
}

// A pure test that leaves selROI, tapPt and hitHandle alone, unlike PtInRect and PtInRegion.
bool CammerWidget::PtInRectMove(QPoint p) const {
  if (!pEditData) return false;
  const int d = editDetection();
  const int n = RoiCountOf(*pEditData, d);
  for (int r = 0; r < n; ++r)
    if (RoiHit(*pEditData, d, r, p, nullptr)) return true;
  return false;
}

// Steps through the ROIs that overlap at the last tapped point; ROIs elsewhere are skipped, and if
// none is hit the selection stays.
void CammerWidget::SlotNextROI() {
  if (!pEditData) return;
  const int d = editDetection();
  const int n = RoiCountOf(*pEditData, d);
  if (n == 0) return;
  // selROI + 1, selROI + 2, ... cyclically, the current one last.
  const int from = validEditRoi(d, selROI) ? selROI : -1;
  for (int i = 1; i <= n; ++i) {
    const int r = (from + i) % n;
    if (!RoiHit(*pEditData, d, r, tapPt, nullptr)) continue;
    // Has to come before selROI changes, because it clears the flag of the ROI that selROI still
    // names. It also ends any drawing in progress.
    DeselectROI();
    selROI = r;
    SetRoiSelected(*pEditData, d, r, true);
    ShowHideROIPara();
    return;
  }
}

// ---- new ROIs, copies, deletion ----------------------------------------------------------

void CammerWidget::SavePolygon() {
  if (!pEditData || mouseAction != MouseAction::Draw || toolChoice() != DrawTool::Polygon) return;
  const int d = editDetection();
  if (refuseFullDetection(d)) return;
  // With fewer than three points nothing is stored and the drawing goes on, as the points and the
  // mouse action are kept.
  if (polyCount < 3) return;
  const int n = RoiCountOf(*pEditData, d);
  // Slot n lies just past the valid ROIs, so the shape stays out of the list until addNewRoi
  // raises the count. Points beyond the storage limit are dropped.
  RePolygon& poly = pEditData->poly[d][n];
  poly.count = std::min(polyCount, kStoredPolygonPoints);
  for (int i = 0; i < poly.count; ++i) poly.pts[i] = ShapePoint{polyPts[i].x(), polyPts[i].y()};
  addNewRoi(d, RoiKind::Polygon);
  isPolyDrag = false;
  polyCount = 0;
  ShowHideROIPara();
}

void CammerWidget::SlotCopyArea(QPoint p) {
  if (!pEditData) return;
  const int d = editDetection();
  if (RoiCountOf(*pEditData, d) == 0) return;
  if (!OperatorNotice::Ask(LanStr(kCopyQuestionEntry))) return;
  // Asked after the question and not before it, because the block can change while the dialog is
  // open.
  if (refuseFullDetection(d)) return;
  CammerSingleton& e = *pEditData;
  const int n = RoiCountOf(e, d);
  if (n == 0) return;  // emptied while the question was up
  // The source is the selected ROI, else the one selected last, else the newest.
  const int s =
      validEditRoi(d, selROI) ? selROI : (validEditRoi(d, lastSelROI) ? lastSelROI : n - 1);
  const int kind = e.kind[d][s];
  e.kind[d][n] = kind;
  switch (kind) {
    case RoiKind::Polygon: {
      e.poly[d][n] = e.poly[d][s];
      RePolygon& poly = e.poly[d][n];
      // The first point of the copy lands on p and the others follow: with pts[0] at (100, 50) and
      // p (300, 200), a point at (120, 60) goes to (320, 210). Each coordinate is then checked by
      // itself, so a copy near the edge can change its shape, where ShiftPolygon would refuse.
      const int dx = p.x() - poly.pts[0].x;
      const int dy = p.y() - poly.pts[0].y;
      for (int i = 0; i < Clamp(poly.count, 0, kMaxPolygonPoints); ++i) {
        int x = poly.pts[i].x + dx;
        int y = poly.pts[i].y + dy;
        CheckInRange(&x, 1);
        CheckInRange(&y, 0);
        poly.pts[i] = ShapePoint{x, y};
      }
      break;
    }
    case RoiKind::Rect: {
      e.rect[d][n] = e.rect[d][s];
      const ClustomRect& c = e.rect[d][n];
      // Puts the middle between the corners on p: corners at x 100 and 200 with p at 400 give a
      // shift of 250, so 350 and 450. Both shifts are computed before ShiftCorners alters the
      // shape c refers to.
      ShiftCorners(e, d, n, p.x() - (c.x1 + c.x2) / 2, p.y() - (c.y1 + c.y2) / 2);
      break;
    }
    case RoiKind::Circle: {
      e.circle[d][n] = e.circle[d][s];
      const Circle& c = e.circle[d][n];
      ShiftCorners(e, d, n, p.x() - (c.x1 + c.x2) / 2, p.y() - (c.y1 + c.y2) / 2);
      break;
    }
    default: break;
  }
  for (int r = 0; r < n; ++r) SetRoiSelected(e, d, r, false);  // the copy takes the selection
  SetRoiSelected(e, d, n, true);
  rebuildRoi(d, n);
  e.minWH[d][n] = e.minWH[d][s];
  e.sensitivity[d][n] = e.sensitivity[d][s];
  e.area[d][n] = e.area[d][s];
  e.func[d][n] = e.func[d][s];
  roiValue[d][n] = 0;
  if (d == 0) e.outN[n] = e.outN[s];
  // Raised last, when the slot is completely filled. The drawing tool and the copy choice are left
  // as they are.
  e.roiCount[d] = n + 1;
  selROI = n;
  repaintEdit();
}

// Removes ROI r from the list but leaves selROI alone: the same index then names the former r + 1,
// or lies past the end if r was the last. The caller has to set the selection and repaint.
void CammerWidget::DeleteROI(int r) {
  if (!pEditData) return;
  const int d = editDetection();
  CammerSingleton& e = *pEditData;
  const int n = RoiCountOf(e, d);
  if (r < 0 || r >= n) {
    LOG(INFO) << "camera " << camIndex + 1 << " detection " << d + 1 << ": no ROI " << r
              << " to delete (" << n << " ROIs)";
    return;
  }
  // Its ignored points go at once, the bitmap is saved (also when the
  // area edits are discarded later).
  const QRect box = RoiImageRect(e, d, r);
  if (!box.isEmpty() && pIgnoreMask[d]) {
    // The box must be taken before the rows below move up, and as it lies inside the image the
    // writes stay inside the bitmap of gImageW bytes per row. With a width of 1280, row 2 of a box
    // at left 10 and width 5 clears bytes 2570 to 2574.
    for (int y = box.top(); y <= box.bottom(); ++y)
      std::memset(pIgnoreMask[d] + std::size_t(y) * std::size_t(gImageW) + std::size_t(box.left()),
                  0, std::size_t(box.width()));
  }
  SaveIgnorePoint(d);
  // Goes upwards so that each row is copied before it is overwritten: with four ROIs and r = 1, 2
  // goes to 1 and 3 to 2. Row 3 keeps its old content but falls outside the count.
  for (int k = r; k + 1 < n; ++k) {
    e.rect[d][k] = e.rect[d][k + 1];
    e.circle[d][k] = e.circle[d][k + 1];
    e.poly[d][k] = e.poly[d][k + 1];
    editMask[d][k] = editMask[d][k + 1];
    e.minWH[d][k] = e.minWH[d][k + 1];
    e.kind[d][k] = e.kind[d][k + 1];
    e.sensitivity[d][k] = e.sensitivity[d][k + 1];
    e.area[d][k] = e.area[d][k + 1];
    e.func[d][k] = e.func[d][k + 1];
    if (d == 0) e.outN[k] = e.outN[k + 1];
  }
  e.roiCount[d] = n - 1;
}

// ---- nudge and move buttons ----------------------------------------------------------------

void CammerWidget::SlotChangeObject() {
  const int d = editDetection();
  if (!validEditRoi(d, selROI)) return;
  const CammerSingleton& e = *pEditData;
  int parts = 1;
  switch (e.kind[d][selROI]) {
    case RoiKind::Rect: parts = 2; break;
    case RoiKind::Circle: parts = 3; break;
    case RoiKind::Polygon:
      parts = std::max(1, Clamp(e.poly[d][selROI].count, 0, kMaxPolygonPoints));
      break;
    default: break;
  }
  // Wraps at or beyond the last part, so an editPart left over from a shape with more parts also
  // returns to 0. A rectangle alternates 0 and 1; a polygon of five points goes from 4 to 0.
  editPart = editPart + 1 >= parts ? 0 : editPart + 1;
  ShowHideROIPara();
}

void CammerWidget::SlotSize(int k) {
  const int d = editDetection();
  if (!validEditRoi(d, selROI) || k < 0 || k > 3) return;
  CammerSingleton& e = *pEditData;
  const int r = selROI;
  // Per button: the step of a coordinate pair (y, x, y, x by -1, -1, +1, +1)
  // and of a radius (+10, +1, -1, -10).
  static const int kAxisIsX[4] = {0, 1, 0, 1};
  static const int kStep[4] = {-1, -1, 1, 1};
  static const int kRadiusStep[4] = {10, 1, -1, -10};
  auto nudge = [&](int32_t* x, int32_t* y) { *(kAxisIsX[k] ? x : y) += kStep[k]; };
  switch (e.kind[d][r]) {
    case RoiKind::Rect: {
      ClustomRect& s = e.rect[d][r];
      if (editPart == 0) nudge(&s.x1, &s.y1);
      else if (editPart == 1) nudge(&s.x2, &s.y2);
      else return;
      CheckInRange(&s, false);
      break;
    }
    case RoiKind::Circle: {
      Circle& s = e.circle[d][r];
      if (editPart == 0) {
        // A radius stops at 0: 4 with the -10 button gives 0, not -6.
        s.innerR = std::max(0, s.innerR + kRadiusStep[k]);
      } else if (editPart == 1) {
        s.outerR = std::max(0, s.outerR + kRadiusStep[k]);
        // CheckInRange below takes centre and radii from the corners, so these must follow the new
        // radius first or the change would be lost.
        s.UpdateRect();
      } else if (editPart == 2) {
        nudge(&s.cx, &s.cy);
        s.UpdateRect();
      } else {
        return;
      }
      CheckInRange(&s, false);  // then centre and radii from the corners
      break;
    }
    case RoiKind::Polygon: {
      RePolygon& s = e.poly[d][r];
      // editPart can be left over from a polygon with more points, so it is checked before it
      // serves as an index.
      if (editPart < 0 || editPart >= Clamp(s.count, 0, kMaxPolygonPoints)) return;
      int x = s.pts[editPart].x;
      int y = s.pts[editPart].y;
      nudge(&x, &y);
      CheckInRange(&x, 1);
      CheckInRange(&y, 0);
      s.pts[editPart] = ShapePoint{x, y};
      break;
    }
    default: return;
  }
  // Reached only after a real edit; the early returns above skip both the mask and the repaint.
  rebuildRoi(d, r);
  repaintEdit();
}

// The names fit the radii of a circle. For corners, centres and polygon points the same four
// buttons mean Y -1, X -1, Y +1 and X +1.
void CammerWidget::SlotAdd10() { SlotSize(0); }
void CammerWidget::SlotAdd1() { SlotSize(1); }
void CammerWidget::SlotSub1() { SlotSize(2); }
void CammerWidget::SlotSub10() { SlotSize(3); }

// Shifts by dx, dy in image pixels, not view pixels. In move mode 2 no selection is needed, and
// with no ROIs last is -1, so the loop does nothing.
void CammerWidget::SlotMove(int dx, int dy) {
  if (!pEditData) return;
  const int d = editDetection();
  const bool all = moveMode == 2;
  if (!all && !validEditRoi(d, selROI)) return;
  CammerSingleton& e = *pEditData;
  const int first = all ? 0 : selROI;
  const int last = all ? RoiCountOf(e, d) - 1 : selROI;
  for (int r = first; r <= last; ++r) {
    if (e.kind[d][r] == RoiKind::Polygon) {
      // The first polygon that would come within 3 view pixels of the
      // screen edge ends the whole move; the ROIs before it have moved.
      if (!ShiftPolygon(e.poly[d][r], dx, dy)) {
        repaintEdit();
        return;
      }
    } else {
      ShiftCorners(e, d, r, dx, dy);
    }
    // Done inside the loop, so the ROIs already moved have matching masks when a later polygon
    // ends the move.
    rebuildRoi(d, r);
  }
  // Full refresh instead of a repaint, because the panel is placed relative to the ROI and has to
  // follow it.
  ShowHideROIPara();
}

// Image rows count downwards, so up is dy -1.
void CammerWidget::SlotMoveT() { SlotMove(0, -1); }
void CammerWidget::SlotMoveB() { SlotMove(0, 1); }
void CammerWidget::SlotMoveL() { SlotMove(-1, 0); }
void CammerWidget::SlotMoveR() { SlotMove(1, 0); }
