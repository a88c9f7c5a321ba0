#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <sys/resource.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "cameras/cameradevice.h"
#include "cameras/cameraframebuffers.h"
#include "core/oprecord.h"
#include "platform/camsdk/camerasim.h"
#include "tests/support/tempworkdir.h"

// One camera position as the camera view will hold it: its buffers, its open
// and disconnect flags and its driver.
struct TestCamera {
  explicit TestCamera(int index) : device(index) {}
  CameraFrameBuffers buffers;
  bool openFlag = false;
  std::atomic<bool> disconnected{false};
  CameraDevice device;
};

// A camera test's world: a working directory made from the factory data
// (records go to its RECORD.db, SN.db is open as "dbT"), fresh settings
// records, the process globals of the camera code reset, and a camera
// simulator installed as the SDK side.
class CameraFixture {
 public:
  CameraFixture();
  ~CameraFixture();

  // Loads the simulator configuration (frame paths relative to the working
  // directory); false on a configuration error.
  bool load(const QString& json);
  // CheckCameraID, then the geometry the main window derives from it.
  void discover();
  // Sets the discovery results directly (skips the uEye settle time).
  void useSdk(int sdk, int found, int width, int height);
  // Derives gImageLen and gColorLen from gImageW, gImageH and gisColor.
  static void deriveGeometry();

  // A camera position with buffers at the working geometry, not yet opened.
  TestCamera* camera(int index);
  // Opens and starts position index; true when the camera opened.
  bool openAndStart(int index);

  // Waits until camera index has a new frame and takes it (clears the flag).
  bool takeFrame(int index, std::vector<unsigned char>* frame, int timeoutMs = 5000);
  static bool frameWaiting(int index);

  // The simulator's calls that addressed camera, as "function(args)".
  QStringList callsOf(int camera) const;
  // Operation record entries written since the fixture was made, in order.
  QStringList records() const;
  // Value of row "serialNB<k>" of SN.db.
  QString snRow(int k) const;
  // Writes an image into the working directory; returns its path.
  QString writeImage(const QString& name, const cv::Mat& image) const;

  TempWorkDir wd;
  OperationRecord record;
  CameraSimulator sim;
  std::vector<std::unique_ptr<TestCamera>> cameras;
};

// A picture of noise (reproducible from seed): every crop, flip or shift shows.
cv::Mat NoiseImage(int width, int height, bool colour, int seed);

// A test function that limits the address space runs again, alone, in a
// child process of the test binary, so that the limit measures a fresh
// process and leaves the other test functions alone:
//   if (!InMemoryLimitedChild()) { RunInMemoryLimitedChild(this, 60000); return; }
// True in that child run.
bool InMemoryLimitedChild();
// Runs the current test function of test in the child and waits up to
// timeoutMs; fails the current test unless the child exits normally with
// code 0 and reports the function passed. Skipped in the ThreadSanitizer
// build (its shadow memory needs the address space the limit takes away).
void RunInMemoryLimitedChild(const QObject* test, int timeoutMs);
// Limits the address space of this process to what it uses now plus
// extraBytes; *previous (when given) gets the limit in force before. False
// when the limit could not be read or set.
bool LimitAddressSpace(std::uint64_t extraBytes, rlimit* previous = nullptr);
