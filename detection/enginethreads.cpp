#include "detection/enginethreads.h"

#include <opencv2/core/utility.hpp>

#include <glog/logging.h>

#include <algorithm>

int OpenCvThreadsFor(int cameras, int cores) { return cameras > 1 ? 1 : std::clamp(cores, 1, 2); }

void UseOpenCvThreadsFor(int cameras) {
#if defined(__SANITIZE_THREAD__)
  // The ThreadSanitizer build keeps OpenCV's loops on the calling thread
  // (platform/sanitizer/opencvserial.cpp): TBB hands memory between its
  // workers in ways ThreadSanitizer cannot see.
  const int wanted = 1;
#else
  const int wanted = OpenCvThreadsFor(cameras, cv::getNumberOfCPUs());
#endif
  if (cv::getNumThreads() == wanted) return;
  cv::setNumThreads(wanted);
  LOG(INFO) << "OpenCV threads per call: " << cv::getNumThreads() << " (" << cameras
            << " camera(s))";
}
