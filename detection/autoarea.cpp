/*
 * Proposes a defect ROI by comparing template slot 0 of detections 0 and 1 and outlining where
 * they differ. A working copy of the difference goes through truncation, morphology, contours and
 * a convex hull to a polygon, while the raw difference is kept to derive the sensitivity. The
 * result goes into the edit block and the view's edit mask and selection; roiCount is raised near
 * the end, so a failure on the way leaves no counted ROI.
 */
#include "detection/autoarea.h"

#include <QPoint>

#include <opencv2/imgproc.hpp>

#include <glog/logging.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/wizardpara.h"
#include "detection/cameraviewdata.h"
#include "detection/cammersingleton.h"
#include "detection/roiframes.h"

namespace {

constexpr double kTruncLevel = 50.0;    // differences above 50 count as 50
constexpr int kCleanKernel = 3;         // removes single differing pixels
constexpr int kMergeKernel = 30;        // joins and smooths the part's outline
constexpr int kGrowKernel = 50;         // margin around the part
constexpr double kOutlineEpsilon = 10;  // polygon within 10 pixels of the hull
constexpr double kSensitivityShare = 0.2;
// Sensitivity when the bounding rectangle holds no differing pixel (the
// morphology cannot produce that, but the division must not happen): the
// sensitivity of the default ROI.
constexpr int kFallbackSensitivity = 25;

// Works in place. With OpenCV's default border value, pixels outside the image never win the
// minimum or maximum, so the image edge itself neither erodes nor grows a region.
void Morph(cv::Mat& img, int op, int shape, int size) {
  cv::morphologyEx(img, img, op, cv::getStructuringElement(shape, cv::Size(size, size)),
                   cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
}

// Template slot 0 of detection d as the plane the tests read; a copy, since
// colour conversions share the view's scratch plane.
cv::Mat TemplatePlane(CameraViewData& view, int d) {
  const cv::Mat plane = TestPlane(&view, view.TemplateSlot(d, 0));
  // In colour mode the next call may overwrite this plane; without the copy both templates could
  // show the same picture and their difference would be zero.
  return plane.empty() ? plane : plane.clone();
}

}  // namespace

bool AutogenerationRegion(CameraViewData& view, int d) {
  if (d < 0 || d >= kMaxDetections || !view.pEditData) return false;
  CammerSingleton& data = *view.pEditData;
  const int r = data.roiCount[d];
  if (r != 0) {
    LOG(INFO) << "camera " << view.camIndex << " detection " << d
              << ": automatic area refused, the detection has " << r << " ROIs";
    return false;
  }
  // From here on r is 0, so [d][r] below addresses the detection's first ROI.
  try {
    const cv::Mat p0 = TemplatePlane(view, 0);
    const cv::Mat p1 = TemplatePlane(view, 1);
    if (p0.empty() || p1.empty()) {
      LOG(INFO) << "camera " << view.camIndex
                << ": automatic area needs template 0 of detections 0 and 1";
      return false;
    }
    cv::Mat diff;
    cv::absdiff(p0, p1, diff);
    cv::Mat t;
    cv::threshold(diff, t, kTruncLevel, 255, cv::THRESH_TRUNC);
    Morph(t, cv::MORPH_OPEN, cv::MORPH_RECT, kCleanKernel);
    Morph(t, cv::MORPH_CLOSE, cv::MORPH_ELLIPSE, kMergeKernel);
    Morph(t, cv::MORPH_OPEN, cv::MORPH_ELLIPSE, kMergeKernel);
    Morph(t, cv::MORPH_DILATE, cv::MORPH_ELLIPSE, kGrowKernel);

    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(t, contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE,
                     cv::Point(0, 0));
    if (contours.empty()) return false;
    std::vector<cv::Point> all;
    // The points of all contours are pooled, so one hull encloses separate regions too and the
    // hierarchy is not needed.
    for (const auto& c : contours) all.insert(all.end(), c.begin(), c.end());
    std::vector<cv::Point> hull, outline;
    cv::convexHull(all, hull, false, true);
    cv::approxPolyDP(hull, outline, kOutlineEpsilon, true);
    const int n = std::min(int(outline.size()), kMaxPolygonPoints);
    if (n < 1) return false;
    // Points beyond kMaxPolygonPoints are cut off here, before the polygon and the bounding
    // rectangle are both made from the same list.
    outline.resize(size_t(n));

    std::vector<QPoint> pts;
    pts.reserve(size_t(n));
    for (const cv::Point& p : outline) pts.emplace_back(p.x, p.y);
    const auto poly = std::make_unique<RePolygon>(n, pts.data());
    data.poly[d][r] = *poly;
    RePolygon& shape = data.poly[d][r];
    shape.setImageRect();
    view.editMask[d][r] = shape.UpdateMask();
    data.kind[d][r] = RoiKind::Polygon;
    shape.SetSelected(true);
    data.func[d][r] = RoiFunction::Defect;

    const WizardPara& p = EngineSettings();
    const cv::Rect bounds = cv::boundingRect(outline) & cv::Rect(0, 0, diff.cols, diff.rows);
    const cv::Mat inside = diff(bounds);
    const long long nz = cv::countNonZero(inside);
    // Mean times area, divided by nz, gives the mean over the differing pixels alone. A 100 x 80
    // rectangle with mean 30 and 2000 differing pixels gives 240000 / 2000 = 120, and a fifth of
    // it is 24; with mean 10 it is 40, then 8, which is raised to 12.
    const long long m = (long long)(cv::mean(inside)[0]);
    data.minWH[d][r] = p.minimumSize;
    const int share = nz > 0
                          ? int(kSensitivityShare * double(m * bounds.width * bounds.height / nz))
                          : kFallbackSensitivity;
    data.sensitivity[d][r] = std::max(share, kAutoAreaMinSensitivity);
    data.area[d][r] = p.minimumArea;
    data.roiCount[d] = 1;
    view.selROI = r;  // the proposed area is the selected one
    return true;
  } catch (const cv::Exception& e) {
    LOG(INFO) << "camera " << view.camIndex << " detection " << d
              << ": automatic area failed: " << e.what();
    return false;
  }
}
