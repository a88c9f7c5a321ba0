#include "core/factorysettings.h"

// Factory values of a new installation. Every value lies inside the range the
// settings load enforces and inside the range of the settings dialog's box,
// so a first start loads them unchanged. Spare positions are all 0.
namespace FactorySettings {

std::vector<std::pair<QString, QString>> SettingsRows() {
  auto row = [](const char* name, const char* value) {
    return std::pair<QString, QString>(QString::fromLatin1(name), QString::fromUtf8(value));
  };
  return {
      // Product and mould detection 1.0 s after their trigger: the mould is
      // fully open and the part has settled; the other six for the
      // multi-detection mode.
      row("trigInDelay", "10 10 10 10 10 10 10 10"),
      // Cameras 0..3: exposure 30 ms, sharpness 0, contrast 100, gain 32
      // (the middle of the gain range).
      row("exposeTime", "30 30 30 30"),
      row("sharp", "0 0 0 0"),
      row("contrast", "100 100 100 100"),
      row("adjustPlus", "32 32 32 32"),
      // Standard machine, left mould, no auto exposure or shading, no OK
      // record; black-point, white-point and similarity functions hidden.
      row("numFailDetect", "0 0 0 0 0 0 0 0"),
      row("numAllDetect", "100 100 100 100 100 100 100 100"),  // gamma 100 (neutral)
      // Password protection off until the installer sets a user password.
      row("isPswUsed", "0"),
      row("password", ""),
      // Fully automatic machine; product detection on; separate area
      // parameters; position correction off (-1) until a positioning area is
      // drawn; stop leaves clamping free; alarm sound on; no pre-cut; no
      // automatic re-check (a missed defect costs a mould); 100 OK images kept;
      // no automatic area generation.
      row("system1", "0 1 0 -1 0 1 0 0 100 0"),
      // No ejector cut on clamp; 10 templates; minimum spot 3; 200 NG images;
      // ejector and clamp pulses 1.0 s; NG raises the alarm; no clamp or ejector
      // windows; passwords guard skipping, adding templates and ignoring alarm
      // points (they apply once protection is on); English; output bit 3 free;
      // match margin 200 px; screen saver 10 min; capture speed 12; no-input
      // warning after 60 s.
      row("system2", "0 10 3 200 10 10 0 0 0 1 1 1 1 0 200 10 12 60"),
      // Input 3 free; alarm actions without opening the door; difference x2;
      // defect, spot and ignore areas selectable, no manual positioning edit;
      // common minimum size and area; logout after 300 s; safety door does not
      // trigger.
      row("system3", "0 0 2 1 1 1 0 0 300 0 0"),
      // No template auto update; address 192.168.1.100/24, gateway .1; minimum
      // defect size 3 px (the opening kernel), alarm area 10 px: a defect of
      // 5 x 5 pixels (25 px after the opening) alarms, while noise that survives
      // the 3 x 3 opening on a good frame stays far below it.
      row("system4", "0 192 168 1 100 255 255 255 0 192 168 1 1 3 10"),
      // Cameras 4, 5 as above; inhibit outputs (no OK/NG pulses); no rotation.
      row("system5", "30 30 32 32 0 0 100 100 0 0 0 0"),
      row("system6", "30 30 32 32 0 0 100 100 0 0 0 0"),
      // IO board on port 0; grey pipeline (colour off, so its channel choice is
      // unused); no manual trigger
      // buttons; output 2 (alarm) inverted; sensor crop allowed; factory block
      // hidden; templates show the good state; volume 70; no live areas, no
      // cavity numbers; area-group outputs 4..7 inverted (as the plan derives
      // them while product NGs raise the alarm), output 8 as is; a lost camera
      // shows the non-modal box and is restarted.
      row("system7", "0 0 0 0 0 0 1 0 0 0 0 70 0 0 1 1 1 1 0 1"),
      // Multi-detection: 2 detections; trigger rows 1..8 on custom inputs 1..8;
      // each trigger cuts all later outputs; no ejector window.
      row("system8", "2 0 1 2 3 4 5 6 7 0 0 0 0 0 0 0 0 0 0 0"),
      // Multi-detection: both detections on trigger row 1, the rest unused.
      row("system9", "0 0 -1 -1 -1 -1 -1 -1 0 0 0 0 0 0 0 0 0 0 0 0"),
      // Multi-detection functions: input 1 mould open, input 3 ejector back,
      // inputs 4..9 core pulls A..C in/out; outputs 1, 2 clamp and ejector
      // permits, outputs 4..9 core pulls A..C in/out.
      row("system10", "0 3 10 11 12 13 14 15 0 1 2 3 4 5 6 7 0 0 0 0"),
      // Platform link off; whole-screen video at 20 frames/s (index 3); no NG
      // video or technician notice; 6 cavities, quantity 1, batch 10000.
      row("CntNet", "0 1 3 0 0 6 1 10000"),
      row("CntNet_UseName", "null"),  // no network card chosen for the link
      row("CntNet_MsgTechName", ""),
      row("CntNet_MsgTechNum", ""),
      row("CntNet_ProName", ""),
      row("CntNet_Operator", ""),
  };
}

}  // namespace FactorySettings
