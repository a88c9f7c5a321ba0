/*
 * Holds the simulated cameras' configuration, their frame pacing and the commands that change them
 * while sessions are open. A command, from a caller or from the polled command file, is parsed and
 * applied under one lock, which also guards the cameras, sessions and call log; the connection
 * callbacks it causes are gathered as notices and fired after unlocking. Frames are paced by
 * asking whether one is ready and then consuming it, with steps spent before the rate counts.
 * Configuration must be loaded before cameras are opened, since sessions refer to cameras by
 * index.
 */
#include "platform/camsdk/camerasim.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <glog/logging.h>

namespace {

// The whole text of the file at path; false when it cannot be opened.
bool ReadWholeFile(const std::string& path, std::string* text) {
  std::ifstream in(path);
  if (!in) return false;
  std::stringstream buf;
  buf << in.rdbuf();
  *text = buf.str();
  return true;
}

}  // namespace

CameraSimulator::CameraSimulator() = default;

CameraSimulator::~CameraSimulator() {
  // The command thread goes first: it calls command(), which needs the lock and the cameras.
  stopCommandFile();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so a thread between testing the flag and waiting cannot miss the wake-up
    // below.
    stopProducer_ = true;
  }
  changed_.notify_all();
  if (producer_.joinable()) producer_.join();
}

bool CameraSimulator::loadConfigFile(const std::string& path, std::string* error) {
  std::string text;
  if (!ReadWholeFile(path, &text)) {
    *error = "cannot read the configuration file " + path;
    return false;
  }
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  if (!loadConfig(text, dir, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

bool CameraSimulator::loadConfig(const std::string& json, const std::string& baseDir,
                                 std::string* error) {
  SimConfig cfg;
  if (!ParseSimConfig(json, baseDir, &cfg, error)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  // Dead sessions count too, as unplugging leaves them in the maps; they hold indexes into
  // cameras_, which a new list would make point elsewhere.
  if (!mv_.empty() || !ueye_.empty()) {
    *error = "cameras are open; the configuration stays as it was";
    return false;
  }
  config_ = cfg;
  cameras_.clear();
  for (const SimCameraConfig& c : config_.cameras) {
    Camera cam;
    cam.cfg = c;
    cam.key = nextKey_++;
    cameras_.push_back(std::move(cam));
  }
  LOG(INFO) << "camera simulator: " << cameras_.size() << " camera(s) configured";
  return true;
}

int CameraSimulator::cameraCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(cameras_.size());
}

// ---- observation -------------------------------------------------------------

void CameraSimulator::logCall(const std::string& function, int camera, const std::string& args) {
  calls_.push_back({function, camera, args});
}

std::vector<CameraSimulator::Call> CameraSimulator::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<std::string> CameraSimulator::callsFor(int camera) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (const Call& c : calls_)
    if (c.camera == camera) out.push_back(c.function + "(" + c.args + ")");
  return out;
}

void CameraSimulator::clearCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

std::uint64_t CameraSimulator::framesDelivered(int camera) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (camera < 0 || camera >= static_cast<int>(cameras_.size())) return 0;
  return cameras_[camera].produced;
}

// ---- frames shared by both families ----------------------------------------------

std::vector<int> CameraSimulator::enumerated(SimFamily family) const {
  std::vector<int> out;
  for (int i : config_.order) {
    const Camera& c = cameras_[i];
    if (c.cfg.plugged && c.cfg.family == family) out.push_back(i);
  }
  return out;
}

void CameraSimulator::ensureSource(int camera) {
  Camera& cam = cameras_[camera];
  // Built on first use and kept, also through a swap, since no command clears sourceReady;
  // problems are logged once and the source still counts as ready.
  if (cam.sourceReady) return;
  std::vector<std::string> problems;
  // The uEye side produces 8-bit frames only: its sources are grey.
  const bool color = cam.cfg.color && cam.cfg.family == SimFamily::Mv;
  cam.source.Reset(cam.cfg.width, cam.cfg.height, color, camera, cam.cfg.frames, config_.baseDir,
                   cam.cfg.hold, cam.cfg.upsideDown, &problems);
  for (const std::string& p : problems) LOG(INFO) << "camera simulator: " << p;
  cam.sourceReady = true;
}

bool CameraSimulator::frameReady(const Camera& cam, bool running, Clock::time_point nextDue,
                                 Clock::time_point now) const {
  if (!running || !cam.cfg.plugged || cam.stalled) return false;
  // Pending steps go ahead of the clock, so they count at any rate, while a stalled or unplugged
  // camera keeps them for later.
  if (cam.pendingSteps > 0) return true;
  return cam.cfg.fps > 0 && now >= nextDue;
}

// Belongs after a true frameReady: with no steps pending that means a rate above 0, which the
// division needs. A step leaves nextDue alone.
void CameraSimulator::consumeFrame(Camera* cam, Clock::time_point* nextDue, Clock::time_point now) {
  if (cam->pendingSteps > 0) {
    --cam->pendingSteps;
  } else {
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / cam->cfg.fps));
    *nextDue = std::max(*nextDue + period, now);
  }
  ++cam->produced;
}

// ---- commands ------------------------------------------------------------------

std::vector<CameraSimulator::Notice> CameraSimulator::unplugLocked(int camera) {
  std::vector<Notice> notices;
  Camera& cam = cameras_[camera];
  cam.cfg.plugged = false;
  cam.openHandle = 0;
  // Sessions stay in the map marked dead, so calls on their handles report a disconnected camera
  // rather than a bad handle; MV sessions already dead give no second notice.
  for (auto& [handle, s] : mv_) {
    if (s.camera != camera || s.dead) continue;
    s.dead = true;
    s.playing = false;
    if (s.callback) notices.push_back({s.callback, handle, mvsdk::kMvStateDisconnected, s.context});
  }
  for (auto& [handle, s] : ueye_) {
    if (s.camera != camera) continue;
    s.dead = true;
    s.capturing = false;
  }
  return notices;
}

std::string CameraSimulator::command(const std::string& line) {
  std::vector<Notice> notices;
  std::string reply;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reply = runCommand(line, &notices);
  }
  changed_.notify_all();
  // Fired with the lock released: mutex_ is not recursive, so a callback that calls the simulator
  // would otherwise block on its own thread.
  for (const Notice& n : notices) n.callback(n.handle, n.state, 0, n.context);
  return reply;
}

std::string CameraSimulator::runCommand(const std::string& line, std::vector<Notice>* notices) {
  std::istringstream in(line);
  std::string verb;
  int camera = -1;
  in >> verb;
  if (verb.empty()) return "error: empty command";
  if (!(in >> camera) || camera < 0 || camera >= static_cast<int>(cameras_.size()))
    return "error: \"" + verb + "\" needs a camera number from 0 to " +
           std::to_string(static_cast<int>(cameras_.size()) - 1);
  std::string rest;
  std::getline(in >> std::ws, rest);
  // Logged once the camera number is valid, so a line refused above is absent from calls() while
  // an unknown verb is recorded.
  logCall("command", camera, line);
  Camera& cam = cameras_[camera];

  auto intArg = [&](int* out) {
    try {
      std::size_t used = 0;
      *out = std::stoi(rest, &used);
      // "12x" converts to 12 with 2 of 3 characters used and is refused; an empty text throws and
      // is refused too.
      return used == rest.size();
    } catch (...) {
      return false;
    }
  };

  if (verb == "frame") {
    if (rest.empty()) return "error: frame needs an image file";
    // Built before the replacement, since a first build later would run Reset over the new
    // picture.
    ensureSource(camera);
    std::string error;
    if (!cam.source.Replace(ResolveSimPath(rest, config_.baseDir), &error))
      return "error: " + error;
    return "ok";
  }
  if (verb == "step") {
    int n = 1;
    if (!rest.empty() && (!intArg(&n) || n < 1)) return "error: step needs a positive count";
    // Adds to steps not yet delivered: "step 0 2" and then "step 0" leave 3.
    cam.pendingSteps += n;
    return "ok";
  }
  if (verb == "fps") {
    double fps = -1;
    try {
      fps = std::stod(rest);
    } catch (...) {
    }
    if (fps < 0 || fps > 1000) return "error: fps needs a rate from 0 to 1000";
    cam.cfg.fps = fps;
    return "ok";
  }
  if (verb == "stall") {
    cam.stalled = true;
    return "ok";
  }
  if (verb == "resume") {
    cam.stalled = false;
    return "ok";
  }
  if (verb == "unplug") {
    if (!cam.cfg.plugged) return "error: camera " + std::to_string(camera) + " is not plugged";
    *notices = unplugLocked(camera);
    return "ok";
  }
  if (verb == "plug") {
    if (cam.cfg.plugged) return "error: camera " + std::to_string(camera) + " is plugged";
    // Sessions from before the unplugging stay dead; the camera must be opened again.
    cam.cfg.plugged = true;
    return "ok";
  }
  if (verb == "swap" || verb == "serial") {
    if (rest.empty() || rest.size() >= 32 || rest.find(' ') != std::string::npos)
      return "error: " + verb + " needs a serial of 1 to 31 characters";
    if (verb == "swap") {
      // Another physical camera in this one's place: open handles die.
      if (cam.cfg.plugged) *notices = unplugLocked(camera);
      // The new key marks another device in the same place, while the camera number, frame source
      // and call log carry on.
      cam.key = nextKey_++;
      cam.cfg.plugged = true;
    }
    cam.cfg.serial = rest;
    return "ok";
  }
  if (verb == "serialfail" || verb == "openerror") {
    int code = 0;
    if (!intArg(&code)) return "error: " + verb + " needs a return code (0 to succeed)";
    (verb == "serialfail" ? cam.cfg.serialReadError : cam.cfg.openError) = code;
    return "ok";
  }
  if (verb == "callback") {
    int state = 0;
    if (!intArg(&state)) return "error: callback needs a state";
    // Only sends the state: the session and camera are not changed, so a disconnect reported here
    // leaves the session alive.
    for (auto& [handle, s] : mv_)
      if (s.camera == camera && !s.dead && s.callback)
        notices->push_back({s.callback, handle, static_cast<unsigned>(state), s.context});
    return "ok";
  }
  return "error: unknown command \"" + verb + "\"";
}

// ---- outside command channel -------------------------------------------------------

bool CameraSimulator::startCommandFile(const std::string& path) {
  if (commandThread_.joinable()) return false;
  std::string p = path.empty() ? config_.commandFile : path;
  if (p.empty()) return false;
  if (p[0] != '/') {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return false;
    p = std::string(cwd) + "/" + p;
  }
  commandPath_ = p;
  // Cleared before the thread starts; still set from an earlier stop, it would end the loop at
  // once.
  stopCommands_ = false;
  commandThread_ = std::thread(&CameraSimulator::commandFileLoop, this, p);
  LOG(INFO) << "camera simulator: commands are read from " << p;
  return true;
}

void CameraSimulator::stopCommandFile() {
  // The loop tests this flag between looks, so the join waits for the lines of a file already
  // taken.
  stopCommands_ = true;
  if (commandThread_.joinable()) commandThread_.join();
}

std::string CameraSimulator::commandFilePath() const { return commandPath_; }

void CameraSimulator::commandFileLoop(std::string path) {
  std::string partial;  // text of a file still being written, seen at the last look
  while (!stopCommands_) {
    std::string text;
    if (ReadWholeFile(path, &text)) {
      // A writer that does not rename its file into place may be half way:
      // a text without its final line feed is taken only once it stays the same.
      if (!text.empty() && text.back() != '\n' && text != partial) {
        partial = text;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      // Forgotten once taken, so the same unfinished text in a later file waits one look again.
      partial.clear();
      std::vector<std::string> lines;
      std::istringstream split(text);
      for (std::string line; std::getline(split, line);) {
        // Drops the carriage return of a CRLF line; left in, it would make "step 0 2" fail, as
        // intArg refuses trailing characters.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
      }
      {
        std::ofstream out(path + ".out", std::ios::app);
        for (const std::string& line : lines) {
          if (line.empty() || line[0] == '#') continue;
          const std::string reply = command(line);
          LOG(INFO) << "camera simulator command \"" << line << "\": " << reply;
          out << line << " -> " << reply << "\n";
        }
      }
      // Removed only now, its replies written: a writer that sees the file
      // gone knows its commands ran. A file renamed in meanwhile (another
      // text) stays for the next look.
      std::string now;
      if (ReadWholeFile(path, &now) && now == text) std::remove(path.c_str());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}
