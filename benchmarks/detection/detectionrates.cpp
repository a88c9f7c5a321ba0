// Prints the detection rate and the false-alarm rate of whole frames: every
// photograph of the harness under every class of nuisance, clean frames and
// synthetic defects per ROI function, defect kind and size.
// Usage: detectionrates [--size WxH] [--trials N] [--clean N] [--area A]
//                       [--templates N] [--photos a,b,...] [--verbose]
//                       [--clear R]
//   --area: alarm area of the Defect and band ROIs (default: the default ROI's)
//   --clear: defects only on ground varying by at most R grey levels
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "benchmarks/detection/framerates.h"
#include "detection/roitypes.h"

namespace {

const char* FunctionName(int f) {
  switch (f) {
    case RoiFunction::Defect: return "Defect";
    case RoiFunction::Spot: return "Spot";
    case RoiFunction::BlackPoints: return "BlackPoints";
    case RoiFunction::WhitePoints: return "WhitePoints";
    case RoiFunction::Similarity: return "Similarity";
  }
  return "?";
}

std::string Rate(const quality::Tally& t) {
  if (t.trials == 0) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f%% (%d)", 100.0 * t.ng / t.trials, t.trials);
  return buf;
}

void PrintTable(const char* title, const quality::FrameRates& r, const std::vector<int>& sizes) {
  std::printf("\n== %s\n", title);
  std::printf("false alarms on good frames (NG ROI tests / ROI tests):\n  ");
  for (const auto& [f, t] : r.clean) std::printf("%s %s   ", FunctionName(f), Rate(t).c_str());
  std::printf("\nvalues on good frames (lowest..highest):\n  ");
  for (const auto& [f, range] : r.cleanRange) std::printf("%s %d..%d   ", FunctionName(f), range.first, range.second);
  std::printf("\n  camera NG / good frames: %s\n", Rate(r.cleanCamera).c_str());
  std::printf("detection rate (NG of the ROI holding the defect / shots) by defect size in pixels:\n");
  std::printf("  %-12s %-8s", "function", "defect");
  std::vector<int> cols = sizes;
  cols.push_back(quality::kWholeRoi);
  for (int s : cols) std::printf(" %11s", s == quality::kWholeRoi ? "most of ROI" : std::to_string(s).c_str());
  std::printf("\n");
  std::map<std::pair<int, int>, bool> rows;
  for (const auto& [k, t] : r.defects) rows[{std::get<0>(k), std::get<1>(k)}] = true;
  for (const auto& [row, _] : rows) {
    std::printf("  %-12s %-8s", FunctionName(row.first), quality::DefectKindName(quality::DefectKind(row.second)));
    for (int s : cols) {
      auto it = r.defects.find({row.first, row.second, s});
      std::printf(" %11s", it == r.defects.end() ? "" : Rate(it->second).c_str());
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  quality::FrameRateConfig cfg;
  std::vector<std::string> photos = quality::PhotoNames();
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--size" && std::sscanf(next, "%dx%d", &cfg.frame.width, &cfg.frame.height) == 2) {
      ++i;
    } else if (a == "--trials") {
      cfg.trials = std::max(1, std::atoi(next)), ++i;
    } else if (a == "--clean") {
      cfg.cleanFrames = std::max(1, std::atoi(next)), ++i;
    } else if (a == "--clear") {
      cfg.maxGroundRange = std::max(0, std::atoi(next)), ++i;
    } else if (a == "--templates") {
      cfg.templates = std::max(1, std::atoi(next)), ++i;
    } else if (a == "--area") {
      cfg.alarmArea = std::max(0, std::atoi(next)), ++i;
    } else if (a == "--photos") {
      photos.clear();
      std::stringstream ss(next);
      for (std::string n; std::getline(ss, n, ',');) photos.push_back(n);
      ++i;
    } else if (a == "--verbose") {
      verbose = true;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--size WxH] [--trials N] [--clean N] [--area A] [--templates N] [--clear R]"
                   " [--photos a,b] [--verbose]\n",
                   argv[0]);
      return 2;
    }
  }
  if (quality::PhotoDir().empty()) {
    std::fprintf(stderr, "photographs of python3-skimage not installed\n");
    return 1;
  }
  std::printf("frames %dx%d, %d templates, %d good frames and %d shots per case, photos:", cfg.frame.width,
              cfg.frame.height, cfg.templates, cfg.cleanFrames, cfg.trials);
  for (const std::string& p : photos) std::printf(" %s", p.c_str());
  std::printf("\n");
  quality::FrameRates total;
  for (quality::FrameNuisance n : quality::AllFrameNuisances()) {
    quality::FrameRates sum;
    for (const std::string& p : photos) sum.Add(quality::EvaluateFrames(p, n, cfg));
    PrintTable(quality::FrameNuisanceName(n), sum, cfg.sizes);
    if (verbose)
      for (const std::string& note : sum.notes) std::printf("    %s\n", note.c_str());
    total.Add(sum);
  }
  PrintTable("all nuisances", total, cfg.sizes);
  return 0;
}
