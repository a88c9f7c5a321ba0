#include "detection/enginethreads.h"

#include <opencv2/core/utility.hpp>

#include <glog/logging.h>

int OpenCvThreadsFor(int cameras) { return cameras > 1 ? 1 : 0; }

void UseOpenCvThreadsFor(int cameras) {
  const int wanted = OpenCvThreadsFor(cameras);
  // OpenCV reports its default as the number of cores it found.
  const int current = cv::getNumThreads();
  if (wanted == 0 ? current == cv::getNumberOfCPUs() : current == wanted) return;
  cv::setNumThreads(wanted == 0 ? -1 : wanted);
  LOG(INFO) << "OpenCV threads per call: " << cv::getNumThreads() << " (" << cameras << " camera(s))";
}
