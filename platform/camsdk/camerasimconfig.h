#pragma once

// The camera simulator's configuration and its JSON form (a pure codec: text
// in, record out). The format is described in platform/camsdk/README.md.

#include <string>
#include <vector>

enum class SimFamily { Mv, UEye };

struct SimPreset {
  int width = 0;
  int height = 0;
  int offsetX = -1;  // -1: centred on the sensor
  int offsetY = -1;
};

struct SimCameraConfig {
  SimFamily family = SimFamily::Mv;
  std::string serial;
  int width = 640;  // sensor size, pixels
  int height = 480;
  bool color = false;               // colour sensor
  std::vector<SimPreset> presets;   // MV preset resolutions in list order
  double fps = 25.0;                // frames per second; 0: frames only on the "step" command
  std::vector<std::string> frames;  // image files (absolute, or relative to baseDir)
  bool hold = false;                // true: always the first frame; false: cycle through them
  bool stamp = false;               // write the frame counter into the first byte of every frame
  bool upsideDown = false;          // the sensor sees its pictures turned upside down
  int openError = 0;                // non-zero: opening fails with this code
  int serialReadError = 0;          // non-zero: reading the serial fails with this code
  bool plugged = true;
  double autoExposureUs = 15600.0;  // exposure the automatic exposure settles on
  int autoGain = 100;               // gain the automatic exposure settles on
};

struct SimConfig {
  std::vector<SimCameraConfig> cameras;
  std::vector<int> order;                  // enumeration order: indexes into cameras
  std::string baseDir;                     // folder relative frame paths are resolved against
  std::string commandFile = "camsim.cmd";  // outside command channel ("" none)
  std::string version = "camsim 1.0 (simulated MV SDK)";
};

// Parses the configuration text. On failure returns false and says why in
// *error (the first problem found); *config is then unchanged.
bool ParseSimConfig(const std::string& json, const std::string& baseDir, SimConfig* config,
                    std::string* error);
