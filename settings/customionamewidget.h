#pragma once

#include <QDialog>

// Seam of the IO name dialog (MoJuWizard::pCustomIONameWidget): a frameless
// dialog of the main window that init() fills from the input and output
// functions in force (WizardPara::inputFunc, outputFunc of gpWPara); its
// choice lists come with the full dialog. GUI thread only.
class CustomIONameWidget : public QDialog {
  Q_OBJECT
 public:
  explicit CustomIONameWidget(QWidget* window);
  ~CustomIONameWidget() override = default;

  // Takes the current functions as the dialog's choices.
  void init();

  int inputChoice[8] = {};   // function chosen per custom input
  int outputChoice[8] = {};  // function chosen per custom output
  QWidget* pWin;             // the main window
};
