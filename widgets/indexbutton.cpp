/*
 * Builds the column of large buttons at the right screen edge and controls when it is seen.
 * Visibility runs through the isShow flag: a caller sets it with SetShowFlag(), ShowHide(1)
 * applies it to the panel, and the end of pHideTimer clears it and applies it again. The two
 * trigger buttons follow the settings instead and are refreshed by each ShowHide() call, whatever
 * its mode.
 */
#include "widgets/indexbutton.h"

#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>

#include "core/globals.h"
#include "core/lanstr.h"
#include "core/screenclass.h"
#include "core/wizardpara.h"
#include "widgets/colorbutton.h"

namespace {

constexpr int kMultiScreenEntry = 126;
constexpr int kStopDetectionEntry = 127;
constexpr int kSystemSettingEntry = 215;
constexpr int kResampleEntry = 129;
constexpr int kAreaSettingsEntry = 130;
constexpr int kHelpEntry = 111;
constexpr int kBeginnerModeEntry = 343;
constexpr int kTrigger2Entry = 132;
constexpr int kTrigger1Entry = 131;
constexpr int kButtonSizeType = 4;

const char kLogoPath[] = "./images/logo2.bmp";

}  // namespace

// Place 6 on a large screen starts at 110 + 6 * 84 = 614 and is 83 high, which leaves 1 px before
// place 7; small screens leave 5 px. The widths 120 and 230 must match the panel's own in the
// constructor.
QRect IndexButton::PlaceRect(int place) {
  if (IsSmallScreen()) return QRect(0, 50 + place * 55, 120, 50);
  return QRect(0, 110 + place * 84, 230, 83);
}

QRect IndexButton::LogoRect() {
  return IsSmallScreen() ? QRect(0, 0, 120, 50) : QRect(0, 0, 230, 110);
}

IndexButton::IndexButton(QWidget* parent) : QWidget(parent) {
  // The logo, stretched to its label, only when its picture exists.
  const QString logo = QString::fromLatin1(kLogoPath);
  // Without the picture both logo pointers stay null, which ShowHide() tests for, and the buttons
  // keep their places below the empty space.
  if (QFile::exists(logo)) {
    pLogoPixmap = new QPixmap(logo);
    pLogoLabel = new QLabel(this);
    pLogoLabel->setGeometry(LogoRect());
    pLogoLabel->setScaledContents(true);
    pLogoLabel->setPixmap(*pLogoPixmap);
    hasLogo = true;
  }

  // The buttons, in the order of creation; the beginner button and
  // "Trigger 2" share place 6.
  auto button = [this](int entry, int place) {
    auto* b = new ColorButton(LanStr(entry), this, kButtonSizeType);
    b->setGeometry(PlaceRect(place));
    return b;
  };
  pMultiScreenButton = button(kMultiScreenEntry, 0);
  pStartStopButton = button(kStopDetectionEntry, 1);
  pSystemButton = button(kSystemSettingEntry, 2);
  pReTrainButton = button(kResampleEntry, 3);
  pAreaButton = button(kAreaSettingsEntry, 4);
  pHelpButton = button(kHelpEntry, 5);
  pNewUserButton = button(kBeginnerModeEntry, 6);
  // The members count the triggers from 0 and the captions from 1, so pTrig1Button reads "Trigger
  // 2". It can share its place because ShowHide(0) hides the beginner button.
  pTrig1Button = button(kTrigger2Entry, 6);
  pTrig0Button = button(kTrigger1Entry, 7);

  pHideTimer = new QTimer(this);
  connect(pHideTimer, &QTimer::timeout, this, &IndexButton::SlotShowHideTimeout);

  if (IsSmallScreen()) setGeometry(gShowW - 120, 0, 120, gShowH);
  else setGeometry(gShowW - 230, 0, 230, gShowH);
  // Comes last because it touches every button made above.
  ShowHide(0);
}

// Mode 0 hides the panel but leaves isShow alone, so with the flag still set a later ShowHide(1)
// brings the panel back.
void IndexButton::ShowHide(int mode) {
  if (mode == 1) {
    setVisible(isShow);
  } else if (mode == 0) {
    if (pLogoLabel) pLogoLabel->show();
    for (ColorButton* b : {pReTrainButton, pStartStopButton, pAreaButton, pHelpButton,
                           pSystemButton, pMultiScreenButton})
      b->show();
    pNewUserButton->hide();
    hide();
  }
  // Until gpWPara is set both settings count as off, and so both trigger buttons are hidden.
  const bool snapShot = gpWPara && gpWPara->snapShot != 0;
  const bool product = gpWPara && gpWPara->enableProductDetect != 0;
  pTrig0Button->setVisible(snapShot && product);
  pTrig1Button->setVisible(snapShot);
}

void IndexButton::SlotShowHideTimeout() {
  // The flag must drop first, since ShowHide(1) copies it to the panel. A QTimer repeats by
  // default, hence the stop.
  isShow = false;
  ShowHide(1);
  pHideTimer->stop();
}

void IndexButton::mousePressEvent(QMouseEvent* event) { QWidget::mousePressEvent(event); }

void IndexButton::paintEvent(QPaintEvent*) {}
