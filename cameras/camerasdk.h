#pragma once

#include "core/globals.h"

// The camera SDK in use (value of gCameraID), chosen once by camera
// discovery: None runs the monitor without cameras.
enum class CameraSdk : int { None = 0, UEye = 5, Mv = 6 };

inline CameraSdk CurrentCameraSdk() {
  switch (gCameraID) {
    case static_cast<int>(CameraSdk::UEye): return CameraSdk::UEye;
    case static_cast<int>(CameraSdk::Mv): return CameraSdk::Mv;
    default: return CameraSdk::None;
  }
}
