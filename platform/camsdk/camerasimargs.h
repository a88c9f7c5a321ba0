#pragma once

// Texts of the camera simulator's SDK sides: argument texts of the call log
// (values joined by ", ", integers in decimal, doubles in the shortest form,
// Hex() values as 0x%08X) and the SDK records' fixed text fields.

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

namespace camsim {

// Writes text into a text field of size bytes, cut to fit and always
// zero-terminated; nothing for a field of no size.
inline void CopyText(char* dst, int size, const std::string& text) {
  if (size <= 0) return;
  std::strncpy(dst, text.c_str(), size - 1);
  dst[size - 1] = '\0';
}

struct Hex {
  unsigned value;
};

inline std::string ArgText(const std::string& s) { return "\"" + s + "\""; }
inline std::string ArgText(const char* s) { return ArgText(std::string(s ? s : "")); }
inline std::string ArgText(Hex h) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", h.value);
  return buf;
}
inline std::string ArgText(double d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", d);
  return buf;
}
template <typename T, typename = std::enable_if_t<std::is_integral<T>::value>>
std::string ArgText(T v) {
  return std::to_string(v);
}

inline std::string Args() { return {}; }
template <typename T, typename... Rest>
std::string Args(const T& first, const Rest&... rest) {
  std::string s = ArgText(first);
  if constexpr (sizeof...(rest) > 0) s += ", " + Args(rest...);
  return s;
}

}  // namespace camsim
