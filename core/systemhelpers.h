#pragma once

// System helpers of the settings dialog (data export, program update, the
// reboot and the exit buttons). Every outward action goes through the
// host-actions layer as an argument list.
// Thread: GUI thread.

// Mounts the USB stick on "/opt": "umount /opt" (its outcome ignored), then
// the stick's first partition as sdb1, else as sdc1, each "mount -t vfat -o
// nosuid,nodev,noexec <partition> /opt" (export and update only copy files
// from the stick). A mount succeeds when it could be run, ended normally and
// exited with 0. Returns 1 when either mount succeeded, else 0; the caller
// decides what to tell the operator.
int FindU();

// Waits 1 s; called before a reboot or power-off.
void StopWTD();

// Waits 1 s, then ends the process with status: every event loop is left,
// so the worker threads end as at any other end of the monitor and main
// returns status.
void Exit(int status);
