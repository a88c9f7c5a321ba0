#include "detection/enginethreads.h"

#include <opencv2/core/utility.hpp>

#include <glog/logging.h>

#include <algorithm>

int OpenCvThreadsFor(int cameras, int cores) { return cameras > 1 ? 1 : std::clamp(cores, 1, 2); }

void UseOpenCvThreadsFor(int cameras) {
  const int wanted = OpenCvThreadsFor(cameras, cv::getNumberOfCPUs());
  if (cv::getNumThreads() == wanted) return;
  cv::setNumThreads(wanted);
  LOG(INFO) << "OpenCV threads per call: " << cv::getNumThreads() << " (" << cameras
            << " camera(s))";
}
