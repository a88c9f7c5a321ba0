// Stand-ins of the area page's template library, alarm review and commit,
// each with the least the column needs so far. Each body is deleted here
// when its real one lands in its own file. GUI thread only.
#include "cameras/drawroiwidget.h"
#include "core/globals.h"

// "Previous Picture", "Next Picture", "Add As Template", "Delete This Temp":
// the template library is not there yet; nothing changes.
void DrawROIWidget::SlotTempLast() {}
void DrawROIWidget::SlotTempNext() {}
void DrawROIWidget::SlotAddTemp() {}
void DrawROIWidget::SlotTempDeleteCur() {}
void DrawROIWidget::SlotTempDeleteAll() {}
// No template time is known yet.
void DrawROIWidget::GetTempTIme(int, int, int) { gTempTime.clear(); }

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

// The commit of the edit blocks is not there yet: edits stay in the edit
// copies and are dropped at the next opening.
void DrawROIWidget::SlotSaveData() {}
