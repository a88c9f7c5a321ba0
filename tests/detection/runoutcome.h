#pragma once

// What a camera's engine run leaves in the camera's data, to compare runs of
// the engine tests: flags, values, boxes, the whole corrected frame, the
// difference image, the position found and the shot results.

#include <QString>

#include <opencv2/core.hpp>

#include <cstring>
#include <vector>

#include "benchmarks/detection/framerig.h"
#include "core/paramroi.h"
#include "detection/cameraviewdata.h"
#include "detection/cammerrecong.h"
#include "detection/cammersingleton.h"
#include "detection/engineeffects.h"
#include "detection/roiframes.h"

// What a run leaves in a camera's data, to compare runs.
struct RunOutcome {
  bool camOk = false;
  std::vector<int> values;
  std::vector<bool> roiOk;
  std::vector<std::vector<int>> boxes;  // per ROI: count, then left, top, right, bottom of each
  cv::Mat detect, diff;
  CammerRecong::ShapeOutcome shape;
  std::vector<param_roi> shots;
};

inline RunOutcome TakeOutcome(quality::FrameRig& rig, int d, const std::vector<param_roi>& shots) {
  const CameraViewData& v = rig.view();
  RunOutcome o;
  o.camOk = v.isCamOK;
  const int n = rig.live().roiCount[d];
  for (int r = 0; r < n; ++r) {
    o.values.push_back(v.roiValue[d][r]);
    o.roiOk.push_back(v.isRoiOK[d][r]);
    std::vector<int> b{v.defectBox[d][r][0].left};
    for (int i = 1; i <= v.defectBox[d][r][0].left && i < kDefectBoxes; ++i) {
      const DefectBox& x = v.defectBox[d][r][i];
      b.insert(b.end(), {x.left, x.top, x.right, x.bottom});
    }
    o.boxes.push_back(b);
  }
  rig.engine().CompleteDetectFrame();  // the whole corrected frame, as its readers see it
  o.detect = FrameView(v.pDetectFrame).clone();
  o.diff = FrameView(v.pDiffImage).clone();
  o.shape = rig.engine().lastShape[d];
  o.shots = shots;
  return o;
}

inline bool SameShots(const std::vector<param_roi>& a, const std::vector<param_roi>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(param_roi)) != 0) return false;
  return true;
}

inline QString OutcomeDiffers(const RunOutcome& a, const RunOutcome& b) {
  if (a.camOk != b.camOk) return QStringLiteral("camera result");
  if (a.values != b.values) return QStringLiteral("ROI values");
  if (a.roiOk != b.roiOk) return QStringLiteral("ROI results");
  if (a.boxes != b.boxes) return QStringLiteral("defect boxes");
  if (cv::norm(a.detect, b.detect, cv::NORM_INF) != 0) return QStringLiteral("detection frame");
  if (cv::norm(a.diff, b.diff, cv::NORM_INF) != 0) return QStringLiteral("difference image");
  if (a.shape.corrected != b.shape.corrected || a.shape.dx != b.shape.dx ||
      a.shape.dy != b.shape.dy || a.shape.angle != b.shape.angle || a.shape.score != b.shape.score)
    return QStringLiteral("position correction");
  if (!SameShots(a.shots, b.shots)) return QStringLiteral("shot results");
  return QString();
}

// The shot results an effects list holds, in order (applied into
// g_listParamROI, which is emptied again).
inline std::vector<param_roi> ShotsOf(EngineEffects& effects) {
  g_listParamROI.clear();
  effects.Apply();
  std::vector<param_roi> shots(g_listParamROI.begin(), g_listParamROI.end());
  g_listParamROI.clear();
  return shots;
}
