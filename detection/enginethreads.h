#pragma once

// OpenCV's own parallel loops beside the camera workers. OpenCV's thread
// pool is shared by the process: a call that finds it busy waits for it,
// and a call split over many threads waits for the slowest of them. So
// with several cameras each camera's run, which has a thread of its own
// (a camera worker or the GUI thread), runs its OpenCV calls on that
// thread alone; with one camera a call is split over two threads, which
// gives most of what splitting gives the engine's short calls without the
// tail of a split over every core (measured by the cycle benchmark on a
// shared 15-core machine: all cores 12 ms median and 108 ms 99th
// percentile for a run that takes 2.2 / 2.7 ms on two threads).

// OpenCV threads per call for `cameras` cameras run side by side on
// `cores` cores: 2 (1 on a single core) for one camera, 1 for several.
int OpenCvThreadsFor(int cameras, int cores);

// Sets OpenCV's thread count (cv::setNumThreads) for `cameras` cameras,
// unless it is in force already, and logs it (the ThreadSanitizer build
// sets 1: OpenCV's loops on the calling thread). OpenCV's count is
// process-wide: call it at start-up, before threads that use OpenCV run
// (the camera threads).
// Thread: GUI thread.
void UseOpenCvThreadsFor(int cameras);
