#include "benchmarks/detection/framerates.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "benchmarks/detection/framerig.h"
#include "detection/cameraviewdata.h"
#include "detection/cammersingleton.h"
#include "detection/roiframes.h"

namespace quality {

namespace {

constexpr double kGainHeadroom = 0.12;  // band levels keep clear of a 12 % gain change
constexpr int kNoiseHeadroom = 12;      // and of 4 sigma of camera noise
constexpr int kSpotBand = 60;           // width of the Spot function's band
// Similarity: good frames score 98..100; an operator sets the minimum well
// below that.
constexpr int kSimilarityScore = 80;
constexpr int kDefectContrast = 60;     // Defect function: grey-level change of spots, objects, scratches
constexpr int kMissingContrast = 30;   // a lost region counts where it changed by more than this
constexpr int kScratchLength = 40;      // scratches: size is the width

struct Placed {
  RigRoi roi;
  int index = -1;
  int defectLevel = -1;  // band functions: grey level of the defect spot
};

struct CellStats {
  cv::Rect box;
  double lo, hi, spread;
};

Nuisance Draw(FrameNuisance c, cv::RNG& rng) {
  Nuisance n;
  n.noise = 3.0;
  auto u = [&](double a) { return rng.uniform(-a, a); };
  switch (c) {
    case FrameNuisance::Noise:
      n.dx = u(0.5), n.dy = u(0.5), n.gain = 1.0 + u(0.02);
      break;
    case FrameNuisance::Gain:
      n.dx = u(0.5), n.dy = u(0.5), n.gain = 1.0 + u(kGainHeadroom);
      break;
    case FrameNuisance::SmallShift:
      n.dx = u(5.0), n.dy = u(5.0), n.gain = 1.0 + u(0.05);
      break;
    case FrameNuisance::LargeShift:
      n.dx = u(40.0), n.dy = u(40.0), n.gain = 1.0 + u(0.05);
      break;
    case FrameNuisance::Rotation:
      n.dx = u(5.0), n.dy = u(5.0), n.angle = u(2.0), n.gain = 1.0 + u(0.05);
      break;
    case FrameNuisance::HeavyNoise:
      n.dx = u(0.5), n.dy = u(0.5), n.gain = 1.0 + u(0.05), n.noise = 6.0;
      break;
  }
  return n;
}

// Kinds of defect each function is shot with.
std::vector<DefectKind> KindsFor(int func) {
  switch (func) {
    case RoiFunction::Defect:
      return {DefectKind::Spot, DefectKind::PastedObject, DefectKind::Scratch, DefectKind::MissingRegion};
    case RoiFunction::Similarity:
      return {DefectKind::PastedObject, DefectKind::MissingRegion};
    default:
      return {DefectKind::Spot};
  }
}

// A defect of the given kind and size at a random place inside the ROI's
// mask (whole extent inside), its contrast chosen against the ground.
// roiMask: the ROI's mask over its image box.
bool PlaceDefect(const Placed& p, const cv::Rect& box, const cv::Mat& roiMask, const cv::Mat& taught, DefectKind kind,
                 int size, int maxGroundRange, cv::RNG& rng, Defect* out) {
  Defect d;
  d.kind = kind;
  const bool whole = size == kWholeRoi;
  if (whole) size = int(0.8 * std::min(box.width, box.height));
  d.size = size;
  int extent = size / 2 + 3;
  if (kind == DefectKind::Scratch) {
    d.length = std::min(kScratchLength, std::min(box.width, box.height) - 2 * size - 12);
    d.direction = rng.uniform(0.0, 180.0);
    extent = d.length / 2 + d.size + 3;
  }
  if (kind == DefectKind::MissingRegion) d.contrast = kMissingContrast;
  cv::Mat inner;
  cv::erode(roiMask, inner, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * extent + 1, 2 * extent + 1)),
            cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
  std::vector<cv::Point> inside;
  cv::findNonZero(inner, inside);
  if (inside.empty()) return false;
  for (int attempt = 0;; ++attempt) {
    if (attempt == 200) return false;
    d.centre = inside[size_t(rng.uniform(0, int(inside.size())))] + box.tl();
    // A lost region needs structure, a defect over most of the ROI takes what it covers.
    if (maxGroundRange < 0 || kind == DefectKind::MissingRegion || whole) break;
    cv::Mat under = cv::Mat::zeros(taught.size(), CV_8UC1), scratch = taught.clone();
    PaintDefect(scratch, under, d, taught);
    cv::dilate(under, under, cv::Mat());
    double lo, hi;
    cv::minMaxLoc(taught, &lo, &hi, nullptr, nullptr, under);
    if (hi - lo <= maxGroundRange) break;
  }
  if (p.defectLevel >= 0) {
    d.level = p.defectLevel;
  } else if (kind != DefectKind::MissingRegion) {
    const cv::Rect around = cv::Rect(d.centre - cv::Point(8, 8), cv::Size(17, 17)) & cv::Rect(cv::Point(), taught.size());
    d.contrast = cv::mean(taught(around))[0] > 128 ? -kDefectContrast : kDefectContrast;
  }
  *out = d;
  return true;
}

std::string Note(const std::string& photo, FrameNuisance n, const char* what, int r, int func, int value) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "%s %s %s: ROI %d (function %d) value %d", photo.c_str(), FrameNuisanceName(n),
                what, r, func, value);
  return buf;
}

}  // namespace

const char* FrameNuisanceName(FrameNuisance n) {
  switch (n) {
    case FrameNuisance::Noise: return "noise";
    case FrameNuisance::Gain: return "gain";
    case FrameNuisance::SmallShift: return "shift<=5";
    case FrameNuisance::LargeShift: return "shift<=40";
    case FrameNuisance::Rotation: return "turn<=2";
    case FrameNuisance::HeavyNoise: return "noise6";
  }
  return "?";
}

const std::vector<FrameNuisance>& AllFrameNuisances() {
  static const std::vector<FrameNuisance> all = {FrameNuisance::Noise,      FrameNuisance::Gain,
                                                 FrameNuisance::SmallShift, FrameNuisance::LargeShift,
                                                 FrameNuisance::Rotation,   FrameNuisance::HeavyNoise};
  return all;
}

const char* DefectKindName(DefectKind k) {
  switch (k) {
    case DefectKind::PastedObject: return "object";
    case DefectKind::MissingRegion: return "missing";
    case DefectKind::Spot: return "spot";
    case DefectKind::Scratch: return "scratch";
  }
  return "?";
}

void FrameRates::Add(const FrameRates& o) {
  for (const auto& [k, t] : o.clean) clean[k].Add(t);
  for (const auto& [k, range] : o.cleanRange) {
    auto it = cleanRange.find(k);
    if (it == cleanRange.end())
      cleanRange[k] = range;
    else
      it->second = {std::min(it->second.first, range.first), std::max(it->second.second, range.second)};
  }
  cleanCamera.Add(o.cleanCamera);
  for (const auto& [k, t] : o.defects) defects[k].Add(t);
  notes.insert(notes.end(), o.notes.begin(), o.notes.end());
}

FrameRates EvaluateFrames(const std::string& photoName, FrameNuisance nuisance, const FrameRateConfig& cfg) {
  FrameRates out;
  const cv::Mat photo = LoadPhoto(photoName);
  if (photo.empty()) return out;
  const cv::Size fs = cfg.frame;
  SceneMaker scene(photo, fs, 64);
  FrameRig rig(fs, std::max(cfg.templates, 1));
  WizardPara& p = rig.para;
  if (nuisance == FrameNuisance::SmallShift || nuisance == FrameNuisance::LargeShift ||
      nuisance == FrameNuisance::Rotation)
    p.motionCorrection = 0;
  if (nuisance == FrameNuisance::Rotation) p.rotationCorrection = 10;
  const int alarmArea = cfg.alarmArea >= 0 ? cfg.alarmArea : RoiDefaults::kArea;

  cv::RNG rng(cfg.seed);
  std::vector<cv::Mat> templates;
  for (int i = 0; i < cfg.templates; ++i) templates.push_back(scene.Make(Draw(FrameNuisance::Noise, rng), rng));
  rig.SetTemplates(0, templates);
  const cv::Mat taught = templates.front();

  // Cells and their content.
  const int border = int(0.09 * fs.width);
  const int cw = (fs.width - 2 * border) / 3, ch = (fs.height - 2 * border) / 3;
  std::vector<CellStats> cells;
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      const cv::Rect box(border + i * cw + 4, border + j * ch + 4, cw - 8, ch - 8);
      double lo, hi;
      cv::minMaxLoc(taught(box), &lo, &hi);
      cv::Scalar mean, sd;
      cv::meanStdDev(taught(box), mean, sd);
      cells.push_back({box, lo, hi, sd[0]});
    }
  }
  std::vector<bool> used(cells.size(), false);
  std::vector<Placed> placed;
  auto take = [&](auto better, auto fits) {
    int best = -1;
    for (size_t c = 0; c < cells.size(); ++c)
      if (!used[c] && fits(cells[c]) && (best < 0 || better(cells[c], cells[size_t(best)]))) best = int(c);
    if (best >= 0) used[size_t(best)] = true;
    return best;
  };
  auto whiteLevel = [](const CellStats& c) { return int(std::ceil(c.hi * (1.0 + kGainHeadroom))) + kNoiseHeadroom; };
  auto blackLevel = [](const CellStats& c) { return int(std::floor(c.lo * (1.0 - kGainHeadroom))) - kNoiseHeadroom; };
  auto darker = [](const CellStats& a, const CellStats& b) { return a.hi < b.hi; };
  // Band levels that a defect spot still crosses under the gain change.
  constexpr int kMaxWhiteLevel = 210;
  if (int c = take(darker, [&](const CellStats& s) { return whiteLevel(s) <= kMaxWhiteLevel; }); c >= 0) {
    Placed w;
    w.roi = RigRoi{RoiFunction::WhitePoints, RoiKind::Rect, cells[size_t(c)].box, 0, whiteLevel(cells[size_t(c)]),
                   alarmArea};
    w.defectLevel = 255;
    placed.push_back(w);
  }
  if (int c = take([](const CellStats& a, const CellStats& b) { return a.lo > b.lo; },
                   [&](const CellStats& s) { return blackLevel(s) >= 12; });
      c >= 0) {
    Placed b;
    b.roi = RigRoi{RoiFunction::BlackPoints, RoiKind::Rect, cells[size_t(c)].box, 0, blackLevel(cells[size_t(c)]),
                   alarmArea};
    b.defectLevel = 0;
    placed.push_back(b);
  }
  if (int c = take(darker, [&](const CellStats& s) { return whiteLevel(s) + kSpotBand <= 255; }); c >= 0) {
    const int lo = whiteLevel(cells[size_t(c)]);
    const int hi = std::min(255, lo + kSpotBand);
    Placed s;
    s.roi = RigRoi{RoiFunction::Spot, RoiKind::Circle, cells[size_t(c)].box, lo | (hi << 8), 0, alarmArea};
    s.defectLevel = lo + kSpotBand / 2;
    placed.push_back(s);
  }
  if (int c = take([](const CellStats& a, const CellStats& b) { return a.spread > b.spread; },
                   [](const CellStats&) { return true; });
      c >= 0) {
    Placed s;
    s.roi = RigRoi{RoiFunction::Similarity, RoiKind::Rect, cells[size_t(c)].box, 0, kSimilarityScore, 0};
    placed.push_back(s);
  }
  const int kinds[] = {RoiKind::Rect, RoiKind::Circle, RoiKind::Polygon};
  int nDefect = 0;
  for (size_t c = 0; c < cells.size(); ++c) {
    if (used[c]) continue;
    Placed d;
    d.roi = RigRoi{RoiFunction::Defect, kinds[nDefect++ % 3], cells[c].box, RoiDefaults::kMinWH,
                   RoiDefaults::kSensitivity, alarmArea};
    placed.push_back(d);
  }
  for (Placed& pl : placed) pl.index = rig.AddRoi(0, pl.roi);
  if (nuisance == FrameNuisance::LargeShift) {
    p.maxOffset = 60;
    const cv::Rect centre(int(fs.width * 0.345), int(fs.height * 0.345), int(fs.width * 0.31), int(fs.height * 0.31));
    rig.AddRoi(0, RigRoi{RoiFunction::Position, RoiKind::Rect, centre, 50, 0, 0});
  }
  rig.Train(0);
  CameraViewData& v = rig.view();

  for (int k = 0; k < cfg.cleanFrames; ++k) {
    const bool ok = rig.Shoot(0, scene.Make(Draw(nuisance, rng), rng));
    ++out.cleanCamera.trials;
    if (!ok) ++out.cleanCamera.ng;
    for (const Placed& pl : placed) {
      Tally& t = out.clean[pl.roi.func];
      ++t.trials;
      const int value = v.roiValue[0][pl.index];
      auto range = out.cleanRange.try_emplace(pl.roi.func, value, value).first;
      range->second = {std::min(range->second.first, value), std::max(range->second.second, value)};
      if (!v.isRoiOK[0][pl.index]) {
        ++t.ng;
        out.notes.push_back(Note(photoName, nuisance, "false alarm", pl.index, pl.roi.func, v.roiValue[0][pl.index]));
      }
    }
  }

  // The Defect function's shots go round its ROIs.
  std::vector<const Placed*> defectRois;
  for (const Placed& q : placed)
    if (q.roi.func == RoiFunction::Defect) defectRois.push_back(&q);
  int defectRoi = 0;
  for (const Placed& pl : placed) {
    if (pl.roi.func == RoiFunction::Defect && defectRoi++ > 0) continue;  // Defect ROIs take turns below
    std::vector<int> sizes = cfg.sizes;
    if (pl.roi.func == RoiFunction::Similarity && cfg.wholeRoiDefects) sizes.push_back(kWholeRoi);
    for (DefectKind kind : KindsFor(pl.roi.func)) {
      for (int size : sizes) {
        for (int t = 0; t < cfg.trials; ++t) {
          const Placed* target =
              pl.roi.func == RoiFunction::Defect ? defectRois[size_t(t) % defectRois.size()] : &pl;
          Defect d;
          cv::Mat truth, frame;
          bool real = false;
          for (int attempt = 0; attempt < 30 && !real; ++attempt) {
            if (!PlaceDefect(*target, RoiBox(rig.live(), 0, target->index), v.liveMask[0][target->index], taught,
                             kind, size, cfg.maxGroundRange, rng, &d))
              break;
            frame = scene.Make(Draw(nuisance, rng), rng, {d}, &truth);
            // A region lost where the picture is flat changes nothing to find.
            real = kind != DefectKind::MissingRegion || cv::countNonZero(truth) >= d.size * d.size / 3;
          }
          if (!real) continue;
          rig.Shoot(0, frame);
          Tally& tally = out.defects[{target->roi.func, int(kind), size}];
          ++tally.trials;
          if (!v.isRoiOK[0][target->index]) {
            ++tally.ng;
          } else {
            char what[80];
            std::snprintf(what, sizeof what, "missed %s size %d at (%d, %d)", DefectKindName(kind), size, d.centre.x,
                          d.centre.y);
            out.notes.push_back(Note(photoName, nuisance, what, target->index, target->roi.func,
                                     v.roiValue[0][target->index]));
          }
        }
      }
    }
  }
  return out;
}

}  // namespace quality
