#include <QColor>
#include <QImage>
#include <QMutexLocker>
#include <QRect>
#include <QTest>

#include <cstring>
#include <memory>

#include "cameras/resultimage.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/savefailimage.h"
#include "core/windowstates.h"
#include "core/wizardpara.h"
#include "detection/cameraviewdata.h"
#include "detection/cammersingleton.h"
#include "detection/roitypes.h"

namespace {

constexpr int kW = 640;
constexpr int kH = 480;
constexpr int kGrey = 128;

// Copy of slot (camera 0, d, kind) as an image.
QImage Slot(int d, int kind) {
  QMutexLocker lock(pMutexSaveFail);
  QImage image(kW, kH, QImage::Format_RGB32);
  std::memcpy(image.bits(), gpFailImage[0][d][kind], std::size_t(gImageLen) * 4);
  return image;
}

void FillSlot(int d, int kind, QRgb colour) {
  QMutexLocker lock(pMutexSaveFail);
  auto* px = reinterpret_cast<QRgb*>(gpFailImage[0][d][kind]);
  for (int i = 0; i < gImageLen; ++i) px[i] = colour;
}

bool IsRed(QRgb p) { return qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90; }
bool IsGreen(QRgb p) { return qGreen(p) > 180 && qRed(p) < 90 && qBlue(p) < 90; }
bool IsFrame(QRgb p) { return p == qRgb(kGrey, kGrey, kGrey); }

// Pixels of the colour test within r.
int Count(const QImage& image, const QRect& r, bool (*test)(QRgb)) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += test(image.pixel(x, y)) ? 1 : 0;
  return n;
}

// The colour at (x, y) or one of its 8 neighbours (curves are rasterised
// to the nearest pixel).
bool Near(const QImage& image, int x, int y, bool (*test)(QRgb)) {
  return Count(image, QRect(x - 1, y - 1, 3, 3), test) > 0;
}

// Lowest row holding a pixel of the colour test within r, -1 for none.
int LowestRow(const QImage& image, const QRect& r, bool (*test)(QRgb)) {
  for (int y = r.bottom(); y >= r.top(); --y)
    if (Count(image, QRect(r.left(), y, r.width(), 1), test) > 0) return y;
  return -1;
}

}  // namespace

// Result images of a camera view: verdict, ROI outlines, defect boxes,
// labels, captions and the image-state moves, checked on the pixels of the
// image slot.
class TestResultImage : public QObject {
  Q_OBJECT

  std::unique_ptr<CameraViewData> view_;
  std::unique_ptr<CammerSingleton> block_;
  uchar* display_ = nullptr;
  std::unique_ptr<uchar[]> displayBuf_;

  void setRect(int r, int l, int t, int rt, int b, bool ok) {
    block_->kind[0][r] = RoiKind::Rect;
    block_->rect[0][r].SetCornerRect(QRect(QPoint(l, t), QPoint(rt, b)));
    block_->rect[0][r].setImageRect();
    view_->isRoiOK[0][r] = ok;
  }
  void addBox(int r, int l, int t, int rt, int b) {
    DefectBox* boxes = view_->defectBox[0][r];
    const int n = ++boxes[0].left;
    boxes[n] = DefectBox{l, t, rt, b};
  }

 private slots:
  void initTestCase() {
    CreateProcessMutexes();
    FillLanStr();
    gpWPara = new WizardPara;
  }

  void init() {
    gLan = 1;
    gShowW = 1920;
    gShowH = 1080;
    gImageW = kW;
    gImageH = kH;
    gImageLen = kW * kH;
    gisColor = 0;
    gColorLen = gImageLen;
    gTempNum = 1;
    gpWPara->enableDisplayDetail = 0;
    gpWPara->minimumArea = 7;
    QVERIFY(AllocateFailImageSlots(1));
    view_ = std::make_unique<CameraViewData>(0);
    QVERIFY(view_->AllocateDetection());
    block_ = std::make_unique<CammerSingleton>(0);
    view_->pLiveData = block_.get();
    std::memset(view_->pDetectFrame, kGrey, std::size_t(gImageLen));
    view_->pDetectFrame[460 * kW + 610] = 37;
    displayBuf_.reset(new uchar[std::size_t(gImageLen) * 4]());
    display_ = displayBuf_.get();

    // Detection 0: an OK rectangle (with boxes left over that must not be
    // drawn), an NG rectangle with three defect boxes, an NG circle and an
    // OK triangle.
    block_->roiCount[0] = 4;
    setRect(0, 100, 300, 200, 400, true);
    addBox(0, 120, 320, 140, 340);
    setRect(1, 300, 250, 450, 400, false);
    addBox(1, 310, 270, 330, 290);
    addBox(1, 350, 300, 370, 320);
    addBox(1, 400, 350, 420, 380);
    block_->kind[0][2] = RoiKind::Circle;
    block_->circle[0][2].SetCornerRect(QRect(QPoint(480, 110), QPoint(560, 190)));
    block_->circle[0][2].setImageRect();
    view_->isRoiOK[0][2] = false;
    const QPoint triangle[3] = {QPoint(50, 150), QPoint(150, 150), QPoint(100, 230)};
    block_->kind[0][3] = RoiKind::Polygon;
    block_->poly[0][3] = RePolygon(3, triangle);
    block_->poly[0][3].setImageRect();
  }

  void cleanup() {
    view_.reset();
    block_.reset();
    ReleaseFailImageSlots();
  }

  void verdict_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("door");
    QTest::newRow("NG") << 0 << false;
    QTest::newRow("OK") << 1 << false;
    QTest::newRow("NG, safety door") << 0 << true;
  }
  void verdict() {
    QFETCH(int, kind);
    QFETCH(bool, door);
    QVERIFY(SaveResultImage(*view_, 0, kind, door, display_));
    const QImage image = Slot(0, kind);
    auto* const verdictColour = kind ? IsGreen : IsRed;
    auto* const otherColour = kind ? IsRed : IsGreen;
    const QRect verdictBox(0, 40, 90, 42);  // above the baseline at 80
    QVERIFY(Count(image, verdictBox, verdictColour) > 30);
    QCOMPARE(Count(image, verdictBox, otherColour), 0);
    const QRect doorLine(5, 88, 90, 22);  // the line whose baseline is at 110
    QCOMPARE(Count(image, doorLine, verdictColour) > 30, door);
    // Grey frame expanded to 32-bit grey where nothing is drawn.
    QCOMPARE(image.pixel(610, 460), qRgb(37, 37, 37));
    QVERIFY(IsFrame(image.pixel(5, 470)));
  }

  void roisAndDefectBoxes() {
    QVERIFY(SaveResultImage(*view_, 0, 0, false, display_));
    const QImage image = Slot(0, 0);
    // OK rectangle: green outline, corners inclusive; its stale boxes are not drawn.
    QVERIFY(IsGreen(image.pixel(100, 350)));
    QVERIFY(IsGreen(image.pixel(200, 350)));
    QVERIFY(IsGreen(image.pixel(150, 400)));
    QVERIFY(IsFrame(image.pixel(201, 350)));
    QVERIFY(IsFrame(image.pixel(120, 330)));
    QCOMPARE(Count(image, QRect(101, 301, 99, 99), IsRed), 0);
    // NG rectangle: red outline and three red boxes, right and bottom exclusive.
    QVERIFY(IsRed(image.pixel(300, 325)));
    QVERIFY(IsRed(image.pixel(450, 325)));
    QVERIFY(IsRed(image.pixel(375, 400)));
    for (const QRect& box :
         {QRect(QPoint(310, 270), QPoint(330, 290)), QRect(QPoint(350, 300), QPoint(370, 320)),
          QRect(QPoint(400, 350), QPoint(420, 380))}) {
      const int cy = box.center().y();
      QVERIFY(IsRed(image.pixel(box.left(), cy)));
      QVERIFY(IsRed(image.pixel(box.right() - 1, cy)));
      QVERIFY(IsFrame(image.pixel(box.right(), cy)));
      QVERIFY(IsRed(image.pixel(box.center().x(), box.top())));
      QVERIFY(IsFrame(image.pixel(box.center().x(), box.bottom())));
      QVERIFY(IsFrame(image.pixel(box.center().x(), cy)));
    }
    // NG circle (centre 520, 150, radius 40) and OK triangle.
    QVERIFY(Near(image, 560, 150, IsRed));
    QVERIFY(Near(image, 520, 110, IsRed));
    QVERIFY(IsFrame(image.pixel(520, 150)));
    QVERIFY(Near(image, 100, 150, IsGreen));
    QVERIFY(Near(image, 50, 150, IsGreen));
    QVERIFY(IsFrame(image.pixel(100, 180)));
    // Labels just above each anchor, in the ROI's colour.
    QVERIFY(Count(image, QRect(300, 224, 200, 25), IsRed) > 20);    // NG rectangle
    QVERIFY(Count(image, QRect(100, 274, 190, 25), IsGreen) > 20);  // OK rectangle
    QVERIFY(Count(image, QRect(480, 84, 150, 25), IsRed) > 20);     // circle: top-left of its box
    QVERIFY(Count(image, QRect(50, 124, 190, 25), IsGreen) > 20);   // polygon: its first point
  }

  // The verdict baseline follows the screen, not the image.
  void verdictBaseline() {
    int lowest[2] = {};
    const int widths[2] = {1024, 1920};
    for (int i = 0; i < 2; ++i) {
      gShowW = widths[i];
      QCOMPARE(ResultVerdictBaseline(), i ? 80 : 70);
      QVERIFY(SaveResultImage(*view_, 0, 0, false, display_));
      lowest[i] = LowestRow(Slot(0, 0), QRect(0, 0, 95, 100), IsRed);
    }
    QVERIFY2(lowest[0] >= 64 && lowest[0] <= 70, qPrintable(QString::number(lowest[0])));
    QCOMPARE(lowest[1] - lowest[0], 10);
  }

  void labels_data() {
    QTest::addColumn<int>("func");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("detail");
    QTest::addColumn<QString>("label");
    // number 3, sensitivity 10, area 500, value 42, minimumArea 7
    QTest::newRow("spot") << int(RoiFunction::Spot) << 4 << false << "3: 10--500 / 42 ";
    QTest::newRow("defect, detail off") << int(RoiFunction::Defect) << 10 << false << "3: 7 / 42 ";
    QTest::newRow("defect, detail on") << int(RoiFunction::Defect) << 10 << true << "3: 500 / 42 ";
    QTest::newRow("black points, detail off")
        << int(RoiFunction::BlackPoints) << 10 << false << "3: 500 / 42 ";
    QTest::newRow("similarity") << int(RoiFunction::Similarity) << 2 << true << "3: 10 / 42 ";
    QTest::newRow("11 ROIs") << int(RoiFunction::Spot) << 11 << false << "3: 42";
  }
  void labels() {
    QFETCH(int, func);
    QFETCH(int, count);
    QFETCH(bool, detail);
    QFETCH(QString, label);
    QCOMPARE(ResultRoiLabel(3, func, 10, 500, 42, count, detail, 7), label);
  }

  void captions_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("next");
    QTest::addColumn<QString>("text");
    QTest::newRow("None") << int(ImageState::None) << int(ImageState::None) << QString();
    QTest::newRow("Pending") << int(ImageState::Pending) << int(ImageState::Pending) << QString();
    QTest::newRow("SaveOk") << int(ImageState::SaveOk) << int(ImageState::SaveOk) << QString();
    QTest::newRow("NgHeld") << int(ImageState::NgHeld) << int(ImageState::NgHeld) << QString();
    QTest::newRow("ReleasedNoDetect")
        << int(ImageState::ReleasedNoDetect) << int(ImageState::SaveNg)
        << "Alarm method:Don't Detect This";
    QTest::newRow("ReleasedAddTemplate")
        << int(ImageState::ReleasedAddTemplate) << int(ImageState::SaveNg)
        << "Alarm method:Add As Template";
    QTest::newRow("ReleasedToMould") << int(ImageState::ReleasedToMould) << int(ImageState::SaveNg)
                                     << "Alarm method:Re-detect switch to mold detection";
    QTest::newRow("ReChecking") << int(ImageState::ReChecking) << int(ImageState::ReCheckOk)
                                << "Alarm method:Re-detected";
    QTest::newRow("ReCheckOk") << int(ImageState::ReCheckOk) << int(ImageState::SaveNgAndOk)
                               << "OK Image Re-detect";
    QTest::newRow("SaveNg") << int(ImageState::SaveNg) << int(ImageState::SaveNg) << QString();
    QTest::newRow("SaveNgAndOk") << int(ImageState::SaveNgAndOk) << int(ImageState::SaveNgAndOk)
                                 << QString();
  }
  void captions() {
    QFETCH(int, state);
    QFETCH(int, next);
    QFETCH(QString, text);
    QCOMPARE(CaptionText(CaptionForState(state)), text);
    const QRgb grey = qRgb(kGrey, kGrey, kGrey);
    FillSlot(2, 0, grey);
    int imageState = state;
    QCOMPARE(CaptionResultImage(0, 2, 0, imageState), !text.isEmpty());
    QCOMPARE(imageState, next);
    // Red text on the first line from x = 55, nothing below it.
    const QImage image = Slot(2, 0);
    QCOMPARE(Count(image, QRect(55, 50, 300, 32), IsRed) > 30, !text.isEmpty());
    QCOMPARE(Count(image, QRect(0, 90, kW, kH - 90), IsFrame), kW * (kH - 90));
  }

  void captionIsBilingual() {
    gLan = 0;
    QCOMPARE(CaptionText(CaptionForState(ImageState::ReleasedNoDetect)),
             QStringLiteral("警报解除方法：不检测此模"));
    QCOMPARE(CaptionText(CaptionForState(ImageState::ReCheckOk)), QStringLiteral("重检合格图片"));
  }

  // An OK re-check during the alarm: the held NG image is captioned
  // "Alarm method:Re-detected" (7 -> 8), the OK image is rendered into the
  // OK slot and captioned "OK Image Re-detect" (8 -> 10); the NG image stays.
  void okRecheckCaptionsBothImages() {
    QVERIFY(SaveResultImage(*view_, 0, 0, false, display_));
    int state = ImageState::ReChecking;
    QVERIFY(CaptionResultImage(0, 0, 0, state));
    QCOMPARE(state, int(ImageState::ReCheckOk));
    view_->isRoiOK[0][1] = view_->isRoiOK[0][2] = true;
    QVERIFY(SaveResultImage(*view_, 0, 1, false, display_));
    QVERIFY(CaptionResultImage(0, 0, 1, state));
    QCOMPARE(state, int(ImageState::SaveNgAndOk));
    const QRect caption(120, 50, 340, 32);  // right of the verdict, left of the ROI labels
    const QImage ng = Slot(0, 0), ok = Slot(0, 1);
    QVERIFY(Count(ng, caption, IsRed) > 30);
    QVERIFY(Count(ok, caption, IsRed) > 30);
    QVERIFY(IsRed(ng.pixel(300, 325)));    // the NG image keeps its NG outline
    QVERIFY(IsGreen(ok.pixel(300, 325)));  // the OK image shows the ROI OK
    QVERIFY(Count(ok, QRect(0, 40, 50, 42), IsGreen) > 30);
  }

  // Without slots (camera not in use, or memory refused): nothing is
  // stored, the state still moves, nothing crashes.
  void missingSlot() {
    ReleaseFailImageSlots();
    QVERIFY(!SaveResultImage(*view_, 0, 0, false, display_));
    int state = ImageState::ReleasedAddTemplate;
    QVERIFY(!CaptionResultImage(0, 0, 0, state));
    QCOMPARE(state, int(ImageState::SaveNg));
    view_->pLiveData = nullptr;
    QVERIFY(!RenderResultImage(*view_, 0, false, false, display_));
    QVERIFY(!RenderResultImage(*view_, 0, false, false, nullptr));
  }
};

QTEST_MAIN(TestResultImage)
#include "tst_resultimage.moc"
