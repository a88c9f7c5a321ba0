// Touch handling of the camera view: the press rules of the running screen
// (side panel, enlarging a camera of the grid) and ROI drawing and editing
// by touch on the template source (press, move, release; the state machine
// of mouseAction). Touch points are view pixels of a view shown alone; the
// shapes take them as image pixels (ViewToImage). GUI thread only.
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

#include "cameras/cameraviewhost.h"
#include "cameras/cammerwidget.h"
#include "core/globals.h"
#include "core/windowstates.h"
#include "detection/cammersingleton.h"
#include "detection/roitypes.h"
#include "widgets/indexbutton.h"
#include "widgets/keypads.h"

namespace {

constexpr int kSidePanelHideMs = 120000;
constexpr int kPolygonFullEntry = 35;
constexpr int kMoveDeadBand = 3;       // image pixels a drag goes before the ROI follows
constexpr int kMinDrawnSize = 9;       // view pixels a new rectangle or circle must exceed
constexpr int kMinFreehandPoints = 6;  // a shorter freehand stroke is dropped

// The cursor over handle h of a rectangle or circle.
Qt::CursorShape HandleCursor(int h) {
  switch (h) {
    case 1:
    case 6: return Qt::SizeVerCursor;
    case 3:
    case 4: return Qt::SizeHorCursor;
    case 0:
    case 7: return Qt::SizeFDiagCursor;
    default: return Qt::SizeBDiagCursor;
  }
}

// The view pixel p kept inside a widget of size w x h.
QPoint InsideView(QPoint p, int w, int h) {
  return QPoint(std::min(std::max(p.x(), 0), std::max(w - 1, 0)),
                std::min(std::max(p.y(), 0), std::max(h - 1, 0)));
}

}  // namespace

void CammerWidget::mousePressEvent(QMouseEvent* event) {
  if (!pWin) {
    QWidget::mousePressEvent(event);
    return;
  }
  IndexButton* panel = pWin->SidePanel();
  if (panel && panel->pHideTimer) panel->pHideTimer->start(kSidePanelHideMs);
  // On the running screen the first touch only calls the side panel up.
  const bool liveScreen =
      pWin->ScreenState() == DisplayState::Live || pWin->ScreenState() == DisplayState::Result;
  if (panel && liveScreen && !panel->GetShowFlag()) {
    panel->SetShowFlag(true);
    panel->ShowHide(1);
    if (gpNumPad) gpNumPad->HideUpdate();
    event->accept();
    return;
  }
  if (camIndex >= numCamera) {
    QWidget::mousePressEvent(event);
    return;
  }
  // In the grid a tap enlarges the tapped camera.
  if (pWin->ShownCamera() == numCamera) {
    pWin->ShowCameraFullScreen(camIndex);
    QWidget::mousePressEvent(event);
    return;
  }
  if (!editable()) {
    setCursor(Qt::ArrowCursor);
    QWidget::mousePressEvent(event);
    return;
  }

  const QPoint view = event->position().toPoint();
  const QPoint p = ViewToImage(view);
  const int d = editDetection();
  CammerSingleton& e = *pEditData;
  mouseAction = MouseAction::None;
  isTouchDown = true;

  // The armed copy tool places a copy here, and nothing else happens.
  if (copyAreaChoice()) {
    copyAreaChoice() = false;
    SlotCopyArea(p);
    event->accept();
    return;
  }

  const int tool = toolChoice();
  if (tool != DrawTool::None) {
    setCursor(Qt::CrossCursor);
    curPt = lastPt = p;
    if (tool == DrawTool::Rect || tool == DrawTool::Circle) {
      if (tool == DrawTool::Rect) {
        workRect.x1 = workRect.x2 = p.x();
        workRect.y1 = workRect.y2 = p.y();
      } else {
        workCircle.x1 = workCircle.x2 = p.x();
        workCircle.y1 = workCircle.y2 = p.y();
        workCircle.UpdateAll();
      }
      pressView_ = dragView_ = view;
      mouseAction = MouseAction::ShapeStart;
      isShapeDrag = true;
    } else if (tool == DrawTool::Polygon) {
      mouseAction = MouseAction::Draw;
      isPolyDrag = true;
      if (!drawHandChoice()) {
        if (polyCount >= kMaxPolygonPoints) {
          // A full buffer drops its last point instead.
          polyCount = kMaxPolygonPoints - 1;
          WarnOperator(kPolygonFullEntry);
        } else {
          polyPts[polyCount++] = p;
        }
      }
    }
  } else {
    // ROI r in hand for a drag: a polygon drags itself, a rectangle or
    // circle through its corners, also copied into the working shape.
    const auto takeInHand = [&](int r, int action) {
      mouseAction = action;
      lastPt = p;
      const int kind = e.kind[d][r];
      if (kind == RoiKind::Polygon) {
        isPolyDrag = true;
        return;
      }
      if (kind == RoiKind::Rect) workRect.SetCornerRect(e.rect[d][r].CornerRect());
      if (kind == RoiKind::Circle) workCircle.SetCornerRect(e.circle[d][r].CornerRect());
      isShapeDrag = true;
    };
    const bool selected = GetSelectedRect();
    if (selected && PtInRegion(p)) {
      // On the selected ROI: a handle resizes it, inside drags it.
      if (hitHandle < 0) setCursor(Qt::SizeAllCursor);
      takeInHand(selROI, hitHandle >= 0 ? MouseAction::Resize : MouseAction::Move);
    } else if (selected) {
      // Beside the selected ROI: the tap only deselects.
      lastSelROI = selROI;
      SetRoiSelected(e, d, selROI, false);
      selROI = -1;
      setCursor(Qt::CrossCursor);
      curPt = lastPt = p;
    } else if (PtInRect(p)) {
      // An ROI under the finger is selected and can be dragged at once.
      setCursor(Qt::SizeAllCursor);
      SetRoiSelected(e, d, selROI, true);
      editPart = 0;
      takeInHand(selROI, MouseAction::Move);
    }
  }
  repaintEdit();
  QWidget::mousePressEvent(event);
}

void CammerWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!pWin || !editable()) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  const QPoint view = event->position().toPoint();
  const QPoint p = ViewToImage(view);
  const int d = editDetection();
  CammerSingleton& e = *pEditData;
  GetSelectedRect();
  const int r = selROI;
  const bool selected = validEditRoi(d, r);
  const int kind = selected ? e.kind[d][r] : 0;

  if (!isShapeDrag && !isPolyDrag) {
    // Hovering: the cursor tells what a press would do.
    int h = -1;
    bool onHandle = false;
    if (selected && kind == RoiKind::Rect) onHandle = e.rect[d][r].PtInCtrl(p, &h);
    if (selected && kind == RoiKind::Circle) onHandle = e.circle[d][r].PtInCtrl(p, &h);
    if (selected && kind == RoiKind::Polygon && e.poly[d][r].PtInCtrl(p, &h)) {
      hitHandle = h;
      setCursor(Qt::SizeFDiagCursor);
    } else if (onHandle) {
      hitHandle = h;
      setCursor(HandleCursor(h));
    } else {
      setCursor(PtInRectMove(p) ? Qt::SizeAllCursor : Qt::ArrowCursor);
    }
    QWidget::mouseMoveEvent(event);
    return;
  }

  const bool beyondDeadBand = std::abs(p.x() - lastPt.x()) >= kMoveDeadBand ||
                              std::abs(p.y() - lastPt.y()) >= kMoveDeadBand;
  if (isShapeDrag) {
    switch (mouseAction) {
      case MouseAction::ShapeStart:
      case MouseAction::Draw: {
        // Corner 2 of the shape being drawn follows the finger inside the view.
        if (mouseAction == MouseAction::Draw) repaintEdit();
        mouseAction = MouseAction::Draw;
        int x = p.x(), y = p.y();
        CheckInRange(&x, 1);
        CheckInRange(&y, 0);
        dragView_ = InsideView(view, width(), height());
        if (toolChoice() == DrawTool::Circle) {
          workCircle.x2 = x;
          workCircle.y2 = y;
          workCircle.UpdateAll();
        } else {
          workRect.x2 = x;
          workRect.y2 = y;
        }
        break;
      }
      case MouseAction::Move:
        // Small steps add up: lastPt stays until the finger has gone far enough.
        if (!selected || !beyondDeadBand) break;
        curPt = p;
        ShiftCorners(e, d, r, p.x() - lastPt.x(), p.y() - lastPt.y());
        lastPt = p;
        repaintEdit();
        break;
      case MouseAction::Resize:
        if (!selected) break;
        curPt = p;
        if (kind == RoiKind::Rect) {
          e.rect[d][r].Resize(hitHandle, lastPt, curPt);
          CheckInRange(&e.rect[d][r], false);
        } else if (kind == RoiKind::Circle) {
          e.circle[d][r].Resize(hitHandle, lastPt, curPt);
          CheckInRange(&e.circle[d][r], false);
        }
        lastPt = p;
        repaintEdit();
        break;
      default: break;
    }
  } else if (isPolyDrag) {
    switch (mouseAction) {
      case MouseAction::Move:
        if (!isTouchDown || !selected || kind != RoiKind::Polygon || !beyondDeadBand) break;
        curPt = p;
        // Refused (lastPt kept) when a point would come near the screen edge.
        if (!ShiftPolygon(e.poly[d][r], p.x() - lastPt.x(), p.y() - lastPt.y())) break;
        rebuildRoi(d, r);
        lastPt = p;
        repaintEdit();
        break;
      case MouseAction::Resize:
        if (!isTouchDown || !selected || kind != RoiKind::Polygon) break;
        curPt = p;
        e.poly[d][r].Resize(hitHandle, lastPt, curPt);
        rebuildRoi(d, r);
        lastPt = p;
        repaintEdit();
        break;
      case MouseAction::Draw:
        // Freehand: every move adds a point, up to what a polygon can store.
        if (drawHandChoice() && polyCount < kMaxPolygonPoints - 1) {
          polyPts[polyCount++] = p;
          repaintEdit();
        }
        break;
      default: break;
    }
  }
  QWidget::mouseMoveEvent(event);
}

void CammerWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (!pWin || !editable()) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  const int d = editDetection();
  int& tool = toolChoice();
  if (isShapeDrag) {
    if (mouseAction == MouseAction::Draw && (tool == DrawTool::Rect || tool == DrawTool::Circle)) {
      // Only a drag right and down by more than 9 view pixels makes a shape.
      const bool bigEnough = dragView_.x() - pressView_.x() > kMinDrawnSize &&
                             dragView_.y() - pressView_.y() > kMinDrawnSize;
      if (!bigEnough) {
        tool = DrawTool::None;
        mouseAction = MouseAction::None;
      } else if (!refuseFullDetection(d)) {
        const int n = std::max(0, int(pEditData->roiCount[d]));
        if (tool == DrawTool::Rect) {
          pEditData->rect[d][n] = workRect;
          addNewRoi(d, RoiKind::Rect);
        } else {
          pEditData->circle[d][n] = workCircle;
          addNewRoi(d, RoiKind::Circle);
        }
      }
    } else if (mouseAction == MouseAction::ShapeStart || mouseAction == MouseAction::Draw) {
      tool = DrawTool::None;
      mouseAction = MouseAction::None;
    } else if (mouseAction == MouseAction::Move || mouseAction == MouseAction::Resize) {
      finishDrag(d);
    }
    isShapeDrag = false;
  }
  if (isPolyDrag && mouseAction == MouseAction::Draw && drawHandChoice()) {
    if (polyCount < kMinFreehandPoints) {
      isPolyDrag = false;
      mouseAction = MouseAction::None;
      tool = DrawTool::None;
      polyCount = 0;
    } else {
      SavePolygon();
    }
  }
  if (mouseAction == MouseAction::Move || mouseAction == MouseAction::Resize) finishDrag(d);
  ShowHideROIPara();
  isTouchDown = false;
  QWidget::mouseReleaseEvent(event);
}

void CammerWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  QWidget::mouseDoubleClickEvent(event);
}
