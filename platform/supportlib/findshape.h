#pragma once

#include <opencv2/core.hpp>

#include "platform/supportlib/densencc.h"

#include <cstdint>

#include <string>
#include <vector>

// Position model: finds a taught part in a search image, shifted and, when a
// rotation range is taught, turned, to within a fraction of a pixel.
//
// Search: an image pyramid. On the coarsest level the normalised grey-value
// correlation of the template's core (its central 60 %, so that a part
// reaching out of the search image by up to a fifth of its size is still
// found; pre-rotated over the whole taught angle range) is computed at every
// position; the best few places are then
// refined level by level down to full resolution on a set of informative
// sample points of the template (one per grid cell, at its strongest grey
// gradient), over +-1 pixel (the window re-centred where the best lies on
// its border) and three angles per level, then once in half-
// pixel steps, with a parabolic sub-pixel and sub-step fit at the end. The
// angles are tried about the level's pivot (the point about which a turn
// and a shift change the correlation independently), so that a place chosen
// a little off does not pull the angle with it; turned refinement at full
// resolution reads the search image slightly smoothed, against the extra
// averaging of the noise that bilinear interpolation gives turned points.
//
// Equally good places: on a repeating pattern (stripes, grooves, grids) the
// part matches at many places. Places that score within 2 points (of 100)
// of the best, or within 1.5 times the best's distance from 100 when that is
// more (at most 10 points), at full or at half resolution, count as equally
// good, and the search takes the one nearest the taught place (within a
// refinement window: of places, each at its best angle): where the
// part lies in the search image when the frame did not move (known from the
// search window given to Prepare; otherwise the search image's centre). To have that place among
// the candidates, one of them starts at the taught place and is refined from the coarse level's
// next finer one, or from the coarsest level that still shows the template's structure when that
// is finer (it settles on the match nearest to it; on coarser levels a fine pattern has vanished
// and a place would drift with the shading), and another at the coarse level's
// place nearest the taught one among those about as good as the best; within
// a refinement window a place is preferred to a nearer one only when it
// scores clearly higher. A template with grey structure in one direction
// only (grooves, stripes: the weak eigenvalue of its gradient's structure
// tensor under 1 % of the strong one) tells no places apart along the other:
// there the part is taken at the taught place. The minimum score still
// decides whether the part is found.
//
// Turns of fine patterns: where the coarse level does not show the
// template's structure, its angles say nothing. On the coarsest level that
// shows it, the turn is read from the angular spectrum of the search image
// around the best place against the template's (energy per direction of the
// frequencies, which a shift leaves alone and a turn turns), and candidates
// with that turn at the best and at the taught place are refined with the others.
//
// Score: 100 x the normalised correlation coefficient between the template's
// sample points and the search image at the found place, at full resolution,
// reduced in proportion when fewer than 70 % of the sample points lie inside
// the search image. It is insensitive to gain and offset of the grey levels; 100 is a
// perfect match, an unrelated picture scores near 0. A contrast-reversed
// part scores negative, which counts as 0 unless polarity is ignored.
//
// Angles are degrees, positive counter-clockwise on the screen (the sense of
// cv::getRotationMatrix2D): a part found at angle a looks like the template
// turned by a about its centre. TransformImage undoes exactly that.
//
// Thread: one model is used by one thread at a time (GUI thread in the monitor).
class FindShape {
 public:
  // Result of a search in search-image pixels.
  struct Result {
    cv::Point2d centre;  // where the template's centre (w / 2, h / 2) lies
    double angle = 0.0;  // degrees
    double score = 0.0;  // 0..100
  };

  FindShape() = default;

  // Learns the model.
  //   templ          8-bit single-channel picture of the part (copied)
  //   angleStep      angle step on the finest level in degrees; 0 automatic
  //                  (the step that moves the template's corners by one pixel)
  //   levels         pyramid levels below full resolution; 0 automatic
  //   angleRange     rotation searched, -angleRange..+angleRange degrees
  //                  (0: no rotation, at most 180)
  //   refX, refY     image position of the template's centre (w / 2, h / 2)
  //                  in the taught image; Find reports shifts relative to it
  //   ignorePolarity true: a contrast-reversed part matches as well
  //   maskLevel      template pixels whose mask value is at least maskLevel
  //                  belong to the model (1..255)
  //   mask           8-bit mask of the template's size; empty or of another
  //                  size: the whole template
  //   minScore       minimum score 0..100 that Find accepts
  //   candidates     places of the coarse search refined further; 0 = 3
  // Returns false (model not valid) for an unusable template: empty, not
  // 8-bit, under 8 x 8 pixels, no model pixel, or without grey structure.
  bool CreateShape(const cv::Mat& templ, double angleStep, int levels, int angleRange, int refX,
                   int refY, bool ignorePolarity, int maskLevel, cv::Mat mask, int minScore,
                   int candidates);
  bool IsValid() const { return valid_; }
  void Clear();

  // Readies the coarse search for search images of the given size (pyramid
  // depth and pre-rotated templates). Optional: Find prepares itself for a
  // new size, at the cost of that first call. The taught place is then taken
  // at the search image's centre.
  bool Prepare(cv::Size searchSize);
  // The same for search images cut from frames at searchWindow (taught-image
  // pixels), which tells the search where the taught place lies in them.
  bool Prepare(const cv::Rect& searchWindow);

  // Searches the model in search (8-bit single channel, at least the
  // template's size). minScore 0 takes the model's own minimum score.
  // Returns true when the best place scores at least the minimum. Then
  // *x, *y: where the search image's top-left corner lies in the taught
  // image when the found part is put back at its taught place, so that for a
  // search image cut from a frame at (sx, sy), (*x - sx, *y - sy) is the shift
  // that moves the frame's part back into the taught position (rounded);
  // *score: 0..100; *angle: the part's rotation, degrees. Outputs may be null.
  bool Find(const cv::Mat& search, int minScore, int* x, int* y, double* score, double* angle);

  // The same search with the sub-pixel result; true when found (score at
  // least the minimum), *out filled whenever a place was evaluated.
  bool Locate(const cv::Mat& search, Result* out, int minScore = 0);

  cv::Size TemplateSize() const { return tsize_; }
  int MinScore() const { return minScore_; }
  int AngleRange() const { return angleRange_; }
  const std::string& LastError() const { return error_; }

 private:
  struct Level {
    cv::Mat templ;         // template at this level
    cv::Mat mask;          // 255 = model pixel
    bool fullMask = true;  // every pixel is a model pixel
    cv::Point2f centre;    // template centre at this level
    // Sample points, one array per coordinate (the sampling kernels read
    // eight at a time): relative to centre, and as template pixels.
    std::vector<float> qx, qy;
    std::vector<int32_t> xs, ys;
    std::vector<float> vals;    // zero-mean template values at the points
    std::vector<uint8_t> runs;  // groups of eight points on one row (MarkRowRuns)
    double sumT = 0.0;          // sum of vals
    double sumTT = 0.0;         // sum of their squares
    // The point (relative to centre, unturned) about which a small turn moves
    // the sample points' grey values least like a shift: turning about it, the
    // correlation's response to a turn and to a shift are independent.
    cv::Point2d pivot;
  };
  struct Candidate {
    cv::Point2d centre;  // level-0 search coordinates
    double angle = 0.0;
    double ncc = -2.0;
    bool taught = false;  // stands for the nearest place (kept through every level)
    bool home = false;    // started at the taught place itself
  };

  bool BuildLevel(const cv::Mat& templ, const cv::Mat& mask, int maxPoints, Level* out);
  bool PrepareSize(cv::Size searchSize);
  // Where the template's centre lies in a search image of the given size
  // when the frame did not move, level-0 search pixels.
  cv::Point2d TaughtPlace(cv::Size searchSize) const;
  double SampleNcc(const Level& lv, const cv::Mat& search, cv::Point2d centre, double angle,
                   double* coverage) const;
  // What a correlation of SampleNcc depends on besides the level and the
  // search image: unturned, the whole-pixel offset of the points and its
  // fractions; turned, the place and the rotation's cosine and sine, all as
  // the sampling kernels take them. Equal places give equal correlations.
  struct SamplePlace {
    bool turned = false;
    int ix = 0, iy = 0;
    float fx = 0.0f, fy = 0.0f;
    float cx = 0.0f, cy = 0.0f, a = 1.0f, b = 0.0f;
    bool operator==(const SamplePlace& o) const {
      return turned == o.turned && ix == o.ix && iy == o.iy && fx == o.fx && fy == o.fy &&
             cx == o.cx && cy == o.cy && a == o.a && b == o.b;
    }
  };
  static SamplePlace PlaceOf(const Level& lv, cv::Point2d centre, double angle);
  double SampleNccAt(const Level& lv, const cv::Mat& search, const SamplePlace& at,
                     double* coverage) const;
  // SampleNccAt of each of places places at[j] into ncc[j] and coverage[j];
  // the turned places whose points all lie inside are summed together.
  void SampleNccMany(const Level& lv, const cv::Mat& search, const SamplePlace* at, size_t places,
                     double* ncc, double* coverage) const;
  // Refines c on level l over +-window steps of spacing pixels and, with a
  // rotation range and turn set, three angles; taught: the taught place,
  // level-0 search pixels.
  void RefineAtLevel(int l, const cv::Mat& search, double angleStep, int window, cv::Point2d taught,
                     Candidate* c, double spacing = 1.0, bool turn = true) const;
  double AngleStepAt(int l) const;
  // Centre that keeps lv's pivot where it lies for a part at (centre, from)
  // when the part is turned to angle to; level pixels.
  static cv::Point2d TurnedAboutPivot(const Level& lv, cv::Point2d centre, double from, double to);
  // Adds candidates turned by the turn that the search image's pattern shows
  // against the template's (angular spectra on level detailLevel_), at the
  // best candidate's place and at the taught place.
  void AddTurnCandidates(const cv::Mat& search, cv::Point2d taught,
                         std::vector<Candidate>* cands) const;
  double Value(double ncc) const { return ignorePolarity_ ? std::abs(ncc) : ncc; }

  bool valid_ = false;
  std::string error_;
  cv::Size tsize_;
  int refX_ = 0;
  int refY_ = 0;
  int angleRange_ = 0;
  double angleStep0_ = 0.0;  // requested finest step, 0 automatic
  bool ignorePolarity_ = false;
  int minScore_ = 0;
  int candidates_ = 3;
  std::vector<Level> levels_;
  // Unit direction (template pixels, unturned) along which the template has
  // next to no grey structure (grooves, stripes); (0, 0) when it has some in
  // every direction.
  cv::Point2d flatAxis_;
  // The coarsest level that still shows the template's structure (its
  // picture brought back to full resolution correlates with the template by
  // at least kDetailKept); finer than the coarse search's level on fine
  // repeating patterns, which the coarse level does not show.
  int detailLevel_ = 0;
  // Energy of the template's spectrum on level detailLevel_ per direction of
  // its frequencies, one bin a degree over 0..180; empty without rotation range.
  std::vector<double> turnSpectrum_;

  // Coarse search, prepared for one search size.
  cv::Size preparedFor_;
  bool originKnown_ = false;  // origin_ holds the search window's top-left corner
  cv::Point origin_;
  int coarse_ = 0;
  double coarseStep_ = 0.0;
  std::vector<double> coarseAngles_;
  std::vector<cv::Mat> coarseT_;
  std::vector<cv::Mat> coarseM_;  // empty where no mask is needed
  // The same cores, when none needs a mask, for the dense correlation of all
  // angles at once (otherwise empty: cv::matchTemplate with the masks).
  DenseNcc coarseNcc_;
  cv::Point2f coreCentre_;  // template centre relative to the core's top-left, coarse level
  // The search picture slightly smoothed for the turned refinement at full
  // resolution; kept between searches for its buffer. A copied model starts
  // without one (copies share no buffer they write).
  struct KeptPicture {
    cv::Mat m;
    KeptPicture() = default;
    KeptPicture(const KeptPicture&) {}
    KeptPicture& operator=(const KeptPicture&) { return *this; }
  };
  KeptPicture turnSoft_;
};
