// The position search's sampling kernels: their sums against sums taken
// directly in double precision, the AVX2 path against the plain one, and
// their reads against a guard page right after or right before the image.
#include <QTest>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/supportlib/cpufeatures.h"
#include "platform/supportlib/samplesums.h"
#include "tests/support/guardedbytes.h"

namespace {

// An image of random grey levels, cols x rows pixels with rows step bytes
// apart (a sub-rectangle of a wider picture when step > cols), in
// GuardedBytes: with GuardAfter its last row's last pixel is the last byte
// before an unreadable page, with GuardBefore its first pixel the first
// byte after one. Bytes between a row's end and the next row are 255.
class GuardedImage {
 public:
  GuardedImage(int cols, int rows, uint64_t seed, size_t step = 0,
               GuardedBytes::Side side = GuardedBytes::GuardAfter)
      : bytes_((size_t(rows) - 1) * (step ? step : size_t(cols)) + size_t(cols), side) {
    img.step = step ? step : size_t(cols);
    img.cols = cols;
    img.rows = rows;
    if (!bytes_.data()) return;
    img.data = bytes_.data();
    std::fill(bytes_.data(), bytes_.data() + bytes_.size(), 255);
    cv::RNG rng(seed);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < cols; ++x)
        bytes_.data()[size_t(y) * img.step + size_t(x)] = uchar(rng.uniform(0, 256));
  }

  bool ok() const { return img.data != nullptr; }
  int At(int x, int y) const { return img.data[size_t(y) * img.step + size_t(x)]; }

  SampleImage img;

 private:
  GuardedBytes bytes_;
};

// Sample points of a template of tw x th pixels, their places relative to
// the template's centre, zero-mean random values, and their row runs.
struct Points {
  std::vector<int32_t> xs, ys;
  std::vector<float> qx, qy, vals;
  std::vector<uint8_t> runs;
  void Add(int x, int y, int tw, int th, cv::RNG* rng) {
    xs.push_back(x);
    ys.push_back(y);
    qx.push_back(float(x) - float(tw / 2));
    qy.push_back(float(y) - float(th / 2));
    vals.push_back(float(rng->uniform(-100.0, 100.0)));
  }
  void MarkRuns() { runs = MarkRowRuns(xs.data(), ys.data(), xs.size()); }
};

// n random pixels of the template.
Points RandomPoints(int tw, int th, int n, uint64_t seed) {
  cv::RNG rng(seed);
  Points p;
  for (int i = 0; i < n; ++i) {
    const int x = rng.uniform(0, tw), y = rng.uniform(0, th);
    p.Add(x, y, tw, th, &rng);
  }
  p.MarkRuns();
  return p;
}

// Every pixel of the template, row by row, as the refinement samples its
// small levels (spread 7). With a wider spread, eight points on a row every
// second column but the last, which lies spread columns from the first,
// then the next eight; every group marked a row run all the same (which
// only the turned kernels may be given: they check the places of a marked
// group themselves).
Points DenseGrid(int tw, int th, int spread, uint64_t seed) {
  cv::RNG rng(seed);
  Points p;
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; x += spread + 1)
      for (int k = 0; k < kSampleLanes; ++k) {
        const int at = x + (spread == kSampleLanes - 1 ? k : k < kSampleLanes - 1 ? 2 * k : spread);
        if (at < tw) p.Add(at, y, tw, th, &rng);
      }
  p.MarkRuns();
  if (spread > kSampleLanes - 1) std::fill(p.runs.begin(), p.runs.end(), 1);
  return p;
}

// Direct sums in double precision, as the header states them.
struct Direct {
  int n = 0;
  double st = 0, stt = 0, ss = 0, sss = 0, sts = 0;
  double scale = 0;  // sum of |terms|, for the rounding allowance
  void Add(double t, double v) {
    const double s = v - 128.0;
    ++n;
    st += t;
    stt += t * t;
    ss += s;
    sss += s * s;
    sts += t * s;
    scale += std::abs(t * s) + s * s + std::abs(s) + t * t;
  }
};

double Bilinear(const GuardedImage& g, int x0, int y0, double fx, double fy) {
  const int x1 = std::min(x0 + 1, g.img.cols - 1), y1 = std::min(y0 + 1, g.img.rows - 1);
  const double top = g.At(x0, y0) + fx * (g.At(x1, y0) - g.At(x0, y0));
  const double bottom = g.At(x0, y1) + fx * (g.At(x1, y1) - g.At(x0, y1));
  return top + fy * (bottom - top);
}

bool Same(const SampleSums& a, const SampleSums& b) {
  return a.n == b.n && a.st == b.st && a.stt == b.stt && a.ss == b.ss && a.sss == b.sss &&
         a.sts == b.sts;
}

// Kernel sums within rounding of the direct ones; counted: the checked
// kernels' count and t sums as well.
void ExpectClose(const SampleSums& k, const Direct& d, bool counted) {
  const double tol = 1e-5 * d.scale + 1e-2;
  QVERIFY2(std::abs(double(k.ss) - d.ss) <= tol, qPrintable(QString::number(k.ss - d.ss)));
  QVERIFY2(std::abs(double(k.sss) - d.sss) <= tol, qPrintable(QString::number(k.sss - d.sss)));
  QVERIFY2(std::abs(double(k.sts) - d.sts) <= tol, qPrintable(QString::number(k.sts - d.sts)));
  if (!counted) return;
  QCOMPARE(int(k.n), d.n);
  QVERIFY(std::abs(double(k.st) - d.st) <= tol);
  QVERIFY(std::abs(double(k.stt) - d.stt) <= tol);
}

// The template's centre at (x, y), turned by angle degrees (0: unturned),
// as the position search hands it to the kernels.
struct Place {
  bool turned = false;
  UnturnedPoints u;
  TurnedPoints t;
  float fx = 0.0f, fy = 0.0f;  // unturned: the fractions of the weights
  int lastX = 0, lastY = 0;    // unturned: the checked kernel's limits
};

Place PlaceOf(const GuardedImage& g, const Points& pts, int tw, int th, double x, double y,
              double angle) {
  Place at;
  at.turned = angle != 0.0;
  at.u.xs = pts.xs.data();
  at.u.ys = pts.ys.data();
  at.u.vals = pts.vals.data();
  at.u.runs = pts.runs.data();
  at.u.n = pts.vals.size();
  const double ox = x - double(tw / 2), oy = y - double(th / 2);
  at.u.ix = int(std::floor(ox));
  at.u.iy = int(std::floor(oy));
  const float fx = float(ox - at.u.ix), fy = float(oy - at.u.iy);
  at.fx = fx;
  at.fy = fy;
  at.u.w00 = (1 - fx) * (1 - fy);
  at.u.w01 = fx * (1 - fy);
  at.u.w10 = (1 - fx) * fy;
  at.u.w11 = fx * fy;
  at.lastX = fx > 0.0f ? g.img.cols - 2 : g.img.cols - 1;
  at.lastY = fy > 0.0f ? g.img.rows - 2 : g.img.rows - 1;
  at.t.qx = pts.qx.data();
  at.t.qy = pts.qy.data();
  at.t.vals = pts.vals.data();
  at.t.runs = pts.runs.data();
  at.t.n = pts.vals.size();
  at.t.cx = float(x);
  at.t.cy = float(y);
  at.t.a = float(std::cos(angle * M_PI / 180.0));
  at.t.b = float(std::sin(angle * M_PI / 180.0));
  return at;
}

// The sums taken directly, and whether the place keeps to the inside
// kernels' terms (every point and its right and lower neighbours inside).
Direct DirectSums(const GuardedImage& g, const Points& pts, const Place& at, bool* inside) {
  Direct d;
  *inside = true;
  const int cols = g.img.cols, rows = g.img.rows;
  for (size_t i = 0; i < pts.vals.size(); ++i) {
    if (!at.turned) {
      const int px = at.u.ix + pts.xs[i], py = at.u.iy + pts.ys[i];
      *inside = *inside && px >= 0 && py >= 0 && px + 1 <= cols - 1 && py + 1 <= rows - 1;
      if (px < 0 || py < 0 || px > at.lastX || py > at.lastY) continue;
      d.Add(pts.vals[i], Bilinear(g, px, py, at.fx, at.fy));
      continue;
    }
    const TurnedPoints& p = at.t;
    const float qx = pts.qx[i], qy = pts.qy[i];
    const float px = p.cx + p.a * qx + p.b * qy, py = p.cy - p.b * qx + p.a * qy;
    const bool in = px >= 0.0f && py >= 0.0f && px <= float(cols - 1) && py <= float(rows - 1);
    *inside = *inside && in && int(px) + 1 <= cols - 1 && int(py) + 1 <= rows - 1;
    if (!in) continue;
    const int x0 = int(px), y0 = int(py);
    d.Add(pts.vals[i], Bilinear(g, x0, y0, double(px) - x0, double(py) - y0));
  }
  return d;
}

// The kernel's sums at the place on the path asked for.
SampleSums KernelSums(const GuardedImage& g, const Place& at, bool checked, SampleKernel k) {
  if (at.turned)
    return checked ? SumTurnedChecked(g.img, at.t, k) : SumTurnedInside(g.img, at.t, k);
  return checked ? SumUnturnedChecked(g.img, at.u, at.lastX, at.lastY, k)
                 : SumUnturnedInside(g.img, at.u, k);
}

// Both paths of a kernel against the direct sums and each other.
void ExpectKernelSums(const GuardedImage& g, const Place& at, const Direct& d, bool checked) {
  const SampleSums best = KernelSums(g, at, checked, SampleKernel::Best);
  const SampleSums plain = KernelSums(g, at, checked, SampleKernel::Plain);
  ExpectClose(plain, d, checked);
  ExpectClose(best, d, checked);
  if (!checked) QCOMPARE(best.n, 0.0f);
  QVERIFY2(Same(best, plain), CpuHasAvx2() ? "AVX2 and plain sums differ" : "plain sums");
}

}  // namespace

class TestSampleSums : public QObject {
  Q_OBJECT
 private slots:
  void kernelsMatchDirectSums_data();
  void kernelsMatchDirectSums();
  void denseGridsSumAsThePlainPath_data();
  void denseGridsSumAsThePlainPath();
  void insideKernelsReachTheLastRow_data();
  void insideKernelsReachTheLastRow();
  void manyPlacesSumAsOneByOne_data();
  void manyPlacesSumAsOneByOne();
  void rowRunsMarkGroupsOnOneRow();
};

void TestSampleSums::kernelsMatchDirectSums_data() {
  QTest::addColumn<bool>("turned");
  QTest::addColumn<bool>("checked");
  QTest::addColumn<int>("tw");  // template, pixels
  QTest::addColumn<int>("th");
  QTest::addColumn<int>("points");
  // Unturned: the template's top-left corner in the image (fraction: the
  // interpolation weights); turned: its centre.
  QTest::addColumn<double>("x");
  QTest::addColumn<double>("y");
  QTest::addColumn<double>("angle");  // degrees
  QTest::addColumn<int>("inside");    // points expected inside; -1: every one
  // The image is 160 x 120.
  QTest::newRow("unturned inside")
      << false << false << 100 << 80 << 1003 << 20.3 << 15.6 << 0.0 << -1;
  QTest::newRow("unturned inside, lowest neighbours a row above the last")
      << false << false << 100 << 80 << 1003 << 59.5 << 37.25 << 0.0 << -1;
  QTest::newRow("unturned inside, lowest neighbours on the last row")
      << false << false << 100 << 80 << 1003 << 59.5 << 39.25 << 0.0 << -1;
  QTest::newRow("unturned inside, whole pixels at the last column")
      << false << false << 100 << 80 << 800 << 59.0 << 38.0 << 0.0 << -1;
  QTest::newRow("unturned checked, out at the top left")
      << false << true << 100 << 80 << 1000 << -30.4 << -20.7 << 0.0 << -2;
  QTest::newRow("unturned checked, out at the bottom right")
      << false << true << 100 << 80 << 1000 << 80.6 << 60.2 << 0.0 << -2;
  QTest::newRow("unturned checked, whole pixels at the last row and column")
      << false << true << 100 << 80 << 1000 << 60.0 << 40.0 << 0.0 << -1;
  QTest::newRow("unturned checked, all outside")
      << false << true << 100 << 80 << 1000 << 200.0 << 10.0 << 0.0 << 0;
  QTest::newRow("turned inside") << true << false << 80 << 60 << 1003 << 80.3 << 60.7 << 17.0 << -1;
  QTest::newRow("turned inside, reaching the last rows")
      << true << false << 80 << 60 << 1003 << 80.0 << 70.5 << -9.0 << -1;
  QTest::newRow("turned checked, out at the bottom right")
      << true << true << 100 << 80 << 1000 << 140.2 << 100.9 << 30.0 << -2;
  QTest::newRow("turned checked, out at the top left")
      << true << true << 100 << 80 << 1000 << 20.5 << 10.25 << -25.0 << -2;
  QTest::newRow("turned checked, all outside")
      << true << true << 40 << 30 << 1000 << -60.0 << 60.0 << 5.0 << 0;
}

void TestSampleSums::kernelsMatchDirectSums() {
  QFETCH(bool, turned);
  QFETCH(bool, checked);
  QFETCH(int, tw);
  QFETCH(int, th);
  QFETCH(int, points);
  QFETCH(double, x);
  QFETCH(double, y);
  QFETCH(double, angle);
  QFETCH(int, inside);
  const GuardedImage g(160, 120, 7);
  QVERIFY(g.ok());
  const Points pts = RandomPoints(tw, th, points, 11);
  // Unturned rows give the corner; the place is the template's centre.
  const Place at = turned ? PlaceOf(g, pts, tw, th, x, y, angle)
                          : PlaceOf(g, pts, tw, th, x + tw / 2, y + th / 2, 0.0);
  bool keeps = false;
  const Direct d = DirectSums(g, pts, at, &keeps);
  // The row's geometry: every point, none, or some but not all inside.
  if (inside == -1) QCOMPARE(d.n, points);
  else if (inside == -2) QVERIFY(d.n > 0 && d.n < points);
  else QCOMPARE(d.n, inside);
  if (!checked) QVERIFY(keeps);
  ExpectKernelSums(g, at, d, checked);
}

void TestSampleSums::denseGridsSumAsThePlainPath_data() {
  QTest::addColumn<int>("cols");
  QTest::addColumn<int>("rows");
  QTest::addColumn<int>("step");
  QTest::addColumn<int>("side");  // GuardedBytes::Side
  QTest::addColumn<int>("tw");    // template, pixels
  QTest::addColumn<int>("th");
  QTest::addColumn<double>("angle");  // degrees; 0: unturned
  QTest::addColumn<int>("spread");    // DenseGrid's
  struct Image {
    int cols, rows, step;
    GuardedBytes::Side side;
  };
  // Odd sizes, sub-rectangles of wider pictures, the narrowest images the
  // 16-byte reads fit in and narrower ones, on either side of a guard page.
  const Image images[] = {
      {161, 97, 161, GuardedBytes::GuardAfter}, {161, 97, 170, GuardedBytes::GuardBefore},
      {41, 31, 41, GuardedBytes::GuardBefore},  {16, 24, 19, GuardedBytes::GuardAfter},
      {16, 24, 16, GuardedBytes::GuardBefore},  {13, 40, 13, GuardedBytes::GuardAfter},
      {15, 21, 15, GuardedBytes::GuardBefore},  {97, 17, 101, GuardedBytes::GuardAfter}};
  // Rows of a multiple of eight pixels (every group a row run) and of an
  // odd width (groups across rows as well).
  const cv::Size templates[] = {{32, 12}, {37, 23}};
  // Small turns (a group's pixels on at most two rows), turns beyond that,
  // both senses, and turns past a right angle.
  const double angles[] = {0.0,  0.01, -0.01, 0.4,  -1.3,  3.7,  -6.2,  8.0,   -9.5,
                           13.0, 20.0, -30.0, 37.0, -45.0, 90.0, 150.0, -179.9};
  for (const Image& im : images)
    for (const cv::Size& t : templates)
      for (double a : angles)
        for (int spread : {7, 14, 15, 16}) {
          // Spread groups marked as runs (the widest that one 16-byte read
          // holds and wider): small turns only, on the wider images.
          if (spread > 7 && (a == 0.0 || std::abs(a) > 10.0 || im.cols < 40)) continue;
          QTest::addRow("%dx%d step %d %s, %dx%d spread %d, %g degrees", im.cols, im.rows, im.step,
                        im.side == GuardedBytes::GuardAfter ? "before a guard" : "after a guard",
                        t.width, t.height, spread, a)
              << im.cols << im.rows << im.step << int(im.side) << t.width << t.height << a
              << spread;
        }
}

void TestSampleSums::denseGridsSumAsThePlainPath() {
  QFETCH(int, cols);
  QFETCH(int, rows);
  QFETCH(int, step);
  QFETCH(int, side);
  QFETCH(int, tw);
  QFETCH(int, th);
  QFETCH(double, angle);
  QFETCH(int, spread);
  const GuardedImage g(cols, rows, 5, size_t(step), GuardedBytes::Side(side));
  QVERIFY(g.ok());
  const Points pts = DenseGrid(tw, th, spread, 3);
  // The template's centre inside, on every edge and at every corner, at two
  // fractions of a pixel.
  int insideChecked = 0;
  for (double fraction : {0.0, 0.37})
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        const double x = i * (cols - 1) / 2.0 + fraction, y = j * (rows - 1) / 2.0 + fraction;
        const Place at = PlaceOf(g, pts, tw, th, x, y, angle);
        bool keeps = false;
        const Direct d = DirectSums(g, pts, at, &keeps);
        for (bool checked : {true, false}) {
          if (!checked && !keeps) continue;
          insideChecked += checked ? 0 : 1;
          ExpectKernelSums(g, at, d, checked);
          if (QTest::currentTestFailed())
            qWarning("centre at (%g, %g), %s kernel", x, y, checked ? "checked" : "inside");
          if (QTest::currentTestFailed()) return;
        }
      }
  // The large image has the template wholly inside at its centre.
  if (cols > 2 * tw && rows > 2 * th && std::abs(angle) < 10.0) QVERIFY(insideChecked > 0);
}

void TestSampleSums::insideKernelsReachTheLastRow_data() {
  QTest::addColumn<double>("angle");  // degrees; 0: unturned
  QTest::newRow("unturned") << 0.0;
  QTest::newRow("turned a little") << 3.0;
  QTest::newRow("turned the other way") << -20.0;
  QTest::newRow("turned past a right angle") << 120.0;
}

void TestSampleSums::insideKernelsReachTheLastRow() {
  // Every template pixel, placed so that the lowest and rightmost whole
  // pixels lie one row and one column before the image's last (their
  // neighbours on the last ones; unturned, the template's last pixel's
  // lower right neighbour is the image's last, right before a guard page).
  QFETCH(double, angle);
  const GuardedImage g(97, 61, 5);
  QVERIFY(g.ok());
  const int tw = 40, th = 30, cols = g.img.cols, rows = g.img.rows;
  const Points pts = DenseGrid(tw, th, kSampleLanes - 1, 3);
  auto lowest = [&](const Place& at, int* x0, int* y0) {
    *x0 = *y0 = -1;
    for (size_t i = 0; i < pts.vals.size(); ++i) {
      if (!at.turned) {
        *x0 = std::max(*x0, at.u.ix + pts.xs[i]);
        *y0 = std::max(*y0, at.u.iy + pts.ys[i]);
        continue;
      }
      const TurnedPoints& p = at.t;
      *x0 = std::max(*x0, int(p.cx + p.a * pts.qx[i] + p.b * pts.qy[i]));
      *y0 = std::max(*y0, int(p.cy - p.b * pts.qx[i] + p.a * pts.qy[i]));
    }
  };
  double x = cols / 2.0 + 0.3, y = rows / 2.0 + 0.6;
  Place at = PlaceOf(g, pts, tw, th, x, y, angle);
  int x0 = 0, y0 = 0;
  lowest(at, &x0, &y0);
  at = PlaceOf(g, pts, tw, th, x + (cols - 2 - x0), y + (rows - 2 - y0), angle);
  lowest(at, &x0, &y0);
  QCOMPARE(x0, cols - 2);
  QCOMPARE(y0, rows - 2);
  bool keeps = false;
  const Direct d = DirectSums(g, pts, at, &keeps);
  QVERIFY(keeps);
  ExpectKernelSums(g, at, d, false);
  ExpectKernelSums(g, at, d, true);
  // Without row runs: every group read point by point.
  at.u.runs = at.t.runs = nullptr;
  ExpectKernelSums(g, at, d, false);
  ExpectKernelSums(g, at, d, true);
}

void TestSampleSums::manyPlacesSumAsOneByOne_data() {
  QTest::addColumn<bool>("dense");    // every template pixel (row runs), or random pixels
  QTest::addColumn<int>("places");    // how many places at once
  QTest::addColumn<double>("angle");  // degrees, the first place's; each next a step further
  // Places about the image's centre, each a fraction of a pixel and a small
  // turn from the one before: more than one call's worth of them too.
  QTest::newRow("one place, random points") << false << 1 << 4.0;
  QTest::newRow("nine places, random points") << false << 9 << -7.0;
  QTest::newRow("forty places, random points") << false << 40 << 2.0;
  QTest::newRow("nine places, dense points at small turns") << true << 9 << -1.5;
  QTest::newRow("forty places, dense points past a right angle") << true << 40 << 89.0;
}

void TestSampleSums::manyPlacesSumAsOneByOne() {
  QFETCH(bool, dense);
  QFETCH(int, places);
  QFETCH(double, angle);
  const GuardedImage g(161, 97, 9);
  QVERIFY(g.ok());
  const int tw = 60, th = 44;
  const Points pts =
      dense ? DenseGrid(tw, th, kSampleLanes - 1, 13) : RandomPoints(tw, th, 1003, 13);
  std::vector<TurnedPoints> at;
  for (int j = 0; j < places; ++j) {
    const Place pl =
        PlaceOf(g, pts, tw, th, 80.0 + 0.3 * (j % 7), 48.0 + 0.45 * (j % 5), angle + 0.25 * j);
    bool keeps = false;
    DirectSums(g, pts, pl, &keeps);
    QVERIFY(keeps);  // the inside kernel's terms
    at.push_back(pl.t);
  }
  for (SampleKernel k : {SampleKernel::Best, SampleKernel::Plain}) {
    std::vector<SampleSums> many(at.size());
    SumTurnedInside(g.img, at.data(), at.size(), many.data(), k);
    for (size_t j = 0; j < at.size(); ++j) {
      QVERIFY2(Same(many[j], SumTurnedInside(g.img, at[j], k)), qPrintable(QString::number(j)));
      QVERIFY2(Same(many[j], SumTurnedInside(g.img, at[j], SampleKernel::Plain)),
               qPrintable(QString::number(j)));
    }
  }
}

void TestSampleSums::rowRunsMarkGroupsOnOneRow() {
  // 37 pixels a row: groups 0..3 on row 0, group 4 (pixels 32..39) across
  // rows 0 and 1; the last two points form no group.
  const Points grid = DenseGrid(37, 2, kSampleLanes - 1, 1);
  QCOMPARE(grid.runs, (std::vector<uint8_t>{1, 1, 1, 1, 0, 1, 1, 1, 1}));
  // A gap in a row breaks its group.
  std::vector<int32_t> xs = {0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17};
  const std::vector<int32_t> ys(xs.size(), 4);
  QCOMPARE(MarkRowRuns(xs.data(), ys.data(), xs.size()), (std::vector<uint8_t>{0, 1}));
}

QTEST_APPLESS_MAIN(TestSampleSums)
#include "tst_samplesums.moc"
