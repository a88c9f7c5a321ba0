#pragma once

#include <QString>
#include <QtGlobal>

class CameraViewData;

// Result images of a camera view: the frame the tests looked at with the
// verdict, every ROI outline, the defect boxes of failed ROIs and each ROI's
// value, put into the view's slot of the image queue (gpFailImage, see
// core/savefailimage.h); and the caption that an NG image held for the
// operator gets when the alarm ends. All coordinates are image pixels of the
// working image (gImageW x gImageH); images are QImage::Format_RGB32 with
// packed rows (4 * gImageLen bytes).
//
// The camera view calls them from its slots:
//   void CammerWidget::SaveFailImage(int d, int kind) {
//     SaveResultImage(*this, d, kind, pWin && pWin->IsSafetyDoorShot(), pDisplayRGBA);
//   }
//   void CammerWidget::UpdateFailImage(int d, int kind) {
//     if (pWin) CaptionResultImage(camIndex, d, kind, pWin->ResultImageState(camIndex, d));
//   }
//
// Thread: GUI thread. The slots are shared with the image-saving thread and
// are read and written only under pMutexSaveFail; the painting itself
// happens outside the lock. The flags (gisSaveFail) are never touched here.

// Baseline of the verdict line: 70 on a small screen (gShowW below 1025), else 80.
int ResultVerdictBaseline();

// Label of one ROI (number from 1) on the result image. The limit is
// minimumArea for a Defect ROI while displayDetail is off; otherwise by
// function: Similarity its sensitivity (minimum score), Spot
// "sensitivity--area" (minimum and maximum area), any other its area. With
// at most 10 ROIs in the detection the label is "number: limit / value ",
// with 11 or more "number: value".
QString ResultRoiLabel(int number, int func, int sensitivity, int area, int value, int roiCount,
                       bool displayDetail, int minimumArea);

// Renders the result image of detection d of view into display (the view's
// display buffer, 4 * gImageLen bytes): the detection frame (copied in
// colour mode, grey expanded to 32-bit otherwise), the verdict "OK" in green
// when ok, else "NG" in red, with "Safety door trigger detection" (entry 265)
// below it when safetyDoorShot, then each ROI of the live block: its outline
// (green when its isRoiOK flag is set, else red with its defect boxes) and
// its label just above its anchor. Settings read: WizardPara::
// enableDisplayDetail and minimumArea (off and 0 without gpWPara). False,
// with nothing drawn, when the view lacks its detection frame or live block,
// display is null or d is out of range.
bool RenderResultImage(const CameraViewData& view, int d, bool ok, bool safetyDoorShot,
                       uchar* display);

// CammerWidget::SaveFailImage(d, kind): renders as above with ok = (kind ==
// 1) and copies the image into gpFailImage[view.camIndex][d][kind] under
// pMutexSaveFail (kind 0 NG slot, 1 OK slot). False when nothing was stored
// (no rendering, or the slot does not exist: logged).
bool SaveResultImage(const CameraViewData& view, int d, int kind, bool safetyDoorShot,
                     uchar* display);

// Caption of a held result image and the next image state (ImageState
// values of the main window):
//   4 ReleasedNoDetect    -> "Alarm method:" + "Don't Detect This"   -> 9 SaveNg
//   5 ReleasedAddTemplate -> "Alarm method:" + "Add As Template"     -> 9 SaveNg
//   6 ReleasedToMould     -> "Alarm method:" + "Re-detect switch to mold detection" -> 9
//   7 ReChecking          -> "Alarm method:" + "Re-detected"         -> 8 ReCheckOk
//   8 ReCheckOk           -> "OK Image Re-detect"                    -> 10 SaveNgAndOk
//   any other             -> no caption, state unchanged
// Entries are gaLanStr entries (-1 for none).
struct ResultCaption {
  int prefixEntry = -1;
  int methodEntry = -1;
  int nextState = 0;
};
ResultCaption CaptionForState(int state);
// "%1%2" of the caption's texts in the language in force; empty for none.
QString CaptionText(const ResultCaption& caption);

// CammerWidget::UpdateFailImage(d, slot): writes the caption of imageState
// (the window's state of the view's result image, CameraViewHost::
// ResultImageState(camera, d)) in red on the image held in
// gpFailImage[camera][d][slot], baseline at (55, ResultVerdictBaseline()),
// and moves imageState on as CaptionForState says. The state moves even
// when the slot does not exist (logged), so the alarm's images are still
// queued. True when an image was captioned.
bool CaptionResultImage(int camera, int d, int slot, int& imageState);
