#include "detection/roiblockmemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "detection/cammersingleton.h"

namespace {

// A block in zeroed pages is a block whose every member is zero before the
// non-zero initial values are written: it must have no constructor work
// beyond its members' values and no padding-sensitive layout.
static_assert(std::is_trivially_copyable<CammerSingleton>::value &&
                  std::is_trivially_destructible<CammerSingleton>::value &&
                  std::is_standard_layout<CammerSingleton>::value,
              "ROI blocks are made in zeroed pages");
static_assert(std::is_standard_layout<RePolygon>::value,
              "the polygon's fields are copied around its points");

// The members of a polygon before and after its points, as a default
// polygon has them; its points are zero in both.
void InitPolygon(RePolygon& p) {
  static const RePolygon empty;
  constexpr std::size_t head = offsetof(RePolygon, pts);
  constexpr std::size_t tail = head + sizeof(RePolygon::pts);
  auto* to = reinterpret_cast<unsigned char*>(&p);
  const auto* from = reinterpret_cast<const unsigned char*>(&empty);
  std::memcpy(to, from, head);
  std::memcpy(to + tail, from + tail, sizeof(RePolygon) - tail);
}

}  // namespace

void RoiBlockDeleter::operator()(CammerSingleton* block) const {
  if (block) munmap(block, sizeof(CammerSingleton));
}

RoiBlockPtr NewRoiBlock(int camera) {
  void* pages = mmap(nullptr, sizeof(CammerSingleton), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return RoiBlockPtr();
  // The zeroed pages hold a block whose members are all zero (a trivially
  // copyable, standard-layout object needs no constructor to exist);
  // the members below are the ones CammerSingleton(camera) sets otherwise.
  auto* block = std::launder(static_cast<CammerSingleton*>(pages));
  block->camIndex = camera;
  for (int d = 0; d < kMaxDetections; ++d) {
    for (int r = 0; r < kMaxRois; ++r) {
      block->rect[d][r] = ClustomRect();
      block->circle[d][r] = Circle();
      InitPolygon(block->poly[d][r]);
    }
  }
  return RoiBlockPtr(block);
}

void CopyRoiBlock(CammerSingleton& to, const CammerSingleton& from) {
  if (&to == &from) return;
  static const std::size_t page = std::size_t(std::max(4096L, sysconf(_SC_PAGESIZE)));
  auto* out = reinterpret_cast<unsigned char*>(&to);
  const auto* in = reinterpret_cast<const unsigned char*>(&from);
  for (std::size_t at = 0; at < sizeof(CammerSingleton); at += page) {
    const std::size_t n = std::min(page, sizeof(CammerSingleton) - at);
    if (std::memcmp(out + at, in + at, n) != 0) std::memcpy(out + at, in + at, n);
  }
}
