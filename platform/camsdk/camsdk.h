#pragma once

// The camera SDK sides in force. The camera code reaches both SDK families
// only through CameraSdks::Mv() and CameraSdks::UEye().
//
// Sides: this build carries the simulated side (the camera simulator,
// configured from the JSON file named by MOULD_CAMERA_SIM; without it no
// camera is attached). A side wrapping the vendor libraries would implement
// mvsdk::MvSdk and ueyesdk::UEyeSdk over them and be installed here at
// start-up; MOULD_CAMERA_SDK names the side ("simulated", the default).
//
// Thread: Install and Reset on the GUI thread before any camera runs; Mv()
// and UEye() from any thread afterwards.

#include "platform/camsdk/mvsdk.h"
#include "platform/camsdk/ueyesdk.h"

namespace CameraSdks {

// The side in force; on first use the side the environment names is made.
mvsdk::MvSdk& Mv();
ueyesdk::UEyeSdk& UEye();

// Makes the side the environment names (start-up), replacing any installed one.
void InstallFromEnvironment();
// Installs a side owned by the caller (tests, benchmarks); it must outlive its use.
void Install(mvsdk::MvSdk* mv, ueyesdk::UEyeSdk* ueye);
// Forgets the installed side; the next use makes the environment's side again.
void Reset();

}  // namespace CameraSdks
