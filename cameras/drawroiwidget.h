#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class CameraViewHost;
class ColorButton;

// Seam of the area page's button column (MoJuWizard::pDrawROIWidget): a
// child of the main window at its right edge, hidden until Reset opens it,
// with the operations the core calls and the re-check button. Opening
// prepares the camera views for editing and chooses the picture source;
// leaving commits the editing (SlotSaveData). The template library lives in
// drawroiwidget_templates.cpp, the commit in drawroiwidget_commit.cpp; the
// column's other controls and the record browser come with the full area
// page.
// GUI thread only.
class DrawROIWidget : public QWidget {
  Q_OBJECT
 public:
  // A child of window; host gives the views and the window's state.
  DrawROIWidget(QWidget* window, CameraViewHost* host);
  ~DrawROIWidget() override = default;

  // Opens the area page (true switches the column to its other page, which
  // the seam does not have yet): every camera's edit block becomes a copy of
  // its live block with the live masks (BackMask); the edited detection is
  // the one the cycle evaluated last; the source is the live image during an
  // alarm, else the template source with template 0 of the edited detection
  // in the shown view (the first camera, shown alone, when the grid or no
  // valid camera was shown).
  void Reset(bool togglePage);
  // Closes the page after an alarm or after Return: every camera
  // deselected, gSource -1, the running screen (DisplayState::Live) with
  // the side panel and the IO status bar.
  void Restart();

  ColorButton* pReCheckButton;  // "Re-detected": a click runs SlotReCheck
  QWidget* pWin;                // the main window

  // The stored result picture the record sources show (filled by the
  // record browser; empty until it exists): its name (file name without
  // ".jpg"), the picture, the camera and detection whose folder is listed,
  // the pictures in it, whether it is the OK folder (1) or the NG folder
  // (0), and the index of the picture shown (0 the newest).
  QString recordName;
  QImage recordImage;
  int recordCamera = 0;
  int recordDetect = 0;
  int recordCount = 0;
  int recordIsOk = 0;
  int recordIndex = 0;

 signals:
  // The operator asked to re-run the alarm's detection; the main window
  // re-runs it and decides with CheckNG.
  void reCheckRequested();

 public slots:
  // The area page's return action: Restart.
  void SlotReturn();
  void SlotReCheck();
  // Resampling: every camera's library keeps slot 0 only; the files
  // "template<N>.bmp" with N >= 1 are deleted.
  void SlotTempDeleteAll();
  // Shows source (PictureSource) in the views ("Re-detected" shown only for
  // the live image during an alarm): the copy tool disarmed,
  // every camera's editing ended; the template source needs a single valid
  // camera shown (the first otherwise) and puts template 0 of the edited
  // detection into its view frame.
  void SlotChangeSource(int source);

  // --- template library and commit of the area edits ---
 public:
  // Buttons of the library and of leaving the page (the column's layout
  // places and shows them): "Return", "Previous Picture", "Next Picture",
  // "Delete This Temp", "Add As Template".
  ColorButton* pReturnButton = nullptr;
  ColorButton* pPrevPictureButton = nullptr;
  ColorButton* pNextPictureButton = nullptr;
  ColorButton* pDeleteTemplateButton = nullptr;
  ColorButton* pAddTemplateButton = nullptr;
  // Per camera: its templates or areas changed; every enabled detection of
  // that camera is retrained at the next commit (SlotSaveData).
  bool retrainPending[8] = {};

 public slots:
  // gTempTime = modification time of the file of slot n of camera c,
  // detection d, as "yyyy-MM-dd hh.mm.ss"; empty when there is no file.
  void GetTempTIme(int c, int d, int n);
  // "Previous Picture" / "Next Picture": the previous or next template slot
  // in use, recent NG frame or stored result picture of the shown camera.
  void SlotTempLast();
  void SlotTempNext();
  // "Add As Template": the recent NG frame shown, or the judged frame of an
  // alarm camera, becomes a template of the library (file and slot).
  void SlotAddTemp();
  // "Delete This Temp": frees the shown slot (never slot 0) and deletes its file.
  void SlotTempDeleteCur();
  // Leaving the page: asks once whether to save the edited areas; on yes
  // records, commits and saves every camera whose edit block differs; then
  // retrains every camera marked retrainPending.
  void SlotSaveData();
  // Loads the stored result picture recordIndex of the listed folder.
  void LoadPic();

 private:
  // One step of the picture browser (-1 previous, +1 next).
  void StepPicture(int step);
  // Records, copies to live, saves and marks camera c (edit block differs).
  // False when its rows could not be saved.
  bool CommitCamera(int c);

  CameraViewHost* host_;
};
