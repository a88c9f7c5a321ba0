// Prints the detection rate and the false-alarm rate of whole frames: every
// scene of the harness (photographs and procedural surfaces) under every class
// of nuisance, with position correction off, on, and on with rotation, good
// frames and synthetic defects per ROI function, defect kind, contrast and
// size; the Defect ROIs measured by the engine's model (new), its former model
// (old) and a plain per-pixel reference on the same corrected frames.
// Usage: detectionrates [--size WxH] [--trials N] [--clean N] [--area A]
//                       [--templates N] [--scenes a,b,...] [--contrasts 30,60]
//                       [--sizes 2,3,5] [--modes off,shift,rotate]
//                       [--classes noise,gain,...] [--jobs N] [--verbose]
//                       [--clear R]
//   --area: alarm area of the Defect and band ROIs (default: the default ROI's)
//   --clear: defects only on ground varying by at most R grey levels
//   --jobs: scenes evaluated by N processes at once
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "benchmarks/detection/framerates.h"
#include "detection/roitypes.h"

namespace {

using quality::Correction;
using quality::DefectKey;
using quality::DefectKind;
using quality::FrameNuisance;
using quality::FrameRates;
using quality::ModelKind;
using quality::Tally;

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

// The rate with its number of trials, so that a reader can weigh it: 3 NG of 40 with two decimals
// gives "7.50% (40)". Without trials it returns "-", which also avoids dividing by zero.
std::string Percent(const Tally& t, int decimals = 0) {
  if (t.trials == 0) return "-";
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f%% (%d)", decimals, 100.0 * t.ng / t.trials, t.trials);
  return buf;
}

// Splits at commas: "30,60" gives {30, 60}. An entry that does not start with a number becomes 0,
// and an empty string gives an empty list.
std::vector<int> ParseList(const char* s) {
  std::vector<int> v;
  std::stringstream ss(s);
  for (std::string n; std::getline(ss, n, ',');) v.push_back(std::atoi(n.c_str()));
  return v;
}

// One evaluation: scene, class, correction.
struct Job {
  std::string scene;
  FrameNuisance nuisance;
  Correction correction;
};

// Results of a job passed from a worker process as text lines.
void Write(FILE* f, size_t job, const FrameRates& r) {
  // Each record is one line led by a tag that Read looks for. The job line has to come first,
  // because Read stores what follows under that index until the end line. Both functions must
  // change together: the order of the numbers is the whole format.
  std::fprintf(f, "job %zu\n", job);
  for (const auto& [k, t] : r.clean)
    std::fprintf(f, "clean %d %d %d %d\n", k.first, k.second, t.trials, t.ng);
  for (const auto& [k, range] : r.cleanRange)
    std::fprintf(f, "range %d %d %d\n", k, range.first, range.second);
  std::fprintf(f, "camera %d %d\n", r.cleanCamera.trials, r.cleanCamera.ng);
  for (const auto& [k, t] : r.defects)
    std::fprintf(f, "defect %d %d %d %d %d %d %d %d\n", k.model, k.func, k.kind, k.contrast, k.size,
                 k.smooth ? 1 : 0, t.trials, t.ng);
  // The errors travel with six decimals, so a result from a worker process can differ from an
  // in-process one beyond that digit.
  std::fprintf(f, "position %d %d %d %.6f %d %.6f\n", r.position.frames, r.position.found,
               r.position.within1, r.position.maxError, r.position.cornersWithin1,
               r.position.maxCornerError);
  std::fprintf(f, "mismatch %d\n", r.pipelineMismatches);
  for (const std::string& n : r.notes) std::fprintf(f, "note %s\n", n.c_str());
  std::fprintf(f, "end\n");
}

// Rebuilds the results in *out from the text of one worker, which may hold several jobs. Each line
// is tried against the tags in turn, and a sscanf count below the full number of fields means no
// match. Lines with no known tag are skipped; only a line outside a job/end pair makes it fail.
// Empty text succeeds, as a worker with no share of the jobs writes nothing.
bool Read(const std::string& text, std::map<size_t, FrameRates>* out) {
  std::stringstream in(text);
  FrameRates* r = nullptr;
  for (std::string s; std::getline(in, s);) {
    const char* line = s.c_str();
    size_t job = 0;
    int a[8] = {};
    double e = 0.0, e2 = 0.0;
    if (std::sscanf(line, "job %zu", &job) == 1) {
      r = &(*out)[job];
    } else if (!r) {
      return false;
    } else if (std::sscanf(line, "clean %d %d %d %d", &a[0], &a[1], &a[2], &a[3]) == 4) {
      r->clean[{a[0], a[1]}] = Tally{a[2], a[3]};
    } else if (std::sscanf(line, "range %d %d %d", &a[0], &a[1], &a[2]) == 3) {
      r->cleanRange[a[0]] = {a[1], a[2]};
    } else if (std::sscanf(line, "camera %d %d", &a[0], &a[1]) == 2) {
      r->cleanCamera = Tally{a[0], a[1]};
    } else if (std::sscanf(line, "defect %d %d %d %d %d %d %d %d", &a[0], &a[1], &a[2], &a[3],
                           &a[4], &a[5], &a[6], &a[7]) == 8) {
      // For example "defect 0 2 1 30 5 1 4 3" is model 0, function 2, kind 1, contrast 30, size 5
      // on smooth ground, with 4 trials of which 3 were NG.
      r->defects[DefectKey{a[0], a[1], a[2], a[3], a[4], a[5] != 0}] = Tally{a[6], a[7]};
    } else if (std::sscanf(line, "position %d %d %d %lf %d %lf", &a[0], &a[1], &a[2], &e, &a[3],
                           &e2) == 6) {
      r->position = quality::PositionTally{a[0], a[1], a[2], e, a[3], e2};
    } else if (std::sscanf(line, "mismatch %d", &a[0]) == 1) {
      r->pipelineMismatches = a[0];
    } else if (s.compare(0, 5, "note ") == 0) {
      r->notes.push_back(s.substr(5));
    } else if (s == "end") {
      r = nullptr;
    }
  }
  return true;
}

// Runs every job, in that many worker processes when more than one.
std::vector<FrameRates> RunAll(const std::vector<Job>& jobs, const quality::FrameRateConfig& base,
                               int workers) {
  // Works on its own copy of the configuration, so the correction of one job does not leak into
  // the next. Both the in-process path and the workers go through it.
  auto run = [&](size_t i) {
    quality::FrameRateConfig cfg = base;
    cfg.correction = jobs[i].correction;
    return quality::EvaluateFrames(jobs[i].scene, jobs[i].nuisance, cfg);
  };
  std::vector<FrameRates> results(jobs.size());
  if (workers <= 1) {
    for (size_t i = 0; i < jobs.size(); ++i) results[i] = run(i);
    return results;
  }
  // fork copies unwritten stdio buffers, so stdout is emptied first and no child holds text of the
  // parent that it could print again.
  std::fflush(stdout);
  std::vector<pid_t> pids;
  std::vector<pollfd> fds;
  // Worker w takes jobs w, w + workers, w + 2 * workers and so on: with 10 jobs and 4 workers,
  // worker 1 runs 1, 5 and 9. The shares need no messages between processes, and each result
  // carries its job index back.
  for (int w = 0; w < workers; ++w) {
    int fd[2];
    if (pipe(fd) != 0) break;
    const pid_t pid = fork();
    if (pid < 0) {
      close(fd[0]);
      close(fd[1]);
      break;
    }
    if (pid == 0) {
      close(fd[0]);
      FILE* f = fdopen(fd[1], "w");
      // fclose has to come before _exit, which does not flush stdio: the tail of the results would
      // be lost. _exit in turn keeps the child from running the parent's exit handlers.
      for (size_t i = size_t(w); i < jobs.size(); i += size_t(workers)) Write(f, i, run(i));
      std::fclose(f);
      _exit(0);
    }
    // The parent must drop its copy of the write end. While it stayed open, read would not report
    // end of file after the worker finished, and the loop below would wait forever; workers forked
    // later would inherit it as well.
    close(fd[1]);
    pids.push_back(pid);
    fds.push_back(pollfd{fd[0], POLLIN, 0});
  }
  if (pids.size() < size_t(workers))
    std::fprintf(stderr, "only %zu worker processes started\n", pids.size());
  // Every worker's output is read as it comes, so that none blocks on a full pipe.
  std::vector<std::string> text(fds.size());
  size_t open = fds.size();
  while (open > 0) {
    // Blocks until some worker has written or closed its pipe. poll ignores entries with a
    // negative descriptor, which is how finished workers stay in the array without shifting the
    // indices shared with text and pids.
    if (poll(fds.data(), fds.size(), -1) < 0) break;
    for (size_t w = 0; w < fds.size(); ++w) {
      if (fds[w].fd < 0 || !(fds[w].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      // A hang-up may be signalled while data is still in the pipe, so the pipe is closed only
      // when read returns 0 or an error, not at POLLHUP itself.
      const ssize_t n = read(fds[w].fd, buf, sizeof buf);
      if (n > 0) {
        text[w].append(buf, size_t(n));
      } else {
        close(fds[w].fd);
        fds[w].fd = -1;
        --open;
      }
    }
  }
  std::map<size_t, FrameRates> got;
  for (size_t w = 0; w < pids.size(); ++w) {
    int status = 0;
    // Waiting comes after the pipes are drained; a worker blocked on a full pipe could not exit.
    // The exit status is tested before Read, so partial text of a worker that died is not merged
    // into the results.
    waitpid(pids[w], &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !Read(text[w], &got))
      std::fprintf(stderr, "worker %zu failed; its scenes are missing\n", w);
  }
  // Jobs that no worker reported keep their default-constructed result, so the returned vector
  // still lines up with jobs index by index.
  for (auto& [i, r] : got)
    if (i < results.size()) results[i] = std::move(r);
  return results;
}

// Detection rates of one model: rows function, kind, contrast, ground;
// columns the sizes.
void PrintDetection(const FrameRates& r, ModelKind model, const std::vector<int>& sizes) {
  // The whole-ROI size is not among the configured ones, so it gets a column of its own at the
  // end.
  std::vector<int> cols = sizes;
  cols.push_back(quality::kWholeRoi);
  // The map serves as a sorted set: rows come out by function, kind and contrast, and only for
  // combinations that have recorded defects. A model without any prints no table at all.
  std::map<std::tuple<int, int, int>, bool> rows;
  for (const auto& [k, t] : r.defects)
    if (k.model == int(model)) rows[{k.func, k.kind, k.contrast}] = true;
  if (rows.empty()) return;
  std::printf(
      "\n-- detection rate, %s model (NG of the ROI holding the defect / shots) by defect size in pixels:\n",
      quality::ModelName(model));
  std::printf("  %-12s %-8s %8s %-10s", "function", "defect", "contrast", "ground");
  for (int s : cols)
    std::printf(" %11s", s == quality::kWholeRoi ? "most of ROI" : std::to_string(s).c_str());
  std::printf("\n");
  for (const auto& [row, _] : rows) {
    const auto [func, kind, contrast] = row;
    // The "all" row includes the smooth ground as well. With 3 of 4 found on smooth ground and 1
    // of 4 elsewhere, the smooth row shows 75% (4) and the all row 50% (8).
    for (int ground = 0; ground < 2; ++ground) {  // 0: smooth, 1: all
      // Contrast 0 is printed as a blank.
      std::printf("  %-12s %-8s %8s %-10s", FunctionName(func),
                  quality::DefectKindName(DefectKind(kind)),
                  contrast ? std::to_string(contrast).c_str() : "", ground == 0 ? "smooth" : "all");
      for (int s : cols) {
        Tally t;
        for (bool smooth : {true, false})
          if (ground == 1 || smooth) {
            auto it = r.defects.find(DefectKey{int(model), func, kind, contrast, s, smooth});
            if (it != r.defects.end()) t.Add(it->second);
          }
        // A size with no shots is left blank here, where Percent alone would print "-".
        std::printf(" %11s", t.trials ? Percent(t).c_str() : "");
      }
      std::printf("\n");
    }
  }
}

// Summed tally of the defects of one model that match.
template <typename Pred>
Tally Sum(const FrameRates& r, ModelKind model, Pred pred) {
  // Adds up counts rather than averaging rates, so a case with more shots weighs more. The model
  // is tested here; pred only has to judge the rest of the key.
  Tally t;
  for (const auto& [k, v] : r.defects)
    if (k.model == int(model) && pred(k)) t.Add(v);
  return t;
}

// The figures the goals name, per model.
void PrintSummary(const char* title, const FrameRates& r) {
  std::printf("\n== %s: summary per model\n", title);
  std::printf("  %-10s %15s %15s %15s %15s %15s %15s %15s %15s\n", "model", "false alarms",
              "spots>=5 c30", "c30 smooth", "spots>=5 c60", "c60 smooth", "spots>=5 c100",
              "scratch2 c60", "all defects");
  for (ModelKind m : quality::AllModels()) {
    // A model with no false-alarm tally for the Defect function gets no row.
    const auto it = r.clean.find({int(m), int(RoiFunction::Defect)});
    if (it == r.clean.end()) continue;
    auto spots = [&](int c, bool smoothOnly) {
      // Contrasts are matched exactly, so a run with contrasts other than 30, 60 and 100 shows "-"
      // in these columns. Sizes from 5 up are pooled, and smoothOnly drops the shots on uneven
      // ground.
      return Sum(r, m, [&](const DefectKey& k) {
        return k.func == RoiFunction::Defect && k.kind == int(DefectKind::Spot) &&
               k.contrast == c && k.size >= 5 && (!smoothOnly || k.smooth);
      });
    };
    const Tally scratch = Sum(r, m, [](const DefectKey& k) {
      return k.func == RoiFunction::Defect && k.kind == int(DefectKind::Scratch) &&
             k.contrast == 60 && k.size == 2;
    });
    const Tally all = Sum(r, m, [](const DefectKey& k) { return k.func == RoiFunction::Defect; });
    std::printf("  %-10s %15s %15s %15s %15s %15s %15s %15s %15s\n", quality::ModelName(m),
                Percent(it->second, 2).c_str(), Percent(spots(30, false)).c_str(),
                Percent(spots(30, true)).c_str(), Percent(spots(60, false)).c_str(),
                Percent(spots(60, true)).c_str(), Percent(spots(100, false)).c_str(),
                Percent(scratch).c_str(), Percent(all).c_str());
  }
}

std::string Position(const quality::PositionTally& p) {
  // The counts run from narrow to wide: frames within 1 px, frames found, frames shot. The corner
  // figures follow with their own largest error.
  if (p.frames == 0) return "-";
  char buf[96];
  std::snprintf(buf, sizeof buf, "%d/%d/%d max %.2f, corners %d max %.2f", p.within1, p.found,
                p.frames, p.maxError, p.cornersWithin1, p.maxCornerError);
  return buf;
}

}  // namespace

// Parses the options, builds one job per fitting combination of correction, nuisance class and
// scene, runs them, sums the results in four groupings and prints the tables. Bad options end the
// program with 2 before anything is evaluated.
int main(int argc, char** argv) {
  quality::FrameRateConfig cfg;
  cfg.sideModels = true;
  cfg.trials = 2;
  cfg.contrasts = {30, 60, 100};
  cfg.sizes = {2, 3, 5, 8, 12, 20};
  std::vector<std::string> scenes = quality::SceneNames();
  std::vector<Correction> modes = {Correction::Off, Correction::Shift, Correction::Rotate};
  std::vector<FrameNuisance> classes = quality::AllFrameNuisances();
  bool verbose = false;
  int workers = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option given last reads an empty value, which atoi turns into 0 and the lower limits
    // below then raise where needed.
    const char* next = i + 1 < argc ? argv[i + 1] : "";
    // The value is part of the condition: "1280x960" sets both sides, while "1280" matches no
    // branch and ends in the usage message.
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
    } else if (a == "--jobs") {
      workers = std::clamp(std::atoi(next), 1, 64), ++i;
    } else if (a == "--contrasts") {
      cfg.contrasts = ParseList(next), ++i;
    } else if (a == "--sizes") {
      cfg.sizes = ParseList(next), ++i;
    } else if (a == "--scenes" || a == "--photos") {
      // The defaults are cleared first, so a list replaces them instead of adding to them. The
      // modes and classes options do the same.
      scenes.clear();
      std::stringstream ss(next);
      for (std::string n; std::getline(ss, n, ',');) scenes.push_back(n);
      ++i;
    } else if (a == "--modes") {
      modes.clear();
      std::stringstream ss(next);
      for (std::string n; std::getline(ss, n, ',');)
        modes.push_back(n == "off"     ? Correction::Off
                        : n == "shift" ? Correction::Shift
                                       : Correction::Rotate);
      ++i;
    } else if (a == "--classes") {
      classes.clear();
      std::stringstream ss(next);
      // Names are compared with the known classes, and one that matches none adds nothing.
      for (std::string n; std::getline(ss, n, ',');)
        for (FrameNuisance c : quality::AllFrameNuisances())
          if (n == quality::FrameNuisanceName(c)) classes.push_back(c);
      ++i;
    } else if (a == "--verbose") {
      verbose = true;
    } else {
      std::fprintf(
          stderr,
          "usage: %s [--size WxH] [--trials N] [--clean N] [--area A] [--templates N] [--clear R]"
          " [--scenes a,b] [--contrasts 30,60] [--sizes 2,3,5] [--modes off,shift,rotate] [--classes noise,gain]"
          " [--jobs N]"
          " [--verbose]\n",
          argv[0]);
      return 2;
    }
  }
  if (quality::PhotoDir().empty())
    std::fprintf(stderr, "photographs of python3-skimage not installed: scenes only\n");
  std::printf(
      "frames %dx%d, %d templates, %d good frames and %d shots per case, smooth ground: steps <= %d, scenes:",
      cfg.frame.width, cfg.frame.height, cfg.templates, cfg.cleanFrames, cfg.trials,
      cfg.smoothStep);
  for (const std::string& s : scenes) std::printf(" %s", s.c_str());
  std::printf("\n");

  std::vector<Job> jobs;
  // Combinations the correction does not fit are left out. Scenes vary fastest, so neighbouring
  // jobs usually differ in scene only, and the workers' strided shares mix scenes and classes.
  for (Correction c : modes)
    for (FrameNuisance n : classes)
      if (quality::CorrectionFits(n, c))
        for (const std::string& s : scenes) jobs.push_back({s, n, c});
  const std::vector<FrameRates> results = RunAll(jobs, cfg, workers);

  FrameRates total;
  std::map<Correction, FrameRates> byMode;
  std::map<std::pair<Correction, FrameNuisance>, FrameRates> byClass;
  std::map<std::string, FrameRates> byScene;
  // results[i] belongs to jobs[i]. Each result enters all four sums, so the groupings are
  // different cuts through the same runs and must not be added together.
  for (size_t i = 0; i < jobs.size(); ++i) {
    total.Add(results[i]);
    byMode[jobs[i].correction].Add(results[i]);
    byClass[{jobs[i].correction, jobs[i].nuisance}].Add(results[i]);
    byScene[jobs[i].scene].Add(results[i]);
  }

  // False alarms per correction and class.
  std::printf(
      "\n== false alarms on good frames (NG ROI tests / ROI tests), Defect ROIs by model\n");
  std::printf("  %-15s %-10s %16s %16s %16s %13s %13s %13s %13s %13s\n", "correction", "nuisance",
              "Defect new", "Defect old", "Defect ref", "Spot", "BlackPoints", "WhitePoints",
              "Similarity", "camera");
  for (Correction c : modes) {
    // Walks the full list of classes rather than the chosen one: rows keep a fixed order, and a
    // class named twice on the command line prints once per correction, with the counts of both
    // runs.
    for (FrameNuisance n : quality::AllFrameNuisances()) {
      auto it = byClass.find({c, n});
      if (it == byClass.end()) continue;
      const FrameRates& r = it->second;
      // Looks up one cell; a model and function pair without a tally prints "-". Functions other
      // than Defect are asked for under the New model only, as the side models measure just the
      // Defect ROIs.
      auto get = [&](ModelKind m, int f) {
        auto t = r.clean.find({int(m), f});
        return t == r.clean.end() ? std::string("-") : Percent(t->second, 2);
      };
      std::printf(
          "  %-15s %-10s %16s %16s %16s %13s %13s %13s %13s %13s\n", quality::CorrectionName(c),
          quality::FrameNuisanceName(n), get(ModelKind::New, RoiFunction::Defect).c_str(),
          get(ModelKind::Old, RoiFunction::Defect).c_str(),
          get(ModelKind::Reference, RoiFunction::Defect).c_str(),
          get(ModelKind::New, RoiFunction::Spot).c_str(),
          get(ModelKind::New, RoiFunction::BlackPoints).c_str(),
          get(ModelKind::New, RoiFunction::WhitePoints).c_str(),
          get(ModelKind::New, RoiFunction::Similarity).c_str(), Percent(r.cleanCamera, 2).c_str());
    }
  }
  // byMode[c] creates an empty entry when no job ran under that correction; the summary then has
  // its headings but no rows.
  for (Correction c : modes)
    PrintSummary((std::string("correction ") + quality::CorrectionName(c)).c_str(), byMode[c]);
  PrintSummary("all runs", total);

  // Per scene: the summary figures and the position search.
  std::printf(
      "\n== per scene, all runs (position: frames within 1 px / found / shot, largest error in px;\n"
      "   corners: frames within 1 px at every corner of the ROI grid, largest error there)\n");
  std::printf("  %-11s %-10s %14s %14s %14s %14s %14s %38s %38s\n", "scene", "model",
              "false alarms", "spots>=5 c30", "spots>=5 c60", "spots>=5 c100", "scratch2 c60",
              "position, still part", "position, part moved");
  for (const std::string& s : scenes) {
    const FrameRates& r = byScene[s];
    quality::PositionTally still, moved;
    // Position tallies are summed again from the single jobs, because byScene has already merged
    // the classes that move the part with those that leave it still.
    for (size_t i = 0; i < jobs.size(); ++i) {
      if (jobs[i].scene != s) continue;
      (quality::NuisanceMoves(jobs[i].nuisance) ? moved : still).Add(results[i].position);
    }
    for (ModelKind m : quality::AllModels()) {
      const auto it = r.clean.find({int(m), int(RoiFunction::Defect)});
      if (it == r.clean.end()) continue;
      auto spots = [&](int c) {
        return Sum(r, m, [&](const DefectKey& k) {
          return k.func == RoiFunction::Defect && k.kind == int(DefectKind::Spot) &&
                 k.contrast == c && k.size >= 5;
        });
      };
      const Tally scratch = Sum(r, m, [](const DefectKey& k) {
        return k.func == RoiFunction::Defect && k.kind == int(DefectKind::Scratch) &&
               k.contrast == 60 && k.size == 2;
      });
      // The position search belongs to the frame and not to a model, so the scene name and both
      // position columns are printed once, on the New row.
      const bool first = m == ModelKind::New;
      std::printf("  %-11s %-10s %14s %14s %14s %14s %14s %38s %38s\n", first ? s.c_str() : "",
                  quality::ModelName(m), Percent(it->second, 2).c_str(), Percent(spots(30)).c_str(),
                  Percent(spots(60)).c_str(), Percent(spots(100)).c_str(), Percent(scratch).c_str(),
                  first ? Position(still).c_str() : "", first ? Position(moved).c_str() : "");
    }
  }

  // The detection tables cover all corrections, classes and scenes together, with the configured
  // sizes as columns.
  for (ModelKind m : quality::AllModels()) PrintDetection(total, m, cfg.sizes);
  std::printf("\nvalues on good frames (lowest..highest), new model:\n  ");
  // The ranges are keyed by ROI function alone and have no model in the key.
  for (const auto& [f, range] : total.cleanRange)
    std::printf("%s %d..%d   ", FunctionName(f), range.first, range.second);
  std::printf("\nharness measure of the engine's model disagreeing with the engine: %d\n",
              total.pipelineMismatches);
  if (verbose)
    for (const std::string& note : total.notes) std::printf("    %s\n", note.c_str());
  return 0;
}
