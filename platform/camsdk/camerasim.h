#pragma once

// The camera simulator: one set of simulated cameras served through both SDK
// interfaces (each camera belongs to one family and is seen only through its
// SDK). It is configured from JSON (camerasimconfig.h, README.md), keeps a
// log of the calls made to it and takes commands at run time, from tests in
// process (command()) and from outside the program through a command file in
// the working directory (startCommandFile()).
//
// Frames: a camera delivers frames while it is grabbing, plugged and not
// stalled: at its configured rate, or one per "step" command when its rate is
// 0. MV frames are cut from the sensor frame by the resolution in force and
// processed into the ISP output format with the mirror applied. uEye frames
// are written by the simulator's capture thread into the active image memory
// (8 bits per pixel, rows kIsPitchAlign-aligned) while the application may be
// reading it, as the real SDK does.
//
// Cameras in commands and in the log are numbered by their place in the
// configuration's "cameras" list, from 0; -1 in the log means no camera.
//
// Thread: every operation may be called from any thread (one lock inside).
// Connection callbacks run on the thread that made the change (the command's
// caller or the command-file thread), never under the simulator's lock.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/camsdk/camerasimconfig.h"
#include "platform/camsdk/camerasimframes.h"
#include "platform/camsdk/mvsdk.h"
#include "platform/camsdk/ueyesdk.h"

class CameraSimulator : public mvsdk::MvSdk, public ueyesdk::UEyeSdk {
 public:
  // One call made to the simulator: the SDK function, the camera it
  // addressed (-1 none) and its arguments as text. Commands appear as the
  // function "command" with the command line as arguments. The per-frame
  // calls (CameraGetImageBuffer, CameraImageProcess, CameraReleaseImageBuffer)
  // are only counted, in framesDelivered().
  struct Call {
    std::string function;
    int camera;
    std::string args;
  };

  CameraSimulator();  // no camera attached
  ~CameraSimulator() override;
  CameraSimulator(const CameraSimulator&) = delete;
  CameraSimulator& operator=(const CameraSimulator&) = delete;

  // Replaces the configuration; refused while a camera is open. Relative
  // frame paths are taken from the folder of the file (loadConfigFile) or
  // baseDir. False with the reason in *error: the cameras stay as they were.
  bool loadConfigFile(const std::string& path, std::string* error);
  bool loadConfig(const std::string& json, const std::string& baseDir, std::string* error);
  int cameraCount() const;

  // Runs one command line (see README.md): "ok" or "error: <why>".
  std::string command(const std::string& line);

  // Outside channel: a thread looks for the command file every 50 ms; when it
  // exists it is read and every line run as command(), each line and its
  // reply appended to the file's name + ".out"; then the file is removed, so
  // a writer that sees it gone knows its commands ran. path empty: the
  // configuration's "commandFile"; relative paths against the current folder
  // at the time of the call. False when no file is named or already running.
  bool startCommandFile(const std::string& path = {});
  void stopCommandFile();
  std::string commandFilePath() const;

  // --- observation, for tests ---
  std::vector<Call> calls() const;
  // "function(args)" of every call that addressed camera, in order.
  std::vector<std::string> callsFor(int camera) const;
  void clearCalls();
  std::uint64_t framesDelivered(int camera) const;

  // --- MV SDK ---
  int CameraSdkInit(int language) override;
  int CameraUSBDeviceInit() override;
  int CameraEnumerateDevice(mvsdk::MvDeviceInfo* list, int* count) override;
  int CameraInit(const mvsdk::MvDeviceInfo* device, int paramLoad, int team, int* handle) override;
  int CameraUnInit(int handle) override;
  int CameraGetCapability(int handle, mvsdk::MvCapability* capability) override;
  int CameraGetSdkVersion(char* buffer, int size) override;
  int CameraSetImageResolution(int handle, const mvsdk::MvImageResolution* resolution) override;
  int CameraSetWbMode(int handle, int automatic) override;
  int CameraSetIspOutFormat(int handle, unsigned format) override;
  int CameraSetMonochrome(int handle, int enable) override;
  int CameraSetMediaType(int handle, int index) override;
  int CameraSetMirror(int handle, int direction, int enable) override;
  int CameraSetFrameSpeed(int handle, int speed) override;
  int CameraSetTriggerMode(int handle, int mode) override;
  int CameraSetAnalogGain(int handle, int gain) override;
  int CameraGetAnalogGain(int handle, int* gain) override;
  int CameraSetAeState(int handle, int automatic) override;
  int CameraSetAeTarget(int handle, int target) override;
  int CameraSetAeExposureRange(int handle, double minUs, double maxUs) override;
  int CameraSetAntiFlick(int handle, int enable) override;
  int CameraSetExposureTime(int handle, double microseconds) override;
  int CameraGetExposureTime(int handle, double* microseconds) override;
  int CameraSetContrast(int handle, int contrast) override;
  int CameraSetSharpness(int handle, int sharpness) override;
  int CameraSetGamma(int handle, int gamma) override;
  int CameraSetOnceWB(int handle) override;
  int CameraCommonCall(int handle, const char* command, char* result, int resultSize) override;
  int CameraSetConnectionStatusCallback(int handle, mvsdk::MvConnectionCallback callback,
                                        void* context) override;
  int CameraPlay(int handle) override;
  int CameraStop(int handle) override;
  int CameraGetImageBuffer(int handle, mvsdk::MvFrameHead* head, unsigned char** raw,
                           unsigned timeoutMs) override;
  int CameraImageProcess(int handle, const unsigned char* raw, unsigned char* out,
                         mvsdk::MvFrameHead* head) override;
  int CameraReleaseImageBuffer(int handle, unsigned char* raw) override;
  int CameraReadSN(int handle, char* buffer, int level) override;

  // --- uEye SDK ---
  int is_GetNumberOfCameras(int* count) override;
  int is_InitCamera(int* handle, void* window) override;
  int is_ExitCamera(int handle) override;
  int is_GetSensorInfo(int handle, ueyesdk::UEyeSensorInfo* info) override;
  int is_GetCameraInfo(int handle, ueyesdk::UEyeCameraInfo* info) override;
  int is_GetColorDepth(int handle, int* bitsPerPixel, int* colorMode) override;
  int is_SetColorMode(int handle, int mode) override;
  int is_AllocImageMem(int handle, int width, int height, int bitsPerPixel, char** memory,
                       int* memId) override;
  int is_GetImageMemPitch(int handle, int memId, int* pitch) override;
  int is_SetImageMem(int handle, char* memory, int memId) override;
  int is_FreeImageMem(int handle, char* memory, int memId) override;
  int is_AOI(int handle, unsigned command, void* param, unsigned paramBytes) override;
  int is_SetAutoParameter(int handle, int parameter, double* value1, double* value2) override;
  int is_PixelClock(int handle, unsigned command, void* param, unsigned paramBytes) override;
  int is_Exposure(int handle, unsigned command, void* param, unsigned paramBytes) override;
  int is_SetHardwareGain(int handle, int master, int red, int green, int blue) override;
  int is_CaptureVideo(int handle, int wait) override;
  int is_StopLiveVideo(int handle, int wait) override;

 private:
  using Clock = std::chrono::steady_clock;

  struct Camera {
    SimCameraConfig cfg;
    int key = 0;         // physical identity; a swap makes a new camera
    int openHandle = 0;  // session holding the camera, 0 none
    bool stalled = false;
    bool sourceReady = false;
    SimFrameSource source;
    std::uint64_t produced = 0;  // frames delivered
    int pendingSteps = 0;
  };
  struct MvSession {
    int camera = -1;
    bool dead = false;  // the camera went away: every call fails
    mvsdk::MvImageResolution res{};
    unsigned isp = mvsdk::kMvIspMono8;
    bool mirror[2] = {false, false};
    bool monochrome = false;
    bool playing = false;
    bool aeOn = false;
    int gain = 0;
    double exposureUs = 10000.0;
    Clock::time_point nextDue;
    mvsdk::MvConnectionCallback callback = nullptr;
    void* context = nullptr;
    std::vector<unsigned char> raw;
    bool rawHeld = false;
    mvsdk::MvFrameHead head{};
  };
  struct UEyeMemory {
    std::unique_ptr<unsigned char[]> data;
    int width = 0;
    int height = 0;
    int pitch = 0;
  };
  struct UEyeSession {
    int camera = -1;
    bool dead = false;
    int colorMode = ueyesdk::kIsColorModeMono8;
    int aoiWidth = 0;
    int aoiHeight = 0;
    std::map<int, UEyeMemory> memories;
    int activeMem = 0;  // 0 none
    bool capturing = false;
    Clock::time_point nextDue;
  };
  struct Notice {  // a connection callback to fire outside the lock
    mvsdk::MvConnectionCallback callback;
    int handle;
    unsigned state;
    void* context;
  };

  void logCall(const std::string& function, int camera, const std::string& args);
  int cameraOfMv(int handle) const;
  // The session of handle, or null with *rc set (bad handle or disconnected).
  template <typename Session>
  static Session* findSession(std::map<int, Session>& sessions, int handle, int badHandle, int gone,
                              int ok, int* rc) {
    auto it = sessions.find(handle);
    *rc = it == sessions.end() ? badHandle : it->second.dead ? gone : ok;
    return *rc == ok ? &it->second : nullptr;
  }
  MvSession* findMv(int handle, int* rc);
  UEyeSession* findUEye(int handle, int* rc);
  // Records a call and finds its open session (null with *rc set).
  MvSession* mvCall(const char* function, int handle, const std::string& args, int* rc);
  UEyeSession* ueyeCall(const char* function, int handle, const std::string& args, int* rc);
  // A whole logged call: locks, records, and runs apply(session) -> return
  // code on an open session; otherwise returns why there is none.
  template <typename Apply>
  int mvSet(const char* function, int handle, const std::string& args, Apply apply);
  template <typename Apply>
  int ueyeSet(const char* function, int handle, const std::string& args, Apply apply);
  std::vector<int> enumerated(SimFamily family) const;
  void ensureSource(int camera);
  bool frameReady(const Camera& cam, bool running, Clock::time_point nextDue,
                  Clock::time_point now) const;
  void consumeFrame(Camera* cam, Clock::time_point* nextDue, Clock::time_point now);
  bool fillMvRaw(MvSession* s);  // false when the frame cannot be made
  void writeUEyeFrame(UEyeSession* s);
  void produceUEyeFrames();
  void ensureProducer();
  std::vector<Notice> unplugLocked(int camera);
  std::string runCommand(const std::string& line, std::vector<Notice>* notices);
  void commandFileLoop(std::string path);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  SimConfig config_;
  std::vector<Camera> cameras_;
  std::map<int, MvSession> mv_;
  std::map<int, UEyeSession> ueye_;
  int nextHandle_ = 1;
  int nextMemId_ = 1;
  int nextKey_ = 1;
  std::vector<Call> calls_;

  std::thread producer_;
  bool stopProducer_ = false;

  std::thread commandThread_;
  std::atomic<bool> stopCommands_{false};
  std::string commandPath_;
};
