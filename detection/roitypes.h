#pragma once

#include <QtGlobal>

// Detection function of an ROI, the value of CammerSingleton::func.
namespace RoiFunction {
enum Type : qint32 {
  Defect = 0,       // grey difference against the trained templates
  Spot = 1,         // area of the pixels of a grey band
  IgnoreArea = 2,   // no test; its pixels are left out of every test of the detection
  Position = 3,     // no test; the area of the detection's position model
  BlackPoints = 4,  // area of the pixels from 0 to a grey level
  WhitePoints = 5,  // area of the pixels from a grey level to 255
  Similarity = 6,   // feature similarity score
};
}  // namespace RoiFunction

// Which shape of an ROI slot is in force, the value of CammerSingleton::kind
// (the numbers of the area page's drawing tools).
namespace RoiKind {
enum Type : qint32 {
  Rect = 1,
  Polygon = 2,
  Circle = 4,
};
}  // namespace RoiKind
