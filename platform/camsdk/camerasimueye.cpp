// The camera simulator's uEye SDK side and its capture thread.

#include <algorithm>
#include <cstring>
#include <new>

#include <glog/logging.h>

#include "platform/camsdk/camerasim.h"
#include "platform/camsdk/camerasimargs.h"

using namespace ueyesdk;

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer's dynamic annotations (its runtime provides them).
extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char* file, int line);
#endif

namespace {

// The camera writes into the application's image memory as its DMA does:
// unsynchronised, while the application may be reading it (the SDK gives
// it no lock over that memory). ThreadSanitizer builds are told not to
// track these writes, so that the application's own accesses to the frames
// stay checked without reporting the camera's.
struct CameraDmaWrites {
#if defined(__SANITIZE_THREAD__)
  // Ignoring lasts for the lifetime of the object, so one local variable covers every write after
  // it up to the end of its scope.
  CameraDmaWrites() { AnnotateIgnoreWritesBegin(__FILE__, __LINE__); }
  ~CameraDmaWrites() { AnnotateIgnoreWritesEnd(__FILE__, __LINE__); }
#endif
};

}  // namespace
using camsim::Args;
using camsim::CopyText;
using camsim::Hex;

// Supplies the uEye return codes for the lookup in ueye_. Callers take a null result as failure
// and pass *rc on to the application.
CameraSimulator::UEyeSession* CameraSimulator::findUEye(int handle, int* rc) {
  return findSession(ueye_, handle, kIsInvalidHandle, kIsNotConnected, kIsSuccess, rc);
}

// Logs before the handle is judged, so refused calls show up in the log too, with camera -1 when
// the handle is unknown. The callers here already hold mutex_, which guards ueye_.
CameraSimulator::UEyeSession* CameraSimulator::ueyeCall(const char* function, int handle,
                                                        const std::string& args, int* rc) {
  auto it = ueye_.find(handle);
  logCall(function, it == ueye_.end() ? -1 : it->second.camera, args);
  return findUEye(handle, rc);
}

int CameraSimulator::is_GetNumberOfCameras(int* count) {
  std::lock_guard<std::mutex> lock(mutex_);
  logCall("is_GetNumberOfCameras", -1, "");
  *count = static_cast<int>(enumerated(SimFamily::UEye).size());
  return kIsSuccess;
}

// *handle is read first as the request and overwritten only on success. A request of 0 takes the
// first listed camera that is not open; 0x8002 loses its flag bit, leaving 2, which picks list[1].
// An id beyond the list leaves camera at -1 and fails.
int CameraSimulator::is_InitCamera(int* handle, void* /*window*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int requested = *handle;
  const int deviceId = requested & ~kIsUseDeviceId;
  const std::vector<int> list = enumerated(SimFamily::UEye);
  int camera = -1;
  if (deviceId == 0) {
    for (int i : list)
      if (cameras_[i].openHandle == 0) {
        camera = i;
        break;
      }
  } else if (deviceId <= static_cast<int>(list.size())) {
    camera = list[deviceId - 1];
  }
  logCall("is_InitCamera", camera, Args(Hex{static_cast<unsigned>(requested)}));
  if (camera < 0) return kIsNoSuccess;
  Camera& cam = cameras_[camera];
  // The configured error comes before the check for an open camera, so it is returned whether or
  // not the camera is in use.
  if (cam.cfg.openError != 0) return cam.cfg.openError;
  // Matters for requests by device id; the search for a free camera has already passed over open
  // ones.
  if (cam.openHandle != 0) return kIsNoSuccess;
  UEyeSession s;
  s.camera = camera;
  s.colorMode = cam.cfg.color ? 0 : kIsColorModeMono8;
  // The area of interest starts as the whole sensor, so capture works without a call to is_AOI.
  s.aoiWidth = cam.cfg.width;
  s.aoiHeight = cam.cfg.height;
  const int h = nextHandle_++;
  ueye_[h] = std::move(s);
  cam.openHandle = h;
  *handle = h;
  return kIsSuccess;
}

int CameraSimulator::is_ExitCamera(int handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Searched directly, not through findUEye, so that a session can be closed without its
  // connection being judged first.
  auto it = ueye_.find(handle);
  logCall("is_ExitCamera", it == ueye_.end() ? -1 : it->second.camera, "");
  if (it == ueye_.end()) return kIsInvalidHandle;
  Camera& cam = cameras_[it->second.camera];
  // The camera is released only if it still belongs to this handle; otherwise closing an old
  // session would free a camera that another one holds.
  if (cam.openHandle == handle) cam.openHandle = 0;
  ueye_.erase(it);  // frees the session's image memories
  return kIsSuccess;
}

// Common frame of the simple operations: lock, log, find the session, then run apply on it and
// return its code. Without a session, apply does not run. It runs with mutex_ held, so it must not
// call another public operation, which would lock the mutex again.
template <typename Apply>
int CameraSimulator::ueyeSet(const char* function, int handle, const std::string& args,
                             Apply apply) {
  std::lock_guard<std::mutex> lock(mutex_);
  int rc;
  UEyeSession* s = ueyeCall(function, handle, args, &rc);
  return s ? apply(s) : rc;
}

namespace {

// Accepts a setting that the simulator logs but does not model. The void* parameter lets it stand
// in as an apply function, since a session pointer converts to it.
int Done(void*) { return kIsSuccess; }

// The memory memId of the session, null when there is none (or, with
// memory given, when it is not that memory).
template <typename Memories>
typename Memories::mapped_type* MemoryOf(Memories& memories, int memId, const char* memory) {
  auto it = memories.find(memId);
  if (it == memories.end()) return nullptr;
  // Id and address must agree, so a stale pointer paired with a live id is refused.
  if (memory && reinterpret_cast<const char*>(it->second.data.get()) != memory) return nullptr;
  return &it->second;
}

}  // namespace

int CameraSimulator::is_GetSensorInfo(int handle, UEyeSensorInfo* info) {
  return ueyeSet("is_GetSensorInfo", handle, "", [&](UEyeSession* s) {
    const SimCameraConfig& c = cameras_[s->camera].cfg;
    UEyeSensorInfo out{};
    // A 1280 x 1024 camera is named "SIM-1280x1024".
    CopyText(out.sensorName, kIsTextLen,
             "SIM-" + std::to_string(c.width) + "x" + std::to_string(c.height));
    out.isColor = c.color ? 1 : 0;
    out.maxWidth = static_cast<unsigned>(c.width);
    out.maxHeight = static_cast<unsigned>(c.height);
    *info = out;
    return kIsSuccess;
  });
}

int CameraSimulator::is_GetCameraInfo(int handle, UEyeCameraInfo* info) {
  return ueyeSet("is_GetCameraInfo", handle, "", [&](UEyeSession* s) {
    const SimCameraConfig& c = cameras_[s->camera].cfg;
    // The configured read failure returns before *info is touched.
    if (c.serialReadError != 0) return c.serialReadError;
    UEyeCameraInfo out{};
    CopyText(out.serialNumber, kIsTextLen, c.serial);
    CopyText(out.id, kIsTextLen, "SIM-UEYE");
    *info = out;
    return kIsSuccess;
  });
}

// Reports what the sensor delivers, not the mode set by is_SetColorMode: a colour camera answers
// 32 bits and mode 0 even after it was switched to grey.
int CameraSimulator::is_GetColorDepth(int handle, int* bitsPerPixel, int* colorMode) {
  return ueyeSet("is_GetColorDepth", handle, "", [&](UEyeSession* s) {
    const bool color = cameras_[s->camera].cfg.color;
    *bitsPerPixel = color ? 32 : 8;
    *colorMode = color ? 0 : kIsColorModeMono8;
    return kIsSuccess;
  });
}

int CameraSimulator::is_SetColorMode(int handle, int mode) {
  return ueyeSet("is_SetColorMode", handle, Args(mode), [&](UEyeSession* s) {
    // This side writes 8-bit grey frames only.
    if (mode != kIsColorModeMono8) return kIsInvalidParameter;
    s->colorMode = mode;
    return kIsSuccess;
  });
}

int CameraSimulator::is_AllocImageMem(int handle, int width, int height, int bitsPerPixel,
                                      char** memory, int* memId) {
  std::lock_guard<std::mutex> lock(mutex_);
  int rc;
  UEyeSession* s = ueyeCall("is_AllocImageMem", handle, Args(width, height, bitsPerPixel), &rc);
  if (!s) return rc;
  // The upper bound keeps a memory at 8192 * 8192 bytes (64 MiB) or less, and keeps the pitch
  // arithmetic far from overflow.
  if (bitsPerPixel != 8 || width <= 0 || height <= 0 || width > 8192 || height > 8192)
    return kIsInvalidParameter;
  UEyeMemory m;
  m.width = width;
  m.height = height;
  // Rounds the row up to the next multiple of kIsPitchAlign: width 1280 stays 1280, while 1281
  // gives 1284 / 4 * 4 = 1284.
  m.pitch = (width + kIsPitchAlign - 1) / kIsPitchAlign * kIsPitchAlign;
  const std::size_t bytes = std::size_t(m.pitch) * std::size_t(height);
  // The nothrow form gives null on failure, so that exhaustion reaches the application as a return
  // code and not as an exception.
  m.data.reset(new (std::nothrow) unsigned char[bytes]);
  if (!m.data) {
    LOG(INFO) << "camera simulator: no memory for a " << width << " x " << height << " uEye image ("
              << bytes << " bytes)";
    return kIsOutOfMemory;
  }
  // Until the first frame arrives, a reader sees black instead of leftover heap contents.
  std::memset(m.data.get(), 0, bytes);
  const int id = nextMemId_++;
  *memory = reinterpret_cast<char*>(m.data.get());
  *memId = id;
  // The move hands over the buffer itself, so the address already given to the caller stays valid.
  s->memories[id] = std::move(m);
  return kIsSuccess;
}

int CameraSimulator::is_GetImageMemPitch(int handle, int memId, int* pitch) {
  return ueyeSet("is_GetImageMemPitch", handle, Args(memId), [&](UEyeSession* s) {
    const UEyeMemory* m = MemoryOf(s->memories, memId, nullptr);
    if (!m) return kIsInvalidParameter;
    *pitch = m->pitch;
    return kIsSuccess;
  });
}

// Makes memId the target of the frames that follow. A null memory skips the address check and
// selects by id alone.
int CameraSimulator::is_SetImageMem(int handle, char* memory, int memId) {
  return ueyeSet("is_SetImageMem", handle, Args(memId), [&](UEyeSession* s) {
    if (!MemoryOf(s->memories, memId, memory)) return kIsInvalidParameter;
    s->activeMem = memId;
    return kIsSuccess;
  });
}

int CameraSimulator::is_FreeImageMem(int handle, char* memory, int memId) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto sit = ueye_.find(handle);
  logCall("is_FreeImageMem", sit == ueye_.end() ? -1 : sit->second.camera, Args(memId));
  // Allowed on a camera that went away: the memory is still the caller's to free.
  if (sit == ueye_.end()) return kIsInvalidHandle;
  UEyeSession& s = sit->second;
  // Unlike is_SetImageMem, a null address is refused here, so freeing needs both the id and its
  // matching pointer.
  if (!memory || !MemoryOf(s.memories, memId, memory)) return kIsInvalidParameter;
  // An activeMem of 0 means no target, and the capture thread skips such a session. If the id
  // stayed, writeUEyeFrame would look up an erased memory and operator[] would insert an empty
  // one.
  if (s.activeMem == memId) s.activeMem = 0;
  s.memories.erase(memId);
  return kIsSuccess;
}

int CameraSimulator::is_AOI(int handle, unsigned command, void* param, unsigned paramBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int* size = static_cast<const int*>(param);
  // param is read as two ints only once the command, the pointer and the byte count all fit; the
  // log line below depends on this as well.
  const bool sizeCommand = command == kIsAoiImageSetSize && param && paramBytes == 2 * sizeof(int);
  int rc;
  UEyeSession* s = ueyeCall("is_AOI", handle,
                            sizeCommand ? Args(command, size[0], size[1]) : Args(command), &rc);
  // A bad handle is reported ahead of a bad command or size.
  if (!s) return rc;
  if (!sizeCommand) return kIsInvalidParameter;
  const SimCameraConfig& c = cameras_[s->camera].cfg;
  if (size[0] <= 0 || size[1] <= 0 || size[0] > c.width || size[1] > c.height)
    return kIsInvalidParameter;
  // A running capture uses the new size from its next frame. Pixels outside a smaller area keep
  // what earlier frames left there.
  s->aoiWidth = size[0];
  s->aoiHeight = size[1];
  return kIsSuccess;
}

int CameraSimulator::is_SetAutoParameter(int handle, int parameter, double* /*value1*/,
                                         double* /*value2*/) {
  return ueyeSet("is_SetAutoParameter", handle, Args(Hex{static_cast<unsigned>(parameter)}), Done);
}

int CameraSimulator::is_PixelClock(int handle, unsigned command, void* param, unsigned paramBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The value is read, for the log alone, only if the command and the size of param match. It is
  // not stored and has no effect on the frames.
  const bool set = command == kIsPixelClockSet && param && paramBytes == sizeof(unsigned);
  int rc;
  ueyeCall("is_PixelClock", handle,
           set ? Args(command, *static_cast<const unsigned*>(param)) : Args(command), &rc);
  // Only a call that found its session can fail for its parameters; otherwise rc already holds the
  // handle's error.
  if (rc == kIsSuccess && !set) return kIsInvalidParameter;
  return rc;
}

int CameraSimulator::is_Exposure(int handle, unsigned command, void* param, unsigned paramBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Same scheme as is_PixelClock, with one double as the value; the exposure is logged and does
  // not change the pictures.
  const bool set = command == kIsExposureSet && param && paramBytes == sizeof(double);
  int rc;
  ueyeCall("is_Exposure", handle,
           set ? Args(command, *static_cast<const double*>(param)) : Args(command), &rc);
  if (rc == kIsSuccess && !set) return kIsInvalidParameter;
  return rc;
}

int CameraSimulator::is_SetHardwareGain(int handle, int master, int red, int green, int blue) {
  return ueyeSet("is_SetHardwareGain", handle, Args(master, red, green, blue), Done);
}

int CameraSimulator::is_CaptureVideo(int handle, int wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  int rc;
  UEyeSession* s = ueyeCall("is_CaptureVideo", handle, Args(wait), &rc);
  if (!s) return rc;
  s->capturing = true;
  // Due at once, so the first frame does not wait out a frame period.
  s->nextDue = Clock::now();
  ensureProducer();
  // Copied because the wait below releases the mutex. Another thread may close the session
  // meanwhile, so s must not be used after it.
  const int camera = s->camera;
  // Read while the mutex is still held, so the capture thread cannot slip a frame in before the
  // count is taken.
  const std::uint64_t before = cameras_[camera].produced;
  // Wakes a capture thread that is already asleep, so that it takes in this session.
  changed_.notify_all();
  // With a frame rate of 0 no frame falls due by time, so waiting would only use up the second. A
  // wait that runs out still returns success.
  if (wait && cameras_[camera].cfg.fps > 0) {
    // Waits (at most 1 s) for the first frame in memory.
    changed_.wait_for(lock, std::chrono::seconds(1),
                      [&] { return cameras_[camera].produced != before; });
  }
  return kIsSuccess;
}

int CameraSimulator::is_StopLiveVideo(int handle, int wait) {
  return ueyeSet("is_StopLiveVideo", handle, Args(Hex{static_cast<unsigned>(wait)}),
                 [](UEyeSession* s) {
                   // The capture thread writes with the same mutex held, so no frame of this
                   // session is being written once the call returns. Memories and the active id
                   // stay for a later restart.
                   s->capturing = false;
                   return kIsSuccess;
                 });
}

// ---- capture thread ------------------------------------------------------------------

void CameraSimulator::ensureProducer() {
  // One thread serves all sessions and is started once. is_CaptureVideo calls this with mutex_
  // held, so the new thread blocks until that call waits or returns.
  if (!producer_.joinable()) producer_ = std::thread(&CameraSimulator::produceUEyeFrames, this);
}

void CameraSimulator::writeUEyeFrame(UEyeSession* s) {
  Camera& cam = cameras_[s->camera];
  ensureSource(s->camera);
  // Picture numbers start one below the count: produced 1 takes picture 0. The count must
  // therefore be at least 1 here, which is why consumeFrame comes before this call.
  const cv::Mat& frame = cam.source.Frame(cam.produced - 1);
  UEyeMemory& m = s->memories[s->activeMem];
  // The smallest of area, memory and picture wins, so neither buffer is overrun: an area 1280 wide
  // with a memory of 640 copies the left 640 pixels.
  const int w = std::min({s->aoiWidth, m.width, frame.cols});
  const int h = std::min({s->aoiHeight, m.height, frame.rows});
  if (w <= 0 || h <= 0) return;
  // The counter goes in first and the first pixel is never written with the
  // picture's own value, so that a reader comparing the memory sees one
  // change per frame of a held picture, not a passing one.
  [[maybe_unused]] const CameraDmaWrites dma;
  int first = 0;
  if (cam.cfg.stamp) {
    // Only the low 8 bits are kept, so frame 255 is followed by 0 and then 1.
    m.data[0] = static_cast<unsigned char>(cam.produced);
    first = 1;
  }
  for (int y = 0; y < h; ++y) {
    const int skip = y == 0 ? first : 0;
    // Both sides are addressed by row because their strides may differ: with a pitch of 1284, row
    // 2 starts at byte 2568. Padding bytes are not written.
    std::memcpy(m.data.get() + std::size_t(y) * m.pitch + skip, frame.ptr<unsigned char>(y) + skip,
                w - skip);
  }
}

// Body of the capture thread. A pass serves every capturing session that has a frame ready and
// collects the earliest time the next one is due, then sleeps until then or until changed_ is
// notified. The mutex is released only in those waits, so sessions cannot vanish during a pass.
void CameraSimulator::produceUEyeFrames() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopProducer_) {
    const Clock::time_point now = Clock::now();
    Clock::time_point wake = Clock::time_point::max();
    bool wrote = false;
    for (auto& [handle, s] : ueye_) {
      if (!s.capturing || s.dead || s.activeMem == 0) continue;
      Camera& cam = cameras_[s.camera];
      if (frameReady(cam, true, s.nextDue, now)) {
        consumeFrame(&cam, &s.nextDue, now);
        writeUEyeFrame(&s);
        wrote = true;
      }
      // Sets no wake-up time for a camera that cannot deliver; a due time already past would
      // otherwise make the loop spin.
      if (cam.stalled || !cam.cfg.plugged) continue;
      // Steps still pending ask for another pass straight away; the wait then returns at once but
      // still lets other threads take the mutex.
      if (cam.pendingSteps > 0) wake = now;
      else if (cam.cfg.fps > 0) wake = std::min(wake, s.nextDue);
    }
    if (wrote) changed_.notify_all();
    // With nothing scheduled only a notification ends the sleep, so whoever changes this state,
    // stopProducer_ included, must notify changed_.
    if (wake == Clock::time_point::max()) changed_.wait(lock);
    else changed_.wait_until(lock, wake);
  }
}
