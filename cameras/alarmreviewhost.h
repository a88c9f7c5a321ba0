#pragma once

#include <QDir>

// What the area page's alarm review needs of the main window beyond the
// camera views' host (cameras/cameraviewhost.h): the login, the reset of the
// run's results, the decision over all cameras and the result folders. The
// main window implements both interfaces; the area page finds this one on
// its views' host. GUI thread only.
class AlarmReviewHost {
 public:
  virtual ~AlarmReviewHost() = default;

  // The window's login (MoJuWizard::CheckPassword): 2 without asking when
  // password protection is off, else the logged-in level, asking for the
  // password first when nobody is logged in; 0 refuses.
  virtual int ReviewLogin() = 0;
  // Every camera and ROI result back to OK, delay countdowns cleared
  // (MoJuWizard::ResetRun).
  virtual void ResetRunResults() = 0;
  // Release or alarm for the detection evaluated last (MoJuWizard::CheckNG);
  // the alarm ends (the area page closes) when every camera passed.
  virtual void DecideDetection() = 0;
  // The folder of camera's stored result pictures of detection d: the OK
  // folder for ok, else the NG folder (MoJuWizard::alarmDir).
  virtual QDir ResultFolder(int camera, int d, bool ok) const = 0;
};
