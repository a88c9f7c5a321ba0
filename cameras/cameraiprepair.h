#pragma once

// Repairs the addresses of GigE cameras before discovery; returns the number
// of cameras it re-addressed (discovery then waits 6 s for them).
// Not built yet: the stand-in re-addresses nothing and returns 0.
// Thread: GUI thread, start-up.
int RepairAllCameraIP();
