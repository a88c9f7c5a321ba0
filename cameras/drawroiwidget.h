#pragma once

#include <QWidget>

class ColorButton;

// Seam of the area page's button column (MoJuWizard::pDrawROIWidget): a
// child of the main window, hidden until Reset opens it, with the operations
// the core calls and the re-check button. Opening, leaving and returning only
// show or hide the column; the ROI editing, the picture sources and the
// template library come with the full area page. GUI thread only.
class DrawROIWidget : public QWidget {
  Q_OBJECT
 public:
  explicit DrawROIWidget(QWidget* window);
  ~DrawROIWidget() override = default;

  // Opens the area page (true switches the column to its other page).
  void Reset(bool togglePage);
  // Leaves the area page after an alarm.
  void Restart();

  ColorButton* pReCheckButton;  // "Re-detected": a click runs SlotReCheck
  QWidget* pWin;  // the main window

 signals:
  // The operator asked to re-run the alarm's detection; the main window
  // re-runs it and decides with CheckNG.
  void reCheckRequested();

 public slots:
  // The area page's return action.
  void SlotReturn();
  void SlotReCheck();
  // To delete every template but the first of the camera views; the seam
  // deletes nothing (the template library comes with the full area page).
  void SlotTempDeleteAll();
};
