#pragma once

// Camera identity: which physical camera a logical position (0..7) opens,
// and the serial numbers that bind them ("SN.db", table sysparam, rows
// "serialNB0".."serialNB7", through the connection "dbT"; mirrored in
// gSerialNB). A stored serial of 9 to 99 characters binds; anything else
// ("0") leaves the position to the camera at its own enumeration index.
// Thread: GUI thread.

// MV: opens the camera for position p into *handle. A bound serial (more than
// 8 characters) is searched among the enumerated cameras (gCList, the first
// gFindCamera) and its open recorded as "Mind Open <p+1> = <serial>";
// otherwise the camera at enumeration index p opens. Returns CameraInit's
// code, or -1 when no enumerated camera carries the bound serial.
int OpenMvCameraForPosition(int p, int* handle);

// uEye: opens the camera for position p into *handle. A bound serial of 9
// to 19 characters is searched over device ids 1..n (each camera opened,
// compared and released when it is another one); otherwise device id p + 1
// opens. True when a camera is open.
bool OpenUEyeCameraForPosition(int p, int* handle);

// Rebinds the serial numbers: every slot of gSerialNB becomes "0"; with
// clear 0, the serial of the camera now in view i (i below numCamera) goes
// into slot gCamNO[i]. Then each row "serialNB%1" of "SN.db" is updated
// (bound values) and, for slots below numCamera, "Save SN <k+1>: <serial>"
// is recorded. A missing or closed "SN.db" connection is logged and the rows
// stay as they were.
void SaveSN(int clear);

// The serial check after a camera restart (the comparison of the main
// window's ChecSN slot): with the MV SDK and cameras in use, every view i
// below numCamera whose slot i is bound (more than 8 characters) reads its
// camera's serial; a failed read or another serial is recorded as
// "Mind = <rc>, Exchange <stored> - <read>". Returns the highest such view,
// -1 when all match (or there is nothing to check).
int FindExchangedCamera();
