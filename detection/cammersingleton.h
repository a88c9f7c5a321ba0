#pragma once

#include <QString>
#include <QtGlobal>

#include <type_traits>

#include "core/globals.h"
#include "detection/roitypes.h"
#include "platform/supportlib/roishapes.h"

class CameraViewData;

// One camera's ROI definitions: for each of the 8 detections up to 50 ROIs,
// each with a detection function (RoiFunction), three parameters, a shape
// (RoiKind selects which of the slot's three shapes is in force) and an area
// group, plus 8 cavity check states per detection. Shapes are held in image
// pixels.
//
// Plain data: the area page exchanges the live and the edit block of a view
// by copying the whole block byte for byte, so every member keeps its data
// inline. The block is large (400 polygons of 8096 points, about 26 MB):
// create it with new.
//
// Storage: table "cammer%1" (%1 = camIndex) of "PARAM.db" through the
// connection "dbIn", rows "detect%2" and "ROI%2-%3" (values bound).
// Thread: GUI thread only.
class CammerSingleton {
 public:
  explicit CammerSingleton(int camera);
  ~CammerSingleton() = default;

  qint32 camIndex;
  qint32 roiCount[kMaxDetections];                 // ROIs in use per detection, 0..50
  qint32 minWH[kMaxDetections][kMaxRois];          // first parameter (per function)
  qint32 sensitivity[kMaxDetections][kMaxRois];    // second parameter
  qint32 area[kMaxDetections][kMaxRois];           // third parameter
  qint32 func[kMaxDetections][kMaxRois];           // RoiFunction
  ClustomRect rect[kMaxDetections][kMaxRois];
  Circle circle[kMaxDetections][kMaxRois];
  RePolygon poly[kMaxDetections][kMaxRois];
  qint32 kind[kMaxDetections][kMaxRois];           // RoiKind
  qint32 outN[kMaxRois];                           // area group 0..3 of ROI index r (all detections)
  qint32 cavity[kMaxDetections][8];                // cavity check states, 0 or 2

  // Reads the block from its table and builds the mask of every defined ROI
  // into view->liveMask (view may be null: no masks are stored). Missing
  // detect rows are created with the value "0"; a count outside 0..50 shows
  // "Camera parameter file error!" to the operator and loads no ROIs for that
  // detection; a missing ROI row (or a polygon of 0 or more than 8096 points)
  // loads the default rectangle; coordinates are clamped into the image.
  void LoadDatafromFile(CameraViewData* view);

  // Writes the block to its table in one transaction: per detection the detect
  // row, the ROI rows in use (updated or inserted) and the deletion of the
  // rows beyond the count. On any failure nothing is changed (rolled back),
  // the failure goes to the file log and the result is false. After a commit
  // each detection is announced to the platform when the link is up.
  bool SaveDatatoFile();

  // Sets slot (d, r) to the default ROI (minWH 3, sensitivity 25, area 100,
  // Defect, rectangle (50, 50)-(100, 100), area group 0) and returns its mask.
  cv::Mat SetDefaultRoi(int d, int r);

  // Value texts of the rows, as stored.
  QString DetectRowText(int d) const;
  QString RoiRowText(int d, int r) const;
};

static_assert(std::is_trivially_copyable<CammerSingleton>::value, "ROI blocks are copied byte for byte");
