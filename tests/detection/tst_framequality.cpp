#include <QTest>

#include "benchmarks/detection/framerates.h"
#include "detection/roitypes.h"

namespace {

QString Notes(const quality::FrameRates& r) {
  QStringList lines;
  for (const std::string& n : r.notes) lines << QString::fromStdString(n);
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

// Whole frames through position correction and the tests of a camera taught
// on real photographs (python3-skimage), with the default ROI parameters:
// good frames pass under every nuisance, clear defects of about 5 x 5 pixels
// are found in the ROI that holds them.
class TestFrameQuality : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    if (quality::PhotoDir().empty()) QSKIP("photographs of python3-skimage are not installed");
  }

  void goodFramesPassDefectsAreFound_data() {
    QTest::addColumn<int>("nuisance");
    // Every class but the one with everything at once, whose defocus and
    // gain together lift a dark 5 px spot above a BlackPoints level now and
    // then (detectionrates measures it).
    for (quality::FrameNuisance n : quality::AllFrameNuisances())
      if (n != quality::FrameNuisance::AllAtOnce)
        QTest::newRow(quality::FrameNuisanceName(n)) << int(n);
  }
  void goodFramesPassDefectsAreFound() {
    QFETCH(int, nuisance);
    quality::FrameRateConfig cfg;
    cfg.cleanFrames = 6;
    cfg.trials = 2;
    cfg.sizes = {5, 20};
    cfg.maxGroundRange = 30;  // spots, objects and scratches of clear contrast against their ground
    quality::FrameRates all;
    for (const std::string& photo : quality::PhotoNames())
      all.Add(quality::EvaluateFrames(photo, quality::FrameNuisance(nuisance), cfg));
    const QString notes = Notes(all);

    QVERIFY(all.cleanCamera.trials > 0);
    QVERIFY2(all.cleanCamera.ng == 0, qPrintable(notes));
    for (const auto& [key, t] : all.clean) QVERIFY2(t.ng == 0, qPrintable(notes));

    using K = quality::DefectKind;
    // The engine's rate over both kinds of ground, at the contrast the Defect
    // function's defects are shot with (60) or none (band functions, lost regions).
    auto rate = [&](int func, K kind, int size) {
      quality::Tally t;
      for (int contrast : {0, 60})
        for (bool smooth : {false, true}) {
          const auto it = all.defects.find(quality::DefectKey{int(quality::ModelKind::New), func,
                                                              int(kind), contrast, size, smooth});
          if (it != all.defects.end()) t.Add(it->second);
        }
      return t.trials == 0 ? -1.0 : double(t.ng) / t.trials;
    };
    struct Expect {
      int func;
      K kind;
      int size;
      double least;  // lowest detection rate accepted
    };
    const Expect expects[] = {
        {RoiFunction::Defect, K::Spot, 5, 1.0},
        {RoiFunction::Defect, K::Scratch, 5, 1.0},
        {RoiFunction::Defect, K::PastedObject, 5,
         0.9},  // a textured object: a few of its pixels may match the ground
        {RoiFunction::Defect, K::MissingRegion, 20, 0.9},
        {RoiFunction::BlackPoints, K::Spot, 5, 1.0},
        {RoiFunction::WhitePoints, K::Spot, 5, 1.0},
        {RoiFunction::Spot, K::Spot, 5, 1.0},
        {RoiFunction::Similarity, K::PastedObject, quality::kWholeRoi, 0.9},
    };
    for (const Expect& e : expects) {
      const double r = rate(e.func, e.kind, e.size);
      QVERIFY2(r >= 0.0,
               qPrintable(
                   QStringLiteral("no shot of function %1 kind %2").arg(e.func).arg(int(e.kind))));
      QVERIFY2(r >= e.least, qPrintable(QStringLiteral("function %1 kind %2 size %3: %4\n%5")
                                            .arg(e.func)
                                            .arg(quality::DefectKindName(e.kind))
                                            .arg(e.size)
                                            .arg(r)
                                            .arg(notes)));
    }
  }
};

QTEST_GUILESS_MAIN(TestFrameQuality)
#include "tst_framequality.moc"
