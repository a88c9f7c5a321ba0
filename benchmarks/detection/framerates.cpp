/*
 * Measures how often the inspection engine raises false alarms on good frames and misses painted
 * defects, for one scene and one class of frame disturbance. EvaluateFrames teaches a rig on a few
 * nearly undisturbed templates, lays ROIs over a 3 x 3 grid by what each cell shows, trains, then
 * shoots good frames and afterwards frames with one defect each. The helpers above it draw the
 * disturbances and choose kind, place and contrast of the defects. One seeded random generator
 * runs through templates, good frames and defect shots in that order, so an added or dropped draw
 * changes every later frame. Results collect in a FrameRates, whose Add merges several runs.
 */
#include "benchmarks/detection/framerates.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "benchmarks/detection/framerig.h"
#include "detection/cameraviewdata.h"
#include "detection/cammerrecong.h"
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
constexpr int kObjectContrast = 60;   // pasted objects: mean grey-level change
constexpr int kMissingContrast = 30;  // a lost region counts where it changed by more than this
constexpr int kScratchLength = 40;    // scratches: size is the width
constexpr int kRotationRange = 10;    // rotation correction: range taught, degrees

// A ROI of the layout. index stays -1 until the rig has taken the ROI, and then selects its entry
// in the engine's per-ROI results. defectLevel -1 means that the defect is painted by contrast and
// not at a fixed level.
struct Placed {
  RigRoi roi;
  int index = -1;
  int defectLevel = -1;  // band functions: grey level of the defect spot
};

// Darkest and brightest grey level and standard deviation of one grid cell in the first template;
// they decide which function the cell gets.
struct CellStats {
  cv::Rect box;
  double lo, hi, spread;
};

// Draws one frame's disturbance. The comma expressions fix the order of the draws, so a seed gives
// the same frames again. A class that sets no angle or blur keeps the defaults of Nuisance, and
// noise is 3.0 unless the case replaces it.
Nuisance Draw(FrameNuisance c, cv::RNG& rng) {
  Nuisance n;
  n.noise = 3.0;
  auto u = [&](double a) { return rng.uniform(-a, a); };
  switch (c) {
    case FrameNuisance::Noise: n.dx = u(0.5), n.dy = u(0.5), n.gain = 1.0 + u(0.02); break;
    case FrameNuisance::Gain: n.dx = u(0.5), n.dy = u(0.5), n.gain = 1.0 + u(kGainHeadroom); break;
    case FrameNuisance::Blur:
      n.dx = u(0.5), n.dy = u(0.5), n.gain = 1.0 + u(0.02), n.blur = rng.uniform(0.0, 0.8);
      break;
    case FrameNuisance::SmallShift: n.dx = u(5.0), n.dy = u(5.0), n.gain = 1.0 + u(0.05); break;
    case FrameNuisance::LargeShift: n.dx = u(40.0), n.dy = u(40.0), n.gain = 1.0 + u(0.05); break;
    case FrameNuisance::Rotation:
      n.dx = u(5.0), n.dy = u(5.0), n.angle = u(2.0), n.gain = 1.0 + u(0.05);
      break;
    case FrameNuisance::HeavyNoise:
      n.dx = u(0.5), n.dy = u(0.5), n.gain = 1.0 + u(0.05), n.noise = 6.0;
      break;
    case FrameNuisance::AllAtOnce:
      n.dx = u(4.0), n.dy = u(4.0), n.angle = u(1.0), n.gain = 1.0 + u(0.08),
      n.blur = rng.uniform(0.0, 0.6);
      break;
  }
  return n;
}

// Kinds of defect each function is shot with.
std::vector<DefectKind> KindsFor(int func) {
  switch (func) {
    case RoiFunction::Defect:
      return {DefectKind::Spot, DefectKind::PastedObject, DefectKind::Scratch,
              DefectKind::MissingRegion};
    case RoiFunction::Similarity: return {DefectKind::PastedObject, DefectKind::MissingRegion};
    default: return {DefectKind::Spot};
  }
}

// A defect of the given kind and size at a random place inside the ROI's
// mask (whole extent inside), its contrast chosen against the ground.
// roiMask: the ROI's mask over its image box.
bool PlaceDefect(const Placed& p, const cv::Rect& box, const cv::Mat& roiMask,
                 const cv::Mat& taught, DefectKind kind, int size, int contrast, int maxGroundRange,
                 cv::RNG& rng, Defect* out) {
  // Works on a local defect and writes the result only on success, so a caller must not use it
  // after false.
  Defect d;
  d.kind = kind;
  // kWholeRoi is only a marker (-1), so it becomes pixels here: in a box of 167 x 114 the defect
  // gets int(0.8 * 114) = 91.
  const bool whole = size == kWholeRoi;
  if (whole) size = int(0.8 * std::min(box.width, box.height));
  d.size = size;
  // Half the defect plus 3 pixels to spare on each side; size 8 gives 7, so the mask is eroded
  // with a 15 x 15 square.
  int extent = size / 2 + 3;
  if (kind == DefectKind::Scratch) {
    // Shortens the scratch in small ROIs so that its length, width and margin still fit. With a
    // shorter side of 114 and width 20, 114 - 40 - 12 = 62 leaves the full 40; the extent is then
    // 20 + 20 + 3 = 43, whatever the direction.
    d.length = std::min(kScratchLength, std::min(box.width, box.height) - 2 * size - 12);
    d.direction = rng.uniform(0.0, 180.0);
    extent = d.length / 2 + d.size + 3;
  }
  if (kind == DefectKind::MissingRegion) d.contrast = kMissingContrast;
  cv::Mat inner;
  // What survives the erosion is the set of allowed centres. The constant border of 0 counts
  // everything outside the box as outside the mask; OpenCV's default border would let defects
  // stick out over the box edge.
  cv::erode(roiMask, inner,
            cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * extent + 1, 2 * extent + 1)),
            cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
  std::vector<cv::Point> inside;
  cv::findNonZero(inner, inside);
  if (inside.empty()) return false;
  // Without a ground limit the first random centre is taken. With one, up to 200 centres are tried
  // before the place counts as not to be had.
  for (int attempt = 0;; ++attempt) {
    if (attempt == 200) return false;
    d.centre = inside[size_t(rng.uniform(0, int(inside.size())))] + box.tl();
    // A lost region needs structure, a defect over most of the ROI takes what it covers.
    if (maxGroundRange < 0 || kind == DefectKind::MissingRegion || whole) break;
    // Paints on a copy only to learn which pixels the defect would cover, then widens that mask by
    // a pixel and takes the grey range of the taught picture under it. The taught picture itself
    // stays unchanged.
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
    // The sign follows the mean of the 17 x 17 pixels around the centre, cut off at the picture's
    // edge: on a mean of 200 a contrast of 60 becomes -60, on 90 it stays +60. That keeps the
    // change away from the nearer end of the grey scale.
    const cv::Rect around = cv::Rect(d.centre - cv::Point(8, 8), cv::Size(17, 17)) &
                            cv::Rect(cv::Point(), taught.size());
    d.contrast = cv::mean(taught(around))[0] > 128 ? -contrast : contrast;
  }
  *out = d;
  return true;
}

// The contrasts a defect of this function and kind is shot with (0: the
// defect has none of its own).
std::vector<int> ContrastsFor(int func, DefectKind kind, const FrameRateConfig& cfg) {
  // The list holds a single 0 rather than nothing, because the caller loops over it and an empty
  // list would mean no shots at all.
  if (func != RoiFunction::Defect && func != RoiFunction::Similarity) return {0};
  switch (kind) {
    case DefectKind::Spot:
    case DefectKind::Scratch:
      return func == RoiFunction::Defect ? cfg.contrasts : std::vector<int>{kObjectContrast};
    case DefectKind::PastedObject: return {kObjectContrast};
    case DefectKind::MissingRegion: return {0};
  }
  return {0};
}

// Largest grey step between a pixel and a neighbour, per pixel.
cv::Mat StepMap(const cv::Mat& picture) {
  // Erosion and dilation with the default 3 x 3 kernel give the lowest and highest grey level
  // around each pixel. A pixel of 100 among neighbours from 90 to 130 gets max(30, 10) = 30.
  cv::Mat lo, hi;
  cv::erode(picture, lo, cv::Mat());
  cv::dilate(picture, hi, cv::Mat());
  cv::Mat up = hi - picture, down = picture - lo;
  return cv::max(up, down);
}

}  // namespace

const char* FrameNuisanceName(FrameNuisance n) {
  switch (n) {
    case FrameNuisance::Noise: return "noise";
    case FrameNuisance::Gain: return "gain";
    case FrameNuisance::Blur: return "blur";
    case FrameNuisance::HeavyNoise: return "noise6";
    case FrameNuisance::SmallShift: return "shift<=5";
    case FrameNuisance::LargeShift: return "shift<=40";
    case FrameNuisance::Rotation: return "turn<=2";
    case FrameNuisance::AllAtOnce: return "all";
  }
  return "?";
}

// Built once and kept, so the reference stays valid. A new class has to be added here by hand, and
// also to Draw, the name table and the two predicates below.
const std::vector<FrameNuisance>& AllFrameNuisances() {
  static const std::vector<FrameNuisance> all = {
      FrameNuisance::Noise,      FrameNuisance::Gain,       FrameNuisance::Blur,
      FrameNuisance::HeavyNoise, FrameNuisance::SmallShift, FrameNuisance::LargeShift,
      FrameNuisance::Rotation,   FrameNuisance::AllAtOnce};
  return all;
}

bool NuisanceMoves(FrameNuisance n) {
  return n == FrameNuisance::SmallShift || n == FrameNuisance::LargeShift ||
         n == FrameNuisance::Rotation || n == FrameNuisance::AllAtOnce;
}

bool NuisanceTurns(FrameNuisance n) {
  return n == FrameNuisance::Rotation || n == FrameNuisance::AllAtOnce;
}

const char* CorrectionName(Correction c) {
  switch (c) {
    case Correction::Auto: return "as needed";
    case Correction::Off: return "off";
    case Correction::Shift: return "shift";
    case Correction::Rotate: return "shift+rotation";
  }
  return "?";
}

// Auto fits every class because EvaluateFrames turns it into the correction that the class needs.
bool CorrectionFits(FrameNuisance n, Correction c) {
  if (c == Correction::Auto || c == Correction::Rotate) return true;
  if (c == Correction::Shift) return !NuisanceTurns(n);
  return !NuisanceMoves(n);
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

// Counts add up while errors keep the larger value, so the merged maxima are still the worst
// single frame.
void PositionTally::Add(const PositionTally& o) {
  frames += o.frames;
  found += o.found;
  within1 += o.within1;
  maxError = std::max(maxError, o.maxError);
  cornersWithin1 += o.cornersWithin1;
  maxCornerError = std::max(maxCornerError, o.maxCornerError);
}

void FrameRates::Add(const FrameRates& o) {
  for (const auto& [k, t] : o.clean) clean[k].Add(t);
  // A missing range has to be copied, not merged into a default one: {0, 0} would pull the lowest
  // value down to 0. Merging 40..50 with 30..45 gives 30..50.
  for (const auto& [k, range] : o.cleanRange) {
    auto it = cleanRange.find(k);
    if (it == cleanRange.end()) cleanRange[k] = range;
    else
      it->second = {std::min(it->second.first, range.first),
                    std::max(it->second.second, range.second)};
  }
  cleanCamera.Add(o.cleanCamera);
  for (const auto& [k, t] : o.defects) defects[k].Add(t);
  position.Add(o.position);
  pipelineMismatches += o.pipelineMismatches;
  notes.insert(notes.end(), o.notes.begin(), o.notes.end());
}

// An unknown or unreadable scene, seen as an empty picture, returns a result with all counts at
// zero and no note.
FrameRates EvaluateFrames(const std::string& sceneName, FrameNuisance nuisance,
                          const FrameRateConfig& cfg) {
  FrameRates out;
  const cv::Size fs = cfg.frame;
  // Spare picture on each side of the frame, so that shifts of up to 40 pixels still show scene
  // content; a 640 x 480 frame asks for a 768 x 608 picture.
  constexpr int kMargin = 64;
  const cv::Mat picture =
      ScenePicture(sceneName, cv::Size(fs.width + 2 * kMargin, fs.height + 2 * kMargin));
  if (picture.empty()) return out;
  SceneMaker scene(picture, fs, kMargin);
  FrameRig rig(fs, std::max(cfg.templates, 1));
  WizardPara& p = rig.para;
  // An explicit correction is used even where it does not suit the class; only Auto looks at the
  // class. Turning is asked first because the turning classes also count as moving.
  const Correction correction = cfg.correction != Correction::Auto
                                    ? cfg.correction
                                    : (NuisanceTurns(nuisance)   ? Correction::Rotate
                                       : NuisanceMoves(nuisance) ? Correction::Shift
                                                                 : Correction::Off);
  // Off leaves the rig's own setting alone; both other corrections set 0 here, and Rotate adds the
  // angle range.
  if (correction != Correction::Off) p.motionCorrection = 0;
  if (correction == Correction::Rotate) p.rotationCorrection = kRotationRange;
  // Only a negative value stands for the default, so an alarm area of 0 can be asked for.
  const int alarmArea = cfg.alarmArea >= 0 ? cfg.alarmArea : RoiDefaults::kArea;
  char mode[64];
  std::snprintf(mode, sizeof mode, "%s %s, correction %s", sceneName.c_str(),
                FrameNuisanceName(nuisance), CorrectionName(correction));
  auto note = [&](const std::string& what) {
    out.notes.push_back(std::string(mode) + ": " + what);
  };

  cv::RNG rng(cfg.seed);
  std::vector<cv::Mat> templates;
  Nuisance taughtAs;  // the first template's, on which the position model is taught
  for (int i = 0; i < cfg.templates; ++i) {
    const Nuisance n = Draw(FrameNuisance::Noise, rng);
    if (i == 0) taughtAs = n;
    templates.push_back(scene.Make(n, rng));
  }
  rig.SetTemplates(0, templates);
  const cv::Mat taught = templates.front();
  // Steps come from the scene's noise-free picture; camera noise of sigma 3 would by itself often
  // exceed the default smoothStep of 8.
  const cv::Mat steps = StepMap(scene.Taught());

  // Cells and their content.
  const int border = int(0.09 * fs.width);
  // For 640 x 480 the border is 57 and cells are 175 x 122; the 4 pixels taken off each side leave
  // boxes of 167 x 114, with 8 pixels between neighbours.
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
  // Gives the best unused cell that fits and marks it used, or -1 when none fits. On a tie the
  // earlier cell stays. A cell is gone once taken, so the order of the calls below is the order of
  // preference.
  auto take = [&](auto better, auto fits) {
    int best = -1;
    for (size_t c = 0; c < cells.size(); ++c)
      if (!used[c] && fits(cells[c]) && (best < 0 || better(cells[c], cells[size_t(best)])))
        best = int(c);
    if (best >= 0) used[size_t(best)] = true;
    return best;
  };
  // A brightest pixel of 90 gives ceil(100.8) + 12 = 113. Rounding goes up here and down in
  // blackLevel, so it always adds to the headroom.
  auto whiteLevel = [](const CellStats& c) {
    return int(std::ceil(c.hi * (1.0 + kGainHeadroom))) + kNoiseHeadroom;
  };
  // A darkest pixel of 60 gives floor(52.8) - 12 = 40.
  auto blackLevel = [](const CellStats& c) {
    return int(std::floor(c.lo * (1.0 - kGainHeadroom))) - kNoiseHeadroom;
  };
  auto darker = [](const CellStats& a, const CellStats& b) { return a.hi < b.hi; };
  // Band levels that a defect spot still crosses under the gain change.
  constexpr int kMaxWhiteLevel = 210;
  // The limit leaves room for the defect: 255 at 12 % less gain is 224, and 12 grey levels of
  // noise below that is still above 210. Cells with a brightest pixel of up to 176 fit.
  if (int c = take(darker, [&](const CellStats& s) { return whiteLevel(s) <= kMaxWhiteLevel; });
      c >= 0) {
    Placed w;
    w.roi = RigRoi{RoiFunction::WhitePoints,     RoiKind::Rect, cells[size_t(c)].box, 0,
                   whiteLevel(cells[size_t(c)]), alarmArea};
    w.defectLevel = 255;
    placed.push_back(w);
  }
  // A level of at least 12 keeps a spot painted at 0 below it despite the noise headroom. The
  // darkest pixel of the cell must be 28 or more for that.
  if (int c = take([](const CellStats& a, const CellStats& b) { return a.lo > b.lo; },
                   [&](const CellStats& s) { return blackLevel(s) >= 12; });
      c >= 0) {
    Placed b;
    b.roi = RigRoi{RoiFunction::BlackPoints,     RoiKind::Rect, cells[size_t(c)].box, 0,
                   blackLevel(cells[size_t(c)]), alarmArea};
    b.defectLevel = 0;
    placed.push_back(b);
  }
  if (int c = take(darker, [&](const CellStats& s) { return whiteLevel(s) + kSpotBand <= 255; });
      c >= 0) {
    // The band travels in one integer, lower level in the low byte and upper level in the next.
    // From 113 the band is 113..173 and the spot is painted at 143, so a 12 % gain change (17)
    // plus 12 of noise stays inside the 30 levels on either side.
    const int lo = whiteLevel(cells[size_t(c)]);
    const int hi = std::min(255, lo + kSpotBand);
    Placed s;
    s.roi = RigRoi{RoiFunction::Spot, RoiKind::Circle, cells[size_t(c)].box, lo | (hi << 8), 0,
                   alarmArea};
    s.defectLevel = lo + kSpotBand / 2;
    placed.push_back(s);
  }
  // Any cell fits, and at most three of the nine are taken by now, so there is always a Similarity
  // ROI.
  if (int c = take([](const CellStats& a, const CellStats& b) { return a.spread > b.spread; },
                   [](const CellStats&) { return true; });
      c >= 0) {
    Placed s;
    s.roi = RigRoi{
        RoiFunction::Similarity, RoiKind::Rect, cells[size_t(c)].box, 0, kSimilarityScore, 0};
    placed.push_back(s);
  }
  const int kinds[] = {RoiKind::Rect, RoiKind::Circle, RoiKind::Polygon};
  int nDefect = 0;
  // Takes all cells left over, at least five, so each of the three shapes occurs.
  for (size_t c = 0; c < cells.size(); ++c) {
    if (used[c]) continue;
    Placed d;
    d.roi = RigRoi{RoiFunction::Defect, kinds[nDefect++ % 3],      cells[c].box,
                   RoiDefaults::kMinWH, RoiDefaults::kSensitivity, alarmArea};
    placed.push_back(d);
  }
  for (Placed& pl : placed) pl.index = rig.AddRoi(0, pl.roi);
  // A search range of 60 covers 40 pixels on both axes at once, which is 56.6 along the diagonal.
  // This ROI lies in the centre and is not added to placed, so it gets no tally and no defects.
  if (nuisance == FrameNuisance::LargeShift && correction != Correction::Off) {
    p.maxOffset = 60;
    const cv::Rect centre(int(fs.width * 0.345), int(fs.height * 0.345), int(fs.width * 0.31),
                          int(fs.height * 0.31));
    rig.AddRoi(0, RigRoi{RoiFunction::Position, RoiKind::Rect, centre, 50, 0, 0});
  }
  // Training comes after the last ROI and parameter, and before anything reads masks or the
  // reference point from the engine.
  rig.Train(0);
  CameraViewData& v = rig.view();
  CammerRecong& engine = rig.engine();

  // The former model and the reference of every Defect ROI, on the engine's
  // template crops and training mask.
  std::map<int, SideModels> side;
  if (cfg.sideModels) {
    for (const Placed& pl : placed) {
      if (pl.roi.func != RoiFunction::Defect) continue;
      const cv::Rect box = RoiBox(rig.live(), 0, pl.index);
      std::vector<cv::Mat> crops;
      for (const cv::Mat& t : templates) crops.push_back(t(box));
      cv::Mat mask;
      // Leaves only pixels that are both valid in the engine's training and inside the ROI's
      // shape, so that the side models learn from the same pixels.
      cv::bitwise_and(engine.validMask[0](box), v.liveMask[0][pl.index], mask);
      // The lookup creates the entry before training, so a failed training must erase it; judge
      // then reports the engine's verdict alone for that ROI.
      if (!side[pl.index].Train(crops, mask, pl.roi.sensitivity, p.differenceMultiplier))
        side.erase(pl.index);
    }
  }
  // Measures the Defect ROI r with the side models on the frame the engine
  // tested; returns (model, NG) pairs, the engine's first.
  auto judge = [&](const Placed& pl) {
    // Must run right after the shot it judges, as it reads the verdict, value and frame which that
    // shot left in the view.
    std::vector<std::pair<ModelKind, bool>> verdicts{{ModelKind::New, !v.isRoiOK[0][pl.index]}};
    auto it = side.find(pl.index);
    if (it == side.end()) return verdicts;
    const cv::Rect box = RoiBox(rig.live(), 0, pl.index);
    const cv::Mat crop = FrameView(v.pDetectFrame)(box);
    cv::Mat work;
    // Repeats the engine's match on the same crop and compares the opened area with the value the
    // engine reported. A failed match counts as a mismatch too.
    if (engine.grayMatch[0][pl.index].Match(crop, work) < 0 ||
        OpenedArea(work, pl.roi.minWH) != v.roiValue[0][pl.index])
      ++out.pipelineMismatches;
    verdicts.emplace_back(ModelKind::Old,
                          it->second.Area(ModelKind::Old, crop, pl.roi.minWH) > pl.roi.area);
    // The reference is judged against its own area limit, not the ROI's alarm area.
    verdicts.emplace_back(ModelKind::Reference, it->second.Area(ModelKind::Reference, crop,
                                                                pl.roi.minWH) > kReferenceArea);
    return verdicts;
  };

  const cv::Point2d ref(engine.refX[0], engine.refY[0]);
  const cv::Point2d gridCorners[] = {
      cv::Point2d(border, border), cv::Point2d(fs.width - border, border),
      cv::Point2d(border, fs.height - border), cv::Point2d(fs.width - border, fs.height - border)};
  for (int k = 0; k < cfg.cleanFrames; ++k) {
    const Nuisance n = Draw(nuisance, rng);
    const bool ok = rig.Shoot(0, scene.Make(n, rng));
    ++out.cleanCamera.trials;
    if (!ok) ++out.cleanCamera.ng;
    if (correction != Correction::Off) {
      // The corrected frame puts the part's reference point back where the
      // first template shows it.
      const CammerRecong::ShapeOutcome& s = engine.lastShape[0];
      ++out.position.frames;
      if (s.corrected) {
        ++out.position.found;
        // Adds the found shift to where this frame shows the reference point and compares with the
        // first template. If the point lies 5.3 pixels to the right here and 0.3 in the template,
        // a shift of -5 leaves no error.
        const double err =
            cv::norm(scene.Where(ref, n) + cv::Point2d(s.dx, s.dy) - scene.Where(ref, taughtAs));
        out.position.maxError = std::max(out.position.maxError, err);
        // The corrected frame shows at taught point q the frame's pixel at
        // ref - shift + R(angle) (q - ref) (the transform's contract); that
        // pixel should show the scene point the first template has at q.
        const double turn = correction == Correction::Rotate ? s.angle : 0.0;
        const double a = turn * CV_PI / 180.0, ca = std::cos(a), sa = std::sin(a);
        // Where the first template shows the scene's origin; q - t0 is therefore the scene point
        // it shows at q. Plain subtraction is enough only because the templates are drawn from the
        // Noise class, which has no angle.
        const cv::Point2d t0 = scene.Where(cv::Point2d(), taughtAs);  // taught frames do not turn
        double cornerErr = 0.0;
        for (const cv::Point2d& q : gridCorners) {
          const cv::Point2d r = q - ref;
          // With a turn of 2 degrees, a corner 260 pixels to the right of the reference point is
          // read about 9.1 pixels higher up, before the shift is taken off.
          const cv::Point2d shown = ref - cv::Point2d(s.dx, s.dy) +
                                    cv::Point2d(ca * r.x + sa * r.y, -sa * r.x + ca * r.y);
          cornerErr = std::max(cornerErr, cv::norm(shown - scene.Where(q - t0, n)));
        }
        out.position.maxCornerError = std::max(out.position.maxCornerError, cornerErr);
        // Counted apart from the reference point, which a wrong turn hardly moves: half a degree
        // too much is 2.6 pixels at a distance of 300.
        if (cornerErr <= 1.0) ++out.position.cornersWithin1;
        if (err <= 1.0) ++out.position.within1;
        if (err > 1.0 || cornerErr > 1.0) {
          char what[160];
          std::snprintf(what, sizeof what,
                        "position %.1f px off, %.1f px at a grid corner (shift %d, %d, turn %.2f "
                        "for %.2f, score %.0f)",
                        err, cornerErr, s.dx, s.dy, turn, n.angle, s.score);
          note(what);
        }
      } else {
        note("position not found");
      }
    }
    for (const Placed& pl : placed) {
      const int value = v.roiValue[0][pl.index];
      // The first value seen starts the range at both ends, so it never begins at 0.
      auto range = out.cleanRange.try_emplace(pl.roi.func, value, value).first;
      range->second = {std::min(range->second.first, value), std::max(range->second.second, value)};
      const auto verdicts =
          pl.roi.func == RoiFunction::Defect
              ? judge(pl)
              : std::vector<std::pair<ModelKind, bool>>{{ModelKind::New, !v.isRoiOK[0][pl.index]}};
      for (const auto& [model, ng] : verdicts) {
        // Every ROI adds a trial per frame: five Defect ROIs over ten frames make 50 trials for
        // each model that could be trained.
        Tally& t = out.clean[{int(model), pl.roi.func}];
        ++t.trials;
        if (ng) ++t.ng;
      }
      if (!v.isRoiOK[0][pl.index]) {
        char what[120];
        std::snprintf(what, sizeof what, "false alarm: ROI %d (function %d) value %d", pl.index,
                      pl.roi.func, value);
        note(what);
      }
    }
  }

  // The Defect function's shots go round its ROIs.
  std::vector<const Placed*> defectRois;
  // Holds pointers into placed, which must not grow from here on.
  for (const Placed& q : placed)
    if (q.roi.func == RoiFunction::Defect) defectRois.push_back(&q);
  int defectRoi = 0;
  for (const Placed& pl : placed) {
    // The first Defect ROI stands for all of them in this loop; otherwise the whole series of
    // shots would be repeated for each one.
    if (pl.roi.func == RoiFunction::Defect && defectRoi++ > 0)
      continue;  // Defect ROIs take turns below
    std::vector<int> sizes = cfg.sizes;
    if (pl.roi.func == RoiFunction::Similarity && cfg.wholeRoiDefects) sizes.push_back(kWholeRoi);
    for (DefectKind kind : KindsFor(pl.roi.func)) {
      for (int contrast : ContrastsFor(pl.roi.func, kind, cfg)) {
        for (int size : sizes) {
          for (int t = 0; t < cfg.trials; ++t) {
            // Trial t goes to Defect ROI t modulo their number, so with 3 trials and five ROIs
            // each combination reaches the first three only.
            const Placed* target = pl.roi.func == RoiFunction::Defect
                                       ? defectRois[size_t(t) % defectRois.size()]
                                       : &pl;
            Defect d;
            cv::Mat truth, frame;
            bool real = false;
            // Each attempt draws a new place and a new disturbance. If no place fits at all,
            // further attempts stop at once.
            for (int attempt = 0; attempt < 30 && !real; ++attempt) {
              if (!PlaceDefect(*target, RoiBox(rig.live(), 0, target->index),
                               v.liveMask[0][target->index], taught, kind, size, contrast,
                               cfg.maxGroundRange, rng, &d))
                break;
              frame = scene.Make(Draw(nuisance, rng), rng, {d}, &truth);
              // A region lost where the picture is flat changes nothing to find.
              real = kind != DefectKind::MissingRegion ||
                     cv::countNonZero(truth) >= d.size * d.size / 3;
            }
            // A shot that could not be set up is left out of the trials, so a tally can hold fewer
            // than cfg.trials.
            if (!real) continue;
            // The camera's overall verdict is not used, since another ROI could have caused it;
            // only the ROI holding the defect counts.
            rig.Shoot(0, frame);
            cv::Mat around;
            cv::dilate(truth, around, cv::Mat());
            double step = 0.0;
            cv::minMaxLoc(steps, nullptr, &step, nullptr, nullptr, around);
            const bool smooth = step <= cfg.smoothStep;
            const auto verdicts = target->roi.func == RoiFunction::Defect
                                      ? judge(*target)
                                      : std::vector<std::pair<ModelKind, bool>>{
                                            {ModelKind::New, !v.isRoiOK[0][target->index]}};
            for (const auto& [model, ng] : verdicts) {
              // NG means found here, the opposite of the good frames. The key takes the size and
              // contrast as asked, so whole-ROI defects stay together under -1 and dark and bright
              // ones share a row.
              Tally& tally = out.defects[DefectKey{int(model), target->roi.func, int(kind),
                                                   contrast, size, smooth}];
              ++tally.trials;
              if (ng) ++tally.ng;
            }
            if (v.isRoiOK[0][target->index]) {
              char what[160];
              std::snprintf(
                  what, sizeof what,
                  "missed %s size %d contrast %d at (%d, %d): ROI %d (function %d) value %d",
                  DefectKindName(kind), size, d.contrast, d.centre.x, d.centre.y, target->index,
                  target->roi.func, v.roiValue[0][target->index]);
              note(what);
            }
          }
        }
      }
    }
  }
  return out;
}

}  // namespace quality
