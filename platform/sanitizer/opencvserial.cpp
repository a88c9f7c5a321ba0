// Linked into every executable of the ThreadSanitizer build only
// (MOULD_SANITIZE=thread, top-level CMakeLists.txt): OpenCV runs its loops on
// the calling thread. Its TBB workers hand memory back and forth through
// TBB's own synchronisation, which ThreadSanitizer cannot see, so their
// reports would bury the ones that matter. The monitor's own threads are
// unchanged.
#include <opencv2/core.hpp>

namespace {
[[maybe_unused]] const bool kOpenCvSerial = [] {
  cv::setNumThreads(0);
  return true;
}();
}  // namespace
