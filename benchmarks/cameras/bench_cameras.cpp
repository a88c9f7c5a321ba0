// Camera drivers against the camera simulator:
//   BM_GrabToBuffer   a frame made by the camera (the "step" command) until it
//                     waits in the grab buffer with isImageFill set, through
//                     the running grab thread (MV: the thread waits in the SDK;
//                     uEye: the thread polls the image memory every 10 ms);
//                     frames come 15 to 25 ms apart, at any phase of the loop.
//   BM_MvGrabPass     one MV grab pass on the calling thread: the SDK's grab and
//                     processing plus the driver's conversion and copy.
//   BM_MvSdkPass      the SDK's share of that pass alone; the difference is the
//                     driver's per-frame copy cost.
//   BM_UEyeGrabPass   one uEye pass over a frame already in the image memory:
//                     changed (compare, copy, in colour mode expand) or unchanged
//                     (a full compare, no copy).
// Sizes 1280 x 960 and 2592 x 1944, grey and colour mode.

#include <benchmark/benchmark.h>

#include <QMutexLocker>
#include <QString>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <glog/logging.h>

#include "cameras/cameradevice.h"
#include "cameras/cameradiscovery.h"
#include "cameras/cameraframebuffers.h"
#include "cameras/camerasdk.h"
#include "core/globals.h"
#include "core/wizardpara.h"
#include "platform/camsdk/camerasim.h"
#include "platform/camsdk/camsdk.h"

namespace {

// One camera position on the simulator at the working size width x height.
struct Rig {
  Rig(bool ueye, int width, int height, bool colour) {
    const std::string json = std::string(R"({"commandFile": "", "cameras": [{"family": ")") +
                             (ueye ? "ueye" : "mv") + R"(", "serial": "BENCH00001", "width": )" +
                             std::to_string(width) + R"(, "height": )" + std::to_string(height) +
                             R"(, "color": )" + (colour && !ueye ? "true" : "false") +
                             R"(, "fps": 0, "stamp": true}]})";
    std::string error;
    sim.loadConfig(json, ".", &error);
    CameraSdks::Install(&sim, &sim);
    gisColor = colour ? 1 : 0;
    gisCut = 0;
    if (ueye) {
      gCameraID = static_cast<int>(CameraSdk::UEye);
      gFindCamera = 1;
      gImageW = width;
      gImageH = height;
    } else {
      CheckCameraID();
    }
    gImageLen = gImageW * gImageH;
    gColorLen = gisColor ? 4 * gImageLen : gImageLen;
    buffers.Allocate(gImageW, gImageH, colour, nullptr);
    device = std::make_unique<CameraDevice>(0);
    device->target = buffers.Target();
    device->target.openFlag = &openFlag;
    device->CameraOpen();
  }
  ~Rig() {
    device.reset();
    CameraSdks::Reset();
  }
  bool ok() const { return device->isOpen() && buffers.grab(); }

  CameraSimulator sim;
  CameraFrameBuffers buffers;
  bool openFlag = false;
  std::unique_ptr<CameraDevice> device;
};

bool TakeFlag() {
  QMutexLocker lock(pMutex);
  const bool was = isImageFill[0];
  isImageFill[0] = false;
  return was;
}

int HeightOf(int width) { return width == 1280 ? 960 : 1944; }

// An open camera at width x HeightOf(width), or null with the benchmark failed.
std::unique_ptr<Rig> OpenRig(benchmark::State& state, bool ueye, int width, bool colour) {
  auto rig = std::make_unique<Rig>(ueye, width, HeightOf(width), colour);
  if (rig->ok()) return rig;
  state.SkipWithError("camera did not open");
  return nullptr;
}

void SetLabel(benchmark::State& state, bool ueye, int width, bool colour,
              const std::string& more = {}) {
  state.SetLabel(std::string(ueye ? "uEye " : "MV ") + std::to_string(width) + "x" +
                 std::to_string(HeightOf(width)) + (colour ? " colour" : " grey") + more);
  state.SetBytesProcessed(int64_t(state.iterations()) * gColorLen);
}

void BM_GrabToBuffer(benchmark::State& state) {
  const bool ueye = state.range(0) != 0;
  const int width = int(state.range(1));
  const bool colour = state.range(2) != 0;
  const std::unique_ptr<Rig> rig = OpenRig(state, ueye, width, colour);
  if (!rig) return;
  rig->device->CameraStart();
  TakeFlag();
  // Frames arrive at a camera's pace, at any phase of the grab loop: 15 to
  // 25 ms after the previous one (not timed).
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> gapUs(15000, 25000);
  std::vector<double> latencies;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::microseconds(gapUs(rng)));
    const auto t0 = std::chrono::steady_clock::now();
    rig->sim.command("step 0");
    while (!TakeFlag()) std::this_thread::yield();
    const auto t1 = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    latencies.push_back(seconds * 1e6);
    state.SetIterationTime(seconds);
  }
  rig->device->CameraStop();
  std::sort(latencies.begin(), latencies.end());
  if (!latencies.empty()) {
    state.counters["p50_us"] = latencies[latencies.size() / 2];
    state.counters["p90_us"] = latencies[latencies.size() * 9 / 10];
    state.counters["max_us"] = latencies.back();
  }
  SetLabel(state, ueye, width, colour);
}

void BM_MvGrabPass(benchmark::State& state) {
  const int width = int(state.range(0));
  const bool colour = state.range(1) != 0;
  const std::unique_ptr<Rig> rig = OpenRig(state, false, width, colour);
  if (!rig) return;
  CameraSdks::Mv().CameraPlay(rig->device->mvHandle);  // acquisition on, no grab thread
  for (auto _ : state) {
    rig->sim.command("step 0");
    rig->device->GrabOnce();
    if (!TakeFlag()) state.SkipWithError("no frame");
  }
  SetLabel(state, false, width, colour);
}

void BM_MvSdkPass(benchmark::State& state) {
  const int width = int(state.range(0));
  const bool colour = state.range(1) != 0;
  const std::unique_ptr<Rig> rig = OpenRig(state, false, width, colour);
  if (!rig) return;
  mvsdk::MvSdk& mv = CameraSdks::Mv();
  const int h = rig->device->mvHandle;
  mv.CameraPlay(h);
  std::vector<unsigned char> out(std::size_t(4) * gImageLen);
  for (auto _ : state) {
    rig->sim.command("step 0");
    mvsdk::MvFrameHead head{};
    unsigned char* raw = nullptr;
    if (mv.CameraGetImageBuffer(h, &head, &raw, 100) != mvsdk::kMvOk) {
      state.SkipWithError("no frame");
      break;
    }
    mv.CameraImageProcess(h, raw, out.data(), &head);
    mv.CameraReleaseImageBuffer(h, raw);
  }
  SetLabel(state, false, width, colour);
}

void BM_UEyeGrabPass(benchmark::State& state) {
  const int width = int(state.range(0));
  const bool colour = state.range(1) != 0;
  const bool changed = state.range(2) != 0;
  const std::unique_ptr<Rig> rig = OpenRig(state, true, width, colour);
  if (!rig) return;
  ueyesdk::UEyeSdk& ueye = CameraSdks::UEye();
  const int h = rig->device->ueyeHandle;
  ueye.is_CaptureVideo(h, 0);
  rig->sim.command("step 0");
  while (rig->sim.framesDelivered(0) < 1) std::this_thread::yield();
  ueye.is_StopLiveVideo(h, ueyesdk::kIsForceVideoStop);  // the memory holds one frame, still
  rig->device->GrabOnce();
  TakeFlag();
  for (auto _ : state) {
    if (changed) rig->device->ueyeImageMem[0] ^= 1;  // what a new frame does to the memory
    rig->device->GrabOnce();
    if (TakeFlag() != changed) state.SkipWithError("unexpected frame report");
  }
  SetLabel(state, true, width, colour, changed ? ", changed" : ", unchanged");
}

}  // namespace

BENCHMARK(BM_GrabToBuffer)
    ->ArgNames({"ueye", "width", "colour"})
    ->ArgsProduct({{0, 1}, {1280, 2592}, {0, 1}})
    ->UseManualTime()
    ->Iterations(150)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MvGrabPass)
    ->ArgNames({"width", "colour"})
    ->ArgsProduct({{1280, 2592}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MvSdkPass)
    ->ArgNames({"width", "colour"})
    ->ArgsProduct({{1280, 2592}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UEyeGrabPass)
    ->ArgNames({"width", "colour", "changed"})
    ->ArgsProduct({{1280, 2592}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  FLAGS_minloglevel = 1;  // the simulator's and drivers' INFO lines are not wanted here
  CreateProcessMutexes();
  gpWPara = new WizardPara;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
