#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include "cameras/cameradevice.h"
#include "core/zeroedpages.h"
#include "detection/cameraviewdata.h"
#include "platform/supportlib/roishapes.h"

class CameraViewHost;
class QCheckBox;
class QTimer;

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
// Painting: the view shows pViewFrame through the display buffer
// pDisplayRGBA, converted (grey expanded, colour copied) once per new view
// frame, at the first paint after it, and kept; a paint without a new frame
// draws the kept picture. Whoever writes pViewFrame calls
// ViewFrameChanged(); repaints are asked for with RequestRepaint(), which
// passes at most one per screen refresh on.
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

  // pViewFrame holds a new picture: the next paint converts it.
  void ViewFrameChanged() { displayStale_ = true; }
  // Asks for a repaint: passed on (update()) at once unless the view was
  // painted in the current screen refresh period, else at the start of the
  // next one, so a view paints at most at the screen's rate however often
  // it is asked. Repaints asked by several views in one period come together.
  void RequestRepaint();
  // Conversions of the view frame into the display buffer so far.
  int displayConversions() const { return displayConversions_; }

  // --- buffers of the driver and the painter (the holder keeps the rest) ---
  uchar* pIspBuf = nullptr;       // 4 * gImageLen: SDK processing output (grab thread)
  uchar* pRgbaBuf = nullptr;      // gColorLen, colour mode only: 32-bit conversion (grab thread)
  uchar* pDisplayRGBA = nullptr;  // 4 * gImageLen: what the painter shows; shared video source
  QImage displayImage;            // Format_RGB32 over pDisplayRGBA (no copy)

  QTimer* pAlarmTimer = nullptr;  // 1000 ms blink of an NG camera (TimerShowAlarm)

  // --- ROI editing state: held and reset for the area page's touch editor,
  // which is not built yet (a tap in the grid only enlarges the camera) ---
  int mouseAction = 0;       // 0 none, then the drag states of the editor
  int handle = -1;           // touched handle of the selected shape, -1 none
  ClustomRect workRect;      // rectangle being drawn
  Circle workCircle;         // circle being drawn
  QPoint lastPoint;
  QPoint curPoint;
  QPoint hitPoint;
  ShapePoint polyPts[kMaxPolygonPoints] = {};
  int polyCount = 0;
  bool isPolyDrag = false;   // a polygon is being drawn
  bool isShapeDrag = false;  // a rectangle or circle is being drawn
  bool isPressed = false;

  // --- parameter panel state ---
  int editPart = 0;          // edited part of the selected shape
  int moveMode = 0;          // 0 sliders shown, 1 move the selected ROI, 2 move all
  bool isParaShow = false;   // the Spot panel shows grayMax on its first slider
  int blinkState = 0;        // 0 none, 1 defect pixels shown, 2 ignore points shown
  QCheckBox* pCavityBox[8] = {};  // cavity boxes "1#".."8#"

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

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // Zeroed pages, committed only when first written; null with a log line
  // when they cannot be had.
  uchar* ownBuffer(ZeroedPages* slot, qint64 bytes, const char* what);
  bool allocateViewBuffers();
  bool buildDetection();
  void loadTemplates(int d);
  // The edited detection and the selected ROI of the edit block, or false.
  bool selectedEditRoi(int* d, int* r) const;
  void afterSliderChange(int d, int r);
  // Fills the display buffer from the view frame when it is stale; false
  // when the view has no display buffer.
  bool prepareDisplay();

  CameraViewHost* pWin;
  ZeroedPages isp_;
  ZeroedPages rgba_;
  ZeroedPages display_;
  bool complete_ = false;
  bool displayStale_ = true;   // the display buffer does not hold pViewFrame
  int displayConversions_ = 0;
  qint64 paintedPeriod_ = -1;  // screen refresh period of the last paint
  QTimer* repaintTimer_ = nullptr;
};
