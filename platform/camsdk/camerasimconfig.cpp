#include "platform/camsdk/camerasimconfig.h"

#include <cjson/cJSON.h>

#include <memory>
#include <type_traits>

namespace {

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// Reads obj[key] into *out when it is there; false, with the reason, when it
// has another type.
template <typename T>
bool Read(const cJSON* obj, const char* key, T* out, std::string* error) {
  const cJSON* v = cJSON_GetObjectItemCaseSensitive(obj, key);
  if (!v) return true;
  bool ok = false;
  const char* what = "a number";
  if constexpr (std::is_same_v<T, bool>) {
    ok = cJSON_IsBool(v);
    what = "true or false";
    if (ok) *out = cJSON_IsTrue(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    ok = cJSON_IsString(v);
    what = "a text";
    if (ok) *out = v->valuestring;
  } else if constexpr (std::is_same_v<T, int>) {
    ok = cJSON_IsNumber(v);
    if (ok) *out = v->valueint;
  } else {
    ok = cJSON_IsNumber(v);
    if (ok) *out = v->valuedouble;
  }
  if (!ok) *error = std::string("\"") + key + "\" must be " + what;
  return ok;
}

bool ReadFamily(const cJSON* obj, SimFamily* family, std::string* error) {
  std::string text;
  if (!Read(obj, "family", &text, error)) return false;
  if (text.empty()) return true;
  if (text == "mv") *family = SimFamily::Mv;
  else if (text == "ueye") *family = SimFamily::UEye;
  else {
    *error = "\"family\" must be \"mv\" or \"ueye\", not \"" + text + "\"";
    return false;
  }
  return true;
}

bool ReadPresets(const cJSON* cam, SimCameraConfig* c, std::string* error) {
  const cJSON* list = cJSON_GetObjectItemCaseSensitive(cam, "presets");
  if (!list) return true;
  if (!cJSON_IsArray(list)) {
    *error = "\"presets\" must be a list";
    return false;
  }
  const cJSON* p = nullptr;
  cJSON_ArrayForEach(p, list) {
    SimPreset preset;
    if (!cJSON_IsObject(p) || !Read(p, "width", &preset.width, error) ||
        !Read(p, "height", &preset.height, error) || !Read(p, "offsetX", &preset.offsetX, error) ||
        !Read(p, "offsetY", &preset.offsetY, error)) {
      if (error->empty()) *error = "a preset must be an object with width and height";
      return false;
    }
    if (preset.width <= 0 || preset.height <= 0 || preset.width > c->width ||
        preset.height > c->height) {
      *error = "preset " + std::to_string(preset.width) + " x " + std::to_string(preset.height) +
               " does not fit the sensor";
      return false;
    }
    c->presets.push_back(preset);
  }
  return true;
}

bool ReadFrames(const cJSON* cam, SimCameraConfig* c, std::string* error) {
  const cJSON* list = cJSON_GetObjectItemCaseSensitive(cam, "frames");
  if (list) {
    if (!cJSON_IsArray(list)) {
      *error = "\"frames\" must be a list of image files";
      return false;
    }
    const cJSON* f = nullptr;
    cJSON_ArrayForEach(f, list) {
      if (!cJSON_IsString(f)) {
        *error = "\"frames\" must be a list of image files";
        return false;
      }
      c->frames.emplace_back(f->valuestring);
    }
  }
  std::string mode;
  if (!Read(cam, "frameMode", &mode, error)) return false;
  if (mode == "hold") c->hold = true;
  else if (mode.empty() || mode == "cycle") c->hold = false;
  else {
    *error = "\"frameMode\" must be \"cycle\" or \"hold\"";
    return false;
  }
  return true;
}

bool ReadCamera(const cJSON* cam, SimFamily defaultFamily, SimCameraConfig* c, std::string* error) {
  if (!cJSON_IsObject(cam)) {
    *error = "every camera must be an object";
    return false;
  }
  c->family = defaultFamily;
  if (!ReadFamily(cam, &c->family, error) || !Read(cam, "serial", &c->serial, error) ||
      !Read(cam, "width", &c->width, error) || !Read(cam, "height", &c->height, error) ||
      !Read(cam, "color", &c->color, error) || !Read(cam, "fps", &c->fps, error) ||
      !Read(cam, "openError", &c->openError, error) ||
      !Read(cam, "serialReadError", &c->serialReadError, error) ||
      !Read(cam, "plugged", &c->plugged, error) ||
      !Read(cam, "upsideDown", &c->upsideDown, error) ||
      !Read(cam, "autoExposureUs", &c->autoExposureUs, error) ||
      !Read(cam, "autoGain", &c->autoGain, error))
    return false;
  c->stamp = c->family == SimFamily::UEye;
  if (!Read(cam, "stamp", &c->stamp, error)) return false;
  if (c->serial.empty() || c->serial.size() >= 32) {
    *error = "every camera needs a \"serial\" of 1 to 31 characters";
    return false;
  }
  // Keeps a mistyped size from asking for gigabytes of frames.
  if (c->width < 8 || c->height < 8 || c->width > 8192 || c->height > 8192) {
    *error = "camera " + c->serial + ": sensor size must be 8 to 8192 pixels per side";
    return false;
  }
  if (c->fps < 0 || c->fps > 1000) {
    *error = "camera " + c->serial + ": \"fps\" must be 0 to 1000";
    return false;
  }
  return ReadPresets(cam, c, error) && ReadFrames(cam, c, error);
}

}  // namespace

bool ParseSimConfig(const std::string& json, const std::string& baseDir, SimConfig* config,
                    std::string* error) {
  error->clear();
  JsonPtr root(cJSON_Parse(json.c_str()), &cJSON_Delete);
  if (!root) {
    *error = "the configuration is not valid JSON";
    return false;
  }
  if (!cJSON_IsObject(root.get())) {
    *error = "the configuration must be a JSON object";
    return false;
  }
  SimConfig out;
  out.baseDir = baseDir;
  SimFamily family = SimFamily::Mv;
  if (!ReadFamily(root.get(), &family, error) ||
      !Read(root.get(), "commandFile", &out.commandFile, error) ||
      !Read(root.get(), "version", &out.version, error))
    return false;

  const cJSON* cams = cJSON_GetObjectItemCaseSensitive(root.get(), "cameras");
  if (cams && !cJSON_IsArray(cams)) {
    *error = "\"cameras\" must be a list";
    return false;
  }
  const cJSON* cam = nullptr;
  cJSON_ArrayForEach(cam, cams) {
    SimCameraConfig c;
    if (!ReadCamera(cam, family, &c, error)) return false;
    out.cameras.push_back(std::move(c));
  }

  const int n = static_cast<int>(out.cameras.size());
  const cJSON* order = cJSON_GetObjectItemCaseSensitive(root.get(), "order");
  if (order) {
    if (!cJSON_IsArray(order)) {
      *error = "\"order\" must be a list of camera indexes";
      return false;
    }
    std::vector<bool> seen(n, false);
    const cJSON* o = nullptr;
    cJSON_ArrayForEach(o, order) {
      if (!cJSON_IsNumber(o) || o->valueint < 0 || o->valueint >= n || seen[o->valueint]) {
        *error = "\"order\" must list each camera index (0 to " + std::to_string(n - 1) +
                 ") at most once";
        return false;
      }
      seen[o->valueint] = true;
      out.order.push_back(o->valueint);
    }
    // Cameras the list leaves out follow in their own order.
    for (int i = 0; i < n; ++i)
      if (!seen[i]) out.order.push_back(i);
  } else {
    for (int i = 0; i < n; ++i) out.order.push_back(i);
  }
  *config = std::move(out);
  return true;
}
