#pragma once

// Lost-camera handling (the inspection cycle and the serial check call it).
// Thread: GUI thread.
//
// Not built yet: both operations are seams. CameraCheck logs the first
// report of each camera and declares nothing (gisLost stays clear, the
// cameras stay open); CameraRestart does nothing. The contract they are to
// meet is stated with each.

// Declares the camera with that index lost: the cycle holds with clamping
// forbidden, the operator is told and every camera is closed until the
// recovery has reopened them all. Nothing while gisLost is already set or no
// camera SDK is in use.
void CameraCheck(int camera);
// Tries to reopen every camera (every 3 s while gisLost is set).
void CameraRestart();
