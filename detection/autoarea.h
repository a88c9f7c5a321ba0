#pragma once

class CameraViewData;

// Lowest sensitivity the automatic area gets. Two templates of a real camera
// differ by noise everywhere, so the difference's mean over the differing
// pixels comes out at a few grey levels and a fifth of it at 1: a defect ROI
// of sensitivity 1 trained on one template alarms on most good frames
// (camera noise of sigma 3), 8 already passes noise of sigma 6, and up to 15
// a 5 x 5 defect of clear contrast is found as well as with 3.
constexpr int kAutoAreaMinSensitivity = 12;

// Automatic area generation: proposes one Defect ROI for detection d of the
// view's edit block where template slot 0 of detection 0 (the mould with the
// part) differs from template slot 0 of detection 1 (the empty mould),
// whatever d is. The difference of the two planes (grey, or in colour mode
// the grey or hue plane as training uses it) is truncated at 50, cleaned by a
// 3 x 3 opening, a 30 x 30 elliptic closing and opening and grown by a
// 50 x 50 elliptic dilation; the convex hull of all remaining contours,
// simplified to within 10 pixels, becomes a polygon (image pixels) stored as
// ROI 0 of d: kind Polygon, selected, function Defect, minWH = minimumSize,
// area = minimumArea, sensitivity a fifth of the mean difference of the
// differing pixels inside the polygon's bounding rectangle, at least
// kAutoAreaMinSensitivity. editMask[d][0]
// receives its mask and roiCount[d] becomes 1; the area is the selected one
// (its selected flag set and selROI 0), so that a touch on it drags it and
// the parameter panel shows it. Nothing is saved or trained: the area
// page's commit does that.
//
// The main window's MoJuWizard::AutogenerationRegion(d) calls it for the
// shown camera's holder and, when it returns true, sets drawTool to None and
// repaints. Returns false, changing nothing, when the templates are missing,
// when no difference survives the morphology, or when detection d of the edit
// block already holds an ROI (the callers offer the generation only then).
// Thread: GUI thread (writes the edit block, the edit masks and, in colour
// mode, the scratch plane pGrayBuf).
bool AutogenerationRegion(CameraViewData& view, int d);
