/*
 * Sets up the surroundings the widget tests share and gives them helpers for reading pixels and
 * tapping keys. initTestCase builds the rig, which sets the globals, makes the working directory,
 * loads the skins and only then creates the keypads and the host. SkinColour reads from that
 * directory and TapDigits uses gpNumPad, so both need a living rig.
 */
#include "tests/widgets/widgetrig.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "core/globals.h"
#include "core/lanstr.h"
#include "widgets/colorbutton.h"
#include "widgets/keypads.h"
#include "widgets/skin.h"

WidgetRig::WidgetRig() {
  QApplication::setQuitOnLastWindowClosed(false);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  gShowW = screen.width();
  gShowH = screen.height();
  wd_ = std::make_unique<TempWorkDir>();
  FillLanStr();
  gLan = 0;
  LoadSkinPixmaps();
  gpNumPad = new NumberInput(nullptr);
  gpNumCharPad = new NumCharInput(nullptr);
  host_ = new QWidget;
  host_->setGeometry(screen);
  active_ = ShowActive(host_);
}

// The keypads go before the host: one that was opened is by then a child within it, and deleting
// the host first would delete it too.
WidgetRig::~WidgetRig() {
  delete gpNumPad;
  delete gpNumCharPad;
  gpNumPad = nullptr;
  gpNumCharPad = nullptr;
  delete host_;
}

bool WidgetRig::isValid() const { return wd_ && wd_->isValid() && active_; }

void WidgetTest::initTestCase() {
  rig_ = std::make_unique<WidgetRig>();
  QVERIFY(rig_->isValid());
}

QColor SkinColour(const char* file) {
  return QImage(QStringLiteral("images/") + QLatin1String(file)).pixelColor(1, 1);
}

bool ShowActive(QWidget* window) {
  window->show();
  window->activateWindow();
  // The widgets learn of the activation after the window system does.
  return QTest::qWaitForWindowActive(window) &&
         QTest::qWaitFor([window] { return window->isActiveWindow(); }, 10000);
}

// Matches at (2,3) and (5,4) give a box at (2,3), 4 wide and 2 high.
QRect ColourBox(const QImage& image, const QRect& area, const QColor& colour) {
  QRect box;
  const QRect in = area.intersected(image.rect());
  for (int y = in.top(); y <= in.bottom(); ++y)
    for (int x = in.left(); x <= in.right(); ++x)
      if (image.pixelColor(x, y) == colour) box |= QRect(x, y, 1, 1);
  return box;
}

bool NearColour(const QColor& a, const QColor& b, int tolerance) {
  return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
         qAbs(a.blue() - b.blue()) <= tolerance;
}

// Plain alpha blending, rounded to the nearest: over black it gives 200, 197, 188.
QColor KeypadOver(const QColor& under) {
  const double a = 200.0 / 255.0;
  auto mix = [a](int top, int below) { return int(top * a + below * (1.0 - a) + 0.5); };
  return QColor(mix(255, under.red()), mix(251, under.green()), mix(240, under.blue()));
}

// The whole string is checked before the first tap, so a bad one presses nothing; an empty one
// returns true.
bool TapDigits(const QString& digits) {
  for (QChar c : digits)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  for (QChar c : digits) {
    // Keys "1" to "9" are ids 0 to 8, "0" is id 9.
    const int id = c == QLatin1Char('0') ? 9 : c.unicode() - '1';
    QTest::mouseClick(gpNumPad->pDigitKey[id], Qt::LeftButton);
  }
  return true;
}
