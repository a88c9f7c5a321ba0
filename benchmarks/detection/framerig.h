#pragma once

#include <opencv2/core.hpp>

#include <memory>
#include <vector>

#include "core/wizardpara.h"
#include "detection/roitypes.h"

class CameraViewData;
class CammerSingleton;
class CammerRecong;

namespace quality {

// One ROI of a rig: function, shape kind and box in image pixels, parameters.
// Rect fills the box; Circle is the disc inscribed in the box; Polygon the
// octagon inscribed in the box.
struct RigRoi {
  int func = RoiFunction::Defect;
  int kind = RoiKind::Rect;
  cv::Rect box;
  int minWH = 3;
  int sensitivity = 25;
  int area = 100;
};

// One camera's detection engine over a plain view holder, without screen or
// database: the geometry globals are set to the frame size (grey pipeline),
// gpWPara points at para while the rig lives, the live and edit blocks and
// the engine are the rig's. Rigs share the globals: several may live
// together only with one frame size and slot count, and then every engine
// reads the para of the rig made last (give them the same settings).
// Thread: the creating thread, except an engine's ShapeMatch and Run with
// an EngineEffects, which one other thread at a time may run.
class FrameRig {
 public:
  // frame: working image size; templateSlots: gTempNum.
  FrameRig(cv::Size frame, int templateSlots);
  ~FrameRig();
  FrameRig(const FrameRig&) = delete;
  FrameRig& operator=(const FrameRig&) = delete;

  WizardPara para;  // position correction off, detections not enabled

  CameraViewData& view() { return *view_; }
  CammerSingleton& live() { return *live_; }
  CammerSingleton& edit() { return *edit_; }
  CammerRecong& engine() { return *engine_; }
  cv::Size frameSize() const { return size_; }

  // Appends an ROI to detection d of the live block (mask into liveMask);
  // returns its index, -1 when the detection is full.
  int AddRoi(int d, const RigRoi& roi);
  // Template slots 0.. of detection d (8-bit, frame size), all flagged present.
  void SetTemplates(int d, const std::vector<cv::Mat>& templates);
  // CreateShape and VarTrain of detection d.
  void Train(int d);
  // One shot of detection d: frame into the current frame, position
  // correction, the tests. Returns the camera's result.
  bool Shoot(int d, const cv::Mat& frame);
  // The area page's opening: the edit block becomes a copy of the live block
  // and the edit masks share the live masks.
  void OpenAreaPage();

 private:
  cv::Size size_;
  std::unique_ptr<CameraViewData> view_;
  std::unique_ptr<CammerSingleton> live_;
  std::unique_ptr<CammerSingleton> edit_;
  std::unique_ptr<CammerRecong> engine_;
};

}  // namespace quality
