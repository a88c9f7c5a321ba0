// Per-ROI tests of a detection and the slider preview: one pipeline for both,
// so that the preview shows the value the cycle will test.
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <string>

#include "core/framewrite.h"
#include "core/paramroi.h"
#include "core/wizardpara.h"
#include "detection/cameraviewdata.h"
#include "detection/cammerrecong.h"
#include "detection/cammersingleton.h"
#include "detection/engineeffects.h"
#include "detection/roiband.h"
#include "detection/roiframes.h"

namespace {

// Opening kernel of the Similarity function.
constexpr int kSimilarityKernel = 3;

bool IsBandFunction(int func) {
  return func != RoiFunction::Defect && func != RoiFunction::Similarity &&
         func != RoiFunction::IgnoreArea && func != RoiFunction::Position;
}

// Why an ROI cannot be tested, in the order the checks apply; None when it can.
int CheckRoi(const cv::Rect& box, const cv::Mat& roiMask, const cv::Mat& valid) {
  if (roiMask.rows < 1 || roiMask.cols < 1) return RoiTestError::NoMask;
  if (valid.rows < 1 || valid.cols < 1) return RoiTestError::Untrained;
  if (box.width < 1 || box.height < 1) return RoiTestError::EmptyBox;
  if (!BoxInImage(box) || roiMask.size() != box.size() || roiMask.type() != CV_8UC1 ||
      valid.rows != gImageH || valid.cols != gImageW || valid.type() != CV_8UC1)
    return RoiTestError::BadGeometry;
  return RoiTestError::None;
}

}  // namespace

std::function<int()>& CammerRecong::currentTrigSource() {
  static std::function<int()> source;
  return source;
}

CammerRecong::RoiMeasure CammerRecong::MeasureRoi(const CammerSingleton& data,
                                                  const cv::Mat& roiMask, int d, int r,
                                                  const cv::Mat& plane, DefectBox* boxes,
                                                  bool& diffClean) {
  RoiMeasure m;
  const cv::Rect box = RoiBox(data, d, r);
  m.code = CheckRoi(box, roiMask, validMask[d]);
  if (m.code != RoiTestError::None) return m;
  if (plane.rows != gImageH || plane.cols != gImageW || plane.type() != CV_8UC1) {
    m.code = RoiTestError::BadGeometry;
    return m;
  }
  const WizardPara& p = EngineSettings();
  const int func = data.func[d][r];
  const cv::Mat crop = plane(box);
  // The work image, box size: each function below writes all of it (the
  // models and the band selection fill every pixel, the defect model and the
  // band selection into the engine's reused buffer), all 0 where nothing does.
  cv::Mat work;
  int marked = -1;  // pixels the work image marks, -1 until counted
  int kernel = p.minSpot;
  if (func == RoiFunction::Defect) {
    kernel = p.enableDisplayDetail ? data.minWH[d][r] : p.minimumSize;
    if (trainFailed[d][r]) {
      m.code = RoiTestError::NoModel;
      return m;
    }
    // The model applies the ROI mask and the valid mask it was trained with.
    if (grayMatch[d][r].IsValid()) {
      work = WorkImage(box.size());
      marked = grayMatch[d][r].Match(crop, work);
      if (marked < 0) {
        m.code = RoiTestError::NoModel;
        return m;
      }
    }
  } else if (func == RoiFunction::Similarity) {
    kernel = kSimilarityKernel;
    if (trainFailed[d][r]) {
      m.code = RoiTestError::NoModel;
      return m;
    }
    if (surf[d][r].IsValid()) m.score = int(surf[d][r].Match(crop, work));
  } else {
    work = WorkImage(box.size());
    marked = MarkGreyBand(crop, RoiGreyBand(func, data.minWH[d][r], data.sensitivity[d][r]),
                          roiMask, validMask[d](box), work);
    if (marked < 0) {
      m.code = RoiTestError::BadGeometry;
      return m;
    }
  }
  if (work.size() != box.size() || work.type() != CV_8UC1) {
    work = cv::Mat::zeros(box.size(), CV_8UC1);
    marked = 0;
  }
  if (marked < 0) marked = cv::countNonZero(work);

  cv::Mat diff;
  if (pView->pDiffImage) diff = FrameView(pView->pDiffImage)(box);
  if (marked == 0) {
    // Nothing marked (the usual good part): the opening and the blob
    // analysis would find nothing either.
    // The view is mostly 0 already (the cycle and the preview clear the
    // image first); only rows an earlier, overlapping ROI marked are written,
    // and none when no ROI has written since the clearing.
    if (!diffClean)
      for (int y = 0; y < diff.rows; ++y) ZeroNonZeroBlocks(diff.ptr<uchar>(y), size_t(diff.cols));
    if (boxes) boxes[0].left = 0;
    m.area = 0;
    return m;
  }
  const int k = SafeKernelSize(kernel);
  cv::Mat opened;
  cv::morphologyEx(work, opened, cv::MORPH_OPEN,
                   cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k)), cv::Point(-1, -1),
                   1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
  if (!diff.empty()) {
    opened.copyTo(diff);
    diffClean = false;
  }
  m.area = MeasureBlobs(opened, box.tl(), boxes);
  return m;
}

cv::Mat CammerRecong::WorkImage(cv::Size size) {
  const size_t bytes = size_t(size.area());
  if (workBuffer_.size() < bytes) workBuffer_.resize(bytes);
  return cv::Mat(size, CV_8UC1, workBuffer_.data());
}

void CammerRecong::Run(int d) {
  const auto& trig = currentTrigSource();
  EngineEffects effects;
  Run(d, (trig ? trig() : 0) != 0, effects);
  effects.Apply();
}

void CammerRecong::Run(int d, bool reportShot, EngineEffects& effects) {
  if (!pView || !pData) return;
  if (d < 0 || d >= kMaxDetections) {
    effects.Log("camera " + std::to_string(pView->camIndex) + ": test of detection " +
                std::to_string(d) + " refused, no such detection");
    pView->isCamOK = false;
    return;
  }
  CameraViewData& v = *pView;
  const CammerSingleton& data = *pData;
  const WizardPara& p = EngineSettings();
  const int count = RoiCount(data, d);

  v.isCamOK = true;
  for (int r = 0; r < count; ++r) v.isRoiOK[d][r] = true;
  // A missing frame fails every ROI that needs a test (BadGeometry).
  const cv::Mat plane = TestPlane(pView, v.pDetectFrame);
  // Mostly zero already (but in the boxes of the last defects): cleared
  // where it is not.
  bool diffClean = false;
  if (v.pDiffImage && gImageLen > 0) {
    ZeroNonZeroBlocks(v.pDiffImage, size_t(gImageLen));
    diffClean = true;
  }

  const bool report = reportShot && p.cntNetEnable;
  for (int r = 0; r < count; ++r) {
    const int func = data.func[d][r];
    if (func == RoiFunction::IgnoreArea || func == RoiFunction::Position) {
      v.roiValue[d][r] = 0;
      v.defectBox[d][r][0].left = 0;
      continue;
    }
    const RoiMeasure m =
        MeasureRoi(data, v.liveMask[d][r], d, r, plane, v.defectBox[d][r], diffClean);
    if (m.code != RoiTestError::None) {
      v.isCamOK = false;
      effects.Record(
          QStringLiteral("REG RUN ERROR = %1, %2, %3").arg(v.camIndex).arg(d).arg(m.code));
      continue;
    }
    v.roiValue[d][r] = m.area;

    bool ng = false;
    int premin = 0;
    int premax = data.area[d][r];
    switch (func) {
      case RoiFunction::Spot:
        ng = m.area < data.sensitivity[d][r] || m.area > data.area[d][r];
        premin = data.sensitivity[d][r];
        break;
      case RoiFunction::BlackPoints:
      case RoiFunction::WhitePoints: ng = m.area > data.area[d][r]; break;
      case RoiFunction::Similarity:
        v.roiValue[d][r] = m.score;
        ng = m.score < data.sensitivity[d][r];
        premin = data.sensitivity[d][r];
        premax = -1;
        break;
      default: {  // Defect, and any function outside 0..6
        const int limit = p.enableDisplayDetail ? data.area[d][r] : p.minimumArea;
        ng = p.templateIsNg ? m.area < limit : m.area > limit;
        break;
      }
    }
    if (ng) {
      v.isCamOK = false;
      v.isRoiOK[d][r] = false;
    }
    if (report)
      effects.ShotResult(param_roi{v.camIndex, d, r, func, v.roiValue[d][r], premin, premax,
                                   ng ? 0 : (v.isCamOK ? 1 : 0)});
  }
}

void CammerRecong::RunTest(int d, int r) {
  if (!pView || d < 0 || d >= kMaxDetections) return;
  CameraViewData& v = *pView;
  const cv::Mat plane = gisColor ? FrameView(v.pGrayBuf) : TemplateView(pView, d, v.curTemplate);
  bool diffClean = false;
  if (v.pDiffImage && gImageLen > 0) {
    std::memset(v.pDiffImage, 0, size_t(gImageLen));
    diffClean = true;
  }
  if (!v.pEditData || r < 0 || r >= RoiCount(*v.pEditData, d)) return;
  const CammerSingleton& data = *v.pEditData;
  if (!IsBandFunction(data.func[d][r])) {
    // Nothing to preview: the value and boxes show 0.
    v.roiValue[d][r] = 0;
    v.defectBox[d][r][0].left = 0;
    if (v.requestRepaint) v.requestRepaint();
    return;
  }
  if (plane.empty()) return;
  const RoiMeasure m = MeasureRoi(data, v.editMask[d][r], d, r, plane, nullptr, diffClean);
  if (m.code != RoiTestError::None) return;
  v.roiValue[d][r] = m.area;
  v.isShowTest = true;
  if (v.requestRepaint) v.requestRepaint();
}
