/*
 * Asks the processor once per feature, on the first call, and keeps the answer in a function-local
 * static.
 */
#include "platform/supportlib/cpufeatures.h"

bool CpuHasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

bool CpuHasSsse3() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return has;
}
