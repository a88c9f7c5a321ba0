#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>

#include <memory>

#include "tests/support/tempworkdir.h"

class QWidget;

// What every widget test starts from: the screen-size globals of the
// offscreen screen the test runs on, a working directory made from the
// factory data (the skin pictures under "images/"), the string table in
// Chinese, the skin pixmaps and the two keypads (gpNumPad, gpNumCharPad),
// built hidden without a parent as the main window builds them, and a host
// window of the screen's size, shown and active, in which the tests build
// their controls. An opened keypad becomes a child of its edit's dialog, so
// the dialog must outlive the test, as the system's dialogs live for the
// whole process: the host does.
// Thread: GUI thread; one rig per test executable.
class WidgetRig {
 public:
  WidgetRig();
  ~WidgetRig();
  bool isValid() const;
  QWidget* host() const { return host_; }

 private:
  std::unique_ptr<TempWorkDir> wd_;
  QWidget* host_ = nullptr;
  bool active_ = false;
};

// Base of the widget test classes: builds the rig before the first test.
class WidgetTest : public QObject {
  Q_OBJECT
 protected:
  QWidget* host() const { return rig_->host(); }

 private slots:
  void initTestCase();

 private:
  std::unique_ptr<WidgetRig> rig_;
};

// Colour of a flat skin picture of the working directory ("check.png").
QColor SkinColour(const char* file);

// Shows window, makes it the active window and waits until it is; false
// when it did not become active.
bool ShowActive(QWidget* window);

// Bounding box of the pixels of image within area that have colour exactly
// (an empty rectangle when there is none).
QRect ColourBox(const QImage& image, const QRect& area, const QColor& colour);

// Every channel of a and b within tolerance of each other.
bool NearColour(const QColor& a, const QColor& b, int tolerance = 2);
// What a keypad's fill (red 255, green 251, blue 240 at alpha 200) over
// the colour under it looks like.
QColor KeypadOver(const QColor& under);

// Taps the keys of the numeric keypad gpNumPad that type digits, one by one
// as a finger does (press and release on each key); false when digits holds
// anything but digits.
bool TapDigits(const QString& digits);
