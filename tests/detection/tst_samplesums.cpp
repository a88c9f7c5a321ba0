// The position search's sampling kernels: their sums against sums taken
// directly in double precision, the AVX2 path against the plain one, and
// their reads against a guard page right after the image.
#include <QTest>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/supportlib/cpufeatures.h"
#include "platform/supportlib/samplesums.h"
#include "tests/detection/guardedpixels.h"

namespace {

// The guarded pixels as the kernels see them.
class GuardedImage : public GuardedPixels {
 public:
  GuardedImage(int cols, int rows, uint64_t seed) : GuardedPixels(cols, rows, seed) {
    img.data = data();
    img.step = size_t(cols);
    img.cols = cols;
    img.rows = rows;
  }

  SampleImage img;
};

// Sample points of a template of tw x th pixels: n random pixels, their
// places relative to the template's centre and random zero-mean values.
struct Points {
  std::vector<int32_t> xs, ys;
  std::vector<float> qx, qy, vals;
};

Points RandomPoints(int tw, int th, int n, uint64_t seed) {
  cv::RNG rng(seed);
  Points p;
  for (int i = 0; i < n; ++i) {
    const int x = rng.uniform(0, tw), y = rng.uniform(0, th);
    p.xs.push_back(x);
    p.ys.push_back(y);
    p.qx.push_back(float(x) - float(tw / 2));
    p.qy.push_back(float(y) - float(th / 2));
    p.vals.push_back(float(rng.uniform(-100.0, 100.0)));
  }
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

}  // namespace

class TestSampleSums : public QObject {
  Q_OBJECT
 private slots:
  void kernelsMatchDirectSums_data();
  void kernelsMatchDirectSums();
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
  Direct d;
  SampleSums best, plain;
  if (!turned) {
    UnturnedPoints p;
    p.xs = pts.xs.data();
    p.ys = pts.ys.data();
    p.vals = pts.vals.data();
    p.n = size_t(points);
    p.ix = int(std::floor(x));
    p.iy = int(std::floor(y));
    const float fx = float(x - p.ix), fy = float(y - p.iy);
    p.w00 = (1 - fx) * (1 - fy);
    p.w01 = fx * (1 - fy);
    p.w10 = (1 - fx) * fy;
    p.w11 = fx * fy;
    const int lastX = fx > 0.0f ? g.img.cols - 2 : g.img.cols - 1;
    const int lastY = fy > 0.0f ? g.img.rows - 2 : g.img.rows - 1;
    for (int i = 0; i < points; ++i) {
      const int px = p.ix + pts.xs[size_t(i)], py = p.iy + pts.ys[size_t(i)];
      if (px < 0 || py < 0 || px > lastX || py > lastY) continue;
      d.Add(pts.vals[size_t(i)], Bilinear(g, px, py, fx, fy));
    }
    if (checked) {
      best = SumUnturnedChecked(g.img, p, lastX, lastY);
      plain = SumUnturnedChecked(g.img, p, lastX, lastY, SampleKernel::Plain);
    } else {
      best = SumUnturnedInside(g.img, p);
      plain = SumUnturnedInside(g.img, p, SampleKernel::Plain);
    }
  } else {
    TurnedPoints p;
    p.qx = pts.qx.data();
    p.qy = pts.qy.data();
    p.vals = pts.vals.data();
    p.n = size_t(points);
    p.cx = float(x);
    p.cy = float(y);
    p.a = float(std::cos(angle * M_PI / 180.0));
    p.b = float(std::sin(angle * M_PI / 180.0));
    for (int i = 0; i < points; ++i) {
      const float qx = pts.qx[size_t(i)], qy = pts.qy[size_t(i)];
      const float px = p.cx + p.a * qx + p.b * qy, py = p.cy - p.b * qx + p.a * qy;
      if (px < 0.0f || py < 0.0f || px > float(g.img.cols - 1) || py > float(g.img.rows - 1))
        continue;
      const int x0 = int(px), y0 = int(py);
      d.Add(pts.vals[size_t(i)], Bilinear(g, x0, y0, double(px) - x0, double(py) - y0));
    }
    if (checked) {
      best = SumTurnedChecked(g.img, p);
      plain = SumTurnedChecked(g.img, p, SampleKernel::Plain);
    } else {
      best = SumTurnedInside(g.img, p);
      plain = SumTurnedInside(g.img, p, SampleKernel::Plain);
    }
  }
  // The row's geometry: every point, none, or some but not all inside.
  if (inside == -1) QCOMPARE(d.n, points);
  else if (inside == -2) QVERIFY(d.n > 0 && d.n < points);
  else QCOMPARE(d.n, inside);
  ExpectClose(plain, d, checked);
  ExpectClose(best, d, checked);
  if (!checked) QCOMPARE(best.n, 0.0f);
  QVERIFY2(Same(best, plain), CpuHasAvx2() ? "AVX2 and plain sums differ" : "plain sums");
}

QTEST_APPLESS_MAIN(TestSampleSums)
#include "tst_samplesums.moc"
