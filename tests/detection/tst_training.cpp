/*
 * Exercises the training and frame correction of one camera's detection engine on synthetic
 * images, with no camera or saved parameters needed. A test sets the parameters and builds a view,
 * places regions in the shared block, and only then builds the engine, which reads both through
 * raw pointers. It then trains explicitly and inspects the public results, such as models, masks
 * and reference points. Image size, colour mode and the parameter pointer are process-wide
 * globals, so they are set again for each test.
 */
#include <QTest>

#include "tests/detection/testtexture.h"

#include <opencv2/imgproc.hpp>

#include <cstring>
#include <memory>

#include "core/globals.h"
#include "core/wizardpara.h"
#include "detection/cameraviewdata.h"
#include "detection/cammerrecong.h"
#include "detection/cammersingleton.h"
#include "detection/roiframes.h"

Q_DECLARE_METATYPE(cv::Rect)

namespace {

// Places a rectangular region and its mask the way training expects to find them. The corners are
// inclusive: x 100 with width 100 gives x1 = 100 and x2 = 199.
void SetRect(CammerSingleton& b, CameraViewData& v, int d, int r, int func, cv::Rect box) {
  b.func[d][r] = func;
  b.kind[d][r] = RoiKind::Rect;
  b.rect[d][r].x1 = box.x;
  b.rect[d][r].y1 = box.y;
  b.rect[d][r].x2 = box.x + box.width - 1;
  b.rect[d][r].y2 = box.y + box.height - 1;
  b.rect[d][r].setImageRect();
  v.liveMask[d][r] = b.rect[d][r].UpdateMask();
  // The count only grows, so regions may be set in any order, and skipped indexes below the
  // highest one still count as regions.
  b.roiCount[d] = std::max(b.roiCount[d], r + 1);
}

}  // namespace

// Training and position correction of one camera's engine on a plain view holder.
class TestTraining : public QObject {
  Q_OBJECT
 private:
  WizardPara para_;
  std::unique_ptr<CameraViewData> view_;
  std::unique_ptr<CammerSingleton> block_;
  // Declared last so that it is destroyed first: it is built from raw pointers to the block and
  // the view.
  std::unique_ptr<CammerRecong> engine_;

  // A view of w x h with template slot 0 of every detection set to a texture.
  void MakeView(int w, int h, int templates = 2, bool colour = false) {
    // The old engine goes before the view and block it points to are replaced. Regions set before
    // this call are lost, because the block is created anew at the end.
    engine_.reset();
    gImageW = w;
    gImageH = h;
    gImageLen = w * h;
    gisColor = colour ? 1 : 0;
    // Colour frames take four bytes per pixel, so a 160 x 120 view has 19200 pixels and 76800
    // bytes. AllocateDetection takes no sizes, which is why these globals are set before it.
    gColorLen = colour ? 4 * gImageLen : gImageLen;
    gTempNum = templates;
    view_ = std::make_unique<CameraViewData>(0);
    QVERIFY(view_->AllocateDetection());
    const cv::Mat tex = Texture(cv::Size(w, h), 7, 3.0);
    for (int d = 0; d < kMaxDetections; ++d) {
      // A colour slot is marked valid below but gets no texture here, since the texture has only
      // one byte per pixel. A test that trains on colour fills the slot itself.
      if (!colour) std::memcpy(view_->TemplateSlot(d, 0), tex.data, size_t(gImageLen));
      view_->pTemplateValid[d][0] = 1;
      view_->templateCount[d] = 1;
    }
    block_ = std::make_unique<CammerSingleton>(0);
  }
  // An engine with no detection enabled, so that each test trains what it sets up.
  CammerRecong& Engine() {
    // The constructor trains the enabled detections, so the flags must be cleared before it runs.
    // The returned reference lasts until the next Engine or MakeView call, or cleanup.
    for (int& e : para_.detectEnabled) e = 0;
    engine_ = std::make_unique<CammerRecong>(block_.get(), view_.get());
    return *engine_;
  }
  cv::Mat Template(int d, int s) { return FrameView(view_->TemplateSlot(d, s)); }

 private slots:
  void init() {
    para_ = WizardPara();
    para_.motionCorrection = 0;
    para_.maxOffset = 50;
    para_.differenceMultiplier = 2;
    // The global points at the fixture's own object, so a test can change para_ even after the
    // engine exists.
    gpWPara = &para_;
    gisGrayHue = 1;
  }
  void cleanup() {
    engine_.reset();
    block_.reset();
    view_.reset();
    gisColor = 0;
  }

  void defaultPositionBox() {
    MakeView(1280, 960);
    view_->MakeDefaultTemplate(0);  // the stand-in template: a white rectangle on black
    CammerRecong& e = Engine();
    e.CreateShape(0);
    QVERIFY(e.findShape[0].IsValid());
    // The box is three quarters of the image each way: 1280 * 3 / 4 = 960 and 960 * 3 / 4 = 720.
    QCOMPARE(e.findShape[0].TemplateSize(), cv::Size(960, 720));
    QCOMPARE(e.findShape[0].MinScore(), 5);
    QCOMPARE(e.refX[0], 800);
    QCOMPARE(e.refY[0], 600);
    // A centre of (800, 600) puts the box corner at (320, 240). Widening by the maxOffset of 50
    // gives (270, 190), and the far sides are cut at the image edge: 1280 - 270 = 1010 and 960 -
    // 190 = 770.
    QCOMPARE(e.searchWin[0], cv::Rect(270, 190, 1010, 770));
  }

  void positionRoiAndAngle_data() {
    QTest::addColumn<int>("rotation");
    QTest::addColumn<int>("angle");
    QTest::newRow("0 none") << 0 << 0;
    QTest::newRow("180") << 180 << 180;
    // A value above 180 switches the angle search off; it is not clamped to 180.
    QTest::newRow("181 none") << 181 << 0;
  }
  void positionRoiAndAngle() {
    QFETCH(int, rotation);
    QFETCH(int, angle);
    para_.rotationCorrection = rotation;
    // An offset far larger than the image must still give a search window of exactly the image.
    para_.maxOffset = 8000;
    MakeView(640, 480);
    SetRect(*block_, *view_, 0, 0, RoiFunction::Position, cv::Rect(100, 100, 100, 50));
    block_->minWH[0][0] = 60;
    CammerRecong& e = Engine();
    e.CreateShape(0);
    QVERIFY(e.findShape[0].IsValid());
    // The reference point is the box centre: 100 + 100 / 2 = 150 and 100 + 50 / 2 = 125.
    QCOMPARE(e.refX[0], 150);
    QCOMPARE(e.refY[0], 125);
    QCOMPARE(e.searchWin[0], cv::Rect(0, 0, 640, 480));
    QCOMPARE(e.findShape[0].MinScore(), 60);
    QCOMPARE(e.findShape[0].AngleRange(), angle);
  }

  void severalPositionRoisTeachFromOne() {
    MakeView(640, 480);
    // Region 0 has another function, so the search has to pass over it and settle on region 1, the
    // first position region.
    SetRect(*block_, *view_, 0, 0, RoiFunction::Defect, cv::Rect(10, 10, 30, 30));
    SetRect(*block_, *view_, 0, 1, RoiFunction::Position, cv::Rect(100, 100, 120, 80));
    SetRect(*block_, *view_, 0, 2, RoiFunction::Position, cv::Rect(300, 200, 60, 40));
    block_->minWH[0][1] = 70;
    block_->minWH[0][2] = 20;
    view_->liveMask[0][1] =
        cv::Mat(3, 3, CV_8UC1, cv::Scalar(255));  // a mask that does not fit its box
    CammerRecong& e = Engine();
    e.CreateShape(0);
    QVERIFY(e.findShape[0].IsValid());
    QCOMPARE(e.findShape[0].TemplateSize(), cv::Size(120, 80));  // box, mask and score of the first
    QCOMPARE(e.findShape[0].MinScore(), 70);
    // Centre of region 1: 100 + 120 / 2 = 160. Region 2 would have given 330.
    QCOMPARE(e.refX[0], 160);
  }

  void correctionOffOrColourLeavesNoModel_data() {
    QTest::addColumn<int>("motion");
    QTest::addColumn<bool>("colour");
    QTest::newRow("off") << -1 << false;
    QTest::newRow("colour") << 0 << true;
  }
  void correctionOffOrColourLeavesNoModel() {
    QFETCH(int, motion);
    QFETCH(bool, colour);
    para_.motionCorrection = motion;
    MakeView(320, 240, 2, colour);
    for (int& e : para_.detectEnabled) e = 1;
    // Built directly rather than through Engine(), because here the training done by the
    // constructor is what is tested.
    engine_ = std::make_unique<CammerRecong>(block_.get(), view_.get());
    QCOMPARE(engine_->searchWin[0], cv::Rect(0, 0, 0, 0));
    QVERIFY(!engine_->findShape[0].IsValid());
    QVERIFY(!engine_->validMask[0].empty());  // VarTrain still ran
  }

  void circularIgnoreAreaOverIgnorePoints() {
    MakeView(320, 240);
    cv::Mat ignore = FrameView(view_->IgnoreBitmap(0));
    // Covers 90 to 149 both ways, so it overlaps the circle's box, 80 to 120, and also reaches
    // beyond it.
    ignore(cv::Rect(90, 90, 60, 60)).setTo(255);  // ignore points
    ignore.at<uchar>(10, 10) = 255;
    block_->func[0][0] = RoiFunction::IgnoreArea;
    block_->kind[0][0] = RoiKind::Circle;
    Circle& c = block_->circle[0][0];
    c.cx = 100;
    c.cy = 100;
    c.outerR = 20;
    c.innerR = 0;
    c.UpdateRect();
    c.setImageRect();
    view_->liveMask[0][0] = c.UpdateMask();
    block_->roiCount[0] = 1;
    CammerRecong& e = Engine();
    e.VarTrain(0);
    const cv::Mat& v = e.validMask[0];
    QCOMPARE(v.at<uchar>(100, 100), uchar(0));  // inside the circle: ignored
    // The point is 19 pixels from the centre both ways, and 19² + 19² = 722 exceeds 20² = 400.
    QCOMPARE(v.at<uchar>(81, 81), uchar(255));  // in the box, outside the circle: tested again
    QCOMPARE(v.at<uchar>(130, 130), uchar(0));  // ignore point beyond the box stays
    QCOMPARE(v.at<uchar>(10, 10), uchar(0));
    QCOMPARE(v.at<uchar>(200, 200), uchar(255));
  }

  void emptyBoxesAreSkippedAndMisfitsFail() {
    MakeView(320, 240);
    SetRect(*block_, *view_, 0, 0, RoiFunction::Defect, cv::Rect(10, 10, 40, 40));
    SetRect(*block_, *view_, 0, 1, RoiFunction::Defect, cv::Rect(60, 10, 40, 40));
    // With inclusive edges the width is right - left + 1, which becomes 0 here.
    block_->rect[0][1].right = block_->rect[0][1].left - 1;  // empty box
    SetRect(*block_, *view_, 0, 2, RoiFunction::Defect, cv::Rect(110, 10, 40, 40));
    view_->liveMask[0][2] = cv::Mat(5, 5, CV_8UC1, cv::Scalar(255));  // mask of another size
    SetRect(*block_, *view_, 0, 3, RoiFunction::Similarity, cv::Rect(160, 10, 60, 60));
    CammerRecong& e = Engine();
    e.VarTrain(0);
    QVERIFY(e.grayMatch[0][0].IsValid());
    QVERIFY(!e.grayMatch[0][1].IsValid());
    QVERIFY(!e.trainFailed[0][1]);  // skipped: the test reports the empty box
    QVERIFY(!e.grayMatch[0][2].IsValid());
    QVERIFY(e.trainFailed[0][2]);  // a model was due but could not be built
    QVERIFY(e.surf[0][3].IsValid());
    // Model arrays share the region index, so the similarity model sits at 3, not at 0.
    QCOMPARE(e.surf[0][3].TemplateCount(), 1);
    // The defect ROI turned into a spot ROI loses its model at the next training.
    block_->func[0][0] = RoiFunction::Spot;
    e.VarTrain(0);
    QVERIFY(!e.grayMatch[0][0].IsValid());
  }

  void templatesInSlotOrder_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("added");
    QTest::newRow("count 5") << 5 << 5;
    QTest::newRow("count 3") << 3 << 3;
    // Even with a count of zero, a valid slot 0 still supplies one template.
    QTest::newRow("count 0") << 0 << 1;
  }
  void templatesInSlotOrder() {
    QFETCH(int, count);
    QFETCH(int, added);
    MakeView(160, 120, 10);
    // The valid slots have gaps, so a loop that stopped at index templateCount would miss some:
    // with a count of 5 it would find only slots 0, 2 and 3.
    for (int s : {0, 2, 3, 7, 9}) {
      view_->pTemplateValid[0][s] = 1;
      std::memcpy(view_->TemplateSlot(0, s), view_->TemplateSlot(0, 0), size_t(gImageLen));
    }
    view_->templateCount[0] = count;
    SetRect(*block_, *view_, 0, 0, RoiFunction::Defect, cv::Rect(20, 20, 50, 50));
    SetRect(*block_, *view_, 0, 1, RoiFunction::Similarity, cv::Rect(80, 20, 50, 50));
    CammerRecong& e = Engine();
    e.VarTrain(0);
    QCOMPARE(e.grayMatch[0][0].TemplateCount(), added);
    QCOMPARE(e.surf[0][1].TemplateCount(), added);
  }

  void noTemplateMarksTheRoiUntrainable() {
    MakeView(160, 120);
    // Clearing the count alone would not do, because a valid slot 0 is still learned when the
    // count is zero.
    view_->pTemplateValid[0][0] = 0;
    view_->templateCount[0] = 0;
    SetRect(*block_, *view_, 0, 0, RoiFunction::Defect, cv::Rect(20, 20, 50, 50));
    CammerRecong& e = Engine();
    e.VarTrain(0);
    QVERIFY(!e.grayMatch[0][0].IsValid());
    QVERIFY(e.trainFailed[0][0]);
  }

  void colourTemplatesLearnTheirPlane_data() {
    QTest::addColumn<int>("grayHue");
    QTest::addColumn<int>("level");
    QTest::newRow("hue") << 0 << 0;    // pure red: hue 0
    QTest::newRow("grey") << 1 << 76;  // pure red: grey 76
  }
  void colourTemplatesLearnTheirPlane() {
    QFETCH(int, grayHue);
    QFETCH(int, level);
    gisGrayHue = grayHue;
    MakeView(160, 120, 2, true);
    uchar* t = view_->TemplateSlot(0, 0);
    for (int i = 0; i < gImageLen; ++i) {
      // Bytes are in blue, green, red order, so only the third one is set. Grey is then 0.299 *
      // 255, about 76.
      t[4 * i] = 0;
      t[4 * i + 1] = 0;
      t[4 * i + 2] = 255;
    }
    SetRect(*block_, *view_, 0, 0, RoiFunction::Defect, cv::Rect(20, 20, 50, 50));
    block_->sensitivity[0][0] = 10;
    CammerRecong& e = Engine();
    e.VarTrain(0);
    QVERIFY(e.grayMatch[0][0].IsValid());
    // The upper limit is the learned level plus the sensitivity: 0 + 10 = 10 for hue and 76 + 10 =
    // 86 for grey. The picture is uniform, so the pixel chosen does not matter.
    QCOMPARE(int(e.grayMatch[0][0].Upper().at<uchar>(25, 25)), level + 10);
  }

  void kernelSizesAreBounded() {
    QCOMPARE(SafeKernelSize(0), 1);
    QCOMPARE(SafeKernelSize(-3), 1);
    QCOMPARE(SafeKernelSize(7), 7);
    // The result is clamped to 1 to 100 and not rounded to an odd number, as 100 itself shows.
    QCOMPARE(SafeKernelSize(5000), 100);
  }

  void shapeMatchCopiesWhenItCannotCorrect_data() {
    QTest::addColumn<int>("motion");
    QTest::addColumn<bool>("colour");
    QTest::addColumn<bool>("trained");
    QTest::newRow("correction off") << -1 << false << true;
    QTest::newRow("colour camera") << 0 << true << false;
    QTest::newRow("never trained") << 0 << false << false;
  }
  void shapeMatchCopiesWhenItCannotCorrect() {
    QFETCH(int, motion);
    QFETCH(bool, colour);
    QFETCH(bool, trained);
    MakeView(320, 240, 2, colour);
    CammerRecong& e = Engine();
    if (trained) e.CreateShape(0);
    QCOMPARE(e.findShape[0].IsValid(), trained);
    // Set after training, so the first row has a valid model and only the switched-off correction
    // can cause the plain copy.
    para_.motionCorrection = motion;
    cv::RNG rng(4);
    // Random input and a zeroed output make sure that equal buffers can only come from a real
    // copy.
    rng.fill(cv::Mat(1, gColorLen, CV_8UC1, view_->pCurFrame), cv::RNG::UNIFORM, 0, 256);
    std::memset(view_->pDetectFrame, 0, size_t(gColorLen));
    // ShapeMatch without an argument takes its detection number from this callback. The lambda
    // captures nothing, so it may outlive the test.
    CammerRecong::currentDetection() = [] { return 0; };
    e.ShapeMatch();
    QCOMPARE(std::memcmp(view_->pCurFrame, view_->pDetectFrame, size_t(gColorLen)), 0);
    QVERIFY(!e.lastShape[0].corrected);
  }

  void shapeMatchBringsTheFrameBack_data() {
    QTest::addColumn<int>("rotation");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<double>("angle");
    QTest::newRow("in place") << 0 << 0 << 0 << 0.0;
    QTest::newRow("shift") << 0 << 23 << -17 << 0.0;
    QTest::newRow("shift and turn") << 30 << -12 << 9 << 7.0;
  }
  void shapeMatchBringsTheFrameBack() {
    QFETCH(int, rotation);
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(double, angle);
    para_.rotationCorrection = rotation;
    MakeView(640, 480);
    SetRect(*block_, *view_, 1, 0, RoiFunction::Position, cv::Rect(200, 150, 240, 180));
    CammerRecong& e = Engine();
    e.CreateShape(1);
    QVERIFY(e.findShape[1].IsValid());
    const cv::Mat taught = Template(1, 0);
    // The part moved by (dx, dy) and turned about the reference point.
    cv::Mat m =
        cv::getRotationMatrix2D(cv::Point2f(float(e.refX[1]), float(e.refY[1])), angle, 1.0);
    // Added to the translation column, so the shift applies after the turn about the reference
    // point.
    m.at<double>(0, 2) += dx;
    m.at<double>(1, 2) += dy;
    cv::Mat cur = FrameView(view_->pCurFrame);
    // The destination already has the right size and type, so OpenCV writes straight into the
    // view's current frame. Reflection fills the uncovered borders with texture instead of black.
    cv::warpAffine(taught, cur, m, taught.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    e.ShapeMatch(1);
    QVERIFY(e.lastShape[1].corrected);
    // The result is the move that brings the part back, hence the opposite sign: a part shifted by
    // 23 reports -23. The angle keeps the sign of the turn.
    QCOMPARE(e.lastShape[1].dx, -dx);
    QCOMPARE(e.lastShape[1].dy, -dy);
    QVERIFY(std::abs(e.lastShape[1].angle - angle) < 0.2);
    cv::Mat diff;
    // Lies 20 pixels inside the taught box on each side, which keeps border effects out of the
    // comparison.
    const cv::Rect inner(220, 170, 200, 140);
    cv::absdiff(FrameView(view_->pDetectFrame)(inner), taught(inner), diff);
    // Turning and shifting back interpolates the pixels, so a small mean difference is allowed
    // instead of equality.
    QVERIFY2(cv::mean(diff)[0] < 2.5, qPrintable(QString::number(cv::mean(diff)[0])));
    // With no shift and no angle search the output must be byte for byte the input, without
    // resampling.
    if (dx == 0 && dy == 0 && rotation == 0)
      QCOMPARE(std::memcmp(view_->pCurFrame, view_->pDetectFrame, size_t(gColorLen)), 0);
  }

  void holderBuildsBlocksAndEngine() {
    // Without PARAM.db every detection loads empty; the engine still trains
    // the enabled detections.
    MakeView(160, 120);
    for (int& e : para_.detectEnabled) e = 0;
    // Set before CreateDetection, since the engine trains while it is being built. Detection 1
    // stays off to show that training follows the flags.
    para_.detectEnabled[0] = 1;
    QVERIFY(view_->CreateDetection());
    QVERIFY(view_->pLiveData && view_->pEditData && view_->pRecong);
    QCOMPARE(view_->pLiveData->roiCount[0], 0);
    QVERIFY(!view_->pRecong->validMask[0].empty());
    QVERIFY(view_->pRecong->validMask[1].empty());  // not enabled: untrained
  }
};

// Runs the tests with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestTraining)
#include "tst_training.moc"
