#include "tests/widgets/widgetrig.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "core/globals.h"
#include "core/lanstr.h"
#include "widgets/skin.h"
#include "widgets/keypads.h"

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

QRect ColourBox(const QImage& image, const QRect& area, const QColor& colour) {
  QRect box;
  const QRect in = area.intersected(image.rect());
  for (int y = in.top(); y <= in.bottom(); ++y)
    for (int x = in.left(); x <= in.right(); ++x)
      if (image.pixelColor(x, y) == colour) box |= QRect(x, y, 1, 1);
  return box;
}
