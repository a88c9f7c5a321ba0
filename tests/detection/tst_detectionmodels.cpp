#include <QTest>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>

#include "benchmarks/detection/framerig.h"
#include "benchmarks/detection/harness.h"
#include "benchmarks/detection/scenes.h"
#include "detection/cameraviewdata.h"
#include "detection/cammerrecong.h"
#include "detection/cammersingleton.h"

using quality::FrameRig;
using quality::RigRoi;

namespace {

constexpr int kW = 160;
constexpr int kH = 120;
constexpr double kNoise = 3.0;  // camera noise of templates and frames, grey levels
constexpr int kTemplates = 5;
constexpr int kFrames = 12;  // frames shot per case
const cv::Rect kDefectRoi(10, 10, 140, 100);

// A picture given as grey level per (x, y), with camera noise, as a frame.
template <typename F>
cv::Mat Picture(F grey, cv::RNG& rng, double noise = kNoise) {
  cv::Mat f(kH, kW, CV_32F);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) f.at<float>(y, x) = float(grey(x, y));
  cv::Mat n(f.size(), CV_32F);
  rng.fill(n, cv::RNG::NORMAL, 0.0, noise);
  cv::Mat out;
  cv::Mat(f + n).convertTo(out, CV_8U);
  return out;
}

// Flat ground at 120.
double Flat(int, int) { return 120.0; }

// A vertical edge from 60 to 180 at x = 80 + shift, one pixel or so wide.
double Edge(int x, double shift) {
  return 60.0 + 120.0 * 0.5 * (1.0 + std::erf((x - 80.0 - shift) / (0.7 * std::sqrt(2.0))));
}

// Vertical stripes of the given period, soft-edged, moved by (dx, dy).
double Stripes(int x, int, double period, double dx) {
  return 120.0 + 50.0 * std::tanh(3.0 * std::sin(2.0 * CV_PI * (x - dx) / period));
}

// Horizontal grooves: a sine of the given period across y, moved down by dy.
double Grooves(int, int y, double period, double dy) {
  return 130.0 + 40.0 * std::sin(2.0 * CV_PI * (y - dy) / period);
}

// A staggered grid of round dark holes (pitch 13 px) on a plate, moved by (dx, dy).
double Holes(int x, int y, double dx, double dy) {
  const double px = x - dx, py = y - dy;
  const int row = int(std::floor(py / 13.0 + 0.5));
  const double ox = (row % 2 != 0) ? 6.5 : 0.0;
  const double cx = std::round((px - ox) / 13.0) * 13.0 + ox, cy = row * 13.0;
  const double r = std::hypot(px - cx, py - cy);
  return 60.0 + 110.0 * std::clamp(r - 3.0, 0.0, 1.0);
}

// The position search's outcome for frame i, for a failure message.
QString ShapeNote(int i, const CammerRecong::ShapeOutcome& s) {
  return QStringLiteral("frame %1: shift (%2, %3), turn %4, score %5")
      .arg(i)
      .arg(s.dx)
      .arg(s.dy)
      .arg(s.angle)
      .arg(s.score);
}

// A disc of the given diameter and contrast painted on a frame (the
// harness' spot: its bounding box is diameter x diameter).
cv::Mat WithSpot(cv::Mat frame, cv::Point centre, int diameter, int contrast) {
  cv::Mat mask = cv::Mat::zeros(frame.size(), CV_8UC1);
  quality::Defect d;
  d.kind = quality::DefectKind::Spot;
  d.centre = centre;
  d.size = diameter;
  d.contrast = contrast;
  quality::PaintDefect(frame, mask, d, frame);
  return frame;
}

}  // namespace

// The engine's defect model and position search on small synthetic frames,
// at the factory parameters of a new Defect area (sensitivity 25, opening 3,
// alarm above 4 pixels, multiplier 2).
class TestDetectionModels : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<FrameRig> rig_;

  // A camera taught on kTemplates noisy pictures of grey, with one Defect ROI.
  template <typename F>
  FrameRig& DefectCamera(F grey) {
    rig_.reset();
    rig_ = std::make_unique<FrameRig>(cv::Size(kW, kH), kTemplates);
    cv::RNG rng(1);
    std::vector<cv::Mat> templates;
    for (int i = 0; i < kTemplates; ++i) templates.push_back(Picture(grey, rng));
    rig_->SetTemplates(0, templates);
    rig_->AddRoi(0, RigRoi{RoiFunction::Defect, RoiKind::Rect, kDefectRoi, RoiDefaults::kMinWH,
                           RoiDefaults::kSensitivity, RoiDefaults::kArea});
    rig_->Train(0);
    return *rig_;
  }

 private slots:
  void cleanup() { rig_.reset(); }

  // On flat ground with camera noise, a spot that differs by more than the
  // sensitivity alarms, one that differs by less does not, and noise alone
  // never does; every frame, at places all over the area.
  void spotsOnFlatGround_data() {
    QTest::addColumn<int>("contrast");  // 0: no spot
    QTest::addColumn<bool>("alarm");
    QTest::newRow("dark spot of 30 levels") << -30 << true;
    QTest::newRow("bright spot of 30 levels") << 30 << true;
    QTest::newRow("dark spot of 20 levels") << -20 << false;
    QTest::newRow("bright spot of 20 levels") << 20 << false;
    QTest::newRow("noise only") << 0 << false;
  }
  void spotsOnFlatGround() {
    QFETCH(int, contrast);
    QFETCH(bool, alarm);
    FrameRig& rig = DefectCamera(Flat);
    cv::RNG rng(7);
    for (int i = 0; i < kFrames; ++i) {
      const cv::Point at(20 + (i * 37) % 120, 20 + (i * 23) % 80);
      cv::Mat frame = Picture(Flat, rng);
      if (contrast != 0) frame = WithSpot(frame, at, 6, contrast);
      rig.Shoot(0, frame);
      QVERIFY2(rig.view().isRoiOK[0][0] == !alarm,
               qPrintable(QStringLiteral("frame %1, spot at (%2, %3): value %4")
                              .arg(i)
                              .arg(at.x)
                              .arg(at.y)
                              .arg(rig.view().roiValue[0][0])));
    }
  }

  // The band widens only where the templates have a gradient, and there by
  // what a part lying half a pixel off changes: an edge that lies half a
  // pixel (or a whole pixel) off does not alarm, a spot on the flat ground
  // right beside the edge does, and so does a small spot across the edge
  // itself.
  void edgeMovesSpotBesideIt_data() {
    QTest::addColumn<double>("shift");
    QTest::addColumn<int>("spotX");     // 0: no spot
    QTest::addColumn<int>("diameter");  // of the spot, pixels
    QTest::addColumn<int>("contrast");  // of the spot, grey levels
    QTest::addColumn<bool>("alarm");
    QTest::newRow("edge half a pixel right") << 0.5 << 0 << 0 << 0 << false;
    QTest::newRow("edge half a pixel left") << -0.5 << 0 << 0 << 0 << false;
    QTest::newRow("edge a pixel right") << 1.0 << 0 << 0 << 0 << false;
    QTest::newRow("spot 6 px left of the edge") << 0.0 << 74 << 6 << 30 << true;
    QTest::newRow("spot 6 px right of the edge") << 0.0 << 86 << 6 << -30 << true;
    QTest::newRow("spot beside a moved edge") << 0.5 << 86 << 6 << -30 << true;
    QTest::newRow("5 px spot of 60 levels across the edge") << 0.0 << 80 << 5 << 60 << true;
    QTest::newRow("5 px dark spot of 60 levels across the edge") << 0.0 << 80 << 5 << -60 << true;
    QTest::newRow("5 px dark spot across an edge half a pixel off")
        << 0.5 << 80 << 5 << -60 << true;
  }
  void edgeMovesSpotBesideIt() {
    QFETCH(double, shift);
    QFETCH(int, spotX);
    QFETCH(int, diameter);
    QFETCH(int, contrast);
    QFETCH(bool, alarm);
    FrameRig& rig = DefectCamera([](int x, int) { return Edge(x, 0.0); });
    cv::RNG rng(9);
    for (int i = 0; i < kFrames; ++i) {
      cv::Mat frame = Picture([&](int x, int) { return Edge(x, shift); }, rng);
      if (spotX > 0)
        frame = WithSpot(frame, cv::Point(spotX, 20 + (i * 29) % 80), diameter, contrast);
      rig.Shoot(0, frame);
      QVERIFY2(
          rig.view().isRoiOK[0][0] == !alarm,
          qPrintable(QStringLiteral("frame %1: value %2").arg(i).arg(rig.view().roiValue[0][0])));
    }
  }

  // On a repeating pattern the position search takes the nearest of the
  // equally good places: a frame that did not move is found where it is, one
  // that moved by less than half a period at its true shift (along stripes
  // or grooves, where nothing tells places apart, at no shift).
  void repeatingPatternKeepsItsPlace_data() {
    // "stripes": vertical stripes of period 16; "grooves": horizontal grooves
    // of period 11; "holes": a grid of holes of pitch 13.
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::newRow("stripes in place") << "stripes" << 0 << 0;
    QTest::newRow("stripes moved right by 5") << "stripes" << 5 << 0;
    QTest::newRow("stripes moved left by 7") << "stripes" << -7 << 0;
    QTest::newRow("stripes moved down by 9") << "stripes" << 0 << 9;
    QTest::newRow("grooves in place") << "grooves" << 0 << 0;
    QTest::newRow("grooves moved down by 4") << "grooves" << 0 << 4;
    QTest::newRow("grooves moved up by 3 and right by 6") << "grooves" << 6 << -3;
    QTest::newRow("holes in place") << "holes" << 0 << 0;
    QTest::newRow("holes moved by (4, -5)") << "holes" << 4 << -5;
    QTest::newRow("holes moved by (-6, 3)") << "holes" << -6 << 3;
  }
  void repeatingPatternKeepsItsPlace() {
    QFETCH(QString, pattern);
    QFETCH(int, dx);
    QFETCH(int, dy);
    const bool stripes = pattern == "stripes", grooves = pattern == "grooves";
    auto scene = [&](double mx, double my) {
      return [=](int x, int y) {
        return stripes ? Stripes(x, y, 16.0, mx)
                       : (grooves ? Grooves(x, y, 11.0, my) : Holes(x, y, mx, my));
      };
    };
    rig_ = std::make_unique<FrameRig>(cv::Size(kW, kH), 1);
    FrameRig& rig = *rig_;
    rig.para.motionCorrection = 0;
    rig.para.maxOffset = 30;
    cv::RNG rng(3);
    rig.SetTemplates(0, {Picture(scene(0, 0), rng)});
    rig.AddRoi(0, RigRoi{RoiFunction::Position, RoiKind::Rect, cv::Rect(40, 30, 80, 60), 50, 0, 0});
    rig.Train(0);
    QVERIFY(rig.engine().findShape[0].IsValid());
    for (int i = 0; i < kFrames; ++i) {
      rig.Shoot(0, Picture(scene(dx, dy), rng, grooves ? kNoise : 2.0));
      const CammerRecong::ShapeOutcome& s = rig.engine().lastShape[0];
      QVERIFY(s.corrected);
      // Along the stripes or grooves every place is as good: the taught one
      // is kept.
      const int expectDx = grooves ? 0 : -dx;
      const int expectDy = stripes ? 0 : -dy;
      QVERIFY2(s.dx == expectDx && s.dy == expectDy,
               qPrintable(QStringLiteral("frame %1: shift (%2, %3), score %4")
                              .arg(i)
                              .arg(s.dx)
                              .arg(s.dy)
                              .arg(s.score)));
    }
  }

  // At 1280 x 960 with the default position box and a rotation range, the
  // coarse search level no longer shows a fine repeating pattern (hatching
  // of period 9, holes of pitch 15, grooves of period 11): a frame that did
  // not move is still found where it is, and a turned one with its turn.
  // A rig of frames of size fs with position and rotation correction on (a
  // 10 degree range), kept in rig_.
  FrameRig& TurningRig(cv::Size fs) {
    rig_ = std::make_unique<FrameRig>(fs, 1);
    rig_->para.motionCorrection = 0;
    rig_->para.rotationCorrection = 10;
    return *rig_;
  }
  // Teaches rig on one noisy shot of the part, not moved.
  static void TeachOneShot(FrameRig& rig, const quality::SceneMaker& maker, cv::RNG& rng) {
    quality::Nuisance taught;
    taught.noise = kNoise;
    rig.SetTemplates(0, {maker.Make(taught, rng)});
    rig.Train(0);
  }

  // Shoots a frame of the part under n with camera noise; the position
  // search's outcome.
  static const CammerRecong::ShapeOutcome& ShootNoisy(FrameRig& rig,
                                                      const quality::SceneMaker& maker,
                                                      cv::RNG& rng, quality::Nuisance n) {
    n.noise = kNoise;
    rig.Shoot(0, maker.Make(n, rng));
    return rig.engine().lastShape[0];
  }

  void finePatternAtFullSizeKeepsPlaceAndTurn_data() {
    QTest::addColumn<QString>("scene");
    QTest::addColumn<double>("turn");  // degrees, counter-clockwise on the screen
    QTest::newRow("hatching, still") << "hatching" << 0.0;
    QTest::newRow("perforated grid, still") << "perforated" << 0.0;
    QTest::newRow("grooves, still") << "grooves" << 0.0;
    QTest::newRow("grooves turned by 1.5 degrees") << "grooves" << 1.5;
    QTest::newRow("hatching turned by -1 degree") << "hatching" << -1.0;
    QTest::newRow("perforated grid turned by 0.8 degrees") << "perforated" << 0.8;
  }
  void finePatternAtFullSizeKeepsPlaceAndTurn() {
    QFETCH(QString, scene);
    QFETCH(double, turn);
    const cv::Size fs(1280, 960);
    constexpr int kMargin = 64;
    const cv::Mat picture = quality::DrawScene(
        scene.toStdString(), cv::Size(fs.width + 2 * kMargin, fs.height + 2 * kMargin));
    QVERIFY(!picture.empty());
    quality::SceneMaker maker(picture, fs, kMargin);
    FrameRig& rig = TurningRig(fs);
    cv::RNG rng(5);
    TeachOneShot(rig, maker, rng);  // no position area: the default box
    QVERIFY(rig.engine().findShape[0].IsValid());
    for (int i = 0; i < 4; ++i) {
      quality::Nuisance n;
      n.gain = 1.0 + 0.02 * (i - 1.5);
      n.angle = turn;
      const CammerRecong::ShapeOutcome& s = ShootNoisy(rig, maker, rng, n);
      const QString what = ShapeNote(i, s);
      QVERIFY2(s.corrected, qPrintable(what));
      QVERIFY2(std::abs(s.angle - turn) <= 0.15, qPrintable(what));
      // A wrong turn scores far lower (under 35 in the frames measured).
      QVERIFY2(s.score >= 60.0, qPrintable(what));
      if (turn == 0.0) QVERIFY2(s.dx == 0 && s.dy == 0, qPrintable(what));
    }
  }

  // A smooth picture whose only detail lies off the position area's centre
  // (a few soft blobs in one corner of it, as a face on a photograph), the
  // part moved by tens of pixels, turned or not: the turn is found to within
  // a tenth of a degree, which keeps the far corners of a 1280 x 960 frame
  // within about a pixel.
  void movedSmoothPartKeepsItsTurn_data() {
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::addColumn<double>("turn");  // degrees, counter-clockwise on the screen
    QTest::newRow("moved (-12, 39), not turned") << -12.0 << 39.0 << 0.0;
    QTest::newRow("moved (31, 4), not turned") << 31.0 << 4.0 << 0.0;
    QTest::newRow("moved (26, 35), not turned") << 26.0 << 35.0 << 0.0;
    QTest::newRow("moved (30, -28), turned 1 degree") << 30.0 << -28.0 << 1.0;
    QTest::newRow("moved (-35, -20), turned -1 degree") << -35.0 << -20.0 << -1.0;
  }
  void movedSmoothPartKeepsItsTurn() {
    QFETCH(double, dx);
    QFETCH(double, dy);
    QFETCH(double, turn);
    const cv::Size fs(1280, 960);
    constexpr int kMargin = 64;
    const cv::Size ps(fs.width + 2 * kMargin, fs.height + 2 * kMargin);
    cv::Mat picture = quality::DrawScene("smooth", ps);
    QVERIFY(!picture.empty());
    // Soft blobs of +-70 grey levels around (520, 420) of the frame, the
    // upper left of the position area.
    cv::Mat detail(ps, CV_32F, cv::Scalar(0));
    cv::RNG blobs(11);
    for (int i = 0; i < 30; ++i) {
      const cv::Point c(kMargin + 520 + blobs.uniform(-90, 90),
                        kMargin + 420 + blobs.uniform(-60, 60));
      cv::circle(detail, c, blobs.uniform(5, 15), cv::Scalar(i % 2 ? 70.0 : -70.0), cv::FILLED);
    }
    cv::GaussianBlur(detail, detail, cv::Size(0, 0), 2.0);
    cv::Mat grey;
    picture.convertTo(grey, CV_32F);
    cv::Mat(grey + detail).convertTo(picture, CV_8U);
    quality::SceneMaker maker(picture, fs, kMargin);
    FrameRig& rig = TurningRig(fs);
    rig.para.maxOffset = 60;
    const cv::Rect area(int(fs.width * 0.345), int(fs.height * 0.345), int(fs.width * 0.31),
                        int(fs.height * 0.31));
    rig.AddRoi(0, RigRoi{RoiFunction::Position, RoiKind::Rect, area, 50, 0, 0});
    cv::RNG rng(7);
    TeachOneShot(rig, maker, rng);
    QVERIFY(rig.engine().findShape[0].IsValid());
    for (int i = 0; i < 3; ++i) {
      quality::Nuisance n;
      n.dx = dx + 0.3 * i;
      n.dy = dy - 0.2 * i;
      n.angle = turn;
      const CammerRecong::ShapeOutcome& s = ShootNoisy(rig, maker, rng, n);
      const QString what = ShapeNote(i, s);
      QVERIFY2(s.corrected, qPrintable(what));
      QVERIFY2(std::abs(s.angle - turn) <= 0.1, qPrintable(what));
    }
  }
};

QTEST_GUILESS_MAIN(TestDetectionModels)
#include "tst_detectionmodels.moc"
