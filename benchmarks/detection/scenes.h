#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

// Procedural scenes of the quality harness: moulded and machined surfaces
// that photographs do not cover, drawn by the harness itself at any size,
// noise-free, grey levels within about 40..220 so that gain changes and the
// band functions keep their headroom. Patterns are in pixel units (the same
// period at every frame size). Thread: any.
namespace quality {

// "hatching" (crossed lines at +-45 degrees, period 9 px), "tiles" (26 px
// tiles of their own brightness, 3 px joints), "perforated" (holes of 7 px on
// a staggered 15 px grid), "grooves" (sinusoidal grooves along x, period
// 11 px), "stripes" (soft-edged bands along y, period 40 px), "texture"
// (fine grain of about one pixel), "smooth" (broad shading, no fine detail).
const std::vector<std::string>& ProceduralSceneNames();
bool IsProceduralScene(const std::string& name);

// The scene drawn at size (8-bit grey); empty for an unknown name. seed
// varies the random parts (tile levels, grain, shading).
cv::Mat DrawScene(const std::string& name, cv::Size size, unsigned seed = 1);

}  // namespace quality
