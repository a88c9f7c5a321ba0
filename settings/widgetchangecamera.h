#pragma once

#include <QDialog>

// Seam of the camera order dialog (MoJuWizard::pWidgetChangeCamera): a
// frameless dialog of the main window, hidden until the full dialog comes;
// while it is visible the side panel does not open the settings or the area
// page. GUI thread only.
class WidgetChangeCamera : public QDialog {
  Q_OBJECT
 public:
  explicit WidgetChangeCamera(QWidget* window);
  ~WidgetChangeCamera() override = default;

  QWidget* pWin;  // the main window
};
