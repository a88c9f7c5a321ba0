#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class AlarmReviewHost;
class CameraViewHost;
class CammerWidget;
class ColorButton;
class ComboBox;
class QVBoxLayout;

// The area page (MoJuWizard::pDrawROIWidget): a narrow column of buttons and
// three combo boxes at one side edge of the main window, over the camera
// views, which show what the column selects: a template of the edited
// detection (ROIs are edited only there), the live image (during an alarm
// the alarm's frames), the ring of recent NG frames, or the stored OK and NG
// result pictures. It chooses the camera and the detection, the drawing
// tools, and it holds the template library, the alarm actions and the commit
// of ROI edits.
//
// Layout by screen class (small: gShowW < 1025): column 120 or 230 pixels
// wide; every control that wide and 45 or 81 high; the combo boxes in
// "wqy-microhei" 16 or 33 points with list items of the control height.
// Hidden controls take no room; the column stands at the right edge (or the
// left after "Display Switching") from y 0.
//
// The page is closed while gSource is -1 and the column hidden. It is opened
// by Reset (the side panel's "Area Settings", the end of resampling, an NG
// alarm) and closed by SlotReturn or by Restart at the end of an alarm.
// Refilling or re-pointing a combo box never runs its slot with an index
// below 0. After every modal question the column checks again that the
// shown camera and the source still allow the action: the inspection cycle
// runs inside the question's event loop and may start an alarm meanwhile.
// GUI thread only.
class DrawROIWidget : public QWidget {
  Q_OBJECT
 public:
  // A hidden child of window; host gives the views and the window's state.
  DrawROIWidget(QWidget* window, CameraViewHost* host);
  ~DrawROIWidget() override = default;

  // Opens the page (true goes straight to the area-edit page): every
  // camera's edit block becomes a copy of its live block with the live
  // masks; the edited detection by machine mode (outside an alarm); the
  // live image during an alarm, else the template page of the template
  // source; then the column shows.
  void Reset(bool toAreaPage);
  // Closes the page after an alarm or after Return: the running screen
  // (DisplayState::Live), every camera deselected, the beginner wizard (in
  // beginner mode) or the side panel shown, the column hidden.
  void Restart();
  // Refills the detection combo with n names "1st Detect" .. (multi-detection
  // mode, n clamped to 1..8), without running SlotChangeDetect.
  void ChangeDetectNum(int n);

  QVBoxLayout* pLayout;  // the column layout
  // The stored result picture the record sources show: its name (file name
  // without ".jpg"; empty when the listed folder is empty), the picture, the
  // camera and detection whose folder is listed, the pictures in it, whether
  // it is the OK folder (1) or the NG folder (0), and the index of the
  // picture shown (0 the newest).
  QString recordName;
  QImage recordImage;
  int recordCamera = 0;
  int recordDetect = 0;
  int recordCount = 0;
  int recordIsOk = 0;
  int recordIndex = 0;

  // The column's controls, top to bottom in the order of the layout noted
  // after each (the buttons ColorButton of size type 4).
  ComboBox* pCameraCombo;              // 3: "Camera 1".. and "All Camera"
  ColorButton* pReCheckButton;         // 25: "Re-detected"
  ColorButton* pSwitchSideButton;      // 1: "Display Switching"
  ColorButton* pReturnButton;          // 5: "Return"
  ComboBox* pSourceCombo;              // 2: the picture source, index = gSource
  ComboBox* pDetectCombo;              // 4: the edited detection
  ColorButton* pPreStepButton;         // 6: "pre step" (beginner wizard)
  ColorButton* pPageButton;            // 7: "Change Area" / "View Template"
  ColorButton* pRectButton;            // 8: "Draw A Rectangle"
  ColorButton* pCircleButton;          // 9: "Draw A Circle"
  ColorButton* pPolygonButton;         // 10: "Draw A Polygon" / "End Polygon"
  ColorButton* pCopyAreaButton;        // 12: "Copy Current"
  ColorButton* pDrawHandButton;        // 11: "Draw Hand"
  ColorButton* pDeleteAreaButton;      // 13: "Delete This Area "
  ColorButton* pDeleteAllAreasButton;  // 14: "Delete All Areas "
  ColorButton* pPrevPictureButton;     // 15: "Previous Picture"
  ColorButton* pNextPictureButton;     // 16: "Next Picture"
  ColorButton* pDeleteTemplateButton;  // 17: "Delete This Temp"
  ColorButton* pNoDetectButton;        // 18: "Don't Detect This"
  ColorButton* pAddTemplateButton;     // 19: "Add As Template"
  ColorButton* pShowIgnoredButton;     // 20: "Display Ignored P" / "Hide Ignore P"
  ColorButton* pIgnoreAlarmButton;     // 21: "Ignore Alarm P"
  ColorButton* pDeleteIgnoredButton;   // 22: "Delete Ignored P"
  ColorButton* pHelpButton;            // 23: "Help"
  ColorButton* pLiveTemplateButton;    // 24: "Live↔Temp"

  bool isColumnLeft = false;  // the column stands at the left screen edge
  // Set on opening: the next switch to the template source copies every
  // camera's live block into its edit copy again.
  bool isEditStale = false;
  // Per camera: its templates or areas changed; every enabled detection of
  // that camera is retrained at the next commit (SlotSaveData).
  bool retrainPending[8] = {};
  int page = 0;  // DrawRoiPage: 0 template page, 1 area-edit page

  // Width of the column and height of its controls in this screen class.
  static int ColumnWidth();
  static int ControlHeight();

 signals:
  // The operator asked to re-run the alarm's detection; the main window
  // re-runs it and decides with CheckNG.
  void reCheckRequested();

 public slots:
  // Shows exactly the controls of the current source and page, then places
  // the column at its edge.
  void SlotChangePage();
  // "Change Area" / "View Template": the other page.
  void SlotChangeOp();
  // "Display Switching": the column to the other screen edge.
  void SlotShowHide();
  // Shows source (PictureSource 0..4) in the views; during an alarm the
  // template source needs a login, refused: nothing changes.
  void SlotChangeSource(int source);
  // Shows camera index (numCamera: all, for the live image only).
  void SlotChangeCamera(int index);
  // Edits detection index.
  void SlotChangeDetect(int index);
  // The drawing tools of the shown camera (template source only).
  void SlotDrawRect();
  void SlotDrawCircle();
  void SlotDrawPloygn();
  void SlotDrawHand();
  void SlotCopyArea();
  // Deletes the selected area, or all areas of the edited detection (their
  // ignore-point bitmap cleared and written at once), after a question.
  void SlotDeleteROI();
  void SlotDeleteAllROI();
  // "Live↔Temp" during an alarm.
  void SlotAutoChange();
  void SlotHelp();
  // "Return": during an alarm back to the live image, else the page closes.
  void SlotReturn();
  void SlotTimerAutoC();

  // --- template library, alarm review and commit (their own files) ---
  // "Previous Picture" / "Next Picture": the previous or next template slot
  // in use, recent NG frame or stored result picture of the shown camera.
  void SlotTempLast();
  void SlotTempNext();
  // "Add As Template": the recent NG frame shown, or the judged frame of an
  // alarm camera, becomes a template of the library (file and slot).
  void SlotAddTemp();
  // "Delete This Temp": frees the shown slot (never slot 0) and deletes its file.
  void SlotTempDeleteCur();
  // Resampling: every camera's library keeps slot 0 only; the files
  // "template<N>.bmp" with N >= 1 are deleted.
  void SlotTempDeleteAll();
  // "Re-detected": commits the edits, then the window re-runs the alarm's
  // detection (reCheckRequested) and decides; the camera combo then shows
  // the camera the window shows. Refused (logged) while a camera is lost:
  // nothing is released on frames that were not seen.
  void SlotReCheck();
  // "Don't Detect This": the shown NG camera, or all cameras with "All
  // Camera" shown, sits out this mould's detection, after the login
  // (WizardPara::pswForNoDetect), the safety-door rule and the operator's yes.
  void SlotNoCheckCur();
  // "Ignore Alarm P": the defect pixels of the shown NG camera's failed ROIs
  // of at most 2000 pixels are ignored from now on (bitmap saved, detection
  // retrained).
  void SlotIgnoreAlarmPoint();
  // "Delete Ignored P": every ignored point of the shown camera's detection
  // is dropped.
  void SlotDeleteIgnorePoint();
  // The shown camera paints its ignored points instead of the blinking
  // defect pixels, or back.
  void SlotShowHideAlarmPoint();
  // Leaving the page: asks once whether to save the edited areas; on yes
  // records, commits and saves every camera whose edit block differs; then
  // retrains every camera marked retrainPending.
  void SlotSaveData();
  // Lists the result folder of the record fields (camera and detection of
  // the combos, recordIsOk) newest first and loads picture recordIndex
  // (clamped into the list) into recordImage and recordName; an empty or
  // missing folder gives recordCount 0 and no picture; a file that does not
  // decode is logged and left out of the list.
  void LoadPic();
  // gTempTime = modification time of the file of slot n of camera c,
  // detection d, as "yyyy-MM-dd hh.mm.ss"; empty when there is no file.
  void GetTempTIme(int c, int d, int n);

 private:
  // --- alarm review (drawroiwidget_review.cpp) ---
  // The window's review operations; null without such a host.
  AlarmReviewHost* reviewHost() const;
  // The single camera shown during the alarm when it failed and its view
  // is complete; otherwise null after the "switch to the alarm camera" tip
  // (or a log line for a view without its detection data).
  CammerWidget* alarmCameraShown();
  // The review's login rule: true when `required` is off or the window's
  // login returns a level above 0.
  bool loginPasses(int required);
  // The safety-door rule: false with its warning while the door has not
  // been opened since the trigger and WizardPara::doorOpenClearsAlarm is set.
  bool doorRulePasses();
  // Shows camera in the views and in the camera combo.
  void showReviewCamera(int camera);

  // Fills the detection combo by machine mode, without running its slot.
  void fillDetectCombo();
  // Re-points a combo box without running its slot.
  static void showIndex(ComboBox* combo, int index);
  // The shown camera is a single camera in use and the source one of those
  // that allow editing (template) or a detection choice.
  bool singleCameraShown() const;
  // Every camera in use: template 0, selection and drawing ended, panel
  // refreshed.
  void endEditingOnAllViews();
  void chooseTool(int tool, bool hand);
  void setPolygonButtonDrawing(bool drawing);
  // One step of the picture browser (-1 previous, +1 next).
  void StepPicture(int step);
  // Records, copies to live, saves and marks camera c (edit block differs).
  // False when its rows could not be saved.
  bool CommitCamera(int c);

  CameraViewHost* host_;
};

// Page of the template source (DrawROIWidget::page).
namespace DrawRoiPage {
enum Value : int { Template = 0, Area = 1 };
}
