#include "widgets/messagebox.h"

#include <QPainter>
#include <QShowEvent>
#include <QTimer>

#include "core/globals.h"
#include "core/lanstr.h"
#include "core/screenclass.h"
#include "widgets/boxpainting.h"
#include "widgets/colorbutton.h"

WarnBox* gpWarnBox = nullptr;
LostCameraWarnBox* gpLostCameraWarnBox = nullptr;
ChooseBox* gpChooseBox = nullptr;

namespace {

constexpr int kConfirmEntry = 121;
constexpr int kYesEntry = 122;
constexpr int kNoEntry = 123;
constexpr int kButtonSizeType = 3;

// Frameless dialog window: no title bar, no system frame.
constexpr Qt::WindowFlags kBoxFlags = Qt::Dialog | Qt::CustomizeWindowHint;

WarnBox::ShowHook& showHook() {
  static WarnBox::ShowHook hook;
  return hook;
}

// Button places inside the box: small screens fixed, large screens from the
// box size (Confirm centred, YES at 100, NO at width - 320, all at height - 150).
QRect ConfirmRect(const QSize& box) {
  if (IsSmallScreen()) return QRect(140, 105, 140, 60);
  return QRect((box.width() - 220) / 2, box.height() - 150, 220, 100);
}
QRect YesRect(const QSize& box) {
  if (IsSmallScreen()) return QRect(30, 105, 140, 60);
  return QRect(100, box.height() - 150, 220, 100);
}
QRect NoRect(const QSize& box) {
  if (IsSmallScreen()) return QRect(240, 105, 140, 60);
  return QRect(box.width() - 320, box.height() - 150, 220, 100);
}

}  // namespace

// ---- MessageBoxBase ------------------------------------------------------------

MessageBoxBase::MessageBoxBase(QWidget* parent, int textTop)
    : QDialog(parent, kBoxFlags), textTop_(textTop) {
  setGeometry(DialogBoxGeometry());
}

void MessageBoxBase::setText(const QString& text) {
  text_ = text;
  if (isVisible()) update();
}

void MessageBoxBase::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintBoxBackground(painter, this);
  messageRect_ =
      PaintBoxMessage(painter, text_, QRect(0, textTop_, width(), height() / 2), Qt::AlignCenter);
  PaintBoxFrame(painter, this);
}

void MessageBoxBase::showEvent(QShowEvent* event) {
  setGeometry(DialogBoxGeometry());
  QDialog::showEvent(event);
}

// ---- ChooseBox -----------------------------------------------------------------

ChooseBox::ChooseBox(QWidget* parent) : MessageBoxBase(parent, 0) {
  pYesButton = new ColorButton(LanStr(kYesEntry), this, kButtonSizeType);
  pYesButton->setGeometry(YesRect(size()));
  pNoButton = new ColorButton(LanStr(kNoEntry), this, kButtonSizeType);
  pNoButton->setGeometry(NoRect(size()));
  connect(pYesButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(pNoButton, &QPushButton::clicked, this, &QDialog::reject);
  hide();
}

// ---- WarnBox -----------------------------------------------------------------

WarnBox::WarnBox(QWidget* parent) : MessageBoxBase(parent, 5) {
  // English whatever the language: the box exists before the settings load;
  // the main window relabels it once they have.
  pConfirmButton = new ColorButton(LanStr(kConfirmEntry, 1), this, kButtonSizeType);
  pConfirmButton->setGeometry(ConfirmRect(size()));
  connect(pConfirmButton, &QPushButton::clicked, this, &QDialog::accept);
}

void WarnBox::SetShowHook(ShowHook hook) { showHook() = std::move(hook); }

void WarnBox::showEvent(QShowEvent* event) {
  if (showHook()) showHook()();
  MessageBoxBase::showEvent(event);
}

// ---- LostCameraWarnBox -------------------------------------------------------

LostCameraWarnBox::LostCameraWarnBox(QWidget* parent) : WarnBox(parent) {}

void LostCameraWarnBox::hideEvent(QHideEvent* event) {
  WarnBox::hideEvent(event);
  // Shown again once the hide has gone through (showing from inside the
  // hide would leave the window unable to hide later).
  if (gisLost != 0)
    QTimer::singleShot(0, this, [this] {
      if (gisLost != 0) show();
    });
}

// ---- Adoption ------------------------------------------------------------------

void AdoptBox(QWidget* box, QWidget* window) {
  if (!box) return;
  box->setParent(window, box->windowFlags());
}
