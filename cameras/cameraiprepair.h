#pragma once

// Repairs the addresses of GigE cameras before discovery; returns the number
// of cameras it re-addressed (discovery then waits 6 s for them).
// Thread: GUI thread, start-up.
int RepairAllCameraIP();
