/*
 * Trains the models of a camera's detections and brings each new frame into line with the
 * template. For each enabled detection the constructor runs CreateShape for the position model and
 * VarTrain for the defect and similarity models, both reading the live ROI block and its masks,
 * which must be loaded before. In a cycle, MatchShape looks for the part in the current frame and
 * fills the detection frame with a shifted or turned copy, or a plain one when no correction is
 * possible. With rotation on, only the tested boxes are turned at once; the rest waits in
 * waitingTurn_ for CompleteDetectFrame.
 */
#include "detection/cammerrecong.h"

#include <opencv2/imgproc.hpp>

#include <glog/logging.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/framewrite.h"
#include "core/wizardpara.h"
#include "detection/cameraviewdata.h"
#include "detection/cammersingleton.h"
#include "detection/engineeffects.h"
#include "detection/roiframes.h"
#include "platform/supportlib/imagemove.h"

namespace {

// A setting outside 1 to 180 counts as 0, which also makes MatchShape take the path that only
// shifts the frame: 15 stays 15, 200 becomes 0.
int RotationRange() {
  const int a = EngineSettings().rotationCorrection;
  return a >= 1 && a <= 180 ? a : 0;
}

// Parameters of the models that the calls below fix (see the model classes).
constexpr int kMaskLevel = 255;         // mask pixels at 255 belong to the position model
constexpr int kEnvelopePercent = 50;    // misalignment of up to half a pixel in x and y
constexpr int kGainLimitPercent = 150;  // brightness compensated up to 1.5 times
constexpr int kUpright = 1;             // similarity features keep their orientation
constexpr int kFeatureShiftPx = 50;     // similarity features found within 50 pixels

}  // namespace

// The function-local static is built on first use, so it can be assigned from any start-up code.
// While it is empty, ShapeMatch() takes detection 0.
std::function<int()>& CammerRecong::currentDetection() {
  static std::function<int()> source;
  return source;
}

CammerRecong::CammerRecong(CammerSingleton* data, CameraViewData* view) : pData(data), pView(view) {
  for (int d = 0; d < kMaxDetections; ++d) {
    refX[d] = refY[d] = 0;
    searchWin[d] = cv::Rect(0, 0, 0, 0);
    for (int r = 0; r < kMaxRois; ++r) trainFailed[d][r] = false;
  }
  if (pView) {
    curMat = FrameView(pView->pCurFrame);
    detectMat = FrameView(pView->pDetectFrame);
  }
  for (int d = 0; d < kMaxDetections; ++d) {
    // A disabled detection is left without training here, so enabling it later needs CreateShape
    // and VarTrain to be called for it.
    if (!EngineSettings().detectEnabled[d]) continue;
    CreateShape(d);
    VarTrain(d);
  }
}

// Teaches the position model from template slot 0, cut to one box, and sets the reference point
// and search window that MatchShape reads later. With correction off (-1) or in colour mode it
// returns at once and leaves all of these as they were.
void CammerRecong::CreateShape(int d) {
  if (d < 0 || d >= kMaxDetections || !pData || !pView) return;
  const WizardPara& p = EngineSettings();
  if (p.motionCorrection == -1 || gisColor) return;
  try {
    // One position ROI serves for box, mask and minimum score: the first in
    // index order with a usable box. A mask that does not fit its box (or a
    // shape without mask) gives way to the whole box.
    cv::Rect box;
    cv::Mat mask;
    int minScore = 5;
    bool found = false;
    const int count = RoiCount(*pData, d);
    for (int r = 0; r < count && !found; ++r) {
      if (pData->func[d][r] != RoiFunction::Position) continue;
      const cv::Rect b = RoiBox(*pData, d, r);
      if (!BoxInImage(b)) continue;
      box = b;
      mask = pView->liveMask[d][r];
      if (mask.empty() || mask.size() != box.size() || mask.type() != CV_8UC1) {
        LOG(INFO) << "camera " << pView->camIndex << " detection " << d << ": position ROI " << r
                  << " has no mask of its box size; the whole box is taught";
        mask = cv::Mat(box.size(), CV_8UC1, cv::Scalar(255));
      }
      // For a position ROI the minWH field carries the minimum score of the model, not a size.
      minScore = pData->minWH[d][r];
      found = true;
    }
    if (!found) {
      box = cv::Rect(gImageW / 4, gImageH / 4, 3 * gImageW / 4, 3 * gImageH / 4);
      mask = cv::Mat(box.size(), CV_8UC1, cv::Scalar(255));
      minScore = 5;
    }
    // The box centre is the model's reference point and later the centre of rotation. A box at
    // (100, 80) of 200 x 100 pixels gives (200, 130).
    refX[d] = box.x + box.width / 2;
    refY[d] = box.y + box.height / 2;

    const int o = p.maxOffset;
    // The part may move by up to maxOffset in each direction, so the window is the box grown by it
    // and clipped to the image. That box with an offset of 150 in a 640 x 480 image gives x from 0
    // to 450 and y from 0 to 330.
    const int left = std::max(box.x - o, 0);
    const int right = std::min(box.x + box.width + o, gImageW);
    const int top = std::max(box.y - o, 0);
    const int bottom = std::min(box.y + box.height + o, gImageH);
    // A zero width marks that there is no window, and Prepare below is then skipped.
    if (right - left < 1 || bottom - top < 1) searchWin[d] = cv::Rect(0, 0, 0, 0);
    else searchWin[d] = cv::Rect(left, top, right - left, bottom - top);

    cv::Mat view = TemplateView(pView, d, 0);
    if (view.empty() || !BoxInImage(box)) {
      LOG(INFO) << "camera " << pView->camIndex << " detection " << d
                << ": no template 0 for the position model";
      // A model from an earlier call must not stay in use once its template cannot be read.
      findShape[d].Clear();
      return;
    }
    const cv::Mat templ = view(box);
    if (!findShape[d].CreateShape(templ, 0.0, 0, RotationRange(), refX[d], refY[d], false,
                                  kMaskLevel, mask, minScore, 0)) {
      LOG(INFO) << "camera " << pView->camIndex << " detection " << d
                << ": position model not built: " << findShape[d].LastError();
      return;
    }
    if (searchWin[d].width > 0) findShape[d].Prepare(searchWin[d]);
  } catch (const cv::Exception& e) {
    LOG(INFO) << "camera " << (pView ? pView->camIndex : -1) << " detection " << d
              << ": position model failed: " << e.what();
    findShape[d].Clear();
  }
}

// Rebuilds the defect and similarity models of detection d in four passes: clear the old ones,
// build the valid mask, start a model per usable ROI, then feed the templates and finish. Failures
// are kept per ROI in trainFailed, so one bad ROI does not stop the others.
void CammerRecong::VarTrain(int d) {
  if (d < 0 || d >= kMaxDetections || !pData || !pView) return;
  const WizardPara& p = EngineSettings();
  // Runs over kMaxRois and not the present count, because an earlier training may have covered
  // more ROIs.
  for (int r = 0; r < kMaxRois; ++r) {
    if (grayMatch[d][r].IsValid() || grayMatch[d][r].TemplateCount() > 0) grayMatch[d][r].Clear();
    if (surf[d][r].IsValid()) surf[d][r].Clear();
    trainFailed[d][r] = false;
  }
  const int cam = pView->camIndex;
  try {
    // Valid mask: the ignore points, overwritten inside each ignore area's box
    // by its mask (a later area wins), then inverted: 255 = tested.
    const cv::Mat ignore = FrameView(pView->pIgnoreMask[d]);
    // The pointer is read directly, since IgnoreBitmap would allocate a bitmap for a detection
    // without ignored points. An existing bitmap is cloned because the steps below overwrite and
    // invert the mask.
    if (ignore.empty()) validMask[d] = cv::Mat::zeros(gImageH, gImageW, CV_8UC1);
    else validMask[d] = ignore.clone();
    const int count = RoiCount(*pData, d);
    for (int r = 0; r < count; ++r) {
      if (pData->func[d][r] != RoiFunction::IgnoreArea) continue;
      const cv::Rect box = RoiBox(*pData, d, r);
      const cv::Mat& mask = pView->liveMask[d][r];
      if (!BoxInImage(box) || mask.empty()) continue;
      if (mask.size() != box.size() || mask.type() != CV_8UC1) {
        LOG(INFO) << "camera " << cam << " detection " << d << ": ignore area " << r
                  << " has a mask of another size than its box; it is left out";
        continue;
      }
      cv::Mat sub = validMask[d](box);
      // Size and type were checked above, so copyTo writes through the header into validMask; with
      // a mismatch it would give sub new memory and leave validMask unchanged. Zeros are copied
      // too: an ignored point under a 0 of the area's mask becomes tested again.
      mask.copyTo(sub);
    }
    cv::bitwise_not(validMask[d], validMask[d]);

    // Start a model for every defect and similarity ROI that can have one.
    std::vector<int> rois;
    for (int r = 0; r < count; ++r) {
      const int f = pData->func[d][r];
      if (f != RoiFunction::Defect && f != RoiFunction::Similarity) continue;
      const cv::Rect box = RoiBox(*pData, d, r);
      const cv::Mat& mask = pView->liveMask[d][r];
      if (box.width < 1 || box.height < 1 || mask.empty()) continue;  // the tests report these
      // This check comes before the crop below, which throws for a box outside the image and would
      // end the training of the whole detection.
      if (!BoxInImage(box) || mask.size() != box.size() || mask.type() != CV_8UC1) {
        LOG(INFO) << "camera " << cam << " detection " << d << ": ROI " << r
                  << " has a mask that does not fit its box; it gets no model";
        trainFailed[d][r] = true;
        continue;
      }
      cv::Mat trainMask;
      // Only pixels that lie inside the ROI's shape and are not ignored take part: 255 and 255
      // stay 255, and a 0 on either side gives 0.
      cv::bitwise_and(validMask[d](box), mask, trainMask);
      const bool created = f == RoiFunction::Defect
                               ? grayMatch[d][r].Create(box.width, box.height, trainMask, 0)
                               : surf[d][r].Create(box.width, box.height, trainMask);
      if (!created) {
        LOG(INFO) << "camera " << cam << " detection " << d << ": ROI " << r
                  << " model could not be started";
        trainFailed[d][r] = true;
        continue;
      }
      // The later passes visit only ROIs listed here, whose model was started.
      rois.push_back(r);
    }

    // Templates in slot order, each converted once and given to every model.
    int n = 0;
    const int slotCount = std::max(gTempNum, 1);
    for (int s = 0; s < slotCount && !rois.empty(); ++s) {
      // The flag is tested before TemplateSlot is called, since that call would allocate a frame
      // for an unused slot.
      if (!pView->pTemplateValid[d] || pView->pTemplateValid[d][s] != 1) continue;
      ++n;
      // In colour mode the plane may lie in the view's shared scratch buffer, so all models get
      // their crops before the next template is converted.
      const cv::Mat plane = TestPlane(pView, pView->TemplateSlot(d, s));
      if (plane.empty()) {
        LOG(INFO) << "camera " << cam << " detection " << d << ": template " << s << " is missing";
      } else {
        for (int r : rois) {
          const cv::Mat crop = plane(RoiBox(*pData, d, r));
          const bool added =
              pData->func[d][r] == RoiFunction::Defect
                  ? grayMatch[d][r].AddTemp(crop)
                  : surf[d][r].AddTemp(crop, kUpright, kFeatureShiftPx, pData->sensitivity[d][r]);
          // The flag stays set even when later templates are added without trouble.
          if (!added) trainFailed[d][r] = true;
        }
      }
      // Ends the search once as many valid slots were met as are counted, missing pictures
      // included. With two templates in slots 0 and 3, the loop stops after slot 3.
      if (n >= pView->templateCount[d]) break;
    }

    for (int r : rois) {
      if (pData->func[d][r] == RoiFunction::Defect) {
        // Defect models are trained once, after the last template was added; similarity models
        // have no such step and are only asked whether they became valid.
        if (!grayMatch[d][r].Train(pData->sensitivity[d][r], p.differenceMultiplier,
                                   kEnvelopePercent, kGainLimitPercent))
          trainFailed[d][r] = true;
      } else if (!surf[d][r].IsValid()) {
        trainFailed[d][r] = true;
      }
      if (trainFailed[d][r])
        LOG(INFO) << "camera " << cam << " detection " << d << ": ROI " << r
                  << " could not be trained (no usable template)";
    }
  } catch (const cv::Exception& e) {
    LOG(INFO) << "camera " << cam << " detection " << d << ": training failed: " << e.what();
    for (int r = 0; r < kMaxRois; ++r) {
      // Indices past the ROI count get -1, so that a leftover function value there does not mark a
      // failure.
      const int f = r < pData->roiCount[d] ? pData->func[d][r] : -1;
      if (f == RoiFunction::Defect || f == RoiFunction::Similarity) trainFailed[d][r] = true;
      // The exception may have struck any model halfway, so the finished ones are dropped as well.
      grayMatch[d][r].Clear();
      surf[d][r].Clear();
    }
  } catch (const std::bad_alloc&) {
    LOG(INFO) << "camera " << cam << " detection " << d << ": out of memory while training";
    validMask[d].release();
    for (int r = 0; r < kMaxRois; ++r) {
      grayMatch[d][r].Clear();
      surf[d][r].Clear();
    }
  }
}

// Fills the detection frame with the uncorrected current frame and hands the follower to the same
// call, which is why MatchShape reports the follower as served after it.
void CammerRecong::PlainCopy(uchar* follower) {
  // The tests read back only their boxes of it: streamed past the caches.
  if (gColorLen > 0)
    StreamCopyAndCopyChanged(pView->pDetectFrame, follower, pView->pCurFrame, size_t(gColorLen));
}

void CammerRecong::ShapeMatch() {
  const auto& source = currentDetection();
  ShapeMatch(source ? source() : 0);
}

// Does everything in one go for callers that want the whole detection frame: the match, then the
// waiting rest, then the collected effects.
void CammerRecong::ShapeMatch(int d) {
  EngineEffects effects;
  ShapeMatch(d, effects);
  CompleteDetectFrame();
  effects.Apply();
}

// Ignore areas and position ROIs are left out, since their function serves the valid mask and the
// position model. The boxes may overlap.
std::vector<cv::Rect> CammerRecong::TestedBoxes(int d) const {
  std::vector<cv::Rect> boxes;
  const int count = RoiCount(*pData, d);
  for (int r = 0; r < count; ++r) {
    const int f = pData->func[d][r];
    if (f == RoiFunction::IgnoreArea || f == RoiFunction::Position) continue;
    boxes.push_back(RoiBox(*pData, d, r));
  }
  return boxes;
}

void CammerRecong::CompleteDetectFrame() {
  if (!waitingTurn_.waiting) return;
  // Cleared before the work, so a failed turn is not tried again and a second call does nothing.
  waitingTurn_.waiting = false;
  // The header below wraps the buffer without copying or checking it, so its size must match the
  // present geometry.
  if (!pView || !pView->pDetectFrame || gImageLen <= 0 || turnSource_.size() != size_t(gImageLen))
    return;
  try {
    const cv::Mat src(gImageH, gImageW, CV_8UC1, turnSource_.data());
    cv::Mat det = FrameView(pView->pDetectFrame);
    // Writes the waiting regions only, with the shift, centre and angle already used for the
    // tested boxes, so both parts of the frame fit together.
    if (!TransformImageRegions(src, det, waitingTurn_.shift, waitingTurn_.centre,
                               waitingTurn_.angle, waitingTurn_.rest))
      LOG(WARNING) << "camera " << pView->camIndex << ": the rest of the detection frame "
                   << "could not be turned";
  } catch (const cv::Exception& e) {
    LOG(WARNING) << "camera " << pView->camIndex
                 << ": the rest of the detection frame: " << e.what();
  }
}

// Saves the parts of the current frame that the waiting turn will read, at their original
// positions, so the same coordinates work on the copy. Bytes outside those parts keep older
// content and must not be read.
void CammerRecong::KeepTurnSource(const cv::Mat& cur) {
  turnSource_.resize(size_t(gImageLen));
  cv::Mat kept(gImageH, gImageW, CV_8UC1, turnSource_.data());
  const WaitingTurn& t = waitingTurn_;
  for (const cv::Rect& r : DisjointCover(
           cur.size(), TurnSources(cur.size(), t.shift, t.centre, t.angle, t.rest), false)) {
    cv::Mat to = kept(r);
    cur(r).copyTo(to);
  }
  // Set last: if a copy above throws, nothing is waiting, and CompleteDetectFrame cannot write
  // turned regions over the plain copy that MatchShape then makes.
  waitingTurn_.waiting = true;
}

// Brings the follower up to the current frame where MatchShape has not done so. The caller still
// has to call CompleteDetectFrame before reading outside the tested boxes, and to apply the
// effects.
void CammerRecong::ShapeMatch(int d, EngineEffects& effects, uchar* follower) {
  if (!MatchShape(d, effects, follower) && follower && pView && pView->pCurFrame && gColorLen > 0)
    CopyChangedBlocks(follower, pView->pCurFrame, size_t(gColorLen));
}

// Returns true when PlainCopy ran and so took care of the follower, not when the part was found.
// False means a corrected frame was written, or that the view or its frames are missing.
bool CammerRecong::MatchShape(int d, EngineEffects& effects, uchar* follower) {
  if (!pView || !pView->pCurFrame || !pView->pDetectFrame) return false;
  // A rest still waiting from an earlier frame is dropped, because it would be written over the
  // new detection frame.
  waitingTurn_.waiting = false;
  if (d < 0 || d >= kMaxDetections) {
    PlainCopy(follower);
    return true;
  }
  // Reset before the early exits, so an uncorrected frame does not show the shift of the previous
  // one.
  lastShape[d] = ShapeOutcome();
  const WizardPara& p = EngineSettings();
  if (p.motionCorrection == -1 || !findShape[d].IsValid() || gisColor) {
    PlainCopy(follower);
    return true;
  }
  const std::string camera =
      "camera " + std::to_string(pView->camIndex) + " detection " + std::to_string(d);
  try {
    cv::Mat cur = FrameView(pView->pCurFrame);
    cv::Mat det = FrameView(pView->pDetectFrame);
    const cv::Rect win = searchWin[d];
    if (!BoxInImage(win)) {
      PlainCopy(follower);
      return true;
    }
    // The search image: the window itself, inside the current frame (the
    // search reads it through its row step and never beyond its last pixel;
    // nobody writes the current frame while the engine runs).
    const cv::Mat search = cur(win);
    int x = 0, y = 0;
    double score = 0.0, angle = 0.0;
    if (!findShape[d].Find(search, 0, &x, &y, &score, &angle)) {
      PlainCopy(follower);
      return true;
    }
    // The search image starts at the window's corner, so that corner is taken off to get the
    // shift: x = 130 with win.x = 120 gives dx = 10.
    const int dx = x - win.x;
    const int dy = y - win.y;
    bool moved = false;
    if (RotationRange() > 0) {
      // The tested boxes now, the rest when someone needs it, from a copy of
      // the part of the current frame the rest is turned from (the cycle may
      // take a new frame in between).
      const std::vector<cv::Rect> boxes = TestedBoxes(d);
      // The rest is the frame outside the tested boxes. It is noted as not waiting until the boxes
      // are turned and its source is saved.
      waitingTurn_ = WaitingTurn{false, cv::Point(dx, dy), cv::Point(refX[d], refY[d]), angle,
                                 DisjointCover(cur.size(), boxes, true)};
      moved =
          TransformImageRegions(cur, det, waitingTurn_.shift, waitingTurn_.centre, angle, boxes);
      if (moved) KeepTurnSource(cur);
    } else {
      // Without rotation the whole frame is shifted at once and nothing is left waiting.
      moved = MoveImage(cur, det, dx, dy);
    }
    if (!moved) {
      effects.Log(camera + ": frame move failed; uncorrected");
      // Replaces whatever the failed move left in the detection frame, so the tests read one
      // consistent picture.
      PlainCopy(follower);
      return true;
    }
    lastShape[d] = ShapeOutcome{true, dx, dy, angle, score};
  } catch (const cv::Exception& e) {
    effects.Log(camera + ": position correction failed: " + e.what());
    PlainCopy(follower);
    return true;
  }
  // The detection frame now holds a moved picture, so the follower still needs the current frame
  // from the caller.
  return false;
}
