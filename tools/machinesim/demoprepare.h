#pragma once

#include <QString>
#include <QStringList>

// Demo data made from the pictures of the simulated cameras, in the demo
// working directory:
// - per camera the defective part: its good picture fitted to the sensor
//   exactly as the camera simulator fits it, with a blob of defectSize pixels
//   across centred on (defectX, defectY) of the working image (dark, or bright
//   where the picture is dark there), written at the sensor's size beside the
//   good picture (DefectPictureName), so the simulator takes it unscaled;
// - per camera c and detection d (1 and 2) the template
//   "cammer<c><d>/template0.bmp" (camera numbered from 1): the working image of
//   the good picture, 8-bit grey, so that a good frame passes;
// - per camera the detection rows and one default area of detections 1 and 2
//   in the demo's PARAM.db (demoareas.h), so that the demo has areas to test.
// The working image is the centred workW x workH window of the sensor frame,
// as the monitor crops a 1280 x 960 sensor to 1120 x 840; the demo's cameras
// are mounted upside down and the driver mirrors them back (demo/cameras.md),
// so the window is upright. Colour cameras are skipped (the demo's are grey).
//
// Files are written beside their place and renamed in. A template already
// there is kept unless force is set: the demo's own templates (resampled or
// added by the operator) survive a rebuild. A camera whose picture is missing
// is reported and skipped (the simulator shows a test pattern then).
struct PrepareOptions {
  QString dir;                                      // demo working directory
  QString config = QStringLiteral("cameras.json");  // relative to dir unless absolute
  int workW = 1120;
  int workH = 840;
  int defectX = 75;  // centre of the blob in working-image pixels: the middle of
  int defectY = 75;  // the default area (50, 50)-(100, 100)
  int defectSize = 30;
  bool force = false;
};

// True when every file that had to be written was written; what was done
// and every problem go to *report, one line each.
bool PrepareDemo(const PrepareOptions& options, QStringList* report);
