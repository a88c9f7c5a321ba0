#pragma once

// State enumerations of the main window (MoJuWizard), stored in its int
// fields; declared below the window so that the screens it holds can read
// the states it hands them.
namespace RunState {
enum Value : int { Detecting = 1, Resampling = 2, Stopped = 3 };
}
namespace DisplayState {
enum Value : int { Live = 0, Result = 1, Alarm = 2, AreaEdit = 3 };
}
namespace UserLevel {
enum Value : int { Unlogged = 0, Primary = 1, Advanced = 2 };
}
// What fired the current shot; machine input i (0..8) is reported as i + 1.
namespace TrigSource {
enum Value : int { ManualMould = -2, ManualProduct = -1, None = 0 };
}
// What the camera views show (the value of gSource): -1 the running screen,
// else the picture source chosen on the area page.
namespace PictureSource {
enum Value : int {
  None = -1,
  Template = 0,
  LiveImage = 1,
  RecentNg = 2,
  OkRecord = 3,
  NgRecord = 4
};
}
// ROI drawing tool (the numbers of RoiKind).
namespace DrawTool {
enum Value : int { None = 0, Rect = 1, Polygon = 2, Circle = 4 };
}
// Fate of a cycle's result image, per camera and detection.
namespace ImageState {
enum Value : int {
  None = 0,
  Pending = 1,              // armed at the trigger
  SaveOk = 2,               // OK image to be queued for the OK folder
  NgHeld = 3,               // NG image held until the operator resolves the alarm
  ReleasedNoDetect = 4,     // "Don't Detect This"
  ReleasedAddTemplate = 5,  // "Add As Template"
  ReleasedToMould = 6,      // re-detection switched to the mould detection
  ReChecking = 7,
  ReCheckOk = 8,
  SaveNg = 9,
  SaveNgAndOk = 10,
};
}
