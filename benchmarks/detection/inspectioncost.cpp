// Instructions of one inspection, for callgrind: the camera of the
// like-for-like comparison (likeforlike.h) shot a fixed number of times, one
// thread, with callgrind's collection switched on only around the inspections
// themselves (the engine's ShapeMatch + Run, or the plain-OpenCV reference).
//   valgrind --tool=callgrind --collect-atstart=no
//       build/benchmarks/detection/inspectioncost [--size 1280x960]
//       [--rotation 30] [--shots 10] [--reference]
// (one command line).
// valgrind's "Collected" line divided by the shots is one inspection. Run
// without valgrind it prints the median time per shot instead.
#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define RUNNING_ON_VALGRIND 0
#endif

#include "benchmarks/detection/likeforlike.h"
#include "detection/cameraviewdata.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: inspectioncost [--size WxH] [--rotation degrees] [--shots n] "
               "[--reference]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  cv::Size size(1280, 960);
  int rotation = 0;
  int shots = 10;
  bool reference = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--size" && more) {
      if (std::sscanf(argv[++i], "%dx%d", &size.width, &size.height) != 2) return Usage();
    } else if (a == "--rotation" && more) {
      rotation = std::atoi(argv[++i]);
    } else if (a == "--shots" && more) {
      shots = std::atoi(argv[++i]);
    } else if (a == "--reference") {
      reference = true;
    } else {
      return Usage();
    }
  }
  if (size.width < 320 || size.height < 240 || shots < 1 || rotation < 0 || rotation > 180)
    return Usage();
  if (quality::PhotoDir().empty()) {
    std::fprintf(stderr, "python3-skimage photographs missing\n");
    return 1;
  }
  cv::setNumThreads(1);
  quality::LikeForLike cam(size, rotation);
  // One shot before counting: first-use allocations are not the inspection's.
  cam.LoadFrame(0);
  if (reference) cam.ReferenceInspect(0);
  else cam.EngineInspect();

  std::vector<double> ms;
  int ng = 0;
  for (int s = 0; s < shots; ++s) {
    const size_t i = size_t(s) % cam.frames.size();
    cam.LoadFrame(i);
    const auto t0 = std::chrono::steady_clock::now();
    CALLGRIND_TOGGLE_COLLECT;
    bool bad = false;
    if (reference) bad = cam.ReferenceInspect(i).ngAreas > 0;
    else cam.EngineInspect();
    CALLGRIND_TOGGLE_COLLECT;
    ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    if (!reference) bad = !cam.rig->view().isCamOK;
    if (bad) ++ng;
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%s, %d x %d, rotation %d: %d shots (%d NG), median %.3f ms%s\n",
              reference ? "reference" : "engine", size.width, size.height, rotation, shots, ng,
              ms[ms.size() / 2],
              RUNNING_ON_VALGRIND ? "; instructions per shot: callgrind's Collected / shots" : "");
  return 0;
}
