#pragma once

#include <QString>

#include <cstdint>

// Memory of the camera views at the working geometry, and the template count
// that fits. A view takes its template slots, ignore bitmaps and recent-NG
// frames as they are used (CameraViewData), but may come to hold all of
// them: its whole template library (8 detections x gTempNum frames) and its
// recent-NG ring (40 frames), so a legal but large setting (50 templates of
// 2592 x 1944 colour frames: about 8 GB per view) cannot be held by the
// panel. The main window fits gTempNum to that most before it builds the
// first view, so that full template libraries fit in the memory the machine
// has at start; the stored setting (WizardPara::maxTemplates) is left as it
// is. The sizes below are those upper bounds; what a start holds is far
// less (README). All sizes in bytes, computed in 64 bits. Thread: GUI
// thread, start-up.
namespace ViewMemory {

// Bytes a view whose camera did not open holds: grab buffer, view frame,
// grey plane (colour), ISP buffer, RGBA buffer (colour), display buffer.
std::uint64_t PartialViewBytes(int width, int height, bool colour);
// Bytes of a complete view with `templates` slots per detection, every slot
// filled: the partial buffers plus current, detection and difference
// frames, the template library, the ignore bitmaps, the recent-NG ring and
// the 16 result-image slots of the image saver.
std::uint64_t CompleteViewBytes(int width, int height, bool colour, int templates);

// What the process may still take: the smaller of the memory the machine
// has available (MemAvailable, less an eighth kept for the system) and the
// address space left under RLIMIT_AS, less a reserve for threads and
// libraries.
std::uint64_t AvailableBytes();

struct Fit {
  int templates = 1;  // template slots per detection to use (1..wanted)
  bool reduced = false;
  QString message;  // why it was reduced (English, for the file log and the record)
};

// The largest template count from 1 to wanted for which completeViews
// complete views and the rest of the eight as partial views fit in
// available. When even one template does not fit, templates is 1 and the
// message says so; the views that then cannot be built stay incomplete.
Fit FitTemplates(int width, int height, bool colour, int wanted, int completeViews,
                 std::uint64_t available);

}  // namespace ViewMemory
