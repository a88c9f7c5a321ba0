#pragma once

#include <opencv2/core.hpp>

#include <functional>

#include "core/globals.h"
#include "platform/supportlib/findshape.h"
#include "platform/supportlib/graymatch.h"
#include "platform/supportlib/surfmatch.h"

class CammerSingleton;
class CameraViewData;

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
// Thread: GUI thread only.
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

  // Source of the detection being evaluated (the main window's curDetect);
  // installed by the main window, 0 until then.
  static std::function<int()>& currentDetection();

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
    double angle = 0.0;      // rotation reported by the model, degrees
    double score = 0.0;      // 0..100
  };
  ShapeOutcome lastShape[kMaxDetections];

 private:
  void PlainCopy();
};
