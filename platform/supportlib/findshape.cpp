#include "platform/supportlib/findshape.h"

#include "platform/supportlib/halfsize.h"
#include "platform/supportlib/samplesums.h"
#include "platform/supportlib/softblur.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxLevels = 6;             // at most 64 times coarser than full resolution
constexpr int kMinCoarseSide = 12;        // smaller template side on any level used, pixels
constexpr int kPreferredCoarseSide = 24;  // coarse core chosen at least this large when cheap
constexpr double kCoreMargin = 0.2;       // share of each side left out of the coarse core
constexpr double kFullCoverage = 0.7;    // share of sample points in view that counts as fully seen
constexpr double kCoarseBudget = 2.0e6;  // positions x angles searched densely on the coarse level
constexpr int kMaxSamplePoints = 4000;   // sample points per level for the refinement
constexpr int kMinSamplePoints = 8;
constexpr double kMinTemplateStd = 2.0;  // grey levels: below, the template has nothing to locate
// Equally good places (see the class comment): full- or half-resolution
// scores within kEqualScoreMargin points of the best, or within kEqualShareOfMiss times the
// best's distance from 100 when that is more (interpolation, shading and
// noise spread the scores of equal places more the further they are from a
// perfect match), at most kMaxEqualScoreMargin. Within a refinement window a
// place must beat a nearer one (to the taught place) by more than kRefineTie
// in correlation, by more than kHomeTie for the candidate that started at the
// taught place (so that along stripes or grooves, where every place is as
// good, it stays where it is).
constexpr double kEqualScoreMargin = 2.0;
constexpr double kEqualShareOfMiss = 1.5;
constexpr double kMaxEqualScoreMargin = 10.0;
constexpr double kRefineTie = 0.003;
constexpr double kHomeTie = 0.01;
constexpr double kSamePlace = 2.0;      // pixels: candidates this close lie on one match
constexpr double kCoarseMargin = 0.05;  // coarse correlation of places about as good as the best
constexpr double kPi = 3.14159265358979323846;
// A template whose grey structure in its weakest direction is below this
// share of that in its strongest (eigenvalues of the gradient's structure
// tensor, on the slightly smoothed template) tells no places apart along it.
constexpr double kFlatShare = 0.01;
constexpr double kFlatSmoothing = 1.5;  // Gaussian sigma, pixels, against the template's noise
// A level shows the template's structure when its picture, brought back to
// full resolution, correlates with the template by at least this.
constexpr double kDetailKept = 0.6;
// Angular spectra: frequencies from kMinCycles cycles across the picture's
// smaller side (below lies the shading) to the Nyquist limit.
constexpr double kMinCycles = 4.0;
constexpr int kSpectrumBins = 180;  // one a degree; a spectrum repeats after half a turn

int Half(int v) { return (v + 1) / 2; }  // size of a pyrDown level

cv::Size LevelSize(cv::Size s, int l) {
  for (int i = 0; i < l; ++i) s = cv::Size(Half(s.width), Half(s.height));
  return s;
}

// Vertex offset of a parabola through (-1, a), (0, b), (1, c); 0 when flat or
// not a maximum.
double ParabolaPeak(double a, double b, double c) {
  const double den = a - 2.0 * b + c;
  if (den >= -1e-12) return 0.0;
  return std::clamp(0.5 * (a - c) / den, -0.5, 0.5);
}

// Turning the part by d about its centre moves sample point q by d J q, J q =
// (q.y, -q.x) (the sense of SampleNcc). Against a shift t the correlation's
// cross term is sum (g.t)(g.J(q - p)) for the template gradient g at q;
// the pivot p that makes it vanish solves (sum g g') J p = sum g g' J q.
// (0, 0) when the gradients do not fix it (structure in one direction only).
// gx, gy: the template's gradients (CV_32F).
cv::Point2d SamplePivot(const cv::Mat& gx, const cv::Mat& gy, const std::vector<int32_t>& xs,
                        const std::vector<int32_t>& ys, const std::vector<float>& qx,
                        const std::vector<float>& qy) {
  double xx = 0.0, xy = 0.0, yy = 0.0, bx = 0.0, by = 0.0;
  for (size_t i = 0; i < xs.size(); ++i) {
    const double u = gx.at<float>(ys[i], xs[i]), v = gy.at<float>(ys[i], xs[i]);
    const double jx = qy[i], jy = -qx[i];  // J q
    xx += u * u;
    xy += u * v;
    yy += v * v;
    bx += u * u * jx + u * v * jy;
    by += u * v * jx + v * v * jy;
  }
  const double det = xx * yy - xy * xy;
  if (det <= 1e-6 * (xx + yy) * (xx + yy)) return cv::Point2d();
  // J p = A^-1 b, p = J^-1 (J p) with J^-1 (x, y) = (-y, x).
  const double jpx = (yy * bx - xy * by) / det, jpy = (xx * by - xy * bx) / det;
  return cv::Point2d(-jpy, jpx);
}

// The direction along which templ (model pixels of model) has next to no
// grey structure, a unit vector; (0, 0) when none.
cv::Point2d FlatAxis(const cv::Mat& templ, const cv::Mat& model) {
  cv::Mat smooth, gx, gy;
  cv::GaussianBlur(templ, smooth, cv::Size(0, 0), kFlatSmoothing, kFlatSmoothing,
                   cv::BORDER_REPLICATE);
  cv::Sobel(smooth, gx, CV_64F, 1, 0, 3, 1.0, 0.0, cv::BORDER_REPLICATE);
  cv::Sobel(smooth, gy, CV_64F, 0, 1, 3, 1.0, 0.0, cv::BORDER_REPLICATE);
  cv::Mat inner, weight;
  cv::erode(model, inner, cv::Mat(), cv::Point(-1, -1), 2, cv::BORDER_CONSTANT, cv::Scalar(255));
  inner.convertTo(weight, CV_64F, 1.0 / 255.0);
  const cv::Mat wx = gx.mul(weight), wy = gy.mul(weight);
  const double xx = gx.dot(wx), yy = gy.dot(wy), xy = gx.dot(wy);
  const double mean = 0.5 * (xx + yy), root = std::hypot(0.5 * (xx - yy), xy);
  const double strong = mean + root, weak = mean - root;
  if (strong <= 0.0 || weak > kFlatShare * strong) return cv::Point2d();
  // The eigenvector of the weak eigenvalue.
  cv::Point2d e = std::abs(xy) > 1e-12 * strong ? cv::Point2d(xy, weak - xx)
                  : xx <= yy                    ? cv::Point2d(1.0, 0.0)
                                                : cv::Point2d(0.0, 1.0);
  return e / std::hypot(e.x, e.y);
}

// Correlation of a and b (same size, any depth) over the pixels of mask.
double Correlation(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask) {
  cv::Mat fa, fb;
  a.convertTo(fa, CV_64F);
  b.convertTo(fb, CV_64F);
  const cv::Scalar ma = cv::mean(fa, mask), mb = cv::mean(fb, mask);
  fa -= ma;
  fb -= mb;
  cv::Mat m64;
  mask.convertTo(m64, CV_64F, 1.0 / 255.0);
  const cv::Mat wa = fa.mul(m64);
  const double ab = wa.dot(fb), aa = wa.dot(fa), bb = fb.mul(m64).dot(fb);
  return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// Energy of picture's spectrum (mean removed, Hann-windowed against the
// borders' own lines) per direction of the frequency, kSpectrumBins bins over
// half a turn, each frequency split between its two nearest bins. Directions
// in degrees of atan2(cycles down, cycles right).
std::vector<double> AngularSpectrum(const cv::Mat& picture) {
  std::vector<double> hist(size_t(kSpectrumBins), 0.0);
  if (picture.cols < 8 || picture.rows < 8) return hist;
  cv::Mat f, window;
  picture.convertTo(f, CV_32F);
  f -= cv::mean(f);
  cv::createHanningWindow(window, f.size(), CV_32F);
  f = f.mul(window);
  const int w = cv::getOptimalDFTSize(f.cols), h = cv::getOptimalDFTSize(f.rows);
  cv::Mat padded;
  cv::copyMakeBorder(f, padded, 0, h - f.rows, 0, w - f.cols, cv::BORDER_CONSTANT, cv::Scalar(0));
  cv::Mat spectrum;
  cv::dft(padded, spectrum, cv::DFT_COMPLEX_OUTPUT);
  const double minR = kMinCycles / std::min(f.cols, f.rows);
  // Half the plane: the spectrum of a real picture is symmetric about its origin.
  for (int v = 0; v < h; ++v) {
    const int fv = v <= h / 2 ? v : v - h;
    const cv::Vec2f* row = spectrum.ptr<cv::Vec2f>(v);
    for (int u = 0; u <= w / 2; ++u) {
      const double cu = double(u) / w, cv_ = double(fv) / h;
      const double r = std::hypot(cu, cv_);
      if (r < minR || r > 0.5) continue;
      double a = std::atan2(cv_, cu) * 180.0 / kPi;  // -90..90
      if (a < 0.0) a += 180.0;
      const double e = std::hypot(double(row[u][0]), double(row[u][1]));
      const int b0 = int(std::floor(a));
      const double t = a - b0;
      hist[size_t(b0 % kSpectrumBins)] += e * (1.0 - t);
      hist[size_t((b0 + 1) % kSpectrumBins)] += e * t;
    }
  }
  return hist;
}

}  // namespace

void FindShape::AddTurnCandidates(const cv::Mat& search, cv::Point2d taught,
                                  std::vector<Candidate>* cands) const {
  const Candidate* best = nullptr;
  for (const Candidate& c : *cands)
    if (!c.home && c.ncc > -1.5 && (!best || c.ncc > best->ncc)) best = &c;
  if (!best) return;
  // The search image around the best place, the template's size.
  const double scale = double(1 << detailLevel_);
  const Level& lv = levels_[size_t(detailLevel_)];
  const cv::Point2d at = best->centre / scale;
  const cv::Rect box =
      cv::Rect(int(std::lround(at.x - lv.centre.x)), int(std::lround(at.y - lv.centre.y)),
               lv.templ.cols, lv.templ.rows) &
      cv::Rect(0, 0, search.cols, search.rows);
  if (box.width < lv.templ.cols / 2 || box.height < lv.templ.rows / 2) return;
  const std::vector<double> seen = AngularSpectrum(search(box));
  // The shift of the two spectra that matches them best, within the range.
  // A part turned by a (counter-clockwise on the screen) turns its
  // frequencies' directions by -a.
  const int reach = std::min(angleRange_ + 1, kSpectrumBins / 2 - 1);
  std::vector<double> match(size_t(2 * reach + 1), 0.0);
  for (int k = -reach; k <= reach; ++k) {
    double sum = 0.0;
    for (int i = 0; i < kSpectrumBins; ++i)
      sum += turnSpectrum_[size_t(i)] *
             seen[size_t(((i + k) % kSpectrumBins + kSpectrumBins) % kSpectrumBins)];
    match[size_t(k + reach)] = sum;
  }
  int bk = 0;
  for (int k = -reach; k <= reach; ++k)
    if (match[size_t(k + reach)] > match[size_t(bk + reach)]) bk = k;
  double sub = 0.0;
  if (bk > -reach && bk < reach)
    sub = ParabolaPeak(match[size_t(bk + reach - 1)], match[size_t(bk + reach)],
                       match[size_t(bk + reach + 1)]);
  const double turn = std::clamp(-(bk + sub), -double(angleRange_), double(angleRange_));
  for (const cv::Point2d& place : {best->centre, taught}) {
    Candidate c;
    c.centre = place;
    c.angle = turn;
    cands->push_back(c);
  }
}

void FindShape::Clear() {
  valid_ = false;
  originKnown_ = false;
  levels_.clear();
  coarseAngles_.clear();
  coarseT_.clear();
  coarseM_.clear();
  coarseNcc_.Clear();
  preparedFor_ = cv::Size();
  tsize_ = cv::Size();
  flatAxis_ = cv::Point2d();
  detailLevel_ = 0;
  turnSpectrum_.clear();
}

bool FindShape::BuildLevel(const cv::Mat& templ, const cv::Mat& mask, int maxPoints, Level* out) {
  Level lv;
  lv.centre = out->centre;
  lv.templ = templ;
  lv.mask = mask;
  lv.fullMask = cv::countNonZero(mask) == mask.rows * mask.cols;
  cv::Mat gx, gy, mag;
  cv::Sobel(templ, gx, CV_32F, 1, 0, 3, 1.0, 0.0, cv::BORDER_REPLICATE);
  cv::Sobel(templ, gy, CV_32F, 0, 1, 3, 1.0, 0.0, cv::BORDER_REPLICATE);
  mag = cv::abs(gx) + cv::abs(gy);
  cv::Mat inner;
  cv::erode(mask, inner, cv::Mat(), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(255));
  if (cv::countNonZero(inner) < kMinSamplePoints) inner = mask;
  const int n = cv::countNonZero(inner);
  if (n < kMinSamplePoints) return false;
  const int cell = std::max(1, static_cast<int>(std::ceil(std::sqrt(double(n) / maxPoints))));
  std::vector<float> raw;
  for (int y0 = 0; y0 < templ.rows; y0 += cell) {
    for (int x0 = 0; x0 < templ.cols; x0 += cell) {
      int bx = -1, by = -1;
      float best = -1.0f;
      for (int y = y0; y < std::min(y0 + cell, templ.rows); ++y) {
        const uchar* m = inner.ptr<uchar>(y);
        const float* g = mag.ptr<float>(y);
        for (int x = x0; x < std::min(x0 + cell, templ.cols); ++x) {
          if (m[x] && g[x] > best) {
            best = g[x];
            bx = x;
            by = y;
          }
        }
      }
      if (bx < 0) continue;
      lv.qx.push_back(float(bx) - lv.centre.x);
      lv.qy.push_back(float(by) - lv.centre.y);
      lv.xs.push_back(bx);
      lv.ys.push_back(by);
      raw.push_back(float(templ.at<uchar>(by, bx)));
    }
  }
  if (raw.size() < size_t(kMinSamplePoints)) return false;
  double mean = 0.0;
  for (float v : raw) mean += v;
  mean /= double(raw.size());
  lv.vals.resize(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    lv.vals[i] = float(raw[i] - mean);
    lv.sumT += double(lv.vals[i]);
    lv.sumTT += double(lv.vals[i]) * lv.vals[i];
  }
  if (std::sqrt(lv.sumTT / double(raw.size())) < kMinTemplateStd * 0.5) return false;
  lv.pivot = SamplePivot(gx, gy, lv.xs, lv.ys, lv.qx, lv.qy);
  lv.runs = MarkRowRuns(lv.xs.data(), lv.ys.data(), lv.xs.size());
  *out = std::move(lv);
  return true;
}

bool FindShape::CreateShape(const cv::Mat& templ, double angleStep, int levels, int angleRange,
                            int refX, int refY, bool ignorePolarity, int maskLevel, cv::Mat mask,
                            int minScore, int candidates) {
  Clear();
  error_.clear();
  try {
    if (templ.empty() || templ.type() != CV_8UC1) {
      error_ = "template empty or not 8-bit grey";
      return false;
    }
    if (templ.cols < 8 || templ.rows < 8) {
      error_ = "template under 8 x 8 pixels";
      return false;
    }
    cv::Mat model;
    if (mask.empty() || mask.size() != templ.size() || mask.type() != CV_8UC1) {
      model = cv::Mat(templ.size(), CV_8UC1, cv::Scalar(255));
    } else {
      model = mask >= std::clamp(maskLevel, 1, 255);
    }
    if (cv::countNonZero(model) < 64) {
      error_ = "mask leaves under 64 model pixels";
      return false;
    }
    cv::Scalar mean, stddev;
    cv::meanStdDev(templ, mean, stddev, model);
    if (stddev[0] < kMinTemplateStd) {
      error_ = "template without grey structure";
      return false;
    }
    tsize_ = templ.size();
    refX_ = refX;
    refY_ = refY;
    angleRange_ = std::clamp(angleRange, 0, 180);
    angleStep0_ = angleStep > 0.0 ? angleStep : 0.0;
    ignorePolarity_ = ignorePolarity;
    minScore_ = std::clamp(minScore, 0, 100);
    candidates_ = candidates > 0 ? std::min(candidates, 16) : 3;

    const int levelsAsked = std::clamp(levels, 0, kMaxLevels);
    const int maxLevel = levelsAsked > 0 ? levelsAsked : kMaxLevels;
    const cv::Point2d centre0(templ.cols / 2, templ.rows / 2);
    cv::Mat t = templ.clone();
    cv::Mat m = model;
    for (int l = 0; l <= maxLevel; ++l) {
      if (l > 0) {
        if (std::min(Half(t.cols), Half(t.rows)) < kMinCoarseSide) break;
        cv::Mat tn, mn;
        cv::pyrDown(t, tn);
        // A coarse pixel belongs to the model only when it lies well inside.
        cv::resize(m, mn, tn.size(), 0, 0, cv::INTER_AREA);
        t = tn;
        m = mn > 200;
      }
      Level lv;
      lv.centre = cv::Point2f(float(centre0.x / double(1 << l)), float(centre0.y / double(1 << l)));
      if (!BuildLevel(t, m, kMaxSamplePoints, &lv)) {
        if (l == 0) {
          error_ = "template without usable sample points";
          Clear();
          return false;
        }
        break;
      }
      levels_.push_back(std::move(lv));
    }
    flatAxis_ = FlatAxis(templ, model);
    // The coarsest level whose picture, brought back to full resolution,
    // still looks like the template.
    for (size_t l = 1; l < levels_.size(); ++l) {
      cv::Mat up = levels_[l].templ;
      for (size_t k = l; k-- > 0;) {
        cv::Mat next;
        cv::pyrUp(up, next, levels_[k].templ.size());
        up = next;
      }
      if (Correlation(up, templ, model) < kDetailKept) break;
      detailLevel_ = int(l);
    }
    if (angleRange_ > 0) turnSpectrum_ = AngularSpectrum(levels_[size_t(detailLevel_)].templ);
    valid_ = true;
    return true;
  } catch (const cv::Exception& e) {
    Clear();
    error_ = e.what();
    return false;
  } catch (const std::bad_alloc&) {
    Clear();
    error_ = "out of memory";
    return false;
  }
}

double FindShape::AngleStepAt(int l) const {
  if (angleStep0_ > 0.0) return std::clamp(angleStep0_ * double(1 << l), 0.01, 15.0);
  const Level& lv = levels_[size_t(l)];
  const double radius = 0.5 * std::hypot(double(lv.templ.cols), double(lv.templ.rows));
  return std::clamp(180.0 / kPi / std::max(radius, 1.0), 0.01, 15.0);
}

cv::Point2d FindShape::TurnedAboutPivot(const Level& lv, cv::Point2d centre, double from,
                                        double to) {
  // Search-image offset of template point p from the centre at angle a.
  auto turned = [&](double a) {
    const double r = a * kPi / 180.0, ca = std::cos(r), sa = std::sin(r);
    return cv::Point2d(ca * lv.pivot.x + sa * lv.pivot.y, -sa * lv.pivot.x + ca * lv.pivot.y);
  };
  return centre + turned(from) - turned(to);
}

// Core of a template of size s: the central part used by the coarse search.
static cv::Rect CoreRect(cv::Size s) {
  const int mx = int(s.width * kCoreMargin);
  const int my = int(s.height * kCoreMargin);
  return cv::Rect(mx, my, s.width - 2 * mx, s.height - 2 * my);
}

bool FindShape::Prepare(cv::Size searchSize) {
  originKnown_ = false;
  return PrepareSize(searchSize);
}

bool FindShape::Prepare(const cv::Rect& searchWindow) {
  originKnown_ = false;
  if (!PrepareSize(searchWindow.size())) return false;
  origin_ = searchWindow.tl();
  originKnown_ = true;
  return true;
}

cv::Point2d FindShape::TaughtPlace(cv::Size s) const {
  if (originKnown_) return cv::Point2d(refX_ - origin_.x, refY_ - origin_.y);
  return cv::Point2d((s.width - tsize_.width) / 2.0 + tsize_.width / 2,
                     (s.height - tsize_.height) / 2.0 + tsize_.height / 2);
}

bool FindShape::PrepareSize(cv::Size searchSize) {
  if (!valid_) return false;
  if (searchSize.width < tsize_.width || searchSize.height < tsize_.height) return false;
  if (searchSize == preparedFor_) return true;
  try {
    const int maxLevel = int(levels_.size()) - 1;
    auto angleCount = [&](int l) {
      if (angleRange_ == 0) return 1;
      return 2 * int(std::ceil(angleRange_ / AngleStepAt(l))) + 1;
    };
    auto positions = [&](int l) {
      const cv::Size s = LevelSize(searchSize, l);
      const cv::Size t = CoreRect(levels_[size_t(l)].templ.size()).size();
      return double(std::max(1, s.width - t.width + 1)) *
             double(std::max(1, s.height - t.height + 1));
    };
    int coarse = 0;
    for (int l = maxLevel; l >= 0; --l) {
      const cv::Size t = CoreRect(levels_[size_t(l)].templ.size()).size();
      // A rotation search multiplies the coarse work by the angles: it starts
      // one level coarser.
      const int preferred = angleRange_ > 0 ? kPreferredCoarseSide * 2 / 3 : kPreferredCoarseSide;
      if (std::min(t.width, t.height) >= preferred) {
        coarse = l;
        break;
      }
    }
    while (coarse < maxLevel && positions(coarse) * angleCount(coarse) > kCoarseBudget) ++coarse;
    const Level& lv = levels_[size_t(coarse)];
    const cv::Rect core = CoreRect(lv.templ.size());
    coarse_ = coarse;
    coarseStep_ = AngleStepAt(coarse);
    coreCentre_ = lv.centre - cv::Point2f(float(core.x), float(core.y));
    coarseAngles_.clear();
    coarseT_.clear();
    coarseM_.clear();
    const int n = angleCount(coarse);
    for (int i = 0; i < n; ++i) {
      const double a = n == 1 ? 0.0 : -angleRange_ + 2.0 * angleRange_ * i / double(n - 1);
      coarseAngles_.push_back(a);
      cv::Mat t, m;
      if (a == 0.0) {
        t = lv.templ;
        m = lv.mask;
      } else {
        // The whole template turned, then its core cut out: within about 30
        // degrees the core holds template pixels only.
        const cv::Mat rot = cv::getRotationMatrix2D(lv.centre, a, 1.0);
        cv::warpAffine(lv.templ, t, rot, lv.templ.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        if (!lv.fullMask) {
          cv::warpAffine(lv.mask, m, rot, lv.templ.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT,
                         cv::Scalar(0));
          cv::erode(m, m, cv::Mat());
        }
      }
      coarseT_.push_back(t(core).clone());
      coarseM_.push_back(lv.fullMask ? cv::Mat() : m(core).clone());
    }
    coarseNcc_.Clear();
    if (lv.fullMask) {
      bool dense = true;
      for (const cv::Mat& t : coarseT_) dense = dense && coarseNcc_.Add(t);
      if (!dense) coarseNcc_.Clear();
    }
    preparedFor_ = searchSize;
    return true;
  } catch (const cv::Exception& e) {
    error_ = e.what();
    preparedFor_ = cv::Size();
    return false;
  }
}

FindShape::SamplePlace FindShape::PlaceOf(const Level& lv, cv::Point2d centre, double angle) {
  SamplePlace at;
  if (angle == 0.0) {
    // Unturned: every point sits at a whole-pixel offset from the centre, so
    // one set of interpolation weights serves them all.
    const double ox = centre.x - lv.centre.x, oy = centre.y - lv.centre.y;
    at.ix = int(std::floor(ox));
    at.iy = int(std::floor(oy));
    at.fx = float(ox - at.ix);
    at.fy = float(oy - at.iy);
  } else {
    const double rad = angle * kPi / 180.0;
    at.turned = true;
    at.a = float(std::cos(rad));
    at.b = float(std::sin(rad));
    at.cx = float(centre.x);
    at.cy = float(centre.y);
  }
  return at;
}

double FindShape::SampleNcc(const Level& lv, const cv::Mat& search, cv::Point2d centre,
                            double angle, double* coverage) const {
  return SampleNccAt(lv, search, PlaceOf(lv, centre, angle), coverage);
}

double FindShape::SampleNccAt(const Level& lv, const cv::Mat& search, const SamplePlace& at,
                              double* coverage) const {
  double ncc = 0.0;
  SampleNccMany(lv, search, &at, 1, &ncc, coverage);
  return ncc;
}

namespace {

// The correlation of count sample points from their sums; allInside: every
// point summed, the template's sums those of all points (sumT, sumTT).
double NccOfSums(const SampleSums& sums, size_t count, bool allInside, double sumT, double sumTT,
                 double* coverage) {
  double n = double(sums.n), st = double(sums.st), stt = double(sums.stt);
  if (allInside) {
    n = double(count);
    st = sumT;
    stt = sumTT;
  }
  const double ss = double(sums.ss), sss = double(sums.sss), sts = double(sums.sts);
  *coverage = count ? n / double(count) : 0.0;
  if (n < kMinSamplePoints) return -1.0;
  const double vt = stt - st * st / n;
  const double vs = sss - ss * ss / n;
  if (vt <= 1e-6 * stt || vs <= 1e-6 * sss + 1e-9) return 0.0;
  return (sts - st * ss / n) / std::sqrt(vt * vs);
}

}  // namespace

void FindShape::SampleNccMany(const Level& lv, const cv::Mat& search, const SamplePlace* at,
                              size_t places, double* ncc, double* coverage) const {
  // Sums of template values t, search values s (less 128, to keep the single-
  // precision products small), their squares and products, in the sampling
  // kernels. Where every point and its neighbours lie inside, the template's
  // sums are the level's own.
  const size_t count = lv.vals.size();
  const int cols = search.cols, rows = search.rows;
  SampleImage img;
  img.data = search.data;
  img.step = search.step[0];
  img.cols = cols;
  img.rows = rows;
  // Turned places with every point inside, summed together at the end.
  std::vector<TurnedPoints> inside;
  std::vector<size_t> insideAt;
  for (size_t j = 0; j < places; ++j) {
    if (!at[j].turned) {
      UnturnedPoints p;
      p.xs = lv.xs.data();
      p.ys = lv.ys.data();
      p.vals = lv.vals.data();
      p.runs = lv.runs.data();
      p.n = count;
      p.ix = at[j].ix;
      p.iy = at[j].iy;
      const float fx = at[j].fx, fy = at[j].fy;
      p.w00 = (1 - fx) * (1 - fy);
      p.w01 = fx * (1 - fy);
      p.w10 = (1 - fx) * fy;
      p.w11 = fx * fy;
      if (p.ix >= 0 && p.iy >= 0 && p.ix + lv.templ.cols <= cols - 1 &&
          p.iy + lv.templ.rows <= rows - 1) {
        // Every point and its right and lower neighbours lie inside.
        ncc[j] = NccOfSums(SumUnturnedInside(img, p), count, true, lv.sumT, lv.sumTT, &coverage[j]);
      } else {
        const int lastX = fx > 0.0f ? cols - 2 : cols - 1, lastY = fy > 0.0f ? rows - 2 : rows - 1;
        ncc[j] = NccOfSums(SumUnturnedChecked(img, p, lastX, lastY), count, false, lv.sumT,
                           lv.sumTT, &coverage[j]);
      }
      continue;
    }
    TurnedPoints p;
    p.qx = lv.qx.data();
    p.qy = lv.qy.data();
    p.vals = lv.vals.data();
    p.runs = lv.runs.data();
    p.n = count;
    p.a = at[j].a;
    p.b = at[j].b;
    p.cx = at[j].cx;
    p.cy = at[j].cy;
    // How far the turned points reach from the centre in x and in y, with a
    // pixel to spare for rounding: when all of them and their neighbours lie
    // inside, with a row below the lowest neighbour, the sums need no checks.
    const double qx = std::max(double(lv.centre.x), double(lv.templ.cols - 1) - lv.centre.x);
    const double qy = std::max(double(lv.centre.y), double(lv.templ.rows - 1) - lv.centre.y);
    const double ca = std::abs(double(p.a)), sa = std::abs(double(p.b));
    const double reachX = ca * qx + sa * qy + 1.0, reachY = sa * qx + ca * qy + 1.0;
    if (p.cx - reachX >= 0.0 && p.cy - reachY >= 0.0 && p.cx + reachX <= double(cols - 2) &&
        p.cy + reachY <= double(rows - 2)) {
      inside.push_back(p);
      insideAt.push_back(j);
    } else {
      ncc[j] = NccOfSums(SumTurnedChecked(img, p), count, false, lv.sumT, lv.sumTT, &coverage[j]);
    }
  }
  std::vector<SampleSums> sums(inside.size());
  SumTurnedInside(img, inside.data(), inside.size(), sums.data());
  for (size_t k = 0; k < inside.size(); ++k) {
    const size_t j = insideAt[k];
    ncc[j] = NccOfSums(sums[k], count, true, lv.sumT, lv.sumTT, &coverage[j]);
  }
}

void FindShape::RefineAtLevel(int l, const cv::Mat& search, double angleStep, int window,
                              cv::Point2d taught, Candidate* c, double spacing, bool turn) const {
  const Level& lv = levels_[size_t(l)];
  const double scale = double(1 << l);
  cv::Point2d centre(c->centre.x / scale, c->centre.y / scale);
  const cv::Point2d goal(taught.x / scale, taught.y / scale);
  double angle = c->angle;
  const int na = angleRange_ > 0 && turn ? 3 : 1;
  const int side = 2 * window + 1;
  std::vector<double> v(size_t(na * side * side));
  auto index = [&](int k, int i, int j) {
    return size_t((k * side + (j + window)) * side + (i + window));
  };
  auto at = [&](int k, int i, int j) -> double& { return v[index(k, i, j)]; };
  // The values of the places measured so far: a window that re-centres
  // itself overlaps the one before, and a place that comes out the same
  // for the kernels gets the value it got.
  struct Measured {
    SamplePlace at;
    double val;
  };
  std::vector<Measured> measured;
  auto known = [&](const SamplePlace& key, double* val) {
    for (const Measured& m : measured)
      if (m.at == key) {
        *val = m.val;
        return true;
      }
    return false;
  };
  std::vector<SamplePlace> keys(v.size()), fresh;
  std::vector<double> ncc, cov;
  double best = -3.0;
  int bk = 0, bi = 0, bj = 0;
  for (int pass = 0; pass < 3; ++pass) {
    // The window's places; those not measured yet are measured in one call
    // (the kernels read the search image's pixels once for places this close).
    for (int k = 0; k < na; ++k) {
      const double a = angle + (na == 1 ? 0.0 : (k - 1) * angleStep);
      const cv::Point2d around = TurnedAboutPivot(lv, centre, angle, a);
      for (int j = -window; j <= window; ++j)
        for (int i = -window; i <= window; ++i)
          keys[index(k, i, j)] = PlaceOf(lv, around + cv::Point2d(i, j) * spacing, a);
    }
    fresh.clear();
    for (const SamplePlace& key : keys) {
      double val = 0.0;
      if (!known(key, &val) && std::find(fresh.begin(), fresh.end(), key) == fresh.end())
        fresh.push_back(key);
    }
    ncc.resize(fresh.size());
    cov.resize(fresh.size());
    SampleNccMany(lv, search, fresh.data(), fresh.size(), ncc.data(), cov.data());
    for (size_t f = 0; f < fresh.size(); ++f)
      measured.push_back(Measured{fresh[f], Value(ncc[f]) * std::min(1.0, cov[f] / kFullCoverage)});
    best = -3.0;
    for (size_t e = 0; e < keys.size(); ++e) {
      known(keys[e], &v[e]);
      best = std::max(best, v[e]);
    }
    // Of the places within the tie of the best, the one nearest the taught
    // place, each place at its best angle: the tie chooses between places,
    // never between angles (on smooth ground a turn costs less correlation
    // than the tie, and a nearer place at a wrong angle would win).
    double nearest = 0.0, chosen = -3.0;
    bool any = false;
    for (int j = -window; j <= window; ++j)
      for (int i = -window; i <= window; ++i) {
        int k = 0;
        for (int q = 1; q < na; ++q)
          if (at(q, i, j) > at(k, i, j)) k = q;
        const double val = at(k, i, j);
        if (val < best - (c->home ? kHomeTie : kRefineTie)) continue;
        const double a = angle + (na == 1 ? 0.0 : (k - 1) * angleStep);
        const cv::Point2d d =
            TurnedAboutPivot(lv, centre, angle, a) + cv::Point2d(i, j) * spacing - goal;
        const double dist = d.dot(d);
        if (!any || dist < nearest - 1e-9 || (std::abs(dist - nearest) <= 1e-9 && val > chosen)) {
          any = true;
          nearest = dist;
          chosen = val;
          bk = k;
          bi = i;
          bj = j;
        }
      }
    best = chosen;
    const bool edge =
        (window > 0 && (std::abs(bi) == window || std::abs(bj) == window)) || (na == 3 && bk != 1);
    if (!edge || pass == 2) break;
    // The chosen place lies on the border of the window: centre on it and look again.
    const double turned = angle + (na == 1 ? 0.0 : (bk - 1) * angleStep);
    centre = TurnedAboutPivot(lv, centre, angle, turned) + cv::Point2d(bi, bj) * spacing;
    angle = turned;
  }
  double dx = 0.0, dy = 0.0, da = 0.0;
  if (window > 0 && std::abs(bi) < window)
    dx = ParabolaPeak(at(bk, bi - 1, bj), at(bk, bi, bj), at(bk, bi + 1, bj));
  if (window > 0 && std::abs(bj) < window)
    dy = ParabolaPeak(at(bk, bi, bj - 1), at(bk, bi, bj), at(bk, bi, bj + 1));
  if (na == 3 && bk == 1) da = ParabolaPeak(at(0, bi, bj), at(1, bi, bj), at(2, bi, bj));
  const double found = angle + (na == 1 ? 0.0 : (bk - 1 + da) * angleStep);
  const cv::Point2d around = TurnedAboutPivot(lv, centre, angle, found);
  c->centre = cv::Point2d((around.x + (bi + dx) * spacing) * scale,
                          (around.y + (bj + dy) * spacing) * scale);
  c->angle = found;
  c->ncc = best;
}

namespace {

double Dist2(cv::Point2d a, cv::Point2d b) {
  const cv::Point2d d = a - b;
  return d.dot(d);
}

// The map position nearest goal among those scoring at least floor; (-1, -1)
// when there is none.
cv::Point NearestAtLeast(const cv::Mat& map, float floor, cv::Point2d goal) {
  cv::Point best(-1, -1);
  double bestD = 0.0;
  for (int y = 0; y < map.rows; ++y) {
    const float* r = map.ptr<float>(y);
    const double dy2 = (y - goal.y) * (y - goal.y);
    if (best.x >= 0 && dy2 > bestD) continue;
    for (int x = 0; x < map.cols; ++x) {
      if (r[x] < floor) continue;
      const double d = dy2 + (x - goal.x) * (x - goal.x);
      if (best.x < 0 || d < bestD) {
        best = cv::Point(x, y);
        bestD = d;
      }
    }
  }
  return best;
}

}  // namespace

bool FindShape::Locate(const cv::Mat& search, Result* out, int minScore) {
  if (!valid_) return false;
  if (search.empty() || search.type() != CV_8UC1) return false;
  if (search.cols < tsize_.width || search.rows < tsize_.height) return false;
  try {
    if (search.size() != preparedFor_) originKnown_ = false;
    if (!PrepareSize(search.size())) return false;
    const cv::Point2d taught = TaughtPlace(search.size());
    std::vector<cv::Mat> pyr;  // cv::buildPyramid's levels
    if (!HalfSizes(search, coarse_, &pyr)) return false;
    // Turned refinement at full resolution reads a slightly smoothed copy:
    // bilinear interpolation averages a noisy picture's grey values more the
    // more the sample points' sub-pixel phases spread, which a turn does, so
    // on smooth, noisy ground the raw picture scores a small turn above the
    // true angle. Smoothed first, the interpolation hardly averages further.
    // (SoftBlur: a Gaussian of sigma 0.7 px, cv::GaussianBlur's pixels, into
    // a buffer kept between searches.)
    const bool soft = angleRange_ > 0 && SoftBlur(search, &turnSoft_.m);
    auto turnImage = [&](int l) -> const cv::Mat& {
      return l == 0 && soft ? turnSoft_.m : pyr[size_t(l)];
    };
    // Coarse: dense correlation over every position and pre-rotated template.
    const cv::Mat& cs = pyr[size_t(coarse_)];
    // Without masks all angles in one pass of exact integer sums; with masks
    // (or cores too large for those) one cv::matchTemplate call per angle.
    cv::Mat bestScore, bestIndex;
    const bool dense = coarseNcc_.Count() == coarseT_.size();
    if (dense && !coarseNcc_.Best(cs, ignorePolarity_, &bestScore, &bestIndex)) return false;
    for (size_t i = 0; !dense && i < coarseT_.size(); ++i) {
      cv::Mat res;
      if (coarseM_[i].empty()) cv::matchTemplate(cs, coarseT_[i], res, cv::TM_CCOEFF_NORMED);
      else cv::matchTemplate(cs, coarseT_[i], res, cv::TM_CCOEFF_NORMED, coarseM_[i]);
      cv::patchNaNs(res, 0.0);
      res = cv::min(cv::max(res, -1.0), 1.0);
      if (ignorePolarity_) res = cv::abs(res);
      if (bestScore.empty()) {
        bestScore = res.clone();
        bestIndex = cv::Mat(res.size(), CV_32S, cv::Scalar(0));
      } else {
        cv::Mat better = res > bestScore;
        res.copyTo(bestScore, better);
        bestIndex.setTo(cv::Scalar(int(i)), better);
      }
    }
    const double cscale = double(1 << coarse_);
    const int radius = std::max(2, std::min(coarseT_[0].cols, coarseT_[0].rows) / 3);
    std::vector<Candidate> cands;
    const cv::Mat coarseScores = bestScore.clone();
    for (int k = 0; k < candidates_; ++k) {
      double mx = 0.0;
      cv::Point p;
      cv::minMaxLoc(bestScore, nullptr, &mx, nullptr, &p);
      if (mx <= -1.5 || (k > 0 && mx < 0.2)) break;
      Candidate c;
      c.centre = cv::Point2d((p.x + coreCentre_.x) * cscale, (p.y + coreCentre_.y) * cscale);
      c.angle = coarseAngles_[size_t(bestIndex.at<int>(p))];
      c.ncc = mx;
      cands.push_back(c);
      cv::circle(bestScore, p, radius, cv::Scalar(-2.0), cv::FILLED);
    }
    if (cands.empty()) return false;
    // On a repeating pattern the coarse level shows many places about as good
    // as the best: the one nearest the taught place joins the candidates
    // (and is kept through every level), unless one stands there already.
    const cv::Point2d goal(taught.x / cscale - coreCentre_.x, taught.y / cscale - coreCentre_.y);
    const cv::Point near =
        NearestAtLeast(coarseScores, float(cands.front().ncc - kCoarseMargin), goal);
    if (near.x >= 0) {
      Candidate c;
      c.centre = cv::Point2d((near.x + coreCentre_.x) * cscale, (near.y + coreCentre_.y) * cscale);
      c.angle = coarseAngles_[size_t(bestIndex.at<int>(near))];
      c.ncc = coarseScores.at<float>(near);
      c.taught = true;
      bool known = false;
      for (const Candidate& k : cands)
        known = known || Dist2(k.centre, c.centre) <= 4.0 * cscale * cscale;
      if (!known) cands.push_back(c);
    }
    // Besides the best places, the taught place itself, unturned: refined
    // from the next finer level on (the coarse level may not show a fine
    // pattern at all), it settles on the match nearest to it.
    Candidate home;
    home.centre = taught;
    home.taught = true;
    home.home = true;
    // Keeps the best n candidates and the one from the taught place; a
    // candidate that has joined a better one (within minDist pixels and, for
    // the taught one once measured, maxTurn degrees) goes, the better one
    // carrying on for it.
    auto keep = [&](size_t n, double minDist, double maxTurn) {
      std::sort(cands.begin(), cands.end(),
                [](const Candidate& a, const Candidate& b) { return a.ncc > b.ncc; });
      std::vector<Candidate> kept;
      for (const Candidate& c : cands) {
        Candidate* same = nullptr;
        for (Candidate& k : kept)
          if (!same && Dist2(c.centre, k.centre) < minDist * minDist &&
              (!(c.taught || k.taught) || (c.ncc > -1.5 && std::abs(c.angle - k.angle) <= maxTurn)))
            same = &k;
        if (same) same->taught = same->taught || c.taught;  // the better one carries on for both
        else if (kept.size() < n || c.taught) kept.push_back(c);
      }
      cands = kept;
    };
    // Refine every candidate on the coarse level, the best two (and the
    // taught one) on the next finer one, then the best (and the taught one)
    // down to full resolution.
    double step = coarseStep_ / 2.0;
    for (Candidate& c : cands) RefineAtLevel(coarse_, turnImage(coarse_), step, 1, taught, &c);
    home.ncc = -2.0;  // not measured yet: ranks last
    // The taught place joins on the coarse level's next finer one, or later
    // on the coarsest that still shows the template's structure: on coarser
    // ones a fine repeating pattern has vanished, and a place refined there
    // drifts with the shading.
    const int homeLevel = std::min(coarse_ - 1, detailLevel_);
    if (coarse_ == 0) {
      cands.push_back(home);
      RefineAtLevel(0, turnImage(0), step, 2, taught, &cands.back());  // no finer level to start on
    }
    keep(2, cscale, coarseStep_);
    int l = coarse_ - 1;
    step /= 2.0;
    // The estimate carried down from a coarser level (the coarse one's too)
    // is within about a pixel: it is refined over +-1 pixel, and a window
    // that finds its best on the border re-centres itself (at most twice, so
    // a place three pixels off is still reached). The taught place joins the
    // same way and settles on the match nearest to it; a turn candidate,
    // placed by the angular spectrum alone, is looked for over two pixels.
    for (; l >= 0; --l, step /= 2.0) {
      if (l == homeLevel) cands.push_back(home);
      if (l == detailLevel_ && detailLevel_ < coarse_ && angleRange_ > 0 && !turnSpectrum_.empty())
        AddTurnCandidates(pyr[size_t(l)], taught, &cands);
      for (Candidate& c : cands) {
        const bool joins = c.ncc < -1.5;  // not measured yet
        // The taught place starts unturned: on the coarse level's next finer
        // one it looks over the coarse level's angle steps to find a turn.
        const double turnStep =
            !joins ? step : (l == coarse_ - 1 && c.home ? coarseStep_ : AngleStepAt(l));
        RefineAtLevel(l, turnImage(l), turnStep, joins && !c.home ? 2 : 1, taught, &c);
      }
      keep(1, double(1 << l), 2.0 * step);
    }
    if (coarse_ <= 1)
      for (Candidate& c : cands)
        RefineAtLevel(0, turnImage(0), step, 1, taught, &c);  // one more fine pass for sub-pixel
    // Half-pixel steps last: a fine, sharp pattern matches within less than
    // a pixel, and equally good places must be measured equally well.
    for (Candidate& c : cands) RefineAtLevel(0, pyr[0], step, 1, taught, &c, 0.5, false);
    // Full-resolution scores; of the equally good places the nearest. Equal
    // means equal at full resolution or on the half-resolution level: on a
    // fine, sharp pattern equal places can score several points apart at
    // either, from the sub-pixel phase of the samples, which says nothing of
    // the match.
    const int need = minScore > 0 ? std::min(minScore, 100) : minScore_;
    const bool half = levels_.size() > 1 && pyr.size() > 1;
    auto score = [&](int l, const Candidate& c) {
      double coverage = 0.0;
      const double s = double(1 << l);
      const double ncc =
          SampleNcc(levels_[size_t(l)], pyr[size_t(l)], c.centre / s, c.angle, &coverage);
      return std::clamp(100.0 * Value(ncc) * std::min(1.0, coverage / kFullCoverage), 0.0, 100.0);
    };
    struct Place {
      Result r;
      double like = 0.0;  // score on the level that judges equality
    };
    std::vector<Place> places;
    double bestScore0 = -1.0, bestLike = -1.0;
    for (const Candidate& c : cands) {
      Place p;
      p.r.centre = c.centre;
      p.r.angle = c.angle;
      p.r.score = score(0, c);
      p.like = half ? score(1, c) : p.r.score;
      bestScore0 = std::max(bestScore0, p.r.score);
      bestLike = std::max(bestLike, p.like);
      places.push_back(p);
    }
    auto margin = [](double best) {
      return std::clamp(kEqualShareOfMiss * (100.0 - best), kEqualScoreMargin,
                        kMaxEqualScoreMargin);
    };
    const double marginLike = margin(bestLike), margin0 = margin(bestScore0);
    auto eligible = [&](const Place& p) {
      const bool equal = p.like >= bestLike - marginLike || p.r.score >= bestScore0 - margin0;
      return equal && (bestScore0 < need || p.r.score >= need);
    };
    const Result* chosen = nullptr;
    for (const Place& p : places)
      if (eligible(p) && (!chosen || Dist2(p.r.centre, taught) < Dist2(chosen->centre, taught)))
        chosen = &p.r;
    if (!chosen) {  // every place good enough on its own level was too weak at full resolution
      for (const Place& p : places)
        if (!chosen || p.r.score > chosen->score) chosen = &p.r;
    } else {
      // Candidates on the same match (within kSamePlace pixels) are one
      // place: the best measured of them stands for it.
      const cv::Point2d at = chosen->centre;
      for (const Place& p : places)
        if (eligible(p) && Dist2(p.r.centre, at) <= kSamePlace * kSamePlace &&
            p.r.score > chosen->score)
          chosen = &p.r;
    }
    Result found = *chosen;
    if (flatAxis_ != cv::Point2d()) {
      // Along a direction in which the template has no grey structure every
      // place is as good: the part is taken at the taught place along it
      // (the axis turned with the part).
      const double rad = found.angle * kPi / 180.0;
      const double ca = std::cos(rad), sa = std::sin(rad);
      const cv::Point2d axis(ca * flatAxis_.x + sa * flatAxis_.y,
                             -sa * flatAxis_.x + ca * flatAxis_.y);
      Candidate c;
      c.centre = found.centre + axis * (taught - found.centre).dot(axis);
      c.angle = found.angle;
      found.centre = c.centre;
      found.score = score(0, c);
    }
    if (out) *out = found;
    return found.score >= need;
  } catch (const cv::Exception& e) {
    error_ = e.what();
    return false;
  } catch (const std::bad_alloc&) {
    error_ = "out of memory";
    return false;
  }
}

bool FindShape::Find(const cv::Mat& search, int minScore, int* x, int* y, double* score,
                     double* angle) {
  Result r;
  const bool found = Locate(search, &r, minScore);
  if (x) *x = refX_ - static_cast<int>(std::lround(r.centre.x));
  if (y) *y = refY_ - static_cast<int>(std::lround(r.centre.y));
  if (score) *score = r.score;
  if (angle) *angle = r.angle;
  return found;
}
