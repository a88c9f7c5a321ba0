// Painting of the camera view: the picture of the source in gSource, the
// pixel marks (defect pixels of an alarm, ignored points, the slider
// preview), the verdict, the mean grey, the legend, the ROI outlines with
// their size marks, defect boxes and labels, the status lines with the
// countdown, counters and cavities, and the shape being drawn.
//
// Coordinate spaces: image pixels (display buffer, ROI shapes, defect
// boxes, marks), drawn with the painter scaled by (scaleX, scaleY) of the
// layout cell; full-screen view pixels (labels, status lines), drawn with
// the painter scaled by (zoomX, zoomY); and the view's own pixels (the
// picture, the verdict, the legend and the size marks). Outlines and marks
// use 1-pixel pens without antialiasing, so they have the pen's exact
// colour. Every rectangle read from the ROI block or the results is
// clamped into the image before a buffer is touched. GUI thread only.
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cameras/cameraviewhost.h"
#include "cameras/cammerwidget.h"
#include "cameras/detectionnames.h"
#include "cameras/drawroiwidget.h"
#include "cameras/resultimage.h"
#include "cameras/viewcolours.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/windowstates.h"
#include "core/wizardpara.h"
#include "detection/cammersingleton.h"
#include "detection/roitypes.h"
#include "platform/supportlib/pixelconvert.h"

namespace {

constexpr char kFontFamily[] = "wqy-microhei";
// These numbers select texts through LanStr. Texts that carry values are filled by arg at the
// call, so the number of placeholders in a text and the order of the arguments there have to
// agree.
constexpr int kMinSizeEntry = 22;
constexpr int kAreaEntry = 24;
constexpr int kOkRecordsEntry = 216;
constexpr int kNgRecordsEntry = 217;
constexpr int kRecordLineEntry = 218;
constexpr int kResamplingEntry = 310;
constexpr int kStoppingEntry = 311;
constexpr int kDetectingEntry = 312;
constexpr int kCameraLineEntry = 313;
constexpr int kRecentNgLineEntry = 314;
constexpr int kTemplateLineEntry = 315;
constexpr int kCounterLineEntry = 316;
constexpr int kMeanGreyEntry = 367;
constexpr int kCavityTitleEntry = 468;
constexpr int kCavityNumberEntry = 469;
// At or below this remainder the countdown number is not drawn at all.
constexpr float kCountdownShownAbove = 0.02f;  // seconds
constexpr int kCavities = 8;
constexpr int kCavityTicked = 2;

bool SmallScreen() { return gShowW <= 1024; }
// Picks one of two fixed layout values and does not interpolate: Sz(40, 20) is 20 at a width of
// 1024 and 40 at 1025.
int Sz(int large, int small) { return SmallScreen() ? small : large; }

QFont ViewFont(int large, int small) {
  QFont font(QString::fromLatin1(kFontFamily));
  font.setWeight(QFont::Normal);
  font.setPointSize(Sz(large, small));
  return font;
}

// One device pixel wide whatever the painter's scale.
QPen LinePen(const QColor& colour) {
  QPen pen(colour);
  pen.setWidth(0);
  pen.setCosmetic(true);
  return pen;
}

// A state other than Resampling and Stopped reads as detecting. RunColour has the same cases, so a
// new state needs an entry in both.
QString RunText(int runState) {
  switch (runState) {
    case RunState::Resampling: return LanStr(kResamplingEntry);
    case RunState::Stopped: return LanStr(kStoppingEntry);
    default: return LanStr(kDetectingEntry);
  }
}

QColor RunColour(int runState) {
  switch (runState) {
    case RunState::Resampling: return ViewColours::kCyan;
    case RunState::Stopped: return ViewColours::kRed;
    default: return ViewColours::kGreen;
  }
}

// The upper bound is applied last, so it wins if lo is greater than hi: ClampInt(-3, 0, 7) is 0
// and ClampInt(4, 0, -1) is -1.
int ClampInt(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// The first point of an ROI's shape (rectangle and circle: corner 1), image pixels.
QPoint FirstPoint(const CammerSingleton& block, int d, int r) {
  // The kind decides which of the parallel shape arrays is read for this ROI. A polygon without
  // points and an unknown kind both give (0, 0), so pts[0] is read only when a point exists.
  switch (block.kind[d][r]) {
    case RoiKind::Rect: return QPoint(block.rect[d][r].x1, block.rect[d][r].y1);
    case RoiKind::Circle: return QPoint(block.circle[d][r].x1, block.circle[d][r].y1);
    case RoiKind::Polygon:
      return block.poly[d][r].count > 0
                 ? QPoint(block.poly[d][r].pts[0].x, block.poly[d][r].pts[0].y)
                 : QPoint();
    default: return QPoint();
  }
}

void DrawShape(QPainter& painter, const CammerSingleton& block, int d, int r) {
  switch (block.kind[d][r]) {
    case RoiKind::Rect: block.rect[d][r].Draw(painter); break;
    case RoiKind::Circle: block.circle[d][r].Draw(painter); break;
    case RoiKind::Polygon: block.poly[d][r].Draw(painter); break;
    default: break;
  }
}

// Full-screen view pixel of an image point.
QPoint ToScreen(QPoint p) {
  // Fractions are cut off, not rounded: with a factor of 0.5, image column 301 becomes 150.
  return QPoint(int(float(p.x()) * gShowAW), int(float(p.y()) * gShowAH));
}

}  // namespace

// ---- pixel marks -------------------------------------------------------------------------

void CammerWidget::restoreMarks() {
  // Puts the unmarked frame back under the spans that markPixels recorded. Without both buffers
  // there is nothing to copy between, so the list is dropped.
  if (marked_.empty() || !pDisplayRGBA || !pViewFrame) {
    marked_.clear();
    return;
  }
  const std::size_t w = std::size_t(gImageW);
  for (const MarkSpan& s : marked_) {
    // An index in pixels, not bytes: with a width of 640, row 2 and column 10 give 1290, which is
    // byte 5160 of the display buffer.
    const std::size_t at = std::size_t(s.y) * w + std::size_t(s.x0);
    // x1 is the last column of the span, hence the extra one.
    const int n = s.x1 - s.x0 + 1;
    // A colour frame already has four bytes per pixel and is copied as it is. A grey frame has
    // one, so its offset is not multiplied and each byte is expanded to a display pixel.
    if (gisColor) std::memcpy(pDisplayRGBA + 4 * at, pViewFrame + 4 * at, std::size_t(n) * 4);
    else Gray2RGBA(pViewFrame + at, reinterpret_cast<int*>(pDisplayRGBA) + at, n, 1);
  }
  marked_.clear();
  pictureStale_ = true;
}

// Colours each pixel inside the rectangles whose byte in plane is not zero. The plane holds one
// byte per pixel in rows of gImageW. Spans are appended to marked_, so several calls in one paint
// add up and the next restoreMarks undoes them together.
void CammerWidget::markPixels(const std::vector<QRect>& rects, const uchar* plane, quint32 colour) {
  if (!plane || !pDisplayRGBA || rects.empty()) return;
  const QRect image(0, 0, gImageW, gImageH);
  std::vector<QRect> inside;
  inside.reserve(rects.size());
  // The limits start crossed, so the row loop does not run if no rectangle is left after clipping.
  int top = gImageH, bottom = -1;
  for (const QRect& r : rects) {
    // QRect's right and bottom are inclusive, so after this intersection they can be used directly
    // as the last column and row.
    const QRect c = r & image;
    if (c.isEmpty()) continue;
    inside.push_back(c);
    top = std::min(top, c.top());
    bottom = std::max(bottom, c.bottom());
  }
  auto* out = reinterpret_cast<quint32*>(pDisplayRGBA);
  const std::size_t w = std::size_t(gImageW);
  std::vector<std::pair<int, int>> spans;
  for (int y = top; y <= bottom; ++y) {
    // The union of the rectangles' spans on this row.
    spans.clear();
    for (const QRect& c : inside)
      if (y >= c.top() && y <= c.bottom()) spans.emplace_back(c.left(), c.right());
    if (spans.empty()) continue;
    // Sorted by left edge, the spans can be joined in one pass. (5,9), (10,14), (12,13), (20,25)
    // become (5,14), (20,25), so overlapping ROIs do not have their shared pixels scanned or
    // restored twice.
    std::sort(spans.begin(), spans.end());
    std::size_t merged = 0;
    for (std::size_t i = 1; i < spans.size(); ++i) {
      // The extra one also joins spans that merely touch, such as 5 to 9 and 10 to 14.
      if (spans[i].first <= spans[merged].second + 1)
        spans[merged].second = std::max(spans[merged].second, spans[i].second);
      else spans[++merged] = spans[i];
    }
    // merged is the index of the last span kept, so the count is one more.
    spans.resize(merged + 1);
    const uchar* row = plane + std::size_t(y) * w;
    quint32* dst = out + std::size_t(y) * w;
    for (const auto& [x0, x1] : spans) {
      bool any = false;
      int x = x0;
      while (x <= x1) {
        // Runs of unset bytes are skipped eight at a time.
        if (x + 8 <= x1 + 1) {
          // Eight bytes are read only if they all lie within the span: from x = 0 that needs x1 of
          // at least 7. memcpy is used because row + x need not be aligned for a 64-bit read.
          quint64 eight;
          std::memcpy(&eight, row + x, sizeof eight);
          if (eight == 0) {
            x += 8;
            continue;
          }
        }
        // Reached when the eight bytes are not all zero, or when fewer than eight are left. x then
        // moves by one and the block test is tried again from there.
        if (row[x]) {
          dst[x] = colour;
          any = true;
        }
        ++x;
      }
      if (any) {
        // The whole span is recorded, not the single pixels. A span without a mark is left out, so
        // it costs no restoring and does not make the picture stale.
        marked_.push_back(MarkSpan{y, x0, x1});
        pictureStale_ = true;
      }
    }
  }
}

// ---- painting ------------------------------------------------------------------------------

void CammerWidget::paintEvent(QPaintEvent*) {
  notePainted();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (!pWin) {
    // A view outside a window (buffer tests) shows its picture alone.
    if (displayReady()) {
      restoreMarks();
      drawPicture(painter);
    } else {
      painter.fillRect(rect(), Qt::black);
    }
    return;
  }
  painter.setFont(ViewFont(45, 20));
  // The live image and the template both end in paintLive, which tells them apart by gSource
  // again.
  switch (gSource) {
    case PictureSource::OkRecord:
    case PictureSource::NgRecord: paintRecord(painter); break;
    case PictureSource::RecentNg: paintRecentNg(painter); break;
    default: paintLive(painter); break;
  }
}

void CammerWidget::paintRecord(QPainter& painter) {
  // The page may be null, so each value in the line below has a fallback: camera 0, count 0,
  // position 1 and an empty name.
  const DrawROIWidget* page = pWin->AreaPage();
  if (page && page->recordCount > 0 && !page->recordImage.isNull())
    painter.drawImage(rect(), page->recordImage);
  else painter.fillRect(rect(), Qt::black);
  painter.setFont(ViewFont(45, 20));
  painter.setPen(ViewColours::kGreen);
  // All values go in through a single arg call, so a percent sign with a digit in the record name
  // is not taken for a placeholder.
  const QString line =
      LanStr(kRecordLineEntry)
          .arg(QString::number(page ? page->recordCamera + 1 : 0), DetectionName(editDetection()),
               LanStr(page && page->recordIsOk ? kOkRecordsEntry : kNgRecordsEntry),
               QString::number(page ? page->recordCount : 0),
               QString::number(page ? page->recordIndex + 1 : 1),
               page ? page->recordName : QString());
  painter.drawText(QPoint(5, Sz(40, 20)), line);
}

void CammerWidget::paintRecentNg(QPainter& painter) {
  if (displayReady()) {
    // Marks from an earlier live or template paint are still in the display buffer and would
    // otherwise show on this picture.
    restoreMarks();
    drawPicture(painter);
  } else {
    painter.fillRect(rect(), Qt::black);
  }
  const int d = editDetection();
  const int run = pWin->RunStateNow();
  painter.setFont(ViewFont(45, 20));
  painter.setPen(RunColour(run));
  painter.drawText(
      QPoint(5, Sz(40, 20)),
      LanStr(kCameraLineEntry).arg(QString::number(camIndex + 1), DetectionName(d), RunText(run)));
  painter.setFont(ViewFont(45, 16));
  painter.setPen(ViewColours::kGreen);
  // The position is shown counting from one, and the total is capped at kRecentNgFrames even if
  // the counter has gone beyond it.
  painter.drawText(QPoint(Sz(600, 320), Sz(40, 22)),
                   LanStr(kRecentNgLineEntry)
                       .arg(DetectionName(d), QString::number(recentNgIndex + 1),
                            QString::number(std::min<int>(recentNgCount[d], kRecentNgFrames))));
}

void CammerWidget::paintLive(QPainter& painter) {
  if (camIndex >= numCamera) return;  // a view not in use is not painted
  if (!displayReady()) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  // Each paint starts from the unmarked frame and sets its marks anew. This is what lets marks
  // vanish again when blinkState changes.
  restoreMarks();
  const int source = gSource;
  const int screen = pWin->ScreenState();
  const int run = pWin->RunStateNow();
  const bool onTemplate = source == PictureSource::Template;
  const bool alarmLive = screen == DisplayState::Alarm && source == PictureSource::LiveImage;
  // On the template the edited block and the edited detection are shown, otherwise the live block
  // and the window's current detection. The latter is clamped because it indexes the per-detection
  // arrays below.
  const CammerSingleton* block = onTemplate ? pEditData : pLiveData;
  const int d =
      onTemplate ? editDetection() : ClampInt(pWin->CurrentDetection(), 0, kMaxDetections - 1);
  // Without a block the count is 0, so the ROI loops below do not run and block is not
  // dereferenced there.
  const int count = block ? ClampInt(block->roiCount[d], 0, kMaxRois) : 0;
  const bool selection = onTemplate && validEditRoi(d, selROI);
  const ViewScales scales = pWin->Scales();
  static const WizardPara kNoSettings;
  // The defaults stand in while gpWPara is null, so settings can be read below without a check.
  const WizardPara& settings = gpWPara ? *gpWPara : kNoSettings;

  // Pixel marks, straight into the display buffer inside the ROI rectangles.
  if (count > 0) {
    std::vector<QRect> all, failed;
    for (int r = 0; r < count; ++r) {
      // A rectangle is added for each ROI, even an empty one, so that all[r] belongs to ROI r and
      // all[selROI] finds the selected one. failed has no such match.
      all.push_back(RoiImageRect(*block, d, r));
      if (!isRoiOK[d][r]) failed.push_back(all.back());
    }
    // The marks go into the display buffer, which must hold the frame first.
    const bool marks = (alarmLive && (blinkState == 1 || blinkState == 2)) || onTemplate ||
                       (isShowTest && selection);
    if (marks) prepareDisplay();
    // In the alarm review, blink state 1 shows the defect pixels of failed ROIs and state 2 the
    // ignored points of all ROIs. Other states leave the picture unmarked. On the template the
    // ignored points do not blink.
    if (alarmLive && blinkState == 1) markPixels(failed, pDiffImage, ViewColours::kDefectMark);
    if ((alarmLive && blinkState == 2) || onTemplate)
      markPixels(all, pIgnoreMask[d], ViewColours::kIgnoreMark);
    if (isShowTest && selection) markPixels({all[selROI]}, pDiffImage, ViewColours::kIgnoreMark);
  }
  // The marks are part of the buffer, so they must be set before this call. What follows is
  // painted on top of the picture.
  drawPicture(painter);

  // The template and the result screen always get the overlay. The live screen needs
  // showRoiRealtime for it, and the alarm screen needs the live image as source or the new user
  // mode.
  const bool overlay = (screen == DisplayState::Live && (settings.showRoiRealtime || onTemplate)) ||
                       screen == DisplayState::Result || onTemplate ||
                       (screen == DisplayState::Alarm &&
                        (source == PictureSource::LiveImage || pWin->NewUserModeOn()));
  QString selectedLabel;
  if (overlay) {
    painter.setFont(ViewFont(45, 22));
    if (screen == DisplayState::Live) painter.setPen(ViewColours::kDarkBlue);
    if (screen == DisplayState::Result || source == PictureSource::LiveImage) {
      painter.setPen(isCamOK ? ViewColours::kGreen : ViewColours::kRed);
      painter.drawText(QPoint(Sz(5, 15), Sz(85, 70)),
                       isCamOK ? QStringLiteral("OK") : QStringLiteral("NG"));
    }
    // No pen is set here: the text takes the green or red of the verdict if one was drawn,
    // otherwise the pen set before it.
    painter.drawText(QPoint(Sz(1450, 620), Sz(40, 22)), LanStr(kMeanGreyEntry).arg(meanGray));
    painter.setFont(ViewFont(30, 14));
    if (onTemplate) {
      // Legend of the size marks in the bottom-left corner.
      const int h = Sz(25, 20), w = Sz(150, 100), gap = Sz(15, 10);
      // Measured from the bottom edge. On a large screen with a height of 800 the rows start at
      // 720 and, after 25 plus a gap of 15, at 760.
      const int y0 = height() - Sz(80, 50);
      const struct {
        int entry;
        const QColor& colour;
        int top;
      } rows[2] = {{kMinSizeEntry, ViewColours::kBlue, y0},
                   {kAreaEntry, ViewColours::kAlarmArea, y0 + h + gap}};
      for (const auto& row : rows) {
        painter.setPen(row.colour);
        // Built from two inclusive corners, the text ends at column w + 9, just before the colour
        // square at w + 10.
        painter.drawText(QRect(QPoint(10, row.top), QPoint(w + 9, row.top + h - 1)),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("%1 :").arg(LanStr(row.entry)));
        painter.fillRect(QRect(w + 10, row.top, h, h), row.colour);
      }
    }

    for (int r = 0; r < count; ++r) {
      const int func = block->func[d][r];
      if (func == RoiFunction::Position && !onTemplate) continue;
      // With a selection only the selected ROI is drawn, except in move mode 2, where the others
      // stay visible.
      if (selection && moveMode != 2 && r != selROI) continue;
      const QRect box = RoiImageRect(*block, d, r);

      // Size marks of a defect ROI: the filter size and the alarm area as squares.
      if (onTemplate && func == RoiFunction::Defect && (!selection || r == selROI) &&
          !box.isEmpty()) {
        const int cx = (box.left() + box.right()) / 2;
        const int cy = (box.top() + box.bottom()) / 2;
        // A quarter of the width puts the two marks left and right of the centre: a box from 100
        // to 300 gives columns 150 and 250.
        const int q = (box.right() - box.left()) / 4;
        const bool detail = settings.enableDisplayDetail != 0;
        // With detail on, the limits come from the ROI itself, otherwise from the common settings.
        const int filter = detail ? block->minWH[d][r] : settings.minimumSize;
        // Negative areas become 0, since the root of a negative number is not a number and cannot
        // be converted to int. An area of 400 gives a side of 20.
        const int alarm = std::max(0, detail ? block->area[d][r] : settings.minimumArea);
        const int alarmSide = int(std::sqrt(double(alarm)));
        const QPoint filterCentre(int(float(cx - q) * gShowAW), int(float(cy) * gShowAH));
        const QPoint alarmCentre(int(float(cx + q) * gShowAW), int(float(cy) * gShowAH));
        painter.setPen(LinePen(ViewColours::kBlue));
        painter.drawRect(
            QRect(filterCentre.x() - filter / 2, filterCentre.y() - filter / 2, filter, filter));
        painter.setPen(LinePen(ViewColours::kAlarmArea));
        painter.drawRect(QRect(alarmCentre.x() - alarmSide / 2, alarmCentre.y() - alarmSide / 2,
                               alarmSide, alarmSide));
      }

      // An ROI counts as failed only while the camera's verdict is NG too, so a leftover isRoiOK
      // entry does not turn it red on an OK result.
      const bool roiNg = !isCamOK && !isRoiOK[d][r];
      // Defect boxes of a failed ROI in the alarm review.
      if (alarmLive && roiNg) {
        painter.save();
        painter.scale(scales.scaleX, scales.scaleY);
        painter.setPen(LinePen(ViewColours::kRed));
        // Entry 0 holds no box: its left field is the number of boxes, which start at entry 1. The
        // clamp keeps the index inside the array.
        const int boxes = ClampInt(defectBox[d][r][0].left, 0, kDefectBoxes - 1);
        for (int b = 1; b <= boxes; ++b) {
          const DefectBox& k = defectBox[d][r][b];
          const int l = ClampInt(k.left, 0, gImageW), t = ClampInt(k.top, 0, gImageH);
          const int rt = ClampInt(k.right, 0, gImageW), bt = ClampInt(k.bottom, 0, gImageH);
          // A box lying wholly outside the image collapses to zero width or height in the clamping
          // and is skipped. One from -5 to 20 is drawn from 0 to 20.
          if (rt > l && bt > t) painter.drawRect(QRect(l, t, rt - l, bt - t));
        }
        painter.restore();
      }

      // Outline.
      const QColor& colour = screen == DisplayState::Live
                                 ? ViewColours::kDarkBlue
                                 : (roiNg ? ViewColours::kRed : ViewColours::kGreen);
      // Also used for the label further down, so outline and text have the same colour.
      const QPen pen = LinePen(colour);
      painter.save();
      painter.scale(scales.scaleX, scales.scaleY);
      painter.setPen(pen);
      DrawShape(painter, *block, d, r);
      painter.restore();
      const RePolygon& poly = block->poly[d][r];
      // editPart is checked against the clamped point count before it is used as an index into
      // pts.
      if (onTemplate && r == selROI && block->kind[d][r] == RoiKind::Polygon && editPart >= 0 &&
          editPart < ClampInt(poly.count, 0, kMaxPolygonPoints)) {
        const QPoint v = ToScreen(QPoint(poly.pts[editPart].x, poly.pts[editPart].y));
        painter.save();
        painter.scale(scales.zoomX, scales.zoomY);
        painter.setPen(LinePen(ViewColours::kCyan));
        painter.drawEllipse(QRect(QPoint(v.x() - 5, v.y() - 5), QPoint(v.x() + 4, v.y() + 4)));
        painter.restore();
      }

      // Label: number, limit and value.
      const QString label =
          ResultRoiLabel(r + 1, func, block->sensitivity[d][r], block->area[d][r], roiValue[d][r],
                         count, settings.enableDisplayDetail != 0, settings.minimumArea);
      // With a selection no label is drawn beside any shape, not even for the other ROIs shown in
      // move mode 2.
      if (selection) {
        if (r == selROI) selectedLabel = label;  // shown in the template line
        continue;
      }
      const QPoint at = ToScreen(FirstPoint(*block, d, r));
      painter.save();
      painter.scale(scales.zoomX, scales.zoomY);
      painter.setPen(pen);
      // The text box ends two pixels above the shape's first point: for y = 100 it covers rows 74
      // to 98.
      painter.drawText(QRect(QPoint(at.x(), at.y() - 26), QPoint(at.x() + 399, at.y() - 2)),
                       Qt::AlignLeft | Qt::AlignVCenter, label);
      painter.restore();
    }
  }

  // Status lines, in full-screen view pixels.
  painter.save();
  painter.scale(scales.zoomX, scales.zoomY);
  painter.setFont(ViewFont(45, 20));
  painter.setPen(RunColour(run));
  painter.drawText(
      QPoint(5, Sz(40, 20)),
      LanStr(kCameraLineEntry).arg(QString::number(camIndex + 1), DetectionName(d), RunText(run)));
  const float left = pWin->DelayLeft();
  if (left > kCountdownShownAbove) {
    painter.setFont(ViewFont(45, 14));
    // Three significant digits, so 1.2345 shows two decimals and 12.345 only one. The pen is still
    // the run state's colour.
    painter.drawText(QPoint(Sz(525, 270), Sz(40, 20)), QString::number(double(left), 'g', 3));
  }
  painter.setFont(ViewFont(40, 16));
  painter.setPen(ViewColours::kGreen);
  const int lineY = Sz(40, 22);
  if (onTemplate) {
    painter.drawText(QPoint(Sz(850, 320), lineY),
                     LanStr(kTemplateLineEntry)
                         .arg(QString::number(curTemplate + 1), QString::number(templateCount[d]),
                              selectedLabel));
    painter.drawText(QPoint(5, Sz(85, 43)), gTempTime);
  } else {
    // This index reads the per-camera counters, so it is kept inside their range.
    const int camera = ClampInt(camIndex, 0, kMaxCameras - 1);
    painter.drawText(QPoint(Sz(750, 320), lineY),
                     LanStr(kCounterLineEntry)
                         .arg(QString::number(gFailNum[camera]), QString::number(gAllNum[camera]),
                              QString::number(pWin->FramesPerSecond(camera))));
    if (!SmallScreen() && settings.showCavityNo && screen != DisplayState::AreaEdit && pLiveData) {
      // The cavities ticked for the mould detection: "1#, 3#, ...".
      painter.drawText(QPoint(177, 85), LanStr(kCavityTitleEntry));
      int x = 352;
      bool first = true;
      for (int i = 1; i <= kCavities; ++i) {
        // Row 1 is read whichever detection is current, and the index is one less than the number
        // shown.
        if (pLiveData->cavity[1][i - 1] != kCavityTicked) continue;
        if (!first) {
          painter.drawText(QPoint(x, 85), QStringLiteral(","));
          // The comma takes 10 pixels and each number 60. With cavities 1 and 3 ticked, the first
          // stands at 352, the comma at 412 and the second at 422.
          x += 10;
        }
        painter.drawText(QPoint(x, 85), LanStr(kCavityNumberEntry).arg(i));
        x += 60;
        first = false;
      }
    }
  }
  painter.restore();

  // The shape under the finger, in image pixels.
  if (mouseAction == MouseAction::Draw) {
    painter.save();
    painter.scale(scales.scaleX, scales.scaleY);
    painter.setPen(LinePen(ViewColours::kGreen));
    const int tool = toolChoice();
    // A line needs at least two points. The polyline stays open, as nothing joins the last point
    // to the first.
    if (tool == DrawTool::Polygon && polyCount >= 2)
      painter.drawPolyline(polyPts, std::min(polyCount, kMaxPolygonPoints));
    else if (tool == DrawTool::Rect) workRect.Draw(painter);
    else if (tool == DrawTool::Circle) workCircle.Draw(painter);
    painter.restore();
  }
}
