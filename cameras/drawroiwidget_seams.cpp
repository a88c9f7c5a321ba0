// Stand-ins of the area page's alarm review,
// each with the least the column needs so far. Each body is deleted here
// when its real one lands in its own file. GUI thread only.
#include "cameras/drawroiwidget.h"
#include "core/globals.h"

// "Re-detected" runs the core's re-detection of the alarm.
void DrawROIWidget::SlotReCheck() { emit reCheckRequested(); }
// "Don't Detect This", "Ignore Alarm P", "Delete Ignored P", the ignored
// points shown or hidden: the alarm review is not there yet.
void DrawROIWidget::SlotNoCheckCur() {}
void DrawROIWidget::SlotIgnoreAlarmPoint() {}
void DrawROIWidget::SlotDeleteIgnorePoint() {}
void DrawROIWidget::SlotShowHideAlarmPoint() {}
// No stored result picture is read yet: the record fields stay as they are
// (empty unless set), and the record sources show them.
void DrawROIWidget::LoadPic() {}
