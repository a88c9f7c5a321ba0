#pragma once

#include <QWidget>

class CammerWidget;
class NewUserWidget;

// Seam of the beginner wizard's picture column: LabelInit restores the
// pictures' normal size; there are no pictures before the full wizard comes.
// GUI thread only.
class ImageWidget : public QWidget {
  Q_OBJECT
 public:
  explicit ImageWidget(NewUserWidget* wizard);
  ~ImageWidget() override = default;

  void LabelInit() {}
};

// Seam of the beginner wizard (MoJuWizard::pNewUserWidget): a child of the
// main window, hidden when built, that binds the camera views and keeps the
// wizard step (0 to 2); at step 2 it hides itself for the area page. Its
// pictures, buttons and preview come with the full wizard. GUI thread only.
class NewUserWidget : public QWidget {
  Q_OBJECT
 public:
  explicit NewUserWidget(QWidget* window);
  ~NewUserWidget() override = default;

  // Binds camera view index (0..7) to the wizard's preview slot.
  void SetImagePtr(int index, CammerWidget* view);
  // Clamps step into 0..2 (written back) and shows that step.
  void UpdateState(int& step);
  // One step forward, one step back (the step stays within 0..2).
  void NextState();
  void LastState();

  ImageWidget* pImageWidget;
  int step = 0;
  CammerWidget* pCamera[8] = {};
  QWidget* pWin;  // the main window
};
