#include "widgets/indexbutton.h"

#include <QTimer>

#include "core/globals.h"
#include "core/lanstr.h"
#include "core/screenclass.h"
#include "core/wizardpara.h"
#include "widgets/colorbutton.h"

namespace {

constexpr int kStopDetectionEntry = 127;
constexpr int kTrigger1Entry = 131;
constexpr int kTrigger2Entry = 132;
constexpr int kButtonSizeType = 4;

// Button of the column at place (0 at the top, below the logo).
QRect PlaceRect(int place) {
  if (IsSmallScreen()) return QRect(0, 50 + place * 55, 120, 50);
  return QRect(0, 110 + place * 84, 230, 83);
}

}  // namespace

IndexButton::IndexButton(QWidget* parent) : QWidget(parent) {
  pStartStopButton = new ColorButton(LanStr(kStopDetectionEntry), this, kButtonSizeType);
  pStartStopButton->setGeometry(PlaceRect(1));
  pTrig1Button = new ColorButton(LanStr(kTrigger2Entry), this, kButtonSizeType);
  pTrig1Button->setGeometry(PlaceRect(6));
  pTrig0Button = new ColorButton(LanStr(kTrigger1Entry), this, kButtonSizeType);
  pTrig0Button->setGeometry(PlaceRect(7));
  pHideTimer = new QTimer(this);
  connect(pHideTimer, &QTimer::timeout, this, &IndexButton::SlotShowHideTimeout);
  if (IsSmallScreen()) setGeometry(gShowW - 120, 0, 120, gShowH);
  else setGeometry(gShowW - 230, 0, 230, gShowH);
  ShowHide(0);
}

void IndexButton::ShowHide(int mode) {
  if (mode == 1) setVisible(isShow);
  else if (mode == 0) {
    pStartStopButton->show();
    hide();
  }
  const bool snapShot = gpWPara && gpWPara->snapShot != 0;
  const bool product = gpWPara && gpWPara->enableProductDetect != 0;
  pTrig0Button->setVisible(snapShot && product);
  pTrig1Button->setVisible(snapShot);
}

void IndexButton::SlotShowHideTimeout() {
  isShow = false;
  ShowHide(1);
  pHideTimer->stop();
}
