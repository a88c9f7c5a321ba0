#include "cameras/cameraiprepair.h"

// Stand-in until the GigE address repair is built: re-addresses nothing.
int RepairAllCameraIP() { return 0; }
