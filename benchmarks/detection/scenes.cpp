/*
 * Draws synthetic grey pictures of surfaces, chosen by name. DrawScene seeds one random generator
 * and hands it to the painter of that name, which adds its pattern to a float field of uneven
 * light from Shading and converts the sum to 8 bits last. The painters take their random values
 * from that one generator in sequence, so adding or reordering draws changes the picture a seed
 * gives.
 */
#include "benchmarks/detection/scenes.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace quality {

namespace {

// Coverage 0..1 of a soft-edged band of the given width around distance 0
// (one pixel of edge ramp).
double Band(double distance, double width) {
  // For width 2 the coverage is 1 up to distance 0.5, 0.5 at distance 1 and 0 from 1.5 on.
  return std::clamp(width / 2.0 + 0.5 - std::abs(distance), 0.0, 1.0);
}

// Distance to the nearest line of a family with the given period along the
// unit normal (nx, ny).
double LineDistance(double x, double y, double nx, double ny, double period) {
  const double u = x * nx + y * ny;
  // Signed, within half a period of 0: with period 9, u = 13 gives 4 and u = 14 gives -4.
  return u - period * std::round(u / period);
}

// Broad illumination: a plane of the given fall across the picture plus a
// few wide bumps (seeded).
cv::Mat Shading(cv::Size size, double fall, int bumps, double bumpLevel, cv::RNG& rng) {
  cv::Mat f(size, CV_32F);
  const double a = rng.uniform(0.0, 2.0 * CV_PI);
  // The plane is 0 at the picture centre, so it tilts the light without shifting the mean level
  // noticeably.
  const double gx = std::cos(a) * fall / size.width, gy = std::sin(a) * fall / size.height;
  for (int y = 0; y < size.height; ++y) {
    float* r = f.ptr<float>(y);
    for (int x = 0; x < size.width; ++x)
      r[x] = float(gx * (x - size.width / 2.0) + gy * (y - size.height / 2.0));
  }
  for (int i = 0; i < bumps; ++i) {
    const cv::Point2d c(rng.uniform(0.0, double(size.width)),
                        rng.uniform(0.0, double(size.height)));
    const double s = rng.uniform(0.12, 0.3) * std::max(size.width, size.height);
    // A negative height makes a dark bump, a positive one a bright bump.
    const double h = rng.uniform(-bumpLevel, bumpLevel);
    for (int y = 0; y < size.height; ++y) {
      float* r = f.ptr<float>(y);
      for (int x = 0; x < size.width; ++x) {
        const double dx = x - c.x, dy = y - c.y;
        r[x] += float(h * std::exp(-(dx * dx + dy * dy) / (2.0 * s * s)));
      }
    }
  }
  return f;
}

// Rounds to whole grey levels and saturates at 0 and 255; painting in float until here avoids
// rounding twice.
cv::Mat ToGrey(const cv::Mat& f) {
  cv::Mat out;
  f.convertTo(out, CV_8U);
  return out;
}

cv::Mat Hatching(cv::Size size, cv::RNG& rng) {
  cv::Mat f = Shading(size, 20.0, 2, 10.0, rng);
  const double k = std::sqrt(0.5);
  for (int y = 0; y < size.height; ++y) {
    float* r = f.ptr<float>(y);
    for (int x = 0; x < size.width; ++x) {
      const double a = Band(LineDistance(x, y, k, k, 9.0), 2.0);
      const double b = Band(LineDistance(x, y, k, -k, 9.0), 2.0);
      // The larger coverage counts, not the sum, so a crossing is as dark as a single line: 160 -
      // 55 = 105.
      r[x] += float(160.0 - 55.0 * std::max(a, b));
    }
  }
  return ToGrey(f);
}

cv::Mat Tiles(cv::Size size, cv::RNG& rng) {
  constexpr int kTile = 26, kJoint = 3;
  cv::Mat f = Shading(size, 16.0, 1, 8.0, rng);
  // The extra columns and rows cover the partly visible tiles at the right and bottom edges.
  const int cols = size.width / kTile + 2, rows = size.height / kTile + 2;
  std::vector<float> level(size_t(cols * rows));
  for (float& v : level) v = float(rng.uniform(115.0, 185.0));
  cv::Mat tiles(size, CV_32F);
  for (int y = 0; y < size.height; ++y) {
    float* r = tiles.ptr<float>(y);
    for (int x = 0; x < size.width; ++x) {
      // The joint takes the first 3 of every 26 pixels, which leaves a face of 23. At x = 60 the
      // remainder is 8, so the pixel is on the face of tile column 2.
      const bool joint = x % kTile < kJoint || y % kTile < kJoint;
      r[x] = joint ? 65.0f : level[size_t((y / kTile) * cols + x / kTile)];
    }
  }
  cv::GaussianBlur(tiles, tiles, cv::Size(0, 0), 0.6);
  return ToGrey(f + tiles);
}

cv::Mat Perforated(cv::Size size, cv::RNG& rng) {
  // Drawn four times finer and reduced, for round holes with soft edges.
  constexpr int kFine = 4;
  constexpr double kPitch = 15.0, kHole = 7.0;
  cv::Mat fine(size.height * kFine, size.width * kFine, CV_8UC1, cv::Scalar(255));
  // Rows 15 * 0.866 = 12.99 pixels apart, with every other row shifted by half a pitch, put all
  // neighbouring holes at the same distance.
  const double rowStep = kPitch * std::sqrt(0.75);
  // Rows and columns start at -1 and run past the far edge so that holes cut by the border are
  // drawn too.
  for (int j = -1; j * rowStep < size.height + kPitch; ++j) {
    // In C++ -1 % 2 is -1, so the test against 0 also treats row -1 as odd.
    const double offset = (j % 2 != 0) ? kPitch / 2.0 : 0.0;
    for (int i = -1; i * kPitch < size.width + kPitch; ++i) {
      const cv::Point c(int(std::lround((i * kPitch + offset) * kFine)),
                        int(std::lround(j * rowStep * kFine)));
      cv::circle(fine, c, int(kHole / 2.0 * kFine), cv::Scalar(0), cv::FILLED, cv::LINE_8);
    }
  }
  cv::Mat cover;
  // Area averaging turns each 4 x 4 block into one grey level, which gives the hole edges their
  // softness.
  cv::resize(fine, cover, size, 0, 0, cv::INTER_AREA);
  cv::Mat f = Shading(size, 24.0, 2, 10.0, rng);
  cv::Mat c;
  cover.convertTo(c, CV_32F, 120.0 / 255.0, 55.0);  // holes 55, plate 175
  return ToGrey(f + c);
}

cv::Mat Grooves(cv::Size size, cv::RNG& rng) {
  cv::Mat f = Shading(size, 20.0, 1, 8.0, rng);
  for (int y = 0; y < size.height; ++y) {
    const float g = float(130.0 + 40.0 * std::sin(2.0 * CV_PI * y / 11.0));
    float* r = f.ptr<float>(y);
    for (int x = 0; x < size.width; ++x) r[x] += g;
  }
  return ToGrey(f);
}

cv::Mat Stripes(cv::Size size, cv::RNG& rng) {
  cv::Mat f = Shading(size, 20.0, 1, 8.0, rng);
  for (int y = 0; y < size.height; ++y) {
    float* r = f.ptr<float>(y);
    for (int x = 0; x < size.width; ++x) {
      // Bands of 20 px with a 3 px ramp on each side.
      const double d = std::abs(LineDistance(x, 0.0, 1.0, 0.0, 40.0));
      // d runs from 0 to 20. The ramp from 8.5 to 11.5 is centred on 10, so the dark (85) and
      // bright (175) bands are equally wide.
      const double t = std::clamp((d - 8.5) / 3.0, 0.0, 1.0);
      r[x] += float(85.0 + 90.0 * t);
    }
  }
  return ToGrey(f);
}

cv::Mat Grain(cv::Size size, cv::RNG& rng) {
  cv::Mat noise(size, CV_32F);
  rng.fill(noise, cv::RNG::NORMAL, 0.0, 1.0);
  cv::GaussianBlur(noise, noise, cv::Size(0, 0), 1.0);
  cv::Scalar mean, sd;
  cv::meanStdDev(noise, mean, sd);
  cv::Mat f = Shading(size, 20.0, 2, 10.0, rng);
  // Blurring shrinks the spread of the noise, so it is measured and scaled back to 22 grey levels;
  // the lower bound on sd prevents a division by 0.
  f += (noise - mean[0]) * (22.0 / std::max(sd[0], 1e-6)) + 130.0;
  return ToGrey(f);
}

cv::Mat Smooth(cv::Size size, cv::RNG& rng) {
  cv::Mat f = Shading(size, 50.0, 6, 45.0, rng);
  return ToGrey(f + 130.0);
}

}  // namespace

const std::vector<std::string>& ProceduralSceneNames() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. A new scene needs its name here and a branch in DrawScene.
  static const std::vector<std::string> names = {"hatching", "tiles",   "perforated", "grooves",
                                                 "stripes",  "texture", "smooth"};
  return names;
}

bool IsProceduralScene(const std::string& name) {
  const auto& n = ProceduralSceneNames();
  return std::find(n.begin(), n.end(), name) != n.end();
}

cv::Mat DrawScene(const std::string& name, cv::Size size, unsigned seed) {
  cv::RNG rng(seed * 7919u + 13u);
  if (name == "hatching") return Hatching(size, rng);
  if (name == "tiles") return Tiles(size, rng);
  if (name == "perforated") return Perforated(size, rng);
  if (name == "grooves") return Grooves(size, rng);
  if (name == "stripes") return Stripes(size, rng);
  if (name == "texture") return Grain(size, rng);
  if (name == "smooth") return Smooth(size, rng);
  return cv::Mat();
}

}  // namespace quality
