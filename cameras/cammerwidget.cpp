/*
 * Builds one camera's view, feeds its buffers to the camera driver and turns view frames into a
 * painted picture. The constructor allocates the buffers, hands them to the driver through target,
 * opens the camera and starts it only once buildDetection has succeeded; CompleteView runs that
 * same build later for a partial view. A new frame sets two stale flags, RequestRepaint limits how
 * often a paint follows, and drawPicture converts just what is stale. Slider slots write to the
 * edit block and rerun the test, while CopyPara duplicates live ROI sets between detections.
 */
#include "cameras/cammerwidget.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include "widgets/checkbox.h"

#include <glog/logging.h>

#include <algorithm>
#include <cstring>

#include "cameras/bitmap32.h"
#include "cameras/cameraviewhost.h"
#include "cameras/framecopy.h"
#include "cameras/repaintqueue.h"
#include "cameras/resultimage.h"
#include "core/atomicfile.h"
#include "core/globals.h"
#include "core/windowstates.h"
#include "core/wizardpara.h"
#include "detection/cammerrecong.h"
#include "detection/cammersingleton.h"
#include "detection/roitypes.h"
#include "network/network.h"
#include "platform/supportlib/pixelconvert.h"

namespace {

constexpr int kAlarmBlinkMs = 1000;
constexpr int kDrawHintMs = 3000;
constexpr double kDefaultRefreshHz = 60.0;

// The clock of the repaint periods, common to every view.
qint64 PaceClockNs() {
  // Started at the first call and never restarted, so the period numbers derived from it do not
  // run backwards.
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock.nsecsElapsed();
}

// One refresh period of the screen the widget is on (60 Hz when the screen
// does not say), at least 1 ms.
qint64 RefreshPeriodNs(const QWidget& widget) {
  const QScreen* screen = widget.screen();
  const double hz =
      screen && screen->refreshRate() >= 1.0 ? screen->refreshRate() : kDefaultRefreshHz;
  // At 60 Hz this gives 16,666,666 ns. The lower limit also keeps the divisions by the period in
  // RequestRepaint and notePainted away from zero.
  return std::max<qint64>(1000000, qint64(1e9 / hz));
}

// Copies the pixel rows of an image into a frame without row gaps
// (rowBytes per row); an image's rows are padded to 4 bytes.
void CopyImageRows(const QImage& image, uchar* frame, std::size_t rowBytes) {
  // The source steps by its padded row length and the frame by rowBytes: a grey image 1001 pixels
  // wide has rows of 1004 bytes, of which 1001 are copied.
  CopyPlaneRows(frame, rowBytes, image.constBits(), std::size_t(image.bytesPerLine()), rowBytes,
                image.height());
}

// Announces a bitmap the view wrote to the platform (path made absolute).
void AnnounceBitmap(const QString& path) {
  if (CNT_Net::MaySend(true)) gpNet->CNT_SendTempPic(QFileInfo(path).absoluteFilePath());
}

}  // namespace

bool CammerWidget::SaveFrame(const uchar* frame, bool colour, const QString& path) {
  // Colour frames keep their 32-bit pixels (Qt's writer would store 24 bits).
  bool written = false;
  if (colour) {
    const QByteArray bytes = EncodeBitmap32(frame, gImageW, gImageH);
    written = !bytes.isEmpty() && WriteFileAtomically(path, bytes);
  } else {
    const QImage image = FrameToImage(frame, gImageW, gImageH, false);
    // The image is null when the frame could not be wrapped; nothing is written then and the old
    // file stays.
    written = !image.isNull() && WriteImageAtomically(path, image);
  }
  if (!written) {
    LOG(INFO) << "camera view: " << path.toStdString() << " not written, not announced";
    return false;
  }
  AnnounceBitmap(path);
  return true;
}

QString CammerWidget::TemplateFolder(int camIndex, int d) {
  // The two numbers stand side by side without a separator: camera index 0 with detection 2 gives
  // "./cammer13".
  return QStringLiteral("./cammer%1%2").arg(camIndex + 1).arg(d + 1);
}

QString CammerWidget::TemplateFile(int camIndex, int d, int slot) {
  return TemplateFolder(camIndex, d) + QStringLiteral("/template%1.bmp").arg(slot);
}

QString CammerWidget::IgnorePointFile(int camIndex, int d) {
  return TemplateFolder(camIndex, d) + QStringLiteral("/ignorepoint.bmp");
}

CammerWidget::CammerWidget(CameraViewHost* window, int index)
    : QWidget(window ? window->ViewParent() : nullptr),
      CameraDevice(index),
      CameraViewData(index),
      pWin(window) {
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setAttribute(Qt::WA_OpaquePaintEvent);  // every paint covers the whole view
  hide();
  // This hook calls update() directly and so bypasses the pacing of RequestRepaint.
  requestRepaint = [this] { update(); };
  repaintTimer_ = new QTimer(this);
  repaintTimer_->setSingleShot(true);
  // Qt's default coarse timer may be off by some percent, which could move a paint into the wrong
  // refresh period.
  repaintTimer_->setTimerType(Qt::PreciseTimer);
  connect(repaintTimer_, &QTimer::timeout, this, [this] { RepaintQueue::Views().Request(this); });

  // The buffers must exist before target is filled, and target must be filled before CameraOpen,
  // because the driver writes through these pointers.
  allocateViewBuffers();
  target.grabBuffer = pGrabBuf;
  target.ispBuffer = pIspBuf;
  target.rgbaBuffer = pRgbaBuf;
  target.openFlag = pWin ? pWin->CameraOpenFlag(index) : nullptr;
  target.disconnected = pWin ? pWin->CameraDisconnectedFlag() : nullptr;
  target.threadParent = this;
  selROI = -1;
  lastSelROI = -1;
  meanGray = 0;

  CameraOpen();
  if (isOpen()) ++numCamera;
  // View 0 goes on without a camera, so that one view with detection data exists even when nothing
  // is connected.
  if (!isOpen() && camIndex > 0) return;  // partial until CompleteView

  // If the build fails, an opened camera stays open but is not started; the destructor closes it.
  if (!buildDetection()) return;
  CameraStart();
  if (gpWPara && gpWPara->videoType == CameraImage && isOpen() && gpWPara->cntNetEnable != 0 &&
      gpNet && gpNet->isOpen) {
    // From here on the platform reads the display buffer as video. sharesDisplay_ makes
    // drawPicture refresh that buffer for each new frame instead of taking the shorter grey path.
    gpNet->CNT_AddUseMemory(camIndex, gImageW, gImageH, pDisplayRGBA);
    sharesDisplay_ = true;
  }
}

CammerWidget::~CammerWidget() {
  // The grab thread writes the buffers below: it ends before they do.
  if (isOpen()) {
    CameraStop();
    CameraClose();
  }
}

uchar* CammerWidget::ownBuffer(ZeroedPages* slot, qint64 bytes, const char* what) {
  if (bytes <= 0) {
    LOG(INFO) << "camera " << camIndex + 1 << ": no image geometry for " << what;
    return nullptr;
  }
  *slot = ZeroedPages(std::size_t(bytes));
  if (!*slot)
    LOG(INFO) << "camera " << camIndex + 1 << ": out of memory for " << what << " (" << bytes
              << " bytes)";
  return slot->data();
}

bool CammerWidget::allocateViewBuffers() {
  bool ok = AllocateFrames();
  // Widening before the multiplication keeps the byte counts from overflowing an int; ownBuffer
  // then rejects a zero or negative size.
  const qint64 pixels = qint64(gImageW) * qint64(gImageH);
  pIspBuf = ownBuffer(&isp_, 4 * pixels, "the ISP buffer");
  if (gisColor) pRgbaBuf = ownBuffer(&rgba_, qint64(gColorLen), "the RGBA buffer");
  pDisplayRGBA = ownBuffer(&display_, 4 * pixels, "the display buffer");
  // The image wraps the buffer without copying, so whatever is written to pDisplayRGBA shows at
  // the next draw, and the buffer must outlive the image.
  if (pDisplayRGBA)
    displayImage = QImage(pDisplayRGBA, gImageW, gImageH, 4 * gImageW, QImage::Format_RGB32);
  // Every buffer is tried before the result is formed, so the log names each one that failed; the
  // RGBA buffer is demanded in colour mode only.
  ok = ok && pIspBuf && (!gisColor || pRgbaBuf) && pDisplayRGBA;
  if (!ok) LOG(INFO) << "camera " << camIndex + 1 << ": the view's frame buffers are incomplete";
  return ok;
}

bool CammerWidget::buildDetection() {
  if (complete_) return true;
  if (!AllocateDetection()) {
    LOG(INFO) << "camera " << camIndex + 1
              << ": the detection data do not fit in memory; the view stays out of use";
    return false;
  }
  mouseAction = MouseAction::None;
  hitHandle = -1;
  isPolyDrag = isShapeDrag = isTouchDown = false;
  polyCount = 0;
  createPanel();
  isCamOK = true;
  blinkState = 0;
  for (bool& pending : isResamplePending) pending = false;
  // Templates, and the ignore bitmaps further down, are loaded before CreateDetection builds the
  // engine.
  for (int d = 0; d < kMaxDetections; ++d) loadTemplates(d);
  recentNgIndex = 0;
  for (int d = 0; d < kMaxDetections; ++d) {
    recentNgCount[d] = 0;
    isSkipReCheck[d] = false;
  }
  LoadIgnorePoint();
  if (!CreateDetection()) {
    LOG(INFO) << "camera " << camIndex + 1 << ": the ROI data or the engine could not be built";
    return false;
  }
  pAlarmTimer = new QTimer(this);
  // The timer is only prepared here; it does not run until it is started elsewhere, and
  // TimerShowAlarm stops it again.
  pAlarmTimer->setInterval(kAlarmBlinkMs);
  connect(pAlarmTimer, &QTimer::timeout, this, &CammerWidget::TimerShowAlarm);
  moveMode = 0;
  isParaShow = false;
  // Set as the last step, so a build that failed at any point above leaves the view incomplete.
  complete_ = true;
  return true;
}

bool CammerWidget::CompleteView() {
  if (complete_) return true;
  // The build does not allocate these two frames, so a view that failed to get them in its
  // constructor cannot be rescued here.
  if (!pGrabBuf || !pViewFrame) {
    LOG(INFO) << "camera " << camIndex + 1 << ": view without frame buffers cannot be completed";
    return false;
  }
  return buildDetection();
}

void CammerWidget::loadTemplates(int d) {
  templateCount[d] = 0;
  const std::size_t rowBytes = std::size_t(gImageW) * (gisColor ? 4 : 1);
  for (int j = 0; j < gTempNum; ++j) {
    pTemplateValid[d][j] = 0;  // a rejected file leaves the slot empty (zero when first used)
    const QString path = TemplateFile(camIndex, d, j);
    if (!QFileInfo::exists(path)) continue;
    const QImage image(path);
    // The last test compares sizes in bits and so rejects a wrong pixel depth: in colour, 100 x
    // 100 pixels at 32 bits are 320,000 bits, which is 8 times a gColorLen of 40,000, while a
    // 24-bit file has 240,000.
    if (image.isNull() || image.width() != gImageW || image.height() != gImageH ||
        qint64(image.depth()) * image.width() * image.height() != 8 * qint64(gColorLen))
      continue;
    uchar* slot = TemplateSlot(d, j);
    if (!slot) continue;  // out of memory: logged
    CopyImageRows(image, slot, rowBytes);
    // The slot is marked valid only after its pixels are in place.
    pTemplateValid[d][j] = 1;
    ++templateCount[d];
  }
  if (pTemplateValid[d][0] != 1) UseDefaultTemplate(d);  // drawn when first used
}

void CammerWidget::LoadIgnorePoint() {
  for (int d = 0; d < kMaxDetections; ++d) {
    const QImage image(IgnorePointFile(camIndex, d));
    if (image.isNull() || image.width() != gImageW || image.height() != gImageH) {
      // This also drops an older bitmap when its file has gone or no longer fits the image size,
      // so a reload never keeps outdated points.
      ClearIgnoreBitmap(d);  // no ignored point
      continue;
    }
    uchar* mask = IgnoreBitmap(d);
    if (!mask) continue;  // out of memory: logged
    if (image.depth() == 8) {
      CopyImageRows(image, mask, std::size_t(gImageW));
      continue;
    }
    // Another depth: the first gImageLen bytes of its pixel data.
    const std::size_t have = std::min<std::size_t>(std::size_t(image.sizeInBytes()), gImageLen);
    // An image with fewer bytes than the mask fills just its start: a 1-bit image of 1000 x 800
    // has 128-byte rows, 102,400 bytes in all, and the remaining 697,600 mask bytes become zero,
    // meaning not ignored.
    std::memcpy(mask, image.constBits(), have);
    std::memset(mask + have, 0, std::size_t(gImageLen) - have);
  }
}

void CammerWidget::SaveIgnorePoint(int d) {
  // A detection without a bitmap has no ignored point: an all-zero one is
  // written (an untouched bitmap costs no memory).
  const uchar* mask = IgnoreBitmap(d);
  if (!mask) return;
  SaveFrame(mask, false, IgnorePointFile(camIndex, d));
}

void CammerWidget::SaveReTrainImage(int d) {
  if (!complete_ || d < 0 || d >= kMaxDetections) return;
  const std::size_t frame = std::size_t(gColorLen);
  // Pending work on the detection frame is finished first, because the next line overwrites that
  // frame.
  if (pRecong) pRecong->CompleteDetectFrame();  // nothing may turn into it afterwards
  std::memcpy(pDetectFrame, pCurFrame, frame);
  std::memcpy(pViewFrame, pDetectFrame, frame);
  ViewFrameChanged();
  uchar* slot0 = TemplateSlot(d, 0);
  // At this point the detection and view frames have already changed; only the template and its
  // file keep their old content.
  if (!slot0) return;  // out of memory: logged
  std::memcpy(slot0, pDetectFrame, frame);
  SaveFrame(slot0, gisColor != 0, TemplateFile(camIndex, d, 0));
}

void CammerWidget::SaveFailImage(int d, int kind) {
  // The result image is drawn in the display buffer: the next paint
  // converts the view frame again.
  displayStale_ = true;
  pictureStale_ = true;
  SaveResultImage(*this, d, kind, pWin && pWin->IsSafetyDoorShot(), pDisplayRGBA);
}

void CammerWidget::UpdateFailImage(int d, int kind) {
  if (pWin && d >= 0 && d < kMaxDetections)
    CaptionResultImage(camIndex, d, kind, pWin->ResultImageState(camIndex, d));
}

// ---- ROI sets and masks -------------------------------------------------------------

namespace {

// Detections whose live masks CopyPara fills while sameParamsBothDetections is on.
bool FilledByCopyPara(int d) {
  if (!gpWPara || gpWPara->sameParamsBothDetections == 0) return false;
  switch (gpWPara->machineMode) {
    case Standard:
    case AutoParts: return gpWPara->detectEnabled[0] != 0 && (d % 2) == 1;
    case TwoColor:
    case Turntable: return d > 1;
    default: return false;
  }
}

}  // namespace

void CammerWidget::BackMask() {
  for (int d = 0; d < gDNum && d < kMaxDetections; ++d)
    for (int r = 0; r < kMaxRois; ++r) editMask[d][r] = liveMask[d][r];
}

void CammerWidget::RestorMask() {
  for (int d = 0; d < gDNum && d < kMaxDetections; ++d) {
    // A detection that takes its masks from CopyPara is left alone, since restoring the edit mask
    // would undo the copied one.
    if (FilledByCopyPara(d)) continue;
    for (int r = 0; r < kMaxRois; ++r) liveMask[d][r] = editMask[d][r];
  }
}

void CammerWidget::CopyPara() {
  if (!pLiveData || !gpWPara) return;
  CammerSingleton& live = *pLiveData;
  auto copy = [&](int a, int b) {
    // Entries of the target above the new count keep their old content; the count alone puts them
    // out of use.
    live.roiCount[b] = live.roiCount[a];
    for (int r = 0; r < live.roiCount[a] && r < kMaxRois; ++r) {
      // All three shape types are copied whatever the ROI's kind, and kind itself follows below.
      // The selected flag is cleared each time so that the copy does not appear as a second
      // selection.
      live.rect[b][r] = live.rect[a][r];
      live.rect[b][r].SetSelected(false);
      live.circle[b][r] = live.circle[a][r];
      live.circle[b][r].SetSelected(false);
      live.poly[b][r] = live.poly[a][r];
      live.poly[b][r].SetSelected(false);
      liveMask[b][r] = liveMask[a][r];
      live.kind[b][r] = live.kind[a][r];
      live.minWH[b][r] = live.minWH[a][r];
      live.sensitivity[b][r] = live.sensitivity[a][r];
      live.area[b][r] = live.area[a][r];
      live.func[b][r] = live.func[a][r];
    }
  };
  switch (gpWPara->machineMode) {
    case Standard:
    case AutoParts: copy(0, 1); break;
    case TwoColor:
    case Turntable:
      // Sources 0 and 1 and targets 2 and 3 do not overlap, so neither copy reads what the other
      // wrote.
      copy(1, 3);
      copy(0, 2);
      break;
    default: break;
  }
}

void CammerWidget::SetCheckBoxState(int row) {
  if (!pEditData || row < 0 || row >= kMaxDetections) return;
  // The cavity boxes store their check state as 0 or 2, so any nonzero value counts as ticked.
  for (int i = 0; i < 8; ++i)
    if (pCavityBox[i]) pCavityBox[i]->setChecked(pEditData->cavity[row][i] != 0);
}

void CammerWidget::ShowHideCheckBox(bool show) {
  for (CheckBox* box : pCavityBox)
    if (box) box->setVisible(show);
}

// ---- parameter panel -------------------------------------------------------------------

bool CammerWidget::selectedEditRoi(int* d, int* r) const {
  // pRecong is tested here because afterSliderChange uses it without a test of its own; slots must
  // return when this gives false.
  if (selROI < 0 || selROI >= kMaxRois || !pEditData || !pRecong) return false;
  *d = pWin ? pWin->EditDetection() : 0;
  *r = selROI;
  return *d >= 0 && *d < kMaxDetections;
}

void CammerWidget::afterSliderChange(int d, int r) {
  pRecong->RunTest(d, r);
  if (pWin) pWin->RestartDrawHint(kDrawHintMs);
}

void CammerWidget::SlotMinWH(int v) {
  int d = 0, r = 0;
  if (!selectedEditRoi(&d, &r)) return;
  qint32& minWH = pEditData->minWH[d][r];
  if (pEditData->func[d][r] == RoiFunction::Spot) {
    const int shift = isParaShow ? 8 : 0;  // grayMax in byte 1, grayMin in byte 0
    // Only the chosen byte is replaced. With 0x3C14 stored (grayMax 60, grayMin 20) and isParaShow
    // on, v = 100 gives 0x6414, so grayMin stays 20.
    minWH = qint32((quint32(minWH) & ~(0xFFu << shift)) | (quint32(v & 255) << shift));
  } else {
    minWH = v;
  }
  afterSliderChange(d, r);
}

void CammerWidget::SlotSensitivity(int v) {
  int d = 0, r = 0;
  if (!selectedEditRoi(&d, &r)) return;
  pEditData->sensitivity[d][r] = v;
  afterSliderChange(d, r);
}

void CammerWidget::SlotArea(int v) {
  int d = 0, r = 0;
  if (!selectedEditRoi(&d, &r)) return;
  pEditData->area[d][r] = v;
  afterSliderChange(d, r);
}

void CammerWidget::SlotOutN(int v) {
  // Groups are indexed by ROI alone, without a detection, so a change is accepted only while
  // detection 0 is edited. No test run follows, unlike the other sliders.
  if (!pEditData || selROI < 0 || selROI >= kMaxRois || (pWin && pWin->EditDetection() != 0))
    return;
  pEditData->outN[selROI] = v;
}

void CammerWidget::TimerShowAlarm() {
  // Once the camera is good again the timer stops itself, and the update below paints one last
  // time without the blinking marks.
  if (isCamOK) {
    blinkState = 0;
    if (pAlarmTimer) pAlarmTimer->stop();
  } else if (blinkState != 2) {
    blinkState = blinkState == 0 ? 1 : 0;
  }
  update();
}

// ---- painting ------------------------------------------------------------------------------

void CammerWidget::RequestRepaint() {
  if (repaintTimer_->isActive()) return;  // already due at the start of the next period
  const qint64 periodNs = RefreshPeriodNs(*this);
  const qint64 now = PaceClockNs();
  const qint64 period = now / periodNs;
  // paintedPeriod_ starts at -1, so a view that has never been painted is passed on at once.
  if (period != paintedPeriod_) {
    RepaintQueue::Views().Request(this);
    return;
  }
  const qint64 waitNs = (period + 1) * periodNs - now;
  // Rounding up keeps the timer from firing while the painted period still lasts. At 60 Hz and now
  // = 40,000,000 ns, period 2 ends at 49,999,998 ns; the wait of 9,999,998 ns becomes 10 ms.
  repaintTimer_->start(int((waitNs + 999999) / 1000000));
}

// Must use the same clock and period length as RequestRepaint, which compares its own period
// number with this one.
void CammerWidget::notePainted() { paintedPeriod_ = PaceClockNs() / RefreshPeriodNs(*this); }

bool CammerWidget::prepareDisplay() {
  if (!pDisplayRGBA || !pViewFrame || displayImage.isNull()) return false;
  if (!displayStale_) return true;
  // Colour frames already have four bytes per pixel and are copied; grey ones are expanded from
  // one byte to four.
  if (gisColor) std::memcpy(pDisplayRGBA, pViewFrame, std::size_t(gColorLen));
  else Gray2RGBA(pViewFrame, reinterpret_cast<int*>(pDisplayRGBA), gImageW, gImageH);
  displayStale_ = false;
  // A scaled picture made from the old buffer content is outdated now, even if the view frame
  // itself was already shown.
  pictureStale_ = true;
  marked_.clear();  // the marks went with the old picture
  ++displayConversions_;
  return true;
}

void CammerWidget::drawPicture(QPainter& painter) {
  const QSize source(gImageW, gImageH);
  if (gisColor || sharesDisplay_ || size() == source) {
    // Colour (copied, not converted), shared as video (converted anyway)
    // or unscaled (a plain copy): the display buffer is drawn as it is.
    prepareDisplay();
    painter.drawImage(rect(), displayImage);
    return;
  }
  // A resized view needs a new layout, and the kept picture must then be made again although no
  // new frame came.
  if (picture_.source() != source || picture_.target() != size()) {
    picture_.Layout(source, size());
    pictureStale_ = true;
  }
  // Marks live only in the display buffer, so the picture must come from there while marks exist.
  // A buffer that already holds the frame is used as well, which saves another pass over the grey
  // data.
  if (!marked_.empty() || !displayStale_) {
    prepareDisplay();
    if (pictureStale_) picture_.FromRgb32(pDisplayRGBA);
  } else if (pictureStale_) {
    // Grey without marks: the display buffer stays as it is (stale).
    picture_.FromGrey(pViewFrame);
    ++displayConversions_;
  }
  // In the grey path displayStale_ stays set, yet the next paint without a new frame skips both
  // branches because this flag is clear, and draws the kept picture.
  pictureStale_ = false;
  painter.drawImage(QPoint(0, 0), picture_.image());
}
