#pragma once

#include <QDialog>

#include <functional>

struct DetectionPlan;

// Seam of the settings dialog (MoJuWizard::pWizardParaWidget): a hidden
// dialog that MoJuWizard::SlotSystemPara shows after filling gpWParaBak, and
// whose accept() commits gpWParaBak as the settings in force; its pages come
// with the full dialog. GUI thread only.
class WizardParaWidget : public QDialog {
  Q_OBJECT
 public:
  explicit WizardParaWidget(QWidget* window);
  ~WizardParaWidget() override = default;

  // Set by the main window, whose fields are not reachable from here:
  // stopSound sets ALSATools::isStop when the sound player's thread runs;
  // planDerived receives a newly derived detection plan (isLeftMould =
  // plan.LeftMouldOr(isLeftMould)); refreshSidePanel runs
  // IndexButton::ShowHide(3) after snapShot or enableProductDetect changed.
  std::function<void()> stopSound;
  std::function<void(const DetectionPlan&)> planDerived;
  std::function<void()> refreshSidePanel;

  QWidget* pWin;  // the main window

 public slots:
  // Commits the edit copy: stops the sound; derives the detection plan on
  // gpWParaBak when the machine type chosen (machineModeNew) and the one in
  // force are both MultiDetect or both not (a change to or from MultiDetect
  // is only stored and takes effect at the next start); copies the whole of
  // gpWParaBak into gpWPara and saves it (a failed save is told to the
  // operator: PARAM.db keeps its settings); refreshes the side panel's
  // trigger buttons; closes the dialog.
  void accept() override;
};
