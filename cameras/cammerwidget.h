#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <vector>

#include "cameras/cameradevice.h"
#include "cameras/viewpicture.h"
#include "core/zeroedpages.h"
#include "detection/cameraviewdata.h"
#include "platform/supportlib/roishapes.h"

class CameraViewHost;
class CammerSingleton;
class CheckBox;
class ColorButton;
class ComboBox;
class QLabel;
class Slider;
class QPainter;
class QTimer;

// What the current touch of a camera view does (CammerWidget::mouseAction).
namespace MouseAction {
enum Value : int {
  None = 0,
  Draw = 1,        // a new rectangle or circle is dragged out, or a polygon drawn
  Move = 2,        // the selected ROI is dragged
  Resize = 3,      // a handle of the selected ROI is dragged
  ShapeStart = 5,  // rectangle or circle tool pressed, no movement yet
};
}

// One camera's view (MoJuWizard::pCammer[camIndex]): the widget that shows
// the camera, the driver of its camera (CameraDevice) and the holder of
// everything the detection engine reads and writes for it (CameraViewData:
// frames, template library, ignore-point bitmaps, recent-NG ring, results,
// the live and edit ROI blocks and the engine CammerRecong). The view is the
// holder itself, not a copy: the engine, the grab thread and the painter all
// work on the same buffers. There is exactly one grab buffer, the holder's
// pGrabBuf; the driver's target is given that buffer with the view's ISP and
// RGBA buffers before the camera opens.
//
// Construction, in order: hidden widget; the buffers every view holds (grab,
// view frame, grey plane in colour mode, ISP, RGBA in colour mode, display
// RGBA); the camera opens (a view whose camera opens adds 1 to numCamera).
// A view whose camera did not open and whose index is above 0 ends there
// (partial: no detection data); CompleteView() builds the rest when the main
// window uses such a view after all. A complete view has the current and
// detection frames, the difference image, the template library of all eight
// detections ("./cammer%1%2/template%3.bmp", a white centre rectangle standing
// in for a missing template 0), the ignore bitmaps ("./cammer%1%2/
// ignorepoint.bmp"), the ring of recent NG frames, the live block (loaded),
// the edit block, the trained engine and the alarm timer; then its camera is
// started.
//
// Memory: every buffer is allocated once, at the working geometry (gImageW,
// gImageH, gColorLen, gTempNum fixed before the first view), and lives as
// long as the view; allocation never throws. The template slots, ignore
// bitmaps and recent-NG frames are allocated on first use (CameraViewData):
// at construction only the templates whose files load and the ignore
// bitmaps whose files load; a missing template 0 is drawn when first used.
// A view that cannot get its detection data stays incomplete (isComplete()
// false) and logs why; the main window then leaves it out (see ViewMemory
// for the budget it applies before building the views).
//
// Painting: a grey view whose size differs from the image's shows
// pViewFrame through a picture of the view's own size (ViewPicture), made
// once per new view frame at the first paint after it and kept; a paint
// without a new frame draws the kept picture 1:1. A frame without marks
// goes straight into the picture; with marks the display buffer
// pDisplayRGBA is converted (grey expanded) and the picture made from it.
// In colour, unscaled, or while the platform shares the display buffer as
// video, the view draws the display buffer itself, converted (colour
// copied) once per new view frame at the first paint after it. Whoever writes pViewFrame calls
// ViewFrameChanged(); repaints are asked for with RequestRepaint(), which
// passes at most one per screen refresh on, one view at a time. The pixel marks (defect pixels,
// ignored points) are written into the display buffer inside the ROI
// rectangles and converted back from the view frame at the next paint; the
// overlay (verdict, outlines, labels, status lines) is drawn over the
// picture (cammerwidget_paint.cpp). A view without a host shows the
// picture alone. Touches: cammerwidget_touch.cpp; the ROI operations:
// cammerwidget_roiedit.cpp.
//
// Thread: GUI thread, except the grab buffer, which the grab thread fills
// under pMutex (with isImageFill[camIndex]).
class CammerWidget : public QWidget, public CameraDevice, public CameraViewData {
  Q_OBJECT
 public:
  // Builds the view of camera index as a hidden child of the window's view
  // parent (window may be null in tests: then no window flags are reachable
  // and the view is a hidden top-level widget).
  CammerWidget(CameraViewHost* window, int index);
  // Stops and closes the camera before the buffers it writes go away.
  ~CammerWidget() override;

  // True when the view holds its detection data (a view whose camera opened,
  // view 0, or a view completed later).
  bool isComplete() const { return complete_; }
  // Builds the detection data of a view whose camera did not open (steps
  // after the opening, without starting a camera). True when the view is
  // complete afterwards; a failure is logged and the view stays partial.
  bool CompleteView();

  // Ignore-point bitmaps of detections 0..7 from their files (a missing,
  // unreadable or wrong-sized file gives an all-zero bitmap).
  void LoadIgnorePoint();
  // Writes the ignore bitmap of detection d and announces it to the platform.
  void SaveIgnorePoint(int d);

  // Edit masks share the live masks (detections below gDNum), and back.
  void BackMask();
  void RestorMask();

  // Cavity check boxes "1#".."8#": ticked from row `row` of the edit block;
  // shown or hidden.
  void SetCheckBoxState(int row);
  void ShowHideCheckBox(bool show);

  // "./cammer%1%2/template%3.bmp" and "./cammer%1%2/ignorepoint.bmp" with
  // %1 = camera index + 1, %2 = detection + 1, %3 = slot; both lie in the
  // folder "./cammer%1%2".
  static QString TemplateFolder(int camIndex, int d);
  static QString TemplateFile(int camIndex, int d, int slot);
  static QString IgnorePointFile(int camIndex, int d);
  // Replaces the bitmap at path by frame (gImageW x gImageH; colour: a
  // 32-bit image, else 8-bit indexed with the grey table), written
  // atomically; only a written bitmap is announced to the platform (its
  // absolute path). False, logged, with the old file whole, on a failure.
  static bool SaveFrame(const uchar* frame, bool colour, const QString& path);

  // pViewFrame holds a new picture: the next paint converts it.
  void ViewFrameChanged() {
    displayStale_ = true;
    pictureStale_ = true;
  }
  // Asks for a repaint: passed on at once unless the view was painted in
  // the current screen refresh period, else at the start of the next one,
  // so a view paints at most at the screen's rate however often it is
  // asked. Passed on means given to the views' RepaintQueue: repaints asked
  // by several views at once are painted one view at a time, with the
  // events posted meanwhile handled between them.
  void RequestRepaint();
  // Conversions of the view frame for display (into the display buffer or
  // straight into the view's picture) so far.
  int displayConversions() const { return displayConversions_; }

  // --- buffers of the driver and the painter (the holder keeps the rest) ---
  uchar* pIspBuf = nullptr;       // 4 * gImageLen: SDK processing output (grab thread)
  uchar* pRgbaBuf = nullptr;      // gColorLen, colour mode only: 32-bit conversion (grab thread)
  uchar* pDisplayRGBA = nullptr;  // 4 * gImageLen: what the painter shows; shared video source
  QImage displayImage;            // Format_RGB32 over pDisplayRGBA (no copy)

  QTimer* pAlarmTimer = nullptr;  // 1000 ms blink of an NG camera (TimerShowAlarm)

  // --- ROI editing by touch (edit block pEditData, detection
  // CameraViewHost::EditDetection, written d) ---
  // Touches are taken only while the view's camera is in use, the template
  // source is shown (gSource 0) and the view is shown alone, filling the
  // screen. Shapes, the points below and the ROI masks are in image pixels:
  // a touch point p of the view becomes the image pixel ViewToImage(p).
  // The rules stated in view pixels are applied to the touch points
  // themselves: a new rectangle or circle needs a drag of more than 9 view
  // pixels right and down, and a moved polygon keeps every point 3 view
  // pixels inside the screen (3 <= x <= gShowW - 4, likewise y). A drag of
  // the selected ROI moves it only once the finger has gone 3 image pixels
  // from where the drag last moved it; a nudge or move button steps one
  // image pixel.
  int mouseAction = MouseAction::None;  // what the current touch does
  int hitHandle = -1;        // handle of the selected shape under the last press or hover
  bool isShapeDrag = false;  // a rectangle or circle is drawn, dragged or resized
  ClustomRect workRect;      // rectangle being drawn: corner 1 the press, corner 2 the finger
  Circle workCircle;         // circle being drawn, the same way
  QPoint lastPt;             // previous point of a drag (image pixels)
  QPoint curPt;              // current point of a drag (image pixels)
  QPoint tapPt;              // tap that last selected an ROI; "Next Area" searches there
  QPoint polyPts[kMaxPolygonPoints];  // polygon being drawn (image pixels)
  int polyCount = 0;                  // points in polyPts, 0..8096
  bool isPolyDrag = false;   // a polygon is drawn, or the selected polygon dragged or resized
  bool isTouchDown = false;  // a finger is down on the view
  int editPart = 0;          // part of the selected shape the nudge buttons change
  int moveMode = 0;          // 0 sliders shown, 1 move the selected ROI, 2 move all ROIs

  // The image pixel under view pixel p of a view shown alone (the centre of
  // the view pixel divided by gShowAW, gShowAH, rounded down).
  static QPoint ViewToImage(QPoint p);

  // Ends any drawing (tool none, polygon points dropped) and the selection
  // (lastSelROI kept).
  void DeselectROI();
  // The first ROI of d whose shape carries the selected flag becomes selROI;
  // false (selROI -1) when none carries it.
  bool GetSelectedRect();
  // p (image pixels) is inside the selected ROI or on one of its handles
  // (the handle then in hitHandle).
  bool PtInRegion(QPoint p);
  // The first ROI of d holding p or a handle at p, looked for once round in
  // index order from selROI (from 0 without a valid one), becomes selROI and
  // p becomes tapPt.
  bool PtInRect(QPoint p);
  // Some ROI of d holds p or has a handle at p.
  bool PtInRectMove(QPoint p) const;
  // Deletes ROI r of d: its image rectangle is cleared in the ignore bitmap
  // of d, which is saved at once; the ROIs above move down one slot. An r
  // outside 0..roiCount[d]-1 changes and saves nothing. The caller sets
  // selROI to -1 afterwards.
  void DeleteROI(int r);

  // The parameter panel of the selected ROI (cammerwidget_panel.cpp): ends
  // the slider preview (isShowTest); without a selection hides the panel and
  // the move buttons (moveMode and editPart back to 0); with one places the
  // panel below the ROI (above it, or at the bottom limit, when it does not
  // fit), fills the sliders by the ROI's function (a stored value outside a
  // slider's range is stored clamped) and shows what the function, the
  // function switches of the settings and moveMode allow; then repaints.
  void ShowHideROIPara();

  // --- parameter panel (children of the view, hidden until an ROI is
  // selected on the area page; null in a view that is not complete) ---
  Slider* pSliderA = nullptr;               // minWH (Spot: grayMin or grayMax), SlotMinWH
  Slider* pSliderB = nullptr;               // sensitivity, SlotSensitivity
  Slider* pSliderC = nullptr;               // area, SlotArea
  QLabel* pFuncLabel = nullptr;             // "Func"
  ColorButton* pFuncButton = nullptr;       // the ROI's function: SlotChangeFunc
  ColorButton* pNextParamButton = nullptr;  // "Next Param": SlotChangeParaSow
  ComboBox* pGroupCombo = nullptr;          // area group "N1".."N4": SlotOutN
  ColorButton* pNextAreaButton = nullptr;   // "Next Area": SlotNextROI
  ColorButton* pPartButton = nullptr;       // the edited part: SlotChangeObject
  ColorButton* pAdd10Button = nullptr;      // nudges, auto-repeat
  ColorButton* pAdd1Button = nullptr;
  ColorButton* pSub1Button = nullptr;
  ColorButton* pSub10Button = nullptr;
  ColorButton* pMoveUpButton = nullptr;  // move buttons, auto-repeat
  ColorButton* pMoveDownButton = nullptr;
  ColorButton* pMoveLeftButton = nullptr;
  ColorButton* pMoveRightButton = nullptr;
  ColorButton* pMoveModeButton = nullptr;  // the mode the next press brings: SlotMoveAll
  bool isParaShow = false;                 // the Spot panel shows grayMax on its first slider
  int blinkState = 0;                      // 0 none, 1 defect pixels shown, 2 ignore points shown
  CheckBox* pCavityBox[8] = {};            // cavity boxes "1#".."8#" (row 1 of the edit block)

 public slots:
  // Makes the current frame template 0 of detection d (also the detection
  // and view frames), saves it and announces it to the platform.
  void SaveReTrainImage(int d);
  // The camera's result image of detection d into gpFailImage[camIndex][d][kind].
  void SaveFailImage(int d, int kind);
  // Moves the held result image of detection d on by its state in the window
  // (CameraViewHost::ResultImageState).
  void UpdateFailImage(int d, int kind);
  // Copies live ROI sets between detections by machine mode.
  void CopyPara();
  // Each second while an NG camera blinks.
  void TimerShowAlarm();
  // Area sliders of the selected ROI (edit block, detection editDetect).
  void SlotMinWH(int v);
  void SlotSensitivity(int v);
  void SlotArea(int v);
  void SlotOutN(int v);
  // The function button: the next function whose switch is on, with its
  // default parameters (nothing without a selection or with no switch on).
  void SlotChangeFunc();
  // "Next Param": a Spot ROI's first slider between grayMin and grayMax.
  void SlotChangeParaSow();
  // The move-mode button: moveMode 0 -> 1 -> 2 -> 0 (a selection needed).
  void SlotMoveAll();
  // Cavity box i: its check state (0 or 2) into cavity[1][i] of the edit block.
  void SlotClickCheckBox0();
  void SlotClickCheckBox1();
  void SlotClickCheckBox2();
  void SlotClickCheckBox3();
  void SlotClickCheckBox4();
  void SlotClickCheckBox5();
  void SlotClickCheckBox6();
  void SlotClickCheckBox7();
  // Closes the polygon being drawn with the polygon tool as a new ROI (3 to
  // 8095 points; 50 ROIs in d: entry 36, the drawing stays open).
  void SavePolygon();
  // The copy tool: after the question of entry 38, a copy of the selected
  // ROI (else of lastSelROI, else of the last ROI) centred on p (image
  // pixels; a polygon's first point on p) becomes a new selected ROI.
  void SlotCopyArea(QPoint p);
  // "Next Area": the next ROI after selROI, cyclically, under tapPt.
  void SlotNextROI();
  // The next part of the selected shape for the nudge buttons.
  void SlotChangeObject();
  // Nudges the edited part of the selected shape (k 0..3: the buttons
  // "+10", "+1", "-1", "-10" for the radii, else "Y -1", "X -1", "Y +1", "X +1").
  void SlotSize(int k);
  void SlotAdd10();
  void SlotAdd1();
  void SlotSub1();
  void SlotSub10();
  // Moves the selected ROI, or with moveMode 2 every ROI of d, by (dx, dy)
  // image pixels.
  void SlotMove(int dx, int dy);
  void SlotMoveT();
  void SlotMoveB();
  void SlotMoveL();
  void SlotMoveR();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // Zeroed pages, committed only when first written; null with a log line
  // when they cannot be had.
  uchar* ownBuffer(ZeroedPages* slot, qint64 bytes, const char* what);
  bool allocateViewBuffers();
  // Builds the panel widgets and the cavity boxes, hidden, with their fixed
  // geometry (cammerwidget_panel.cpp).
  void createPanel();
  // The panel's widgets but the move buttons, hidden or shown.
  void setPanelVisible(bool visible);
  void storeCavity(int i);
  bool buildDetection();
  void loadTemplates(int d);
  // The edited detection and the selected ROI of the edit block, or false.
  bool selectedEditRoi(int* d, int* r) const;
  void afterSliderChange(int d, int r);
  // The view has its display buffer and a view frame to show.
  bool displayReady() const { return pDisplayRGBA && pViewFrame && !displayImage.isNull(); }
  // Fills the display buffer from the view frame when it is stale; false
  // when the view has no display buffer.
  bool prepareDisplay();
  // Draws the view's picture over the whole view, made again first when
  // the frame, the display buffer or the view's size changed (see the
  // class comment for its source). Needs displayReady().
  void drawPicture(QPainter& painter);
  // A paint happens now (RequestRepaint paces the next one).
  void notePainted();

  // --- editing helpers (cammerwidget_roiedit.cpp) ---
  // The edited detection (0 without a host).
  int editDetection() const;
  // The window's tool, freehand and copy choices (fallbacks without a host).
  int& toolChoice();
  bool& drawHandChoice();
  bool& copyAreaChoice();
  // Touches edit the view: camera in use, template source shown.
  bool editable() const;
  // ROI r of d exists in the edit block.
  bool validEditRoi(int d, int r) const;
  // The in-force shape of slot (d, r) of block: selected flag, hit test
  // (inside or on a handle, the handle reported), image rectangle clamped
  // into the image (empty for an unknown kind).
  static bool RoiSelected(const CammerSingleton& block, int d, int r);
  static void SetRoiSelected(CammerSingleton& block, int d, int r, bool selected);
  static bool RoiHit(const CammerSingleton& block, int d, int r, QPoint p, int* handle);
  static QRect RoiImageRect(const CammerSingleton& block, int d, int r);
  // Rebuilds the image rectangle and the edit mask of slot (d, r).
  void rebuildRoi(int d, int r);
  // Slot n = roiCount[d] already holds the new shape of kind: it becomes a
  // selected ROI with the parameters of a new ROI.
  void addNewRoi(int d, int kind);
  // Entry of the string table in the warning box, waiting for the
  // operator's confirmation (logged; only logged without the box).
  static void WarnOperator(int entry);
  // True with entry 36 shown when d holds 50 ROIs.
  bool refuseFullDetection(int d);
  // Moves a rectangle or circle by (dx, dy), kept inside the image with its size.
  static void ShiftCorners(CammerSingleton& block, int d, int r, int dx, int dy);
  // Moves a polygon by (dx, dy) when every point stays 3 view pixels inside
  // the screen; false (nothing moved) otherwise.
  static bool ShiftPolygon(RePolygon& poly, int dx, int dy);
  void finishDrag(int d);
  void repaintEdit();

  // --- painting helpers (cammerwidget_paint.cpp) ---
  struct MarkSpan {  // pixels x0..x1 of row y of the display buffer hold marks
    int y, x0, x1;
  };
  // Converts the marked spans of the last paint back from the view frame.
  void restoreMarks();
  // Writes colour over the pixels of the spans of rects (inclusive image
  // rectangles, clamped into the image) where plane (gImageLen bytes) is set.
  void markPixels(const std::vector<QRect>& rects, const uchar* plane, quint32 colour);
  void paintRecord(QPainter& painter);
  void paintRecentNg(QPainter& painter);
  void paintLive(QPainter& painter);

  std::vector<MarkSpan> marked_;
  int ownTool_ = 0;  // tool choices of a view without a host
  bool ownDrawHand_ = false;
  bool ownCopyArea_ = false;
  QPoint pressView_;  // view pixel of the press of a drawing
  QPoint dragView_;   // view pixel of corner 2 of a drawing

  CameraViewHost* pWin;
  ZeroedPages isp_;
  ZeroedPages rgba_;
  ZeroedPages display_;
  bool complete_ = false;
  bool displayStale_ = true;    // the display buffer does not hold pViewFrame
  bool pictureStale_ = true;    // picture_ does not show the frame or the display buffer
  bool sharesDisplay_ = false;  // the platform reads the display buffer as video
  ViewPicture picture_;
  int displayConversions_ = 0;
  qint64 paintedPeriod_ = -1;  // screen refresh period of the last paint
  QTimer* repaintTimer_ = nullptr;
};
