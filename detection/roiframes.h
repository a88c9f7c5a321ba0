#pragma once

#include <opencv2/core.hpp>

class CammerSingleton;
class CameraViewData;
class WizardPara;

// Geometry helpers shared by training, position correction and the tests.

// Box of ROI r of detection d: x = left, y = top, width = right - left + 1,
// height = bottom - top + 1 of the image rectangle of the shape kind[d][r]
// selects (rect for RoiKind::Rect, circle for RoiKind::Circle, poly for any
// other value).
cv::Rect RoiBox(const CammerSingleton& data, int d, int r);

// True when box is non-empty and lies wholly inside the working image.
bool BoxInImage(const cv::Rect& box);

// ROIs in use in detection d of data: roiCount[d] clamped to 0..50.
int RoiCount(const CammerSingleton& data, int d);

// View of a frame or plane buffer: gImageH rows by gImageW columns, 8-bit
// single channel over the first gImageLen bytes, no copy. Empty for a null
// buffer or an unset geometry.
cv::Mat FrameView(unsigned char* buffer);

// View of template slot s of detection d of the view (as FrameView), the
// slot's frame allocated on first use (CameraViewData::TemplateSlot); empty
// when the slot is outside 0..gTempNum-1 (at least one slot) or its frame
// cannot be had.
cv::Mat TemplateView(CameraViewData* view, int d, int s);

// The plane the models learn and the tests read, as a view: a grey frame
// itself; a colour frame converted into view->pGrayBuf (grey when gisGrayHue
// is set, hue otherwise). Empty when a buffer is missing.
cv::Mat TestPlane(CameraViewData* view, unsigned char* frame);

// Settings the engine reads: gpWPara, or a record with its constructor
// values while none is installed (tests, tools).
const WizardPara& EngineSettings();

// Opening kernel size to use for a stored value: at least 1 (no opening)
// and at most 100, the largest the settings offer, whatever the database
// holds.
int SafeKernelSize(int k);
