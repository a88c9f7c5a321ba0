// Benchmarks of the detection engine: training of the defect models,
// position correction, the tests of a camera (position correction plus Run),
// the slider preview, the automatic area, and the engine against a
// plain-OpenCV inspection doing the same job (EngineVersusReference).
//   bench_detection [--benchmark_filter=...]
// The per-shot benchmarks run single shots as repetitions and report their
// median and 99th percentile (aggregates only).
#include <benchmark/benchmark.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "benchmarks/detection/framerig.h"
#include "benchmarks/detection/harness.h"
#include "benchmarks/detection/likeforlike.h"
#include "core/globals.h"
#include "core/wizardpara.h"
#include "detection/autoarea.h"
#include "detection/cameraviewdata.h"
#include "detection/cammerrecong.h"
#include "detection/cammersingleton.h"
#include "detection/roiframes.h"
#include "platform/supportlib/halfsize.h"
#include "platform/supportlib/imagemove.h"
#include "platform/supportlib/softblur.h"

namespace {

// A camera of w x h taught on a photograph (templates slots 0.. of
// detection 0), position correction on over the whole image.
struct Rig {
  quality::FrameRig frame;
  WizardPara& para;
  CameraViewData* view;
  CammerRecong* engine;
  std::unique_ptr<quality::SceneMaker> scene;
  cv::RNG rng{3};

  Rig(int w, int h, int templates)
      : frame(cv::Size(w, h), templates),
        para(frame.para),
        view(&frame.view()),
        engine(&frame.engine()) {
    para.motionCorrection = 0;
    para.maxOffset = 8000;
    scene = std::make_unique<quality::SceneMaker>(quality::LoadPhoto("camera"), cv::Size(w, h), 80);
    quality::Nuisance n;
    n.noise = 3.0;
    std::vector<cv::Mat> taught;
    for (int s = 0; s < templates; ++s) taught.push_back(scene->Make(n, rng));
    frame.SetTemplates(0, taught);
  }
};

bool NoPhotos(benchmark::State& state) {
  if (!quality::PhotoDir().empty()) return false;
  state.SkipWithError("python3-skimage photographs missing");
  return true;
}

// 50 defect ROIs of the given size on a 1280 x 960 camera, 10 templates.
void BM_TrainDefects50x10(benchmark::State& state) {
  if (NoPhotos(state)) return;
  Rig rig(1280, 960, 10);
  const int rw = int(state.range(0)), rh = int(state.range(1));
  for (int r = 0; r < 50; ++r) {
    const int x = 10 + (r % 10) * ((1280 - rw - 20) / 9);
    const int y = 10 + (r / 10) * ((960 - rh - 20) / 4);
    rig.frame.AddRoi(0,
                     quality::RigRoi{RoiFunction::Defect, RoiKind::Rect, cv::Rect(x, y, rw, rh)});
  }
  for (auto _ : state) rig.engine->VarTrain(0);
  state.counters["models"] = rig.engine->grayMatch[0][49].IsValid() ? 50 : 0;
}
BENCHMARK(BM_TrainDefects50x10)->Args({120, 90})->Args({256, 192})->Unit(benchmark::kMillisecond);

// ShapeMatch of one camera: the default position box, search over the whole
// image (maxOffset 8000, the factory value) or a position ROI of a quarter
// of the image with maxOffset 100; rotation off or a 30 degree range.
void BM_ShapeMatch(benchmark::State& state) {
  if (NoPhotos(state)) return;
  const int w = int(state.range(0)), h = int(state.range(1));
  Rig rig(w, h, 1);
  rig.para.rotationCorrection = int(state.range(2));
  if (state.range(3)) {
    rig.para.maxOffset = 100;
    rig.frame.AddRoi(
        0, quality::RigRoi{RoiFunction::Position, RoiKind::Rect,
                           cv::Rect(w / 4 + w / 8, h / 4 + h / 8, w / 4, h / 4), 50, 0, 0});
  }
  rig.engine->CreateShape(0);
  quality::Nuisance n;
  n.dx = 17.3 * w / 1280.0;
  n.dy = -11.6 * w / 1280.0;
  n.angle = state.range(2) ? 4.0 : 0.0;
  n.gain = 1.05;
  n.noise = 3.0;
  rig.scene->SetPivot(cv::Point2d(rig.engine->refX[0], rig.engine->refY[0]));
  const cv::Mat frame = rig.scene->Make(n, rig.rng);
  std::memcpy(rig.view->pCurFrame, frame.data, size_t(gImageLen));
  for (auto _ : state) rig.engine->ShapeMatch(0);
  state.counters["found"] = rig.engine->lastShape[0].corrected ? 1 : 0;
  state.counters["score"] = rig.engine->lastShape[0].score;
}
BENCHMARK(BM_ShapeMatch)
    ->ArgNames({"w", "h", "rot", "roi"})
    ->Args({1280, 960, 0, 0})
    ->Args({1280, 960, 30, 0})
    ->Args({2592, 1944, 0, 0})
    ->Args({2592, 1944, 30, 0})
    ->Args({1280, 960, 0, 1})
    ->Args({1280, 960, 30, 1})
    ->Args({2592, 1944, 0, 1})
    ->Args({2592, 1944, 30, 1})
    ->Unit(benchmark::kMillisecond);

double Percentile99(const std::vector<double>& v) {
  if (v.empty()) return 0.0;
  std::vector<double> s = v;
  std::sort(s.begin(), s.end());
  return s[std::min(s.size() - 1, size_t(0.99 * double(s.size())))];
}

// The per-shot benchmarks: single shots as repetitions, median and p99.
void PerShot(benchmark::internal::Benchmark* b) {
  b->Iterations(1)
      ->Repetitions(200)
      ->ReportAggregatesOnly(true)
      ->ComputeStatistics("p99", Percentile99)
      ->Unit(benchmark::kMillisecond);
}

// A camera of w x h taught on a photograph with n mixed ROIs of a tenth of
// the image side each (per ten: five Defect ROIs as rectangle, circle and
// polygon, one Spot, BlackPoints, WhitePoints, Similarity and IgnoreArea) on a
// grid over the image; with position, a position ROI of a quarter of the
// image (margin 100) and correction on.
struct MixedCamera {
  std::unique_ptr<quality::FrameRig> rig;
  std::unique_ptr<quality::SceneMaker> scene;
  std::vector<cv::Mat> frames;
  cv::RNG rng{7};

  MixedCamera(int w, int h, int n, bool position, int rotation) {
    rig = std::make_unique<quality::FrameRig>(cv::Size(w, h), 3);
    scene =
        std::make_unique<quality::SceneMaker>(quality::LoadPhoto("camera"), cv::Size(w, h), w / 16);
    quality::Nuisance jitter;
    jitter.noise = 3.0;
    std::vector<cv::Mat> templates;
    for (int i = 0; i < 3; ++i) templates.push_back(scene->Make(jitter, rng));
    rig->SetTemplates(0, templates);
    const int cols = 10;
    const int ch = h / std::max((n + cols - 1) / cols, 5);
    const cv::Size roi(w / 10 - 8, h / 10 - 8);
    const int funcs[10] = {RoiFunction::Defect,      RoiFunction::Defect,
                           RoiFunction::Defect,      RoiFunction::Defect,
                           RoiFunction::Defect,      RoiFunction::Spot,
                           RoiFunction::BlackPoints, RoiFunction::WhitePoints,
                           RoiFunction::Similarity,  RoiFunction::IgnoreArea};
    const int kinds[3] = {RoiKind::Rect, RoiKind::Circle, RoiKind::Polygon};
    for (int i = 0; i < n; ++i) {
      quality::RigRoi r;
      r.func = funcs[i % 10];
      r.kind = kinds[i % 3];
      r.box = cv::Rect(4 + (i % cols) * (w / cols), 4 + (i / cols) * ch, roi.width, roi.height);
      // Band ROIs with limits the good frames keep (the measured area is
      // what they cost), defect ROIs with the default parameters.
      r.minWH = r.func == RoiFunction::Spot ? (128 | (255 << 8)) : RoiDefaults::kMinWH;
      r.sensitivity = r.func == RoiFunction::Similarity    ? 60
                      : r.func == RoiFunction::BlackPoints ? 128
                      : r.func == RoiFunction::WhitePoints ? 128
                      : r.func == RoiFunction::Spot        ? 0
                                                           : RoiDefaults::kSensitivity;
      r.area = r.func == RoiFunction::Defect ? RoiDefaults::kArea : w * h;
      rig->AddRoi(0, r);
    }
    rig->para.rotationCorrection = rotation;
    if (position) {
      rig->para.motionCorrection = 0;
      rig->para.maxOffset = 100;
      rig->AddRoi(0,
                  quality::RigRoi{RoiFunction::Position, RoiKind::Rect,
                                  cv::Rect(w / 4 + w / 8, h / 4 + h / 8, w / 4, h / 4), 50, 0, 0});
    }
    rig->Train(0);
    // Frames of the running machine: shifted by up to 1 % of the width and,
    // when rotation is taught, turned by up to 2 degrees.
    for (int i = 0; i < 8; ++i) {
      quality::Nuisance f = jitter;
      f.dx = rng.uniform(-0.01, 0.01) * w;
      f.dy = rng.uniform(-0.01, 0.01) * w;
      f.angle = rotation ? rng.uniform(-2.0, 2.0) : 0.0;
      f.gain = 1.0 + rng.uniform(-0.05, 0.05);
      frames.push_back(scene->Make(f, rng));
    }
  }
};

// Position correction plus the tests of one camera and detection, per shot.
void BM_ShapeMatchAndRun(benchmark::State& state) {
  if (NoPhotos(state)) return;
  // One camera per argument set, kept over the repetitions.
  static std::unique_ptr<MixedCamera> cam;
  static std::vector<int64_t> made;
  const std::vector<int64_t> args = {state.range(0), state.range(1), state.range(2), state.range(3),
                                     state.range(4)};
  if (!cam || made != args) {
    cam.reset();
    cam = std::make_unique<MixedCamera>(int(args[0]), int(args[1]), int(args[2]), args[3] != 0,
                                        int(args[4]));
    made = args;
  }
  static size_t shot = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(cam->rig->view().pCurFrame, cam->frames[shot++ % cam->frames.size()].data,
                size_t(gImageLen));
    state.ResumeTiming();
    cam->rig->engine().ShapeMatch(0);
    cam->rig->engine().Run(0);
  }
  // 1 when the last shot was OK (without correction the shifted frames are NG).
  state.counters["ok"] = cam->rig->view().isCamOK ? 1 : 0;
}
BENCHMARK(BM_ShapeMatchAndRun)
    ->ArgNames({"w", "h", "rois", "pos", "rot"})
    ->Args({1280, 960, 10, 1, 0})
    ->Args({1280, 960, 10, 0, 0})
    ->Args({1280, 960, 50, 1, 0})
    ->Args({1280, 960, 10, 1, 30})
    ->Args({2592, 1944, 10, 1, 0})
    ->Args({2592, 1944, 50, 1, 0})
    ->Args({2592, 1944, 50, 1, 30})
    ->Apply(PerShot);

// One slider step of the area page: the preview of a band ROI of a tenth of
// the image side, or of the whole image.
void BM_RunTest(benchmark::State& state) {
  if (NoPhotos(state)) return;
  const int w = int(state.range(0)), h = int(state.range(1));
  quality::FrameRig rig(cv::Size(w, h), 1);
  quality::SceneMaker scene(quality::LoadPhoto("camera"), cv::Size(w, h), 16);
  cv::RNG rng(2);
  rig.SetTemplates(0, {scene.Make(quality::Nuisance(), rng)});
  const cv::Rect box =
      state.range(2) ? cv::Rect(0, 0, w, h) : cv::Rect(w / 3, h / 3, w / 10, h / 10);
  rig.AddRoi(0, quality::RigRoi{RoiFunction::WhitePoints, RoiKind::Circle, box, 0, 128, 1000});
  rig.Train(0);
  rig.OpenAreaPage();
  int step = 0;
  for (auto _ : state) {
    rig.edit().sensitivity[0][0] = 100 + (step++ % 100);
    rig.engine().RunTest(0, 0);
  }
  state.counters["value"] = rig.view().roiValue[0][0];
}
BENCHMARK(BM_RunTest)
    ->ArgNames({"w", "h", "whole"})
    ->Args({1280, 960, 0})
    ->Args({2592, 1944, 0})
    ->Args({2592, 1944, 1})
    ->Apply(PerShot);

// The automatic area between the product and the empty-mould template.
void BM_AutogenerationRegion(benchmark::State& state) {
  if (NoPhotos(state)) return;
  const int w = int(state.range(0)), h = int(state.range(1));
  quality::FrameRig rig(cv::Size(w, h), 1);
  quality::SceneMaker scene(quality::LoadPhoto("coins"), cv::Size(w, h), 16);
  cv::RNG rng(2);
  quality::Nuisance jitter;
  jitter.noise = 3.0;
  quality::Defect part;
  part.kind = quality::DefectKind::PastedObject;
  part.centre = cv::Point(w / 2, h / 2);
  part.size = w / 5;
  part.contrast = 70;
  rig.SetTemplates(0, {scene.Make(jitter, rng, {part})});
  rig.SetTemplates(1, {scene.Make(jitter, rng)});
  bool made = false;
  for (auto _ : state) {
    rig.edit().roiCount[0] = 0;
    made = AutogenerationRegion(rig.view(), 0);
  }
  state.counters["made"] = made ? 1 : 0;
}
BENCHMARK(BM_AutogenerationRegion)
    ->ArgNames({"w", "h"})
    ->Args({1280, 960})
    ->Args({2592, 1944})
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs two sides once each per iteration, alternately (which goes first
// changes every iteration), with one OpenCV thread. Each side gets the
// iteration's number and returns the seconds of the part it times itself.
// The iteration's time is the first side's; *firstMs and *secondMs get the
// median per iteration of each, in milliseconds.
template <typename First, typename Second>
void AlternateSides(benchmark::State& state, First first, Second second, double* firstMs,
                    double* secondMs) {
  const int threads = cv::getNumThreads();
  cv::setNumThreads(1);
  std::vector<double> a, b;
  size_t n = 0;
  for (auto _ : state) {
    double firstSeconds = 0.0;
    for (int side = 0; side < 2; ++side) {
      if ((side == 0) == (n % 2 == 0)) {
        firstSeconds = first(n);
        a.push_back(1e3 * firstSeconds);
      } else {
        b.push_back(1e3 * second(n));
      }
    }
    state.SetIterationTime(firstSeconds);
    ++n;
  }
  cv::setNumThreads(threads);
  *firstMs = Median(a);
  *secondMs = Median(b);
}

// The engine (ShapeMatch + Run of one camera) against the plain-OpenCV
// reference inspection on the same frames and geometry (likeforlike.h), one
// thread, shot by shot alternately (which goes first changes every shot).
// The engine runs as the cycle's camera workers run it; with rotation the
// rest of its detection frame, which the cycle turns only after the decision
// (for the result image), is timed apart (rest_ms, not in the inspection).
// Time: the engine's; counters: the median per shot of each, their ratio
// engine / reference, the largest position error of each against the true
// move (pixels) and the shots each judged NG (the frames are good parts).
void BM_EngineVersusReference(benchmark::State& state) {
  if (NoPhotos(state)) return;
  const int threads = cv::getNumThreads();
  cv::setNumThreads(1);
  quality::LikeForLike cam(cv::Size(int(state.range(0)), int(state.range(1))), int(state.range(2)));
  using Clock = std::chrono::steady_clock;
  std::vector<double> restMs;
  double engineError = 0.0, referenceError = 0.0;
  int engineNg = 0, referenceNg = 0;
  double engine = 0.0, reference = 0.0;
  AlternateSides(
      state,
      [&](size_t shot) {
        const size_t i = shot % cam.frames.size();
        cam.LoadFrame(i);
        const auto t0 = Clock::now();
        cam.EngineInspect();
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        engineError = std::max(engineError, cam.EngineError(i));
        if (!cam.rig->view().isCamOK) ++engineNg;
        const auto t1 = Clock::now();
        cam.EngineCompleteFrame();
        restMs.push_back(1e3 * std::chrono::duration<double>(Clock::now() - t1).count());
        return seconds;
      },
      [&](size_t shot) {
        const size_t i = shot % cam.frames.size();
        const auto t0 = Clock::now();
        const quality::ReferenceInspection::Result r = cam.ReferenceInspect(i);
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        referenceError = std::max(referenceError, cam.ReferenceError(i, r));
        if (r.ngAreas > 0) ++referenceNg;
        return seconds;
      },
      &engine, &reference);
  cv::setNumThreads(threads);
  state.counters["engine_ms"] = engine;
  state.counters["ref_ms"] = reference;
  state.counters["ratio"] = reference > 0.0 ? engine / reference : 0.0;
  state.counters["rest_ms"] = Median(restMs);
  state.counters["engine_err_px"] = engineError;
  state.counters["ref_err_px"] = referenceError;
  state.counters["engine_ng"] = engineNg;
  state.counters["ref_ng"] = referenceNg;
}
BENCHMARK(BM_EngineVersusReference)
    ->ArgNames({"w", "h", "rot"})
    ->Args({1280, 960, 0})
    ->Args({1280, 960, 30})
    ->Args({2592, 1944, 0})
    ->Args({2592, 1944, 30})
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A search window's grey picture: a smooth ramp with noise and a few
// bright blocks, cols x rows pixels.
cv::Mat SearchPicture(int cols, int rows) {
  cv::Mat pic(rows, cols, CV_8UC1);
  cv::RNG rng(16);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x)
      pic.at<uchar>(y, x) = cv::saturate_cast<uchar>(60 + (x + y) / 32 + rng.uniform(-8, 9));
  for (int k = 0; k < 20; ++k)
    cv::rectangle(pic, cv::Rect(rng.uniform(0, cols), rng.uniform(0, rows), 40, 30),
                  cv::Scalar(200), cv::FILLED);
  return pic;
}

// The search windows of a 1280 x 960 and a 2592 x 1944 frame, 400 calls.
void SearchWindows(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h"})
      ->Args({1152, 896})
      ->Args({2464, 1848})
      ->Iterations(400)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
}

// Runs ours and theirs (OpenCV's call for the same pixels) alternately call
// by call, one thread (AlternateSides). Time: ours; counters: the median per
// call of each and their ratio ours / OpenCV's.
template <typename Ours, typename Theirs>
void Alternately(benchmark::State& state, Ours ours, Theirs theirs) {
  using Clock = std::chrono::steady_clock;
  const auto timed = [](auto& call) {
    const auto t0 = Clock::now();
    call();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  double o = 0.0, c = 0.0;
  AlternateSides(
      state, [&](size_t) { return timed(ours); }, [&](size_t) { return timed(theirs); }, &o, &c);
  state.counters["ours_ms"] = o;
  state.counters["opencv_ms"] = c;
  state.counters["ratio"] = c > 0.0 ? o / c : 0.0;
}

// The turned refinement's smoothing of a search window (sigma 0.7, repeated
// edges): SoftBlur against cv::GaussianBlur, which gives the same pixels,
// output buffers kept.
void BM_SoftBlurVersusOpenCV(benchmark::State& state) {
  const cv::Mat pic = SearchPicture(int(state.range(0)), int(state.range(1)));
  cv::Mat ours, theirs;
  Alternately(
      state, [&] { SoftBlur(pic, &ours); },
      [&] { cv::GaussianBlur(pic, theirs, cv::Size(0, 0), 0.7, 0.7, cv::BORDER_REPLICATE); });
  if (cv::countNonZero(ours != theirs) != 0) state.SkipWithError("pixels differ from OpenCV's");
}
BENCHMARK(BM_SoftBlurVersusOpenCV)->Apply(SearchWindows);

// The position search's pyramid of a search window (five halvings):
// HalfSizes against cv::buildPyramid, which gives the same levels, each
// with its levels made anew per call as the search does.
void BM_HalfSizesVersusOpenCV(benchmark::State& state) {
  const cv::Mat pic = SearchPicture(int(state.range(0)), int(state.range(1)));
  std::vector<cv::Mat> ours, theirs;
  Alternately(
      state,
      [&] {
        ours.clear();
        HalfSizes(pic, 5, &ours);
      },
      [&] {
        theirs.clear();
        cv::buildPyramid(pic, theirs, 5);
      });
  for (size_t l = 0; l < theirs.size(); ++l)
    if (l >= ours.size() || cv::countNonZero(ours[l] != theirs[l]) != 0)
      state.SkipWithError("levels differ from OpenCV's");
}
BENCHMARK(BM_HalfSizesVersusOpenCV)->Apply(SearchWindows);

// The position correction's turn of a frame (shifted by (5, -3), turned by
// angle degrees about the frame's centre, repeated edges): the region turn
// of the whole frame against cv::warpAffine's, which gives the same pixels,
// output buffers kept. 400 calls.
void BM_TurnRegionsVersusOpenCV(benchmark::State& state) {
  const cv::Mat pic = SearchPicture(int(state.range(0)), int(state.range(1)));
  const double angle = double(state.range(2));
  const cv::Point shift(5, -3), centre(pic.cols / 2, pic.rows / 2);
  const std::vector<cv::Rect> whole = {cv::Rect(0, 0, pic.cols, pic.rows)};
  cv::Mat ours(pic.size(), CV_8UC1), theirs(pic.size(), CV_8UC1);
  Alternately(
      state, [&] { TransformImageRegions(pic, ours, shift, centre, angle, whole); },
      [&] { TransformImage(pic, theirs, shift, centre, angle); });
  if (cv::countNonZero(ours != theirs) != 0) state.SkipWithError("pixels differ from OpenCV's");
}
BENCHMARK(BM_TurnRegionsVersusOpenCV)
    ->ArgNames({"w", "h", "deg"})
    ->Args({1280, 960, 3})
    ->Args({1280, 960, -5})
    ->Args({1280, 960, 20})
    ->Args({2592, 1944, 4})
    ->Iterations(400)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
