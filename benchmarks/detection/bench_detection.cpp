// Benchmarks of the detection engine: training of the defect models and
// position correction per camera.
//   bench_detection [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "benchmarks/detection/harness.h"
#include "core/globals.h"
#include "core/wizardpara.h"
#include "detection/cameraviewdata.h"
#include "detection/cammerrecong.h"
#include "detection/cammersingleton.h"
#include "detection/roiframes.h"

namespace {

struct Rig {
  WizardPara para;
  std::unique_ptr<CameraViewData> view;
  std::unique_ptr<CammerSingleton> block;
  std::unique_ptr<CammerRecong> engine;
  std::unique_ptr<quality::SceneMaker> scene;
  cv::RNG rng{3};

  Rig(int w, int h, int templates) {
    gImageW = w;
    gImageH = h;
    gImageLen = w * h;
    gColorLen = gImageLen;
    gisColor = 0;
    gTempNum = templates;
    para.motionCorrection = 0;
    para.maxOffset = 8000;
    para.differenceMultiplier = 2;
    for (int& e : para.detectEnabled) e = 0;
    gpWPara = &para;
    view = std::make_unique<CameraViewData>(0);
    view->AllocateDetection();
    block = std::make_unique<CammerSingleton>(0);
    scene = std::make_unique<quality::SceneMaker>(quality::LoadPhoto("camera"), cv::Size(w, h), 80);
    quality::Nuisance n;
    n.noise = 3.0;
    for (int s = 0; s < templates; ++s) {
      const cv::Mat t = scene->Make(n, rng);
      std::memcpy(view->ppTemplate[0][s], t.data, size_t(gImageLen));
      view->pTemplateValid[0][s] = 1;
    }
    view->templateCount[0] = templates;
    engine = std::make_unique<CammerRecong>(block.get(), view.get());
  }
};

// 50 defect ROIs of the given size on a 1280 x 960 camera, 10 templates.
void BM_TrainDefects50x10(benchmark::State& state) {
  if (quality::PhotoDir().empty()) {
    state.SkipWithError("python3-skimage photographs missing");
    return;
  }
  Rig rig(1280, 960, 10);
  const int rw = int(state.range(0)), rh = int(state.range(1));
  for (int r = 0; r < 50; ++r) {
    const int x = 10 + (r % 10) * ((1280 - rw - 20) / 9);
    const int y = 10 + (r / 10) * ((960 - rh - 20) / 4);
    rig.block->func[0][r] = RoiFunction::Defect;
    rig.block->kind[0][r] = RoiKind::Rect;
    rig.block->sensitivity[0][r] = 25;
    ClustomRect& s = rig.block->rect[0][r];
    s.x1 = x;
    s.y1 = y;
    s.x2 = x + rw - 1;
    s.y2 = y + rh - 1;
    s.setImageRect();
    rig.view->liveMask[0][r] = s.UpdateMask();
  }
  rig.block->roiCount[0] = 50;
  for (auto _ : state) rig.engine->VarTrain(0);
  state.counters["models"] = rig.engine->grayMatch[0][49].IsValid() ? 50 : 0;
}
BENCHMARK(BM_TrainDefects50x10)->Args({120, 90})->Args({256, 192})->Unit(benchmark::kMillisecond);

// ShapeMatch of one camera: the default position box, search over the whole
// image (maxOffset 8000, the factory value) or a position ROI of a quarter
// of the image with maxOffset 100; rotation off or a 30 degree range.
void BM_ShapeMatch(benchmark::State& state) {
  if (quality::PhotoDir().empty()) {
    state.SkipWithError("python3-skimage photographs missing");
    return;
  }
  const int w = int(state.range(0)), h = int(state.range(1));
  Rig rig(w, h, 1);
  rig.para.rotationCorrection = int(state.range(2));
  if (state.range(3)) {
    rig.para.maxOffset = 100;
    rig.block->func[0][0] = RoiFunction::Position;
    rig.block->kind[0][0] = RoiKind::Rect;
    rig.block->minWH[0][0] = 50;
    ClustomRect& s = rig.block->rect[0][0];
    s.x1 = w / 4 + w / 8;
    s.y1 = h / 4 + h / 8;
    s.x2 = s.x1 + w / 4 - 1;
    s.y2 = s.y1 + h / 4 - 1;
    s.setImageRect();
    rig.view->liveMask[0][0] = s.UpdateMask();
    rig.block->roiCount[0] = 1;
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

}  // namespace

BENCHMARK_MAIN();
