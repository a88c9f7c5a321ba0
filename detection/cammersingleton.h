#pragma once

#include <QString>
#include <QtGlobal>

#include <type_traits>

#include "core/globals.h"
#include "detection/roitypes.h"
#include "platform/supportlib/roishapes.h"

class CameraViewData;

// Parameters of the default ROI, the one a missing or broken ROI row loads as.
// Opening kernel 3 (the factory's minimum defect size) and sensitivity 25
// grey levels beyond the band the templates span. The alarm area is 4
// pixels: every blob that survives the 3 x 3 elliptic opening (the smallest
// is a 5-pixel cross) alarms. A defect of about 5 x 5 pixels of clear
// contrast (21 pixels as a disc of diameter 5, 5 to 15 where only part of it
// leaves the band) is then found, while camera noise (sigma 3 and 6), gain
// changes of 12 % and shifts or turns corrected by position correction leave
// no blob at all after the opening on the photographs of the quality harness
// (benchmarks/detection/detectionrates measures both); an area of 100 would
// let defects of up to about 11 x 11 pixels pass.
namespace RoiDefaults {
constexpr qint32 kMinWH = 3;         // opening kernel, pixels
constexpr qint32 kSensitivity = 25;  // grey levels
constexpr qint32 kArea = 4;          // alarm area, pixels
}  // namespace RoiDefaults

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
  qint32 roiCount[kMaxDetections];               // ROIs in use per detection, 0..50
  qint32 minWH[kMaxDetections][kMaxRois];        // first parameter (per function)
  qint32 sensitivity[kMaxDetections][kMaxRois];  // second parameter
  qint32 area[kMaxDetections][kMaxRois];         // third parameter
  qint32 func[kMaxDetections][kMaxRois];         // RoiFunction
  ClustomRect rect[kMaxDetections][kMaxRois];
  Circle circle[kMaxDetections][kMaxRois];
  RePolygon poly[kMaxDetections][kMaxRois];
  qint32 kind[kMaxDetections][kMaxRois];  // RoiKind
  qint32 outN[kMaxRois];                  // area group 0..3 of ROI index r (all detections)
  qint32 cavity[kMaxDetections][8];       // cavity check states, 0 or 2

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

  // Sets slot (d, r) to the default ROI (RoiDefaults: minWH, sensitivity,
  // area; Defect, rectangle (50, 50)-(100, 100), area group 0) and returns its mask.
  cv::Mat SetDefaultRoi(int d, int r);

  // Value texts of the rows, as stored.
  QString DetectRowText(int d) const;
  QString RoiRowText(int d, int r) const;
};

static_assert(std::is_trivially_copyable<CammerSingleton>::value,
              "ROI blocks are copied byte for byte");
