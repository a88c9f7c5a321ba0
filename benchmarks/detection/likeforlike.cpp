/*
 * Compares the detection engine with an inspection written in plain OpenCV calls, on one camera
 * setup and one set of frames. The LikeForLike constructor teaches both sides from the same three
 * pictures and then makes frames whose moves it records, so EngineError and ReferenceError can
 * measure each side against the truth. ReferenceInspection finds the part coarse to fine, warps
 * the frame back to the taught position and counts differing pixels per area. EngineInspect needs
 * LoadFrame first, while ReferenceInspect takes its frame directly.
 */
#include "benchmarks/detection/likeforlike.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/globals.h"
#include "detection/cameraviewdata.h"
#include "detection/cammerrecong.h"
#include "detection/cammersingleton.h"
#include "detection/engineeffects.h"
#include "detection/roitypes.h"

namespace quality {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxLevels = 4;       // the coarsest level is at most 16 times coarser
constexpr int kMinCoarseRange = 4;  // the coarse level still sees +-4 of its pixels of move
constexpr int kMinCoarseSide = 24;  // and a template side of at least this
constexpr double kCoreShare = 0.6;  // turned templates are compared on their central 60 %
constexpr int kRefineWindow = 2;    // +-pixels searched on every finer level

cv::Point2d TemplateCentre(const cv::Mat& t) { return cv::Point2d(t.cols / 2, t.rows / 2); }

}  // namespace

ReferenceInspection::ReferenceInspection(const cv::Mat& taught, const cv::Mat& reference,
                                         const Config& config)
    : config_(config), reference_(reference.clone()) {
  const cv::Rect frame(0, 0, taught.cols, taught.rows);
  const int r = config_.range;
  window_ = cv::Rect(config_.box.x - r, config_.box.y - r, config_.box.width + 2 * r,
                     config_.box.height + 2 * r) &
            frame;
  const int side = std::min(config_.box.width, config_.box.height);
  // A level is added while both the range and the shorter side stay large enough. Range 64 and
  // side 768 reach level 4: 64 >> 4 = 4 and 768 >> 4 = 48.
  while (levels_ < kMaxLevels && (r >> (levels_ + 1)) >= kMinCoarseRange &&
         (side >> (levels_ + 1)) >= kMinCoarseSide)
    ++levels_;
  cv::buildPyramid(taught(config_.box), templates_, levels_);
  // Coarse angle step: the one that moves the corners of the compared core
  // by about one coarse pixel, at least one degree.
  const cv::Size t = templates_.back().size();
  const double radius = 0.5 * kCoreShare * std::hypot(double(t.width), double(t.height));
  // A 64 x 48 coarse template has a core radius of 0.3 * 80 = 24, hence a step of 57.3 / 24, about
  // 2.4 degrees.
  coarseStep_ = std::max(1.0, 180.0 / kPi / std::max(radius, 1.0));
}

// place goes in as the expected template centre in pixels of level l and comes out as the best
// one; angle likewise. When the clipped region cannot hold the core, both stay unchanged and the
// score is -2, below the -1 a correlation can reach.
double ReferenceInspection::Search(int l, const std::vector<double>& angles, int window,
                                   cv::Point2d* place, double* angle) const {
  const cv::Mat& templ = templates_[size_t(l)];
  const cv::Mat& search = searchPyr_[size_t(l)];
  const cv::Point2d tc = TemplateCentre(templ);
  const bool turn = config_.angleRange > 0;
  // Unturned: the whole template; turned: its core, which stays inside the
  // turned template's own pixels.
  const cv::Rect core = turn ? cv::Rect(int(templ.cols * (1 - kCoreShare) / 2),
                                        int(templ.rows * (1 - kCoreShare) / 2),
                                        int(templ.cols * kCoreShare), int(templ.rows * kCoreShare))
                             : cv::Rect(0, 0, templ.cols, templ.rows);
  // For a 64 x 48 template the turned core starts at (12, 9) and toCentre is (20, 15): subtracting
  // it gives the core corner that matchTemplate works with, adding it turns a match back into a
  // centre.
  const cv::Point2d toCentre = tc - cv::Point2d(core.tl());
  const cv::Point q(int(std::lround(place->x - toCentre.x)),
                    int(std::lround(place->y - toCentre.y)));
  const cv::Rect region =
      cv::Rect(q.x - window, q.y - window, core.width + 2 * window, core.height + 2 * window) &
      cv::Rect(0, 0, search.cols, search.rows);
  double best = -2.0;
  cv::Point2d bestPlace = *place;
  double bestAngle = *angle;
  if (region.width < core.width || region.height < core.height) return best;
  cv::Mat turned, result;
  for (double a : angles) {
    if (turn) {
      cv::warpAffine(templ, turned, cv::getRotationMatrix2D(cv::Point2f(tc), a, 1.0), templ.size(),
                     cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    } else {
      turned = templ;
    }
    // This score is unaffected by a uniform gain or offset of the grey values.
    cv::matchTemplate(search(region), turned(core), result, cv::TM_CCOEFF_NORMED);
    double mx = 0.0;
    cv::Point at;
    cv::minMaxLoc(result, nullptr, &mx, nullptr, &at);
    if (mx > best) {
      best = mx;
      bestPlace = cv::Point2d(region.tl() + at) + toCentre;
      bestAngle = a;
    }
  }
  *place = bestPlace;
  *angle = bestAngle;
  return best;
}

// searchPyr_ and corrected_ are working buffers of the object, so it serves one call at a time.
ReferenceInspection::Result ReferenceInspection::Inspect(const cv::Mat& frame) {
  Result out;
  // Position: the whole move range on the coarsest level, then +-2 pixels
  // (and the angle +-half the previous step) on every finer one.
  cv::buildPyramid(frame(window_), searchPyr_, levels_);
  const double scale = double(1 << levels_);
  const cv::Point2d taught =
      cv::Point2d(config_.box.tl() - window_.tl()) + TemplateCentre(templates_[0]);
  cv::Point2d place(taught.x / scale, taught.y / scale);
  double angle = 0.0;
  std::vector<double> angles{0.0};
  double step = coarseStep_;
  if (config_.angleRange > 0) {
    angles.clear();
    // Rounded up so the ends cover the range: 30 degrees at a step of 2.4 gives n = 13 and 27
    // angles.
    const int n = int(std::ceil(config_.angleRange / step));
    for (int i = -n; i <= n; ++i) angles.push_back(i * step);
  }
  // The range in coarse pixels rounded up, plus one for the rounded start: (64 + 15) / 16 + 1 = 5.
  const int coarseWindow = (config_.range + (1 << levels_) - 1) / (1 << levels_) + 1;
  out.score = Search(levels_, angles, coarseWindow, &place, &angle);
  for (int l = levels_ - 1; l >= 0; --l) {
    place *= 2.0;
    if (config_.angleRange > 0) {
      step /= 2.0;
      angles = {angle - step, angle, angle + step};
    }
    out.score = Search(l, angles, kRefineWindow, &place, &angle);
  }
  out.move = place - taught;
  out.angle = angle;

  // The frame back into the taught position: one warpAffine.
  const cv::Point2d centre = cv::Point2d(config_.box.tl()) + TemplateCentre(templates_[0]);
  // The matrix maps taught points to frame points, as in SceneMaker::Make. WARP_INVERSE_MAP makes
  // warpAffine read it as output to input, so no inversion is needed.
  cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(centre), angle, 1.0);
  m.at<double>(0, 2) += out.move.x;
  m.at<double>(1, 2) += out.move.y;
  cv::warpAffine(frame, corrected_, m, frame.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                 cv::BORDER_REPLICATE);

  // The areas: difference above the tolerance, opening, components.
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  cv::Mat diff, opened, labels, stats, centroids;
  for (const cv::Rect& a : config_.areas) {
    cv::absdiff(corrected_(a), reference_(a), diff);
    // Only differences strictly above the tolerance count. The opening then removes thin marks,
    // such as a line two pixels wide inside the area.
    cv::threshold(diff, diff, config_.tolerance, 255, cv::THRESH_BINARY);
    cv::morphologyEx(diff, opened, cv::MORPH_OPEN, kernel);
    const int n = cv::connectedComponentsWithStats(opened, labels, stats, centroids, 8, CV_32S);
    int area = 0;
    // Label 0 is the background. The limit applies to the sum over the area, so several small
    // spots can exceed it together.
    for (int i = 1; i < n; ++i) area += stats.at<int>(i, cv::CC_STAT_AREA);
    out.area += area;
    out.components += n - 1;
    if (area > config_.maxArea) ++out.ngAreas;
  }
  return out;
}

LikeForLike::LikeForLike(cv::Size frame, int angleRange, int frameCount) {
  const int w = frame.width, h = frame.height;
  // The rig comes first because it sets gImageLen, which LoadFrame copies by; its three slots
  // match the three taught pictures below.
  rig = std::make_unique<FrameRig>(frame, 3);
  scene = std::make_unique<SceneMaker>(LoadPhoto("camera"), frame, w / 16);
  config.box = cv::Rect(w / 10, h / 10, w - 2 * (w / 10), h - 2 * (h / 10));
  config.range = 64;
  config.angleRange = angleRange;
  // Ten areas of 18 % of the width and a third of the height: 60 % of the frame.
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 5; ++i)
      config.areas.emplace_back(w * 5 / 100 + i * (w * 18 / 100), h / 6 + j * (h / 3), w * 18 / 100,
                                h / 3);
  // Rounded like TemplateCentre, so a turn leaves the reference centre in place and the found move
  // compares directly with dx and dy.
  scene->SetPivot(
      cv::Point2d(config.box.x + config.box.width / 2, config.box.y + config.box.height / 2));

  cv::RNG rng(11);
  Nuisance jitter;
  jitter.noise = 3.0;
  std::vector<cv::Mat> taught;
  for (int i = 0; i < 3; ++i) taught.push_back(scene->Make(jitter, rng));
  rig->SetTemplates(0, taught);
  WizardPara& p = rig->para;
  // FrameRig leaves position correction off with -1, so it is switched on here; maxOffset takes
  // the reference's range to give both sides the same limit.
  p.motionCorrection = 0;
  p.maxOffset = config.range;
  p.rotationCorrection = angleRange;
  p.detectEnabled[0] = 1;
  rig->AddRoi(0, RigRoi{RoiFunction::Position, RoiKind::Rect, config.box, 50, 0, 0});
  for (const cv::Rect& a : config.areas)
    rig->AddRoi(0, RigRoi{RoiFunction::Defect, RoiKind::Rect, a, RoiDefaults::kMinWH,
                          RoiDefaults::kSensitivity, RoiDefaults::kArea});
  rig->Train(0);

  cv::Mat sum = cv::Mat::zeros(frame, CV_32F);
  for (const cv::Mat& t : taught) cv::accumulate(t, sum);
  cv::Mat mean;
  sum.convertTo(mean, CV_8U, 1.0 / double(taught.size()));
  // The position template comes from one noisy picture; differences are taken against the mean of
  // three, which carries less noise.
  reference = std::make_unique<ReferenceInspection>(taught[0], mean, config);

  // 20 pixels at width 1280, in proportion for other widths, capped at 48 (three quarters of range
  // 64) so the moves stay within the searched range.
  const double shift = std::min(20.0 * w / 1280.0, 0.75 * config.range);
  for (int i = 0; i < frameCount; ++i) {
    Nuisance n = jitter;
    n.dx = rng.uniform(-shift, shift);
    n.dy = rng.uniform(-shift, shift);
    n.angle = angleRange > 0 ? rng.uniform(-5.0, 5.0) : 0.0;
    n.gain = 1.0 + rng.uniform(-0.05, 0.05);
    moves.push_back(n);
    frames.push_back(scene->Make(n, rng));
  }
}

void LikeForLike::LoadFrame(size_t i) {
  std::memcpy(rig->view().pCurFrame, frames[i % frames.size()].data, size_t(gImageLen));
}

void LikeForLike::EngineInspect() {
  EngineEffects effects;
  rig->engine().ShapeMatch(0, effects);
  rig->engine().Run(0, false, effects);
}

void LikeForLike::EngineCompleteFrame() { rig->engine().CompleteDetectFrame(); }

ReferenceInspection::Result LikeForLike::ReferenceInspect(size_t i) {
  return reference->Inspect(frames[i % frames.size()]);
}

double LikeForLike::EngineError(size_t i) const {
  const CammerRecong::ShapeOutcome& s = rig->engine().lastShape[0];
  // Without a correction there is no move to compare, so the error is made too large to pass for a
  // good find.
  if (!s.corrected) return 1e6;
  const Nuisance& n = moves[i % moves.size()];
  // The engine's dx and dy count against the move, hence the sums: a move of 7 and a dx of -7 give
  // no error.
  return std::hypot(s.dx + n.dx, s.dy + n.dy);
}

double LikeForLike::ReferenceError(size_t i, const ReferenceInspection::Result& r) const {
  const Nuisance& n = moves[i % moves.size()];
  return std::hypot(r.move.x - n.dx, r.move.y - n.dy);
}

}  // namespace quality
