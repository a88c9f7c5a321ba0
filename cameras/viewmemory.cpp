/*
 * Estimates how much memory the camera views need and lowers the number of templates per detection
 * until they fit. AvailableBytes takes the smaller of the physical memory and the process's
 * remaining address space, each after a reserve. FitTemplates compares a budget passed in by its
 * caller with the sum of CompleteViewBytes and PartialViewBytes over all kMaxCameras views. It
 * allocates nothing and returns the chosen count, with a message when it had to reduce.
 */
#include "cameras/viewmemory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>

#include "core/globals.h"
#include "detection/cameraviewdata.h"

namespace {

constexpr std::uint64_t kMiB = 1024u * 1024u;
// Address space kept for thread stacks, libraries and the models the
// engine trains.
constexpr std::uint64_t kAddressReserve = 512 * kMiB;
constexpr std::uint64_t kResultSlots = 2 * kMaxDetections;  // NG and OK per detection

std::uint64_t PhysicalAvailable() {
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  const std::string key = "MemAvailable:";
  while (std::getline(meminfo, line)) {
    // The kernel gives this value in kB: "MemAvailable: 8000 kB" becomes 8000 * 1024 bytes. stoull
    // skips the leading blanks and stops at the unit.
    if (line.compare(0, key.size(), key) == 0) return std::stoull(line.substr(key.size())) * 1024u;
  }
  // Used when the table has no such line. sysconf returns -1 on failure, so both values are
  // checked before the unsigned casts.
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? std::uint64_t(pages) * std::uint64_t(size) : 0;
}

std::uint64_t AddressSpaceLeft() {
  rlimit limit{};
  // Without a limit the largest value is returned, so the minimum in AvailableBytes is decided by
  // physical memory alone.
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::numeric_limits<std::uint64_t>::max();
  std::uint64_t pages = 0;
  std::ifstream statm("/proc/self/statm");
  // The first field is the total virtual size in pages, the quantity that RLIMIT_AS restricts.
  statm >> pages;
  const std::uint64_t used = pages * std::uint64_t(sysconf(_SC_PAGESIZE));
  const std::uint64_t cap = std::uint64_t(limit.rlim_cur);
  // Unsigned subtraction would wrap to a huge number if usage were above the cap.
  return cap > used ? cap - used : 0;
}

std::uint64_t Frame(int width, int height, bool colour) {
  return std::uint64_t(width) * std::uint64_t(height) * (colour ? 4u : 1u);
}

}  // namespace

namespace ViewMemory {

std::uint64_t PartialViewBytes(int width, int height, bool colour) {
  const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
  // At 1000 x 1000 a grey view takes 2 + 8 = 10 million bytes, a colour view 8 + 8 + 1 + 4 = 21
  // million.
  const std::uint64_t frame = Frame(width, height, colour);
  // grab + view frame + ISP + display, grey plane and RGBA in colour mode
  return 2 * frame + 8 * pixels + (colour ? pixels + frame : 0);
}

std::uint64_t CompleteViewBytes(int width, int height, bool colour, int templates) {
  const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
  const std::uint64_t frame = Frame(width, height, colour);
  const std::uint64_t slotCount = std::uint64_t(std::max(templates, 1));
  return PartialViewBytes(width, height, colour) + 2 * frame        // current, detection
         + pixels                                                   // difference image
         + kMaxDetections * slotCount * frame                       // template library
         + kMaxDetections * pixels                                  // ignore bitmaps
         + kMaxDetections * std::uint64_t(kRecentNgFrames) * frame  // recent NG ring
         + kResultSlots * 4 * pixels;                               // result-image slots
}

std::uint64_t AvailableBytes() {
  const std::uint64_t physical = PhysicalAvailable();
  // An eighth is held back: of 800 MB, 700 MB are offered to the views.
  const std::uint64_t forViews = physical - physical / 8;
  const std::uint64_t space = AddressSpaceLeft();
  const std::uint64_t spaceForViews = space > kAddressReserve ? space - kAddressReserve : 0;
  return std::min(forViews, spaceForViews);
}

Fit FitTemplates(int width, int height, bool colour, int wanted, int completeViews,
                 std::uint64_t available) {
  Fit fit;
  wanted = std::max(wanted, 1);
  completeViews = std::clamp(completeViews, 1, kMaxCameras);
  const std::uint64_t partial =
      std::uint64_t(kMaxCameras - completeViews) * PartialViewBytes(width, height, colour);
  // Views that are not complete are still charged their partial size, whatever the template count.
  auto need = [&](int templates) {
    return std::uint64_t(completeViews) * CompleteViewBytes(width, height, colour, templates) +
           partial;
  };
  fit.templates = wanted;
  if (need(wanted) <= available) return fit;
  // The need grows with each template, so counting down stops at the largest count that fits. If 8
  // are wanted and 5 fit, it tries 8, 7, 6 and 5.
  int n = wanted;
  while (n > 1 && need(n) > available) --n;
  fit.templates = n;
  fit.reduced = true;
  const QString mode = colour ? QStringLiteral("colour") : QStringLiteral("grey");
  const double availableMb = double(available) / double(kMiB);
  // True only when the loop ended at 1 without fitting; templates is then still 1, and the message
  // is what tells this case apart.
  if (need(n) > available) {
    fit.message = QStringLiteral(
                      "Camera views: %1 camera(s) at %2 x %3 %4 need %5 MB even with 1 "
                      "template per detection, %6 MB are available; the views that do "
                      "not fit stay out of use")
                      .arg(completeViews)
                      .arg(width)
                      .arg(height)
                      .arg(mode)
                      .arg(double(need(1)) / double(kMiB), 0, 'f', 0)
                      .arg(availableMb, 0, 'f', 0);
  } else {
    fit.message = QStringLiteral(
                      "Camera views: %1 templates per detection for %2 camera(s) at "
                      "%3 x %4 %5 need %6 MB, %7 MB are available; %8 templates per "
                      "detection are used")
                      .arg(wanted)
                      .arg(completeViews)
                      .arg(width)
                      .arg(height)
                      .arg(mode)
                      .arg(double(need(wanted)) / double(kMiB), 0, 'f', 0)
                      .arg(availableMb, 0, 'f', 0)
                      .arg(n);
  }
  return fit;
}

}  // namespace ViewMemory
