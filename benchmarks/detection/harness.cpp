/*
 * Turns still pictures into test frames with a known answer and measures how well a position model
 * finds the part in them. ScenePicture supplies a photograph or a drawn surface; SceneMaker keeps
 * a picture with a margin, paints defects on it through PaintDefect, then moves and degrades it by
 * a Nuisance. Where applies the same move to a single point, which gives EvaluatePosition the true
 * place to compare with the found one. Random values come from a cv::RNG, so equal seeds and
 * settings repeat the frames.
 */
#include "benchmarks/detection/harness.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>

#include "benchmarks/detection/scenes.h"
#include "platform/supportlib/findshape.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace quality {

std::string PhotoDir() {
  static const std::string dir = "/usr/lib/python3/dist-packages/skimage/data";
  // Probed on each call with camera.png alone; another photograph may still be missing, and then
  // imread in LoadPhoto gives an empty Mat.
  std::ifstream probe(dir + "/camera.png");
  return probe.good() ? dir : std::string();
}

const std::vector<std::string>& PhotoNames() {
  static const std::vector<std::string> names = {"camera", "coins", "astronaut", "moon",
                                                 "page",   "text",  "brick",     "gravel"};
  return names;
}

cv::Mat LoadPhoto(const std::string& name) {
  const std::string dir = PhotoDir();
  if (dir.empty()) return cv::Mat();
  return cv::imread(dir + "/" + name + ".png", cv::IMREAD_GRAYSCALE);
}

const std::vector<std::string>& SceneNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = PhotoNames();
    n.insert(n.end(), ProceduralSceneNames().begin(), ProceduralSceneNames().end());
    return n;
  }();
  return names;
}

cv::Mat ScenePicture(const std::string& name, cv::Size size) {
  if (IsProceduralScene(name)) return DrawScene(name, size);
  const cv::Mat photo = LoadPhoto(name);
  if (photo.empty()) return photo;
  cv::Mat out;
  cv::resize(photo, out, size, 0, 0, cv::INTER_CUBIC);
  return out;
}

SceneMaker::SceneMaker(const cv::Mat& photo, cv::Size frame, int margin)
    : frame_(frame), margin_(margin), pivot_(frame.width / 2.0, frame.height / 2.0) {
  const cv::Size canvas(frame.width + 2 * margin, frame.height + 2 * margin);
  cv::resize(photo, canvas_, canvas, 0, 0, cv::INTER_CUBIC);
  cv::Mat other = LoadPhoto("coins");
  if (other.empty()) other = photo;
  // PaintDefect cuts a fixed 128 x 128 square at (64, 64) from the donor, so the donor must be at
  // least 192 pixels on each side.
  cv::resize(other, donor_, cv::Size(256, 256), 0, 0, cv::INTER_AREA);
}

cv::Mat SceneMaker::Taught() const {
  // The clone makes the rows contiguous, which FrameRig::SetTemplates demands, and detaches the
  // result from the canvas.
  return canvas_(cv::Rect(margin_, margin_, frame_.width, frame_.height)).clone();
}

cv::Point2d SceneMaker::Where(cv::Point2d t, const Nuisance& n) const {
  // The turn comes first, then the shift. With angle 90, a point 10 right of the pivot ends 10
  // above it, before dx and dy are added.
  const double a = n.angle * CV_PI / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  const cv::Point2d q = t - pivot_;
  // cv::getRotationMatrix2D sense: [c s; -s c].
  return cv::Point2d(c * q.x + s * q.y, -s * q.x + c * q.y) + pivot_ + cv::Point2d(n.dx, n.dy);
}

cv::Mat SceneMaker::Make(const Nuisance& n, cv::RNG& rng, const std::vector<Defect>& defects,
                         cv::Mat* defectMask) const {
  cv::Mat canvas = canvas_.clone();
  cv::Mat mask = cv::Mat::zeros(canvas.size(), CV_8UC1);
  for (Defect d : defects) {
    d.centre += cv::Point(margin_, margin_);
    PaintDefect(canvas, mask, d, donor_);
  }
  if (defectMask)
    *defectMask = mask(cv::Rect(margin_, margin_, frame_.width, frame_.height)).clone();
  // The warp runs on the canvas, so the pivot is shifted by the margin; adding dx and dy to the
  // last column applies the shift after the turn, as Where does.
  const cv::Point2f pc(float(pivot_.x + margin_), float(pivot_.y + margin_));
  cv::Mat m = cv::getRotationMatrix2D(pc, n.angle, 1.0);
  m.at<double>(0, 2) += n.dx;
  m.at<double>(1, 2) += n.dy;
  cv::Mat moved;
  cv::warpAffine(canvas, moved, m, canvas.size(), cv::INTER_CUBIC, cv::BORDER_REFLECT);
  cv::Mat f;
  // Float keeps values beyond 0 to 255 until the final conversion: 250 at gain 1.1 is 275, and
  // noise of -30 brings it to 245 instead of 225. Applying gain and offset before the blur equals
  // applying them after it, since the blur is a weighted mean.
  moved(cv::Rect(margin_, margin_, frame_.width, frame_.height))
      .convertTo(f, CV_32F, n.gain, n.offset);
  if (n.blur > 0.0) cv::GaussianBlur(f, f, cv::Size(0, 0), n.blur, n.blur, cv::BORDER_REFLECT);
  if (n.noise > 0.0) {
    cv::Mat noise(f.size(), CV_32F);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, n.noise);
    f += noise;
  }
  cv::Mat out;
  f.convertTo(out, CV_8U);
  return out;
}

namespace {
// Adds contrast to the pixels of img under shape and marks them in mask.
void ShiftUnder(cv::Mat& img, cv::Mat& mask, const cv::Mat& shape, int contrast) {
  cv::Mat shifted;
  // convertTo saturates: 230 with contrast 60 becomes 255.
  img.convertTo(shifted, CV_8U, 1.0, contrast);
  shifted.copyTo(img, shape);
  mask |= shape;
}
}  // namespace

namespace {
// Filled disc of diameter size around pixel centre (odd sizes) or around the
// corner below and right of it (even sizes): the pixels whose centres lie
// within size / 2, so its bounding box is size x size (a diameter of 5 gives
// the 21 pixels of a 5 x 5 square without its corners).
void Disc(cv::Mat& img, cv::Point centre, int size) {
  // For size 4 the centre moves by half a pixel and offsets -1 to 2 are in reach; the four corners
  // give 1.5 * 1.5 + 1.5 * 1.5 = 4.5 > 4, leaving 12 pixels.
  const double c = size % 2 ? 0.0 : 0.5;
  const double r2 = size * size / 4.0;
  const int half = size / 2 + 1;
  for (int y = centre.y - half; y <= centre.y + half; ++y) {
    if (y < 0 || y >= img.rows) continue;
    for (int x = centre.x - half; x <= centre.x + half; ++x) {
      const double ddx = x - centre.x - c, ddy = y - centre.y - c;
      if (x >= 0 && x < img.cols && ddx * ddx + ddy * ddy <= r2) img.at<uchar>(y, x) = 255;
    }
  }
}
}  // namespace

// Each kind changes img inside one shape, clipped to the picture, and ors 255 into mask, so calls
// for several defects add up in the same mask.
void PaintDefect(cv::Mat& img, cv::Mat& mask, const Defect& d, const cv::Mat& donor) {
  const int r = std::max(1, d.size / 2);
  switch (d.kind) {
    case DefectKind::Spot: {
      cv::Mat disc = cv::Mat::zeros(img.size(), CV_8UC1);
      Disc(disc, d.centre, d.size);
      if (d.level >= 0) {
        img.setTo(cv::Scalar(std::min(d.level, 255)), disc);
        mask |= disc;
      } else {
        ShiftUnder(img, mask, disc, d.contrast);
      }
      break;
    }
    case DefectKind::Scratch: {
      const double a = d.direction * CV_PI / 180.0;
      const cv::Point2d half(std::cos(a) * d.length / 2.0, std::sin(a) * d.length / 2.0);
      cv::Mat line = cv::Mat::zeros(img.size(), CV_8UC1);
      cv::line(line, cv::Point(cv::Point2d(d.centre) - half),
               cv::Point(cv::Point2d(d.centre) + half), cv::Scalar(255), std::max(1, d.size),
               cv::LINE_8);
      ShiftUnder(img, mask, line, d.contrast);
      break;
    }
    case DefectKind::PastedObject: {
      cv::Mat blob = cv::Mat::zeros(img.size(), CV_8UC1);
      Disc(blob, d.centre, d.size);
      // The object keeps the donor's texture, moved in brightness so that its
      // mean differs from what it covers by the contrast.
      const cv::Rect box = cv::Rect(d.centre.x - r, d.centre.y - r, 2 * r + 1, 2 * r + 1) &
                           cv::Rect(0, 0, img.cols, img.rows);
      // A box wholly outside the picture leaves nothing to resize or average, so neither img nor
      // mask is touched.
      if (box.area() == 0) break;
      cv::Mat patch;
      cv::resize(donor(cv::Rect(64, 64, 128, 128)), patch, box.size(), 0, 0, cv::INTER_AREA);
      const double under = cv::mean(img(box), blob(box))[0];
      const double own = cv::mean(patch, blob(box))[0];
      // Both means are taken under the disc. With 100 under it, 140 in the patch and contrast 60
      // the shift is 20, so the object ends at a mean of 160 unless values saturate.
      patch.convertTo(patch, CV_8U, 1.0, under + d.contrast - own);
      cv::Mat target = img(box);
      patch.copyTo(target, blob(box));
      mask |= blob;
      break;
    }
    case DefectKind::MissingRegion: {
      const cv::Rect box = cv::Rect(d.centre.x - r, d.centre.y - r, 2 * r + 1, 2 * r + 1) &
                           cv::Rect(0, 0, img.cols, img.rows);
      if (box.area() == 0) break;
      // img(box) is a view that the next line overwrites; the copy keeps the old pixels for the
      // comparison.
      cv::Mat before = img(box).clone();
      img(box).setTo(cv::mean(before));
      // Only pixels that changed by more than the contrast (30 when not
      // given) count as the defect.
      cv::Mat changed;
      cv::absdiff(before, img(box), changed);
      cv::Mat m = mask(box);
      m |= (changed > (d.contrast > 0 ? d.contrast : 30));
      break;
    }
  }
}

Nuisance RandomNuisance(cv::RNG& rng, double maxShift, double maxAngle, double maxGainChange,
                        double noise) {
  Nuisance n;
  n.dx = rng.uniform(-maxShift, maxShift);
  n.dy = rng.uniform(-maxShift, maxShift);
  // A zero limit skips its draw, so turning rotation on also changes the gain and the later frames
  // for the same seed.
  n.angle = maxAngle > 0.0 ? rng.uniform(-maxAngle, maxAngle) : 0.0;
  n.gain = 1.0 + (maxGainChange > 0.0 ? rng.uniform(-maxGainChange, maxGainChange) : 0.0);
  n.noise = noise;
  return n;
}

PositionStats EvaluatePosition(const cv::Mat& photo, const PositionTrialConfig& cfg) {
  PositionStats st;
  const cv::Size fs = cfg.frame;
  // Room for the largest shift, for what a turn moves a point half a diagonal away, and 16 spare.
  // A 640 x 480 frame with shift 40 and angle 5 gets int(40 + 400 * 0.087) + 16 = 90.
  const int margin = int(cfg.maxShift + 0.5 * std::hypot(fs.width, fs.height) *
                                            std::sin(cfg.maxAngle * CV_PI / 180.0)) +
                     16;
  SceneMaker scene(photo, fs, margin);
  const cv::Rect box = cfg.box.area() > 0 ? cfg.box
                                          : cv::Rect(fs.width / 4, fs.height / 4, 3 * fs.width / 4,
                                                     3 * fs.height / 4);
  const cv::Point ref(box.x + box.width / 2, box.y + box.height / 2);
  // The model's reference point is also the pivot, so a turn leaves it in place and its true
  // position is ref + (dx, dy).
  scene.SetPivot(ref);
  const int left = std::max(box.x - cfg.maxOffset, 0);
  const int top = std::max(box.y - cfg.maxOffset, 0);
  const cv::Rect win(left, top, std::min(box.x + box.width + cfg.maxOffset, fs.width) - left,
                     std::min(box.y + box.height + cfg.maxOffset, fs.height) - top);
  const cv::Mat taught = scene.Taught();
  FindShape model;
  // Failed training returns zero trials, which differs from trials without a find; minScore is
  // then still 100.
  if (!model.CreateShape(taught(box), 0.0, 0, cfg.angleRange, ref.x, ref.y, false, 255, cv::Mat(),
                         5, 0))
    return st;
  model.Prepare(win);
  cv::RNG rng(cfg.seed);
  double sumErr = 0.0, sumAngle = 0.0, sumScore = 0.0, ms = 0.0;
  const cv::Point2d corners[4] = {{double(box.x), double(box.y)},
                                  {double(box.x + box.width - 1), double(box.y)},
                                  {double(box.x), double(box.y + box.height - 1)},
                                  {double(box.x + box.width - 1), double(box.y + box.height - 1)}};
  for (int t = 0; t < cfg.trials; ++t) {
    const Nuisance n = RandomNuisance(rng, cfg.maxShift, cfg.maxAngle, cfg.gainChange, cfg.noise);
    const cv::Mat frame = scene.Make(n, rng);
    const cv::Mat search = frame(win).clone();
    FindShape::Result r;
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = model.Locate(search, &r, 50);
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ++st.trials;
    // Scores count missed searches too, while the errors below cover found ones only.
    sumScore += r.score;
    st.minScore = std::min(st.minScore, r.score);
    if (!ok) continue;
    ++st.found;
    // The model reports places relative to the search window, so the window's origin is added to
    // get frame pixels.
    const cv::Point2d found = r.centre + cv::Point2d(win.x, win.y);
    const cv::Point2d truth = scene.Where(cv::Point2d(ref), n);
    const double err = cv::norm(found - truth);
    sumErr += err;
    st.maxError = std::max(st.maxError, err);
    const double aerr = std::abs(r.angle - n.angle);
    sumAngle += aerr;
    st.maxAngleError = std::max(st.maxAngleError, aerr);
    // Where the found move puts each corner, against where it really is.
    Nuisance est;
    est.dx = found.x - ref.x;
    est.dy = found.y - ref.y;
    est.angle = r.angle;
    // Corners bring in the angle error that the reference point hides: 0.1 degree at 300 pixels
    // from the pivot is about 0.5 pixel.
    for (const cv::Point2d& c : corners)
      st.maxCornerError =
          std::max(st.maxCornerError, cv::norm(scene.Where(c, est) - scene.Where(c, n)));
  }
  if (st.found > 0) {
    st.meanError = sumErr / st.found;
    st.meanAngleError = sumAngle / st.found;
  }
  if (st.trials > 0) {
    st.meanScore = sumScore / st.trials;
    st.msPerSearch = ms / st.trials;
  }
  return st;
}

}  // namespace quality
