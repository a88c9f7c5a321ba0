#pragma once

#include <QWidget>

class ColorButton;
class QLabel;
class QMouseEvent;
class QPaintEvent;
class QPixmap;
class QTimer;

// The side button panel (MoJuWizard::pIndexButton): the column of large
// buttons at the right screen edge through which the operator reaches the
// main window's functions, with the optional logo above them. It lies over
// the camera views, comes up at a press in a camera view (the view restarts
// pHideTimer and calls ShowHide(1)) and hides itself when the timer runs
// out. The main window connects the buttons' clicked() to its slots. The
// panel paints no background of its own. GUI thread only.
class IndexButton : public QWidget {
  Q_OBJECT
 public:
  // Builds the panel as a child of the main window at the right edge of
  // the screen (gShowW x gShowH); it starts hidden.
  explicit IndexButton(QWidget* parent);
  ~IndexButton() override = default;

  // Mode 1: shown exactly while isShow is set. Mode 0: the logo and the six
  // fixed buttons visible, the beginner button hidden, then the panel
  // hidden. Mode 3: nothing more. Every mode then shows "Trigger 1" exactly
  // when WizardPara::snapShot and enableProductDetect are both on, and
  // "Trigger 2" exactly when snapShot is on (settings in force, gpWPara).
  void ShowHide(int mode);
  void Reset() { ShowHide(0); }
  bool GetShowFlag() const { return isShow; }
  void SetShowFlag(bool show) { isShow = show; }
  void SetButtonShowState(bool) {}

  // Rectangle (panel coordinates) of the button at a place of the column,
  // 0 at the top below the logo, in the current screen class.
  static QRect PlaceRect(int place);
  // Rectangle (panel coordinates) of the logo in the current screen class.
  static QRect LogoRect();
  // Auto-hide time after the last press in a camera view.
  static constexpr int kHideMs = 120000;

  ColorButton* pStartStopButton = nullptr;    // "Stop Detection" / "Start Detection"
  QTimer* pHideTimer = nullptr;               // auto-hide, restarted by presses in the camera views
  bool isShow = false;                        // the operator has called the panel up
  bool hasLogo = false;                       // "./images/logo2.bmp" was found
  QPixmap* pLogoPixmap = nullptr;             // the logo picture, only when found
  QLabel* pLogoLabel = nullptr;               // shows the logo, only when found
  ColorButton* pReTrainButton = nullptr;      // "Resample"
  ColorButton* pAreaButton = nullptr;         // "Area Settings"
  ColorButton* pHelpButton = nullptr;         // "Help"
  ColorButton* pSystemButton = nullptr;       // "System Setting"
  ColorButton* pMultiScreenButton = nullptr;  // "Multi-screen"
  ColorButton* pNewUserButton = nullptr;      // "Beginner Mode", kept hidden
  ColorButton* pTrig0Button = nullptr;  // "Trigger 1": manual capture of the product detection
  ColorButton* pTrig1Button = nullptr;  // "Trigger 2": manual capture of the mould detection

 public slots:
  // End of the auto-hide time: the flag drops, the panel hides, the timer stops.
  void SlotShowHideTimeout();

 protected:
  // Hands the press on to QWidget, which lets it go on to the main window.
  void mousePressEvent(QMouseEvent* event) override;
  // Empty: only the buttons and the logo show.
  void paintEvent(QPaintEvent* event) override;
};
