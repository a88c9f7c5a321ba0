#pragma once

#include <opencv2/core.hpp>

#include <functional>
#include <vector>

#include "core/globals.h"
#include "platform/supportlib/findshape.h"
#include "platform/supportlib/graymatch.h"
#include "platform/supportlib/surfmatch.h"

class CammerSingleton;
class CameraViewData;
class EngineEffects;
struct DefectBox;

// Codes of an ROI that could not be tested, in the operation-record entry
// "REG RUN ERROR = <camera>, <detection>, <code>" written by CammerRecong::Run.
namespace RoiTestError {
enum Code : int {
  None = 0,
  NoMask = -1,       // the ROI has no mask (stored shape kind not 1, 2 or 4)
  Untrained = -2,    // the detection has no valid mask: not trained since it was enabled
  EmptyBox = -3,     // the ROI's box is empty
  NoModel = -4,      // the ROI's model was due but could not be built, or refused the crop
  BadGeometry = -5,  // mask and box disagree in size, or the box leaves the image
};
}  // namespace RoiTestError

// One camera's detection engine: per detection a valid-pixel mask, a defect
// model (GrayMatch) per Defect ROI, a similarity model (SURF) per Similarity
// ROI and a position model (FindShape) with its reference point and search
// window. The constructor trains every enabled detection.
//
// Model use by the tests of a detection d (box and mask of ROI r as in
// RoiBox and liveMask; crops are views of the test plane, see TestPlane):
//  - validMask[d]: 8-bit image size, 255 = tested; empty while untrained.
//  - trainFailed[d][r]: the ROI should have a model but training could not
//    build one (mask and box disagree, no template, an image error); the
//    test must treat the ROI as untestable (camera NG), not as OK.
//  - grayMatch[d][r].IsValid(): then grayMatch[d][r].Match(crop, W) writes
//    255 into the box-sized work image W where the crop leaves the learned
//    band (inside the training mask) and returns the count, -1 on a misfit.
//    W is then ANDed with nothing more: the model already honours the mask
//    it was trained with (ROI mask AND valid mask).
//  - surf[d][r].IsValid(): then surf[d][r].Match(crop, W) returns the score
//    0..100 (float) and leaves W all 0.
//  - Opening kernels from the ROI data go through SafeKernelSize.
//
// Not owned: the ROI block and the view data outlive the engine.
// Thread: one thread at a time per engine. Training, the preview and the
// forms without an EngineEffects run on the GUI thread. ShapeMatch(d,
// effects) and Run(d, reportShot, effects) may run on a camera worker while
// the GUI thread waits for it (MoJuWizard::RunCameras): they read only this
// engine, its view data, its live ROI block, the settings and the geometry
// globals, and write only this engine, its view data and the effects, so
// the engines of different cameras run side by side.
class CammerRecong {
 public:
  CammerRecong(CammerSingleton* data, CameraViewData* view);
  ~CammerRecong() = default;
  CammerRecong(const CammerRecong&) = delete;
  CammerRecong& operator=(const CammerRecong&) = delete;

  // Rebuilds the position model of detection d with its reference point and
  // search window (nothing while position correction is off or for colour
  // cameras).
  void CreateShape(int d);
  // Rebuilds the valid mask of detection d and all its defect and
  // similarity models.
  void VarTrain(int d);
  void AreaGen() {}

  // Position correction of the detection the main window is evaluating
  // (currentDetection()): writes the view's detection frame, corrected or a
  // plain copy of the current frame.
  void ShapeMatch();
  void ShapeMatch(int d);
  // The same for detection d, its log lines collected in effects; the form
  // the cycle's camera workers run. With a rotation range it turns only what
  // Run(d) reads, the boxes of the detection's tested ROIs (every ROI but
  // IgnoreArea and Position), and keeps a copy of the part of the current
  // frame that the rest is turned from (about all of it where the boxes cover
  // little): the rest of the detection frame waits for CompleteDetectFrame,
  // and the current frame may change before. Every pixel turned, now or
  // then, has the value a turn of the whole frame gives it. A `follower`
  // (a frame buffer of gColorLen bytes, or null for none: the cycle's view
  // frame) holds the current frame afterwards, written only where it
  // differed; a plain copy reads the current frame once for both.
  void ShapeMatch(int d, EngineEffects& effects, uchar* follower = nullptr);
  // Turns the rest of the detection frame that the last ShapeMatch left
  // waiting, from the part of the frame it kept; nothing when the frame is
  // complete. Whoever reads or writes the view's detection frame after
  // ShapeMatch(d, effects), other than Run, calls it first. Same thread
  // rules as ShapeMatch.
  void CompleteDetectFrame();
  // True while part of the detection frame waits for CompleteDetectFrame.
  bool DetectFrameWaiting() const { return waitingTurn_.waiting; }

  // Tests every ROI of detection d (0..7) of the live block on the view's
  // detection frame (the plane of TestPlane) and writes the results into the
  // view: isCamOK (1 only when every ROI passed and could be tested),
  // isRoiOK[d][r], roiValue[d][r] (summed blob area; the score for a
  // Similarity ROI), defectBox[d][r] (at most 99 boxes in the blob analysis'
  // order, the row-by-row scan order of each blob's first pixel, so the list
  // is the same for the same frame) and pDiffImage (the opened work images at
  // the ROIs' boxes, 0 elsewhere). An ROI that cannot be tested (RoiTestError)
  // makes the camera NG, keeps its flag, value and boxes, and writes
  // "REG RUN ERROR = %1, %2, %3" through InsertRecord. When the shot is one to
  // report (currentTrigSource() not 0) and cntNetEnable is on, every tested
  // ROI appends one param_roi to g_listParamROI. Expects ShapeMatch to have
  // written the detection frame for d.
  void Run(int d);
  // The same, the shot reported when reportShot is set (and cntNetEnable
  // is on) instead of by currentTrigSource(), and the log lines, records
  // and param_roi results collected in effects, in the order Run(d) writes
  // them, instead of written.
  void Run(int d, bool reportShot, EngineEffects& effects);

  // Slider preview of ROI r (0..49) of detection d of the edit block
  // (pEditData, editMask) on the picture the area page shows: template slot
  // curTemplate of d for grey cameras, pGrayBuf as it stands for colour
  // cameras. Clears pDiffImage. A Spot, BlackPoints or WhitePoints ROI (and
  // any function outside 0..6) is measured through the same steps as Run:
  // roiValue[d][r] and its opened image in pDiffImage (no boxes, flags or
  // records), then isShowTest is set and requestRepaint called. For the other
  // functions roiValue[d][r] and the box count become 0 and requestRepaint is
  // called. An ROI index beyond the edit block's count, an empty box, or a
  // missing mask, valid mask or picture ends it after the clearing, without
  // repaint.
  void RunTest(int d, int r);

  // Source of the detection being evaluated (the main window's curDetect);
  // installed by the main window, 0 until then.
  static std::function<int()>& currentDetection();
  // Source of the main window's trigSource (TrigSource: 0 no shot to report,
  // -1/-2 manual captures, 1..9 machine inputs); installed by the main
  // window, 0 (nothing reported) until then.
  static std::function<int()>& currentTrigSource();

  CammerSingleton* pData;
  CameraViewData* pView;
  cv::Mat curMat;     // header over the view's current frame
  cv::Mat detectMat;  // header over the view's detection frame
  cv::Mat validMask[kMaxDetections];
  GrayMatch grayMatch[kMaxDetections][kMaxRois];
  FindShape findShape[kMaxDetections];
  SURF surf[kMaxDetections][kMaxRois];
  qint32 refX[kMaxDetections];
  qint32 refY[kMaxDetections];
  cv::Rect searchWin[kMaxDetections];
  bool trainFailed[kMaxDetections][kMaxRois];

  // Outcome of the last ShapeMatch of each detection, for display and tests.
  struct ShapeOutcome {
    bool corrected = false;  // a shift or transform was applied
    int dx = 0;              // shift applied, image pixels
    int dy = 0;
    double angle = 0.0;  // rotation reported by the model, degrees
    double score = 0.0;  // 0..100
  };
  ShapeOutcome lastShape[kMaxDetections];

 private:
  // The detection frame, and the follower when not null, = the current frame.
  void PlainCopy(uchar* follower);
  // ShapeMatch(d, effects, follower) but for the follower after a
  // correction: true when a plain copy has brought the follower in step.
  bool MatchShape(int d, EngineEffects& effects, uchar* follower);
  // The boxes Run(d) reads: those of every ROI but IgnoreArea and Position.
  std::vector<cv::Rect> TestedBoxes(int d) const;

  // The turn of the last ShapeMatch, while part of the detection frame waits.
  struct WaitingTurn {
    bool waiting = false;
    cv::Point shift;
    cv::Point centre;
    double angle = 0.0;
    std::vector<cv::Rect> rest;  // still to turn: disjoint, the tested boxes' complement
  };
  // Copies the part of cur (the current frame) that the waiting turn's rest
  // reads into turnSource_ and marks the turn waiting.
  void KeepTurnSource(const cv::Mat& cur);
  WaitingTurn waitingTurn_;
  std::vector<uchar> turnSource_;  // frame-sized; holds the current frame where the rest reads it

  // What one ROI's test measured.
  struct RoiMeasure {
    int code = RoiTestError::None;  // RoiTestError, None when measured
    int area = 0;                   // summed blob area of the opened work image
    int score = 0;                  // Similarity: the score, truncated
  };
  // The pipeline every test and the preview share, for ROI r of detection d
  // of block data with mask roiMask on plane: checks, work image by function,
  // opening, the opened image into pDiffImage at the box, blob analysis.
  // boxes: the ROI's 100 records (count in record 0), or null to store none.
  // diffClean: the caller's note that pDiffImage is all 0 (cleared, nothing
  // written since); then an ROI with nothing marked leaves it alone, and
  // one that writes its opened image clears the note.
  RoiMeasure MeasureRoi(const CammerSingleton& data, const cv::Mat& roiMask, int d, int r,
                        const cv::Mat& plane, DefectBox* boxes, bool& diffClean);
  // An 8-bit work image of size over workBuffer_ (grown to the largest box
  // asked for, never shrunk), valid until the next call: the ROIs of a run
  // reuse one buffer, which stays in the processor's cache between them.
  cv::Mat WorkImage(cv::Size size);
  std::vector<uchar> workBuffer_;
};
