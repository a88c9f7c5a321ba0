/*
 * Runs position search, the gray band model and the similarity model over photographs that the
 * benchmark harness shifts, brightens and makes noisy. Each test teaches from a few mild frames,
 * or leaves teaching and trials to EvaluatePosition, then holds fresh frames to fixed limits. The
 * generators are seeded and shared by all frames of a scene, so one added or reordered draw
 * changes every later frame and may move a result across its limit.
 */
#include <QTest>

#include <opencv2/imgproc.hpp>

#include "benchmarks/detection/harness.h"
#include "platform/supportlib/graymatch.h"
#include "platform/supportlib/surfmatch.h"

namespace {

// Defect pixels left after the 3 x 3 elliptic opening the tests apply.
int OpenedArea(const cv::Mat& w) {
  // Marks that cannot hold the whole element, such as single pixels and one-pixel lines, vanish; w
  // itself stays unchanged for the caller.
  cv::Mat o;
  cv::morphologyEx(w, o, cv::MORPH_OPEN,
                   cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3)));
  return cv::countNonZero(o);
}

// A frame as position correction leaves it: residual sub-pixel offset,
// noise and gain change, no rotation.
quality::Nuisance Residual(cv::RNG& rng, double gain) {
  // Takes three draws from the caller's generator per frame. A gain argument of 0.12 gives
  // brightness factors from 0.88 to 1.12.
  quality::Nuisance n;
  n.dx = rng.uniform(-0.5, 0.5);
  n.dy = rng.uniform(-0.5, 0.5);
  n.gain = 1.0 + rng.uniform(-gain, gain);
  n.noise = 3.0;
  return n;
}

}  // namespace

// The models on real photographs (python3-skimage) under camera nuisances.
class TestDetectionQuality : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // A skip here skips every test of the class, so the tests below may rely on the photographs.
    if (quality::PhotoDir().empty()) QSKIP("photographs of python3-skimage are not installed");
  }

  void positionWithinOnePixel_data() {
    QTest::addColumn<QString>("photo");
    QTest::addColumn<bool>("roi");   // a 200 x 150 position ROI, else the default box
    QTest::addColumn<int>("range");  // taught rotation range
    for (const std::string& name : quality::PhotoNames()) {
      for (int range : {0, 30}) {
        for (bool roi : {false, true}) {
          const QString tag = QStringLiteral("%1 %2 range %3")
                                  .arg(QString::fromStdString(name),
                                       roi ? QStringLiteral("roi") : QStringLiteral("box"))
                                  .arg(range);
          QTest::newRow(qPrintable(tag)) << QString::fromStdString(name) << roi << range;
        }
      }
    }
  }
  void positionWithinOnePixel() {
    QFETCH(QString, photo);
    QFETCH(bool, roi);
    QFETCH(int, range);
    const cv::Mat img = quality::LoadPhoto(photo.toStdString());
    QVERIFY(!img.empty());
    quality::PositionTrialConfig cfg;
    if (roi) {
      cfg.box = cv::Rect(220, 165, 200, 150);
      cfg.maxOffset = 60;
    }
    cfg.angleRange = range;
    cfg.maxAngle = range ? 20.0 : 0.0;  // turns well inside the range
    cfg.maxShift = 40.0;                // moves of tens of pixels
    cfg.trials = 6;
    const quality::PositionStats s = quality::EvaluatePosition(img, cfg);
    QCOMPARE(s.found, s.trials);
    QVERIFY2(s.maxError < 1.0, qPrintable(QString::number(s.maxError)));
    // A turn error moves corners more than the centre, hence the wider limit: corners of a 200 x
    // 150 box lie 125 pixels out, where one degree is about 2.2 pixels.
    QVERIFY2(s.maxCornerError < 2.0, qPrintable(QString::number(s.maxCornerError)));
  }

  void defectModelQuietOnGoodPartsAndFindsDefects_data() {
    QTest::addColumn<QString>("photo");
    for (const char* n : {"camera", "coins", "astronaut", "moon", "page", "text"})
      QTest::newRow(n) << QString::fromLatin1(n);
  }
  void defectModelQuietOnGoodPartsAndFindsDefects() {
    QFETCH(QString, photo);
    quality::SceneMaker scene(quality::LoadPhoto(photo.toStdString()), cv::Size(320, 240), 8);
    const cv::Rect roi(40, 30, 240, 180);
    cv::RNG rng(17);
    GrayMatch g;
    QVERIFY(g.Create(roi.width, roi.height, cv::Mat(), 0));
    for (int i = 0; i < 5; ++i) QVERIFY(g.AddTemp(scene.Make(Residual(rng, 0.03), rng)(roi)));
    // The last argument is the brightness limit in percent, here a ratio of 1.5. Taught gains span
    // 0.97 to 1.03 and clean frames 0.88 to 1.12, so the ratio to compensate stays well within it.
    QVERIFY(g.Train(25, 2, 100, 150));
    cv::Mat w;
    for (int i = 0; i < 10; ++i) {
      const cv::Mat frame = scene.Make(Residual(rng, 0.12), rng);
      // The return value counts raw marks, so it need not be zero on a clean frame; only marks
      // that survive the opening fail the test.
      QVERIFY(g.Match(frame(roi), w) >= 0);
      QVERIFY2(OpenedArea(w) == 0,
               qPrintable(QStringLiteral("clean frame %1: %2 pixels").arg(i).arg(OpenedArea(w))));
    }
    // Each kind of defect of a few pixels' width is found; bright on dark
    // ground, dark on bright ground.
    const quality::Defect defects[] = {
        {quality::DefectKind::Spot, cv::Point(120, 100), 6, 70},
        {quality::DefectKind::Spot, cv::Point(200, 150), 6, 70},
        {quality::DefectKind::Scratch, cv::Point(160, 120), 3, 70, 30.0, 60},
        {quality::DefectKind::PastedObject, cv::Point(110, 140), 16, 60},
        {quality::DefectKind::MissingRegion, cv::Point(190, 90), 24, 40},
    };
    const cv::Mat taught = scene.Taught();
    for (quality::Defect d : defects) {
      // The mean of the 17 x 17 ground around the centre picks the sign: on ground of 180 a
      // contrast of 70 becomes -70. d is a copy, so the table keeps its values.
      if (d.kind != quality::DefectKind::MissingRegion &&
          cv::mean(taught(cv::Rect(d.centre - cv::Point(8, 8), cv::Size(17, 17))))[0] > 128)
        d.contrast = -d.contrast;
      cv::Mat truth;
      const cv::Mat frame = scene.Make(Residual(rng, 0.05), rng, {d}, &truth);
      QVERIFY(g.Match(frame(roi), w) >= 0);
      // Truth covers the whole frame and is cropped to line up with w. This overlap proves the
      // marks lie on the defect, while the opened area proves that some are wide enough; neither
      // shows both.
      const int found = cv::countNonZero(w & truth(roi));
      const int opened = OpenedArea(w);
      // A region whose lost structure is thinner than three pixels cannot be
      // told from the one-pixel misalignment the model tolerates.
      cv::Mat wide;
      // The default 3 x 3 erosion empties a strip two pixels wide and leaves 9 pixels of a 5 x 5
      // block, so both are skipped; a 6 x 6 block leaves 16 and must be found.
      cv::erode(truth, wide, cv::Mat());
      if (d.kind == quality::DefectKind::MissingRegion && cv::countNonZero(wide) < 10) continue;
      QVERIFY2(opened > 0 && found > 0,
               qPrintable(QStringLiteral("defect kind %1: %2 pixels, %3 on the defect")
                              .arg(int(d.kind))
                              .arg(opened)
                              .arg(found)));
    }
  }

  void similarityHighForTheSamePartLowOtherwise() {
    const cv::Rect roi(60, 40, 200, 160);
    for (const char* name : {"camera", "coins", "astronaut", "text"}) {
      quality::SceneMaker scene(quality::LoadPhoto(name), cv::Size(320, 240), 8);
      // Reseeded for each photograph, so its frames do not depend on which names come before it.
      cv::RNG rng(5);
      SURF s;
      QVERIFY(s.Create(roi.width, roi.height, cv::Mat()));
      for (int i = 0; i < 3; ++i)
        QVERIFY(s.AddTemp(scene.Make(Residual(rng, 0.03), rng)(roi), 1, 50, 80));
      cv::Mat w;
      for (int i = 0; i < 5; ++i) {
        quality::Nuisance n = Residual(rng, 0.15);
        n.dx = rng.uniform(-3.0, 3.0);  // a few pixels left over
        n.dy = rng.uniform(-3.0, 3.0);
        const float score = s.Match(scene.Make(n, rng)(roi), w);
        QVERIFY2(
            score >= 80.0f,
            qPrintable(QStringLiteral("%1 same part: %2").arg(QLatin1String(name)).arg(score)));
      }
      // The photograph of another part must differ from the taught one, so camera is paired with
      // moon. The std::string makes this compare text, not pointers.
      const char* other = std::string(name) == "camera" ? "moon" : "camera";
      quality::SceneMaker otherScene(quality::LoadPhoto(other), cv::Size(320, 240), 8);
      const float different = s.Match(otherScene.Make(Residual(rng, 0.05), rng)(roi), w);
      QVERIFY2(
          different < 40.0f,
          qPrintable(QStringLiteral("%1 other part: %2").arg(QLatin1String(name)).arg(different)));
      // A uniform picture has no edges or texture to match, so it must score as low as a wrong
      // part.
      const float empty = s.Match(cv::Mat(roi.size(), CV_8UC1, cv::Scalar(90)), w);
      QVERIFY2(empty < 40.0f,
               qPrintable(QStringLiteral("%1 empty: %2").arg(QLatin1String(name)).arg(empty)));
    }
  }
};

QTEST_GUILESS_MAIN(TestDetectionQuality)
#include "tst_detectionquality.moc"
