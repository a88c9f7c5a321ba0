#pragma once

// OpenCV's own parallel loops beside the camera workers. With one camera
// the engine's OpenCV calls may spread over every core (OpenCV's default);
// with several cameras each camera's run already has a worker of its own,
// so OpenCV runs each call on the worker that makes it: a batch then uses
// one thread per camera, never a pool of OpenCV threads per camera on top.
// (OpenCV's thread pool is shared by the process: calls that find it busy
// queue for it, so a smaller shared pool would hold the workers back.)

// OpenCV threads per call for `cameras` cameras run side by side: 0 for
// OpenCV's default (every core), 1 for none beside the calling thread.
int OpenCvThreadsFor(int cameras);

// Sets OpenCV's thread count (cv::setNumThreads) for `cameras` cameras,
// unless it is in force already. OpenCV's count is process-wide: call it
// at start-up, before threads that use OpenCV run (the camera threads).
// Thread: GUI thread.
void UseOpenCvThreadsFor(int cameras);
