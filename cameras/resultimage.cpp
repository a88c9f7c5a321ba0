/*
 * Draws a tested frame with its verdict, ROI outlines, defect boxes and labels, and keeps the
 * picture in a shared slot per camera, detection and verdict. SaveResultImage has
 * RenderResultImage paint the caller's display buffer, then copies that buffer into the slot under
 * pMutexSaveFail. Later CaptionResultImage copies the slot out, writes the caption that
 * CaptionForState picks from the image state, and copies the picture back. These copies are sized
 * by ImageBytes, so display buffers and slots must hold that many bytes.
 */
#include "cameras/resultimage.h"

#include <QFont>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPolygon>

#include <glog/logging.h>

#include <algorithm>
#include <cstring>

#include "cameras/viewcolours.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/savefailimage.h"
#include "core/screenclass.h"
#include "core/windowstates.h"
#include "core/wizardpara.h"
#include "detection/cameraviewdata.h"
#include "detection/cammerrecong.h"
#include "detection/cammersingleton.h"
#include "detection/roitypes.h"
#include "platform/supportlib/pixelconvert.h"

namespace {

constexpr int kVerdictPointSize = 26;
constexpr int kLabelPointSize = 16;
constexpr int kSafetyDoorLineOffset = 30;  // below the verdict's baseline
constexpr int kSafetyDoorEntry = 265;      // "Safety door trigger detection"
constexpr int kLabelWidth = 400;           // label box above the anchor: 400 x 25
constexpr int kLabelHeight = 25;
constexpr int kLabelRaise = 26;            // top of the label box above the anchor
constexpr int kDetailedLabelMaxRois = 10;  // more ROIs: number and value only
constexpr int kCaptionX = 55;              // the caption follows the verdict
constexpr int kCaptionPointSize = 26;

constexpr int kMethodPrefixEntry = 120;  // "Alarm method:"
constexpr int kOkRecheckEntry = 143;     // "OK Image Re-detect"

// Four bytes per pixel; 0 while no working size is set, which callers treat as having no image.
// The cast comes before the multiplication, so the product is formed in size_t.
std::size_t ImageBytes() { return gImageLen > 0 ? std::size_t(gImageLen) * 4 : 0; }

bool InRange(int camera, int d, int slot) {
  return camera >= 0 && camera < kMaxCameras && d >= 0 && d < kMaxDetections && slot >= 0 &&
         slot < 2;
}

// Format_RGB32 image over a packed buffer of the working size (no copy).
QImage ImageOver(uchar* pixels) {
  // The QImage only wraps the memory, so painting on it changes the caller's buffer, which must
  // outlive the image.
  return QImage(pixels, gImageW, gImageH, 4 * gImageW, QImage::Format_RGB32);
}

// Outline of ROI r of detection d in the painter's pen; moves the label
// anchor to the shape's first point or top-left corner. Shapes are held in
// image pixels, so every kind is drawn without scaling (the editor's own
// Draw sets its selection pen, which the result image does not use).
void DrawRoiOutline(QPainter& painter, const CammerSingleton& block, int d, int r, QPoint* anchor) {
  switch (block.kind[d][r]) {
    case RoiKind::Polygon: {
      const RePolygon& poly = block.poly[d][r];
      // The clamp keeps a bad count from reading past pts. With no points the anchor stays where
      // the previous ROI left it.
      const int n = std::clamp(int(poly.count), 0, kShapeMaxPoints);
      if (n == 0) return;
      QPolygon outline(n);
      for (int i = 0; i < n; ++i) outline.setPoint(i, poly.pts[i].x, poly.pts[i].y);
      painter.drawPolygon(outline, Qt::OddEvenFill);
      *anchor = QPoint(poly.pts[0].x, poly.pts[0].y);
      return;
    }
    case RoiKind::Circle: {
      const Circle& circle = block.circle[d][r];
      // This overload takes radii, not a width and height, so outerR is passed twice.
      painter.drawEllipse(QPointF(circle.cx, circle.cy), circle.outerR, circle.outerR);
      if (circle.innerR > 0)
        painter.drawEllipse(QPointF(circle.cx, circle.cy), circle.innerR, circle.innerR);
      *anchor = QPoint(circle.left, circle.top);
      return;
    }
    case RoiKind::Rect: {
      const ClustomRect& rect = block.rect[d][r];
      // A 1-pixel pen covers left..left + width: the corners are inclusive.
      painter.drawRect(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
      *anchor = QPoint(rect.left, rect.top);
      return;
    }
    default: return;
  }
}

// Defect boxes of ROI r (record 0 counts them), right and bottom exclusive.
void DrawDefectBoxes(QPainter& painter, const CameraViewData& view, int d, int r) {
  const DefectBox* boxes = view.defectBox[d][r];
  // Record 0 is the counter, so at most kDefectBoxes - 1 boxes can follow it.
  const int count = std::clamp(int(boxes[0].left), 0, kDefectBoxes - 1);
  for (int i = 1; i <= count; ++i) {
    const DefectBox& b = boxes[i];
    // A box from left 10 to right 20 gets width 9, and the pen then covers columns 10 to 19.
    painter.drawRect(QRect(b.left, b.top, b.right - 1 - b.left, b.bottom - 1 - b.top));
  }
}

}  // namespace

int ResultVerdictBaseline() { return IsSmallScreen() ? 70 : 80; }

// For example, ROI 2 with function Spot, sensitivity 5, area 90 and value 40 gives "2: 5--90 / 40
// " while the detection has at most 10 ROIs, and "2: 40" above that.
QString ResultRoiLabel(int number, int func, int sensitivity, int area, int value, int roiCount,
                       bool displayDetail, int minimumArea) {
  if (roiCount > kDetailedLabelMaxRois) return QStringLiteral("%1: %2").arg(number).arg(value);
  QString limit;
  if (!displayDetail && func == RoiFunction::Defect) limit = QString::number(minimumArea);
  else if (func == RoiFunction::Similarity) limit = QString::number(sensitivity);
  else if (func == RoiFunction::Spot) limit = QStringLiteral("%1--%2").arg(sensitivity).arg(area);
  else limit = QString::number(area);
  return QStringLiteral("%1: %2 / %3 ").arg(number).arg(limit).arg(value);
}

bool RenderResultImage(const CameraViewData& view, int d, bool ok, bool safetyDoorShot,
                       uchar* display) {
  if (!display || !view.pDetectFrame || !view.pLiveData || d < 0 || d >= kMaxDetections ||
      ImageBytes() == 0)
    return false;
  // Must come before the copy below, so that the picture is taken from the completed frame.
  if (view.pRecong) view.pRecong->CompleteDetectFrame();  // the whole tested frame
  if (gisColor) std::memcpy(display, view.pDetectFrame, ImageBytes());
  else Gray2RGBA(view.pDetectFrame, reinterpret_cast<int*>(display), gImageW, gImageH);

  // The painter is declared after the image and so is destroyed before it, as Qt requires of a
  // paint device.
  QImage image = ImageOver(display);
  QPainter painter(&image);
  const int y0 = ResultVerdictBaseline();
  const QColor verdictColour = ok ? ViewColours::kGreen : ViewColours::kRed;
  painter.setPen(verdictColour);
  painter.setFont(PanelFont(kVerdictPointSize));
  painter.drawText(QPoint(5, y0), ok ? QStringLiteral("OK") : QStringLiteral("NG"));
  if (safetyDoorShot)
    painter.drawText(QPoint(5, y0 + kSafetyDoorLineOffset), LanStr(kSafetyDoorEntry));

  painter.setFont(PanelFont(kLabelPointSize));
  painter.setBrush(Qt::NoBrush);
  const CammerSingleton& block = *view.pLiveData;
  const int count = std::clamp(int(block.roiCount[d]), 0, kMaxRois);
  const bool detail = gpWPara && gpWPara->enableDisplayDetail != 0;
  const int minimumArea = gpWPara ? gpWPara->minimumArea : 0;
  // Carried from one ROI to the next: a shape that draws nothing leaves it unchanged, so its label
  // lands at the previous anchor, or at the verdict line for the first ROI.
  QPoint anchor(5, y0);
  for (int r = 0; r < count; ++r) {
    const bool roiOk = view.isRoiOK[d][r];
    painter.setPen(roiOk ? ViewColours::kGreen : ViewColours::kRed);
    // Drawn before the outline, so the outline stays on top where the two cross.
    if (!roiOk) DrawDefectBoxes(painter, view, d, r);
    DrawRoiOutline(painter, block, d, r, &anchor);
    const QString label =
        ResultRoiLabel(r + 1, block.func[d][r], block.sensitivity[d][r], block.area[d][r],
                       view.roiValue[d][r], count, detail, minimumArea);
    // An anchor at y 100 puts the box on rows 74 to 98, just clear of the outline. For an anchor
    // closer than 26 rows to the top edge, the box starts outside the image and its upper part is
    // cut off.
    painter.drawText(QRect(anchor.x(), anchor.y() - kLabelRaise, kLabelWidth, kLabelHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, label);
  }
  return true;
}

bool SaveResultImage(const CameraViewData& view, int d, int kind, bool safetyDoorShot,
                     uchar* display) {
  const int camera = view.camIndex;
  if (!InRange(camera, d, kind)) return false;
  if (!RenderResultImage(view, d, kind == 1, safetyDoorShot, display)) return false;
  // Taken only after rendering, so the image-saving thread waits for one memory copy and not for
  // the painting. The slot pointer is read under the same lock as the copy that uses it.
  QMutexLocker lock(pMutexSaveFail);
  uchar* slot = gpFailImage[camera][d][kind];
  if (!slot) {
    LOG(INFO) << "camera " << camera + 1 << ", detection " << d + 1
              << ": no result image slot; the image is not saved";
    return false;
  }
  std::memcpy(slot, display, ImageBytes());
  return true;
}

ResultCaption CaptionForState(int state) {
  switch (state) {
    case ImageState::ReleasedNoDetect: return {kMethodPrefixEntry, 47, ImageState::SaveNg};
    case ImageState::ReleasedAddTemplate: return {kMethodPrefixEntry, 48, ImageState::SaveNg};
    case ImageState::ReleasedToMould: return {kMethodPrefixEntry, 338, ImageState::SaveNg};
    // A re-check takes two calls to finish: the first turns ReChecking into ReCheckOk, and the
    // next one captions ReCheckOk and ends at SaveNgAndOk.
    case ImageState::ReChecking: return {kMethodPrefixEntry, 61, ImageState::ReCheckOk};
    case ImageState::ReCheckOk: return {kOkRecheckEntry, -1, ImageState::SaveNgAndOk};
    default: return {-1, -1, state};
  }
}

QString CaptionText(const ResultCaption& caption) {
  return QStringLiteral("%1%2").arg(LanStr(caption.prefixEntry), LanStr(caption.methodEntry));
}

bool CaptionResultImage(int camera, int d, int slot, int& imageState) {
  if (!InRange(camera, d, slot)) return false;
  const ResultCaption caption = CaptionForState(imageState);
  // Moved on before the remaining checks, so each later return leaves the new state in place. Only
  // an index out of range, rejected above, keeps the old one.
  imageState = caption.nextState;
  if (caption.prefixEntry < 0) return false;
  const std::size_t bytes = ImageBytes();
  // A private image with its own pixels, so the text can be painted without holding the lock. Rows
  // of 32-bit pixels need no padding, which lets one memcpy move the whole picture.
  QImage image(gImageW, gImageH, QImage::Format_RGB32);
  {
    // Held for this block only; the lock is taken again for the copy back.
    QMutexLocker lock(pMutexSaveFail);
    const uchar* held = gpFailImage[camera][d][slot];
    if (!held || image.isNull() || bytes == 0) {
      LOG(INFO) << "camera " << camera + 1 << ", detection " << d + 1
                << ": no held result image to caption";
      return false;
    }
    std::memcpy(image.bits(), held, bytes);
  }
  {
    // The block ends the painter before the pixels are read for the copy back.
    QPainter painter(&image);
    QFont font(QStringLiteral("times"), kCaptionPointSize, QFont::Thin);
    painter.setFont(font);
    painter.setPen(ViewColours::kRed);
    painter.drawText(QPoint(kCaptionX, ResultVerdictBaseline()), CaptionText(caption));
  }
  QMutexLocker lock(pMutexSaveFail);
  // The pointer is fetched again because the lock was released during painting, and the earlier
  // value may no longer be valid.
  uchar* held = gpFailImage[camera][d][slot];
  if (!held) return false;
  std::memcpy(held, image.constBits(), bytes);
  return true;
}
