// The camera simulator's MV SDK side.

#include <algorithm>
#include <cstdio>

#include <glog/logging.h>
#include <opencv2/imgproc.hpp>

#include "platform/camsdk/camerasim.h"
#include "platform/camsdk/camerasimargs.h"

using namespace mvsdk;
using camsim::Args;
using camsim::CopyText;
using camsim::Hex;

namespace {

std::string ResolutionText(const MvImageResolution& r) {
  return "index=" + std::to_string(r.index) + " fov=(" + std::to_string(r.fovOffsetX) + "," +
         std::to_string(r.fovOffsetY) + "," + std::to_string(r.fovWidth) + "," +
         std::to_string(r.fovHeight) + ") out=" + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

// The record of resolution index: the sensor window at (x, y) of width x
// height, output at the window's size.
MvImageResolution SensorWindow(int index, int x, int y, int width, int height) {
  MvImageResolution r{};
  r.index = index;
  std::snprintf(r.description, sizeof r.description, "%dx%d", width, height);
  r.fovOffsetX = x;
  r.fovOffsetY = y;
  r.fovWidth = r.width = width;
  r.fovHeight = r.height = height;
  return r;
}

// The capability of a camera: its sensor and presets (the whole sensor when
// none are configured), each preset centred unless its offsets are given.
MvCapability BuildCapability(const SimCameraConfig& c) {
  MvCapability cap{};
  cap.maxWidth = c.width;
  cap.maxHeight = c.height;
  cap.isMono = c.color ? 0 : 1;
  std::vector<SimPreset> presets = c.presets;
  if (presets.empty()) presets.push_back({c.width, c.height, 0, 0});
  cap.presetCount = std::min(static_cast<int>(presets.size()), kMvMaxPresets);
  for (int i = 0; i < cap.presetCount; ++i) {
    const SimPreset& p = presets[i];
    const int x = p.offsetX >= 0 ? p.offsetX : (c.width - p.width) / 2;
    const int y = p.offsetY >= 0 ? p.offsetY : (c.height - p.height) / 2;
    cap.presets[i] = SensorWindow(i, x, y, p.width, p.height);
  }
  return cap;
}

}  // namespace

int CameraSimulator::cameraOfMv(int handle) const {
  auto it = mv_.find(handle);
  return it == mv_.end() ? -1 : it->second.camera;
}

CameraSimulator::MvSession* CameraSimulator::findMv(int handle, int* rc) {
  return findSession(mv_, handle, kMvBadHandle, kMvDisconnected, kMvOk, rc);
}

CameraSimulator::MvSession* CameraSimulator::mvCall(const char* function, int handle,
                                                    const std::string& args, int* rc) {
  logCall(function, cameraOfMv(handle), args);
  return findMv(handle, rc);
}

int CameraSimulator::CameraSdkInit(int language) {
  std::lock_guard<std::mutex> lock(mutex_);
  logCall("CameraSdkInit", -1, Args(language));
  return kMvOk;
}

int CameraSimulator::CameraUSBDeviceInit() {
  std::lock_guard<std::mutex> lock(mutex_);
  logCall("CameraUSBDeviceInit", -1, "");
  return kMvOk;
}

int CameraSimulator::CameraEnumerateDevice(MvDeviceInfo* list, int* count) {
  std::lock_guard<std::mutex> lock(mutex_);
  logCall("CameraEnumerateDevice", -1, Args(*count));
  const std::vector<int> ids = enumerated(SimFamily::Mv);
  const int n = std::min(*count, static_cast<int>(ids.size()));
  for (int i = 0; i < n; ++i) {
    const Camera& c = cameras_[ids[i]];
    MvDeviceInfo info{};
    CopyText(info.friendlyName, kMvTextLen, "SIM-MV " + c.cfg.serial);
    CopyText(info.serial, kMvTextLen, c.cfg.serial);
    info.deviceKey = c.key;
    list[i] = info;
  }
  *count = std::max(n, 0);
  return kMvOk;
}

int CameraSimulator::CameraInit(const MvDeviceInfo* device, int paramLoad, int team, int* handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  int camera = -1;
  for (int i = 0; i < static_cast<int>(cameras_.size()); ++i) {
    const Camera& c = cameras_[i];
    if (device && c.key == device->deviceKey && c.cfg.family == SimFamily::Mv && c.cfg.plugged)
      camera = i;
  }
  logCall("CameraInit", camera, Args(device ? device->serial : "", paramLoad, team));
  if (camera < 0) return kMvNoDevice;
  Camera& cam = cameras_[camera];
  if (cam.cfg.openError != 0) return cam.cfg.openError;
  if (cam.openHandle != 0) return kMvBusy;
  MvSession s;
  s.camera = camera;
  s.res = SensorWindow(kMvCustomResolution, 0, 0, cam.cfg.width, cam.cfg.height);
  s.isp = cam.cfg.color ? kMvIspBgr24 : kMvIspMono8;
  const int h = nextHandle_++;
  mv_[h] = std::move(s);
  cam.openHandle = h;
  *handle = h;
  return kMvOk;
}

int CameraSimulator::CameraUnInit(int handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  logCall("CameraUnInit", cameraOfMv(handle), "");
  auto it = mv_.find(handle);
  if (it == mv_.end()) return kMvBadHandle;
  Camera& cam = cameras_[it->second.camera];
  if (cam.openHandle == handle) cam.openHandle = 0;
  mv_.erase(it);
  return kMvOk;
}

int CameraSimulator::CameraGetCapability(int handle, MvCapability* capability) {
  std::lock_guard<std::mutex> lock(mutex_);
  int rc;
  MvSession* s = mvCall("CameraGetCapability", handle, "", &rc);
  if (!s) return rc;
  *capability = BuildCapability(cameras_[s->camera].cfg);
  return kMvOk;
}

int CameraSimulator::CameraGetSdkVersion(char* buffer, int size) {
  std::lock_guard<std::mutex> lock(mutex_);
  logCall("CameraGetSdkVersion", -1, "");
  CopyText(buffer, size, config_.version);
  return kMvOk;
}

int CameraSimulator::CameraSetImageResolution(int handle, const MvImageResolution* resolution) {
  std::lock_guard<std::mutex> lock(mutex_);
  int rc;
  MvSession* s = mvCall("CameraSetImageResolution", handle,
                        resolution ? ResolutionText(*resolution) : "null", &rc);
  if (!s) return rc;
  if (!resolution) return kMvBadParameter;
  if (s->rawHeld) return kMvBusy;
  const SimCameraConfig& c = cameras_[s->camera].cfg;
  MvImageResolution r = *resolution;
  if (r.index != kMvCustomResolution) {
    // A preset: the camera's own record of that index counts.
    const MvCapability cap = BuildCapability(c);
    if (r.index < 0 || r.index >= cap.presetCount) return kMvBadParameter;
    r = cap.presets[r.index];
  }
  const bool fits = r.fovOffsetX >= 0 && r.fovOffsetY >= 0 && r.fovWidth > 0 && r.fovHeight > 0 &&
                    r.fovOffsetX + r.fovWidth <= c.width &&
                    r.fovOffsetY + r.fovHeight <= c.height && r.width > 0 && r.height > 0 &&
                    r.width <= 8192 && r.height <= 8192;
  if (!fits) return kMvBadParameter;
  s->res = r;
  return kMvOk;
}

namespace {
int Ok(void*) { return kMvOk; }
}  // namespace

// A logged call on an open camera: apply runs under the lock on the session.
template <typename Apply>
int CameraSimulator::mvSet(const char* function, int handle, const std::string& args, Apply apply) {
  std::lock_guard<std::mutex> lock(mutex_);
  int rc;
  MvSession* s = mvCall(function, handle, args, &rc);
  return s ? apply(s) : rc;
}

int CameraSimulator::CameraSetWbMode(int handle, int automatic) {
  return mvSet("CameraSetWbMode", handle, Args(automatic), Ok);
}

int CameraSimulator::CameraSetIspOutFormat(int handle, unsigned format) {
  return mvSet("CameraSetIspOutFormat", handle, Args(Hex{format}), [&](MvSession* s) {
    if (format != kMvIspMono8 && format != kMvIspBgr24) return kMvBadParameter;
    s->isp = format;
    return kMvOk;
  });
}

int CameraSimulator::CameraSetMonochrome(int handle, int enable) {
  return mvSet("CameraSetMonochrome", handle, Args(enable), [&](MvSession* s) {
    s->monochrome = enable != 0;
    return kMvOk;
  });
}

int CameraSimulator::CameraSetMediaType(int handle, int index) {
  return mvSet("CameraSetMediaType", handle, Args(index), Ok);
}

int CameraSimulator::CameraSetMirror(int handle, int direction, int enable) {
  return mvSet("CameraSetMirror", handle, Args(direction, enable), [&](MvSession* s) {
    if (direction != kMvMirrorHorizontal && direction != kMvMirrorVertical) return kMvBadParameter;
    s->mirror[direction] = enable != 0;
    return kMvOk;
  });
}

int CameraSimulator::CameraSetFrameSpeed(int handle, int speed) {
  return mvSet("CameraSetFrameSpeed", handle, Args(speed), Ok);
}

int CameraSimulator::CameraSetTriggerMode(int handle, int mode) {
  return mvSet("CameraSetTriggerMode", handle, Args(mode), Ok);
}

int CameraSimulator::CameraSetAnalogGain(int handle, int gain) {
  return mvSet("CameraSetAnalogGain", handle, Args(gain), [&](MvSession* s) {
    s->gain = gain;
    return kMvOk;
  });
}

int CameraSimulator::CameraGetAnalogGain(int handle, int* gain) {
  return mvSet("CameraGetAnalogGain", handle, "", [&](MvSession* s) {
    *gain = s->aeOn ? cameras_[s->camera].cfg.autoGain : s->gain;
    return kMvOk;
  });
}

int CameraSimulator::CameraSetAeState(int handle, int automatic) {
  return mvSet("CameraSetAeState", handle, Args(automatic), [&](MvSession* s) {
    if (s->aeOn && automatic == 0) {
      // Leaving automatic exposure keeps what it settled on.
      s->exposureUs = cameras_[s->camera].cfg.autoExposureUs;
      s->gain = cameras_[s->camera].cfg.autoGain;
    }
    s->aeOn = automatic != 0;
    return kMvOk;
  });
}

int CameraSimulator::CameraSetAeTarget(int handle, int target) {
  return mvSet("CameraSetAeTarget", handle, Args(target), Ok);
}

int CameraSimulator::CameraSetAeExposureRange(int handle, double minUs, double maxUs) {
  return mvSet("CameraSetAeExposureRange", handle, Args(minUs, maxUs), Ok);
}

int CameraSimulator::CameraSetAntiFlick(int handle, int enable) {
  return mvSet("CameraSetAntiFlick", handle, Args(enable), Ok);
}

int CameraSimulator::CameraSetExposureTime(int handle, double microseconds) {
  return mvSet("CameraSetExposureTime", handle, Args(microseconds), [&](MvSession* s) {
    s->exposureUs = microseconds;
    return kMvOk;
  });
}

int CameraSimulator::CameraGetExposureTime(int handle, double* microseconds) {
  return mvSet("CameraGetExposureTime", handle, "", [&](MvSession* s) {
    *microseconds = s->aeOn ? cameras_[s->camera].cfg.autoExposureUs : s->exposureUs;
    return kMvOk;
  });
}

int CameraSimulator::CameraSetContrast(int handle, int contrast) {
  return mvSet("CameraSetContrast", handle, Args(contrast), Ok);
}

int CameraSimulator::CameraSetSharpness(int handle, int sharpness) {
  return mvSet("CameraSetSharpness", handle, Args(sharpness), Ok);
}

int CameraSimulator::CameraSetGamma(int handle, int gamma) {
  return mvSet("CameraSetGamma", handle, Args(gamma), Ok);
}

int CameraSimulator::CameraSetOnceWB(int handle) {
  return mvSet("CameraSetOnceWB", handle, "", Ok);
}

int CameraSimulator::CameraCommonCall(int handle, const char* command, char* result,
                                      int resultSize) {
  if (result && resultSize > 0) result[0] = '\0';
  return mvSet("CameraCommonCall", handle, Args(command), Ok);
}

int CameraSimulator::CameraSetConnectionStatusCallback(int handle, MvConnectionCallback callback,
                                                       void* context) {
  return mvSet("CameraSetConnectionStatusCallback", handle, callback ? "callback" : "none",
               [&](MvSession* s) {
                 s->callback = callback;
                 s->context = context;
                 return kMvOk;
               });
}

// Acquisition on or off; a waiting grab sees the change.
int CameraSimulator::CameraPlay(int handle) {
  const int rc = mvSet("CameraPlay", handle, "", [](MvSession* s) {
    s->playing = true;
    s->nextDue = Clock::now();
    return kMvOk;
  });
  if (rc == kMvOk) changed_.notify_all();
  return rc;
}

int CameraSimulator::CameraStop(int handle) {
  const int rc = mvSet("CameraStop", handle, "", [](MvSession* s) {
    s->playing = false;
    return kMvOk;
  });
  if (rc == kMvOk) changed_.notify_all();
  return rc;
}

bool CameraSimulator::fillMvRaw(MvSession* s) {
  Camera& cam = cameras_[s->camera];
  ensureSource(s->camera);
  const cv::Mat& sensor = cam.source.Frame(cam.produced - 1);
  const MvImageResolution& r = s->res;
  const int type = sensor.type();
  try {
    const std::size_t bytes = std::size_t(r.width) * r.height * sensor.elemSize();
    if (s->raw.size() != bytes) s->raw.assign(bytes, 0);
    cv::Mat out(r.height, r.width, type, s->raw.data());
    const cv::Mat window = sensor(cv::Rect(r.fovOffsetX, r.fovOffsetY, r.fovWidth, r.fovHeight));
    if (r.width == r.fovWidth && r.height == r.fovHeight) window.copyTo(out);
    else cv::resize(window, out, out.size(), 0, 0, cv::INTER_AREA);
  } catch (const std::exception& e) {
    LOG(INFO) << "camera simulator: camera " << s->camera << " cannot make a " << r.width << " x "
              << r.height << " frame: " << e.what();
    return false;
  }
  if (cam.cfg.stamp) s->raw[0] = static_cast<unsigned char>(cam.produced);
  s->head = MvFrameHead{};
  s->head.width = r.width;
  s->head.height = r.height;
  s->head.mediaType = type == CV_8UC3 ? kMvIspBgr24 : kMvIspMono8;
  s->head.bytes = static_cast<int>(s->raw.size());
  s->head.frameNo = cam.produced - 1;
  return true;
}

int CameraSimulator::CameraGetImageBuffer(int handle, MvFrameHead* head, unsigned char** raw,
                                          unsigned timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int rc;
    MvSession* s = findMv(handle, &rc);
    if (!s) return rc;
    if (s->rawHeld) return kMvBusy;
    Camera& cam = cameras_[s->camera];
    const Clock::time_point now = Clock::now();
    if (frameReady(cam, s->playing, s->nextDue, now)) {
      consumeFrame(&cam, &s->nextDue, now);
      if (!fillMvRaw(s)) return kMvError;
      s->rawHeld = true;
      *head = s->head;
      *raw = s->raw.data();
      return kMvOk;
    }
    if (now >= deadline) return kMvTimeout;
    Clock::time_point wake = deadline;
    if (s->playing && cam.cfg.fps > 0 && !cam.stalled && cam.cfg.plugged)
      wake = std::min(wake, s->nextDue);
    changed_.wait_until(lock, wake);
  }
}

int CameraSimulator::CameraImageProcess(int handle, const unsigned char* raw, unsigned char* out,
                                        MvFrameHead* head) {
  std::lock_guard<std::mutex> lock(mutex_);
  int rc;
  MvSession* s = findMv(handle, &rc);
  if (!s) return rc;
  if (!s->rawHeld || raw != s->raw.data() || !out || !head) return kMvBadParameter;
  const MvFrameHead& h = s->head;
  const int inType = h.mediaType == kMvIspBgr24 ? CV_8UC3 : CV_8UC1;
  const int outType = s->isp == kMvIspBgr24 ? CV_8UC3 : CV_8UC1;
  try {
    const cv::Mat in(h.height, h.width, inType, const_cast<unsigned char*>(raw));
    cv::Mat o(h.height, h.width, outType, out);
    if (inType == outType) in.copyTo(o);
    else cv::cvtColor(in, o, outType == CV_8UC1 ? cv::COLOR_BGR2GRAY : cv::COLOR_GRAY2BGR);
    if (s->monochrome && outType == CV_8UC3) {
      cv::Mat grey;
      cv::cvtColor(o, grey, cv::COLOR_BGR2GRAY);
      cv::cvtColor(grey, o, cv::COLOR_GRAY2BGR);
    }
    const bool mh = s->mirror[kMvMirrorHorizontal], mvert = s->mirror[kMvMirrorVertical];
    if (mh || mvert) cv::flip(o, o, mh && mvert ? -1 : (mvert ? 0 : 1));
  } catch (const std::exception& e) {
    LOG(INFO) << "camera simulator: processing failed: " << e.what();
    return kMvError;
  }
  *head = h;
  head->mediaType = s->isp;
  head->bytes = h.width * h.height * (outType == CV_8UC3 ? 3 : 1);
  return kMvOk;
}

int CameraSimulator::CameraReleaseImageBuffer(int handle, unsigned char* raw) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = mv_.find(handle);
  if (it == mv_.end()) return kMvBadHandle;
  if (!it->second.rawHeld || raw != it->second.raw.data()) return kMvBadParameter;
  it->second.rawHeld = false;
  return kMvOk;
}

int CameraSimulator::CameraReadSN(int handle, char* buffer, int level) {
  std::lock_guard<std::mutex> lock(mutex_);
  int rc;
  MvSession* s = mvCall("CameraReadSN", handle, Args(level), &rc);
  if (!s) return rc;
  const SimCameraConfig& c = cameras_[s->camera].cfg;
  if (c.serialReadError != 0) return c.serialReadError;
  CopyText(buffer, kMvTextLen, c.serial);
  return kMvOk;
}
