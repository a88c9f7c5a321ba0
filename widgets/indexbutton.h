#pragma once

#include <QWidget>

class ColorButton;
class QTimer;

// Seam of the side button panel (MoJuWizard::pIndexButton): the column at
// the right screen edge with the start/stop button and the two manual
// trigger buttons, the show rules, the show flag and the auto-hide timer.
// The main window connects the buttons' clicked() to its slots
// (SlotStartStop, SlotManualTrig0, SlotManualTrig1); the other buttons of the
// panel come with the full panel. GUI thread only.
class IndexButton : public QWidget {
  Q_OBJECT
 public:
  // Builds the panel as a child of the main window; it starts hidden.
  explicit IndexButton(QWidget* parent);
  ~IndexButton() override = default;

  // Mode 1: shown exactly while isShow is set. Mode 0: the panel hidden.
  // Mode 3: nothing more. Every mode then shows "Trigger 1" exactly when
  // WizardPara::snapShot and enableProductDetect are both on, and "Trigger 2"
  // exactly when snapShot is on (settings in force, gpWPara).
  void ShowHide(int mode);
  void Reset() { ShowHide(0); }
  bool GetShowFlag() const { return isShow; }
  void SetShowFlag(bool show) { isShow = show; }
  void SetButtonShowState(bool) {}

  ColorButton* pStartStopButton;  // "Stop Detection" / "Start Detection"
  QTimer* pHideTimer;             // auto-hide, restarted by presses in the camera views
  bool isShow = false;            // the operator has called the panel up
  ColorButton* pTrig0Button;      // "Trigger 1": manual capture of the product detection
  ColorButton* pTrig1Button;      // "Trigger 2": manual capture of the mould detection

 public slots:
  // End of the auto-hide time: the flag drops, the panel hides, the timer stops.
  void SlotShowHideTimeout();
};
