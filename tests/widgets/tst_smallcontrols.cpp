// Check box, picture label, click slider and combo box on the screen class
// the test runs on, pressed as the operator's finger presses them.
#include <QtTest>

#include <QListView>
#include <QSignalSpy>
#include <QStyleOptionButton>

#include "core/globals.h"
#include "core/screenclass.h"
#include "tests/widgets/widgetrig.h"
#include "widgets/checkbox.h"
#include "widgets/clickslider.h"
#include "widgets/combobox.h"
#include "widgets/label.h"

namespace {

// A press and a release at x (middle height) of a slider.
void PressRelease(QWidget* w, int pressX, int releaseX) {
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(pressX, w->height() / 2));
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(releaseX, w->height() / 2));
}

// A press on the screen at a point of widget w, delivered by the window
// system as a finger's press is (an open list takes it first). An open list
// ignores a release that follows its opening closer than a double click
// (the open-by-dragging gesture): a finger lifts later than that.
void ScreenPress(QWidget* w, QPoint at) {
  QTest::qWait(QApplication::doubleClickInterval() + 100);
  QWidget* window = w->window();
  QTest::mousePress(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, w->mapTo(window, at));
  QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, w->mapTo(window, at));
}

}  // namespace

class TestSmallControls : public WidgetTest {
  Q_OBJECT

 private slots:
  // The pictures the screenshots are told apart by: every skin picture of
  // the factory data is one flat colour, and no two share it.
  void skinPicturesAreFlatAndDistinct() {
    const QStringList files = QDir(QStringLiteral("images")).entryList({QStringLiteral("*.png")});
    for (const char* needed : {"check.png", "left.png", "right.png", "buttonu.png"})
      QVERIFY2(files.contains(QLatin1String(needed)), needed);
    QSet<QRgb> colours;
    for (const QString& file : files) {
      const QImage image(QStringLiteral("images/") + file);
      QVERIFY2(!image.isNull(), qPrintable(file));
      const QColor c = image.pixelColor(0, 0);
      QCOMPARE(ColourBox(image, image.rect(), c), image.rect());
      QVERIFY2(!colours.contains(c.rgb()), qPrintable(file));
      colours.insert(c.rgb());
    }
  }

  // ---- check box ----

  void checkBoxValue_data() {
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("state");
    QTest::newRow("5") << 5 << 1 << int(Qt::Checked);
    QTest::newRow("1") << 1 << 1 << int(Qt::Checked);
    QTest::newRow("-1") << -1 << 1 << int(Qt::Checked);
    QTest::newRow("0") << 0 << 0 << int(Qt::Unchecked);
  }
  void checkBoxValue() {
    QFETCH(int, set);
    QFETCH(int, value);
    QFETCH(int, state);
    CheckBox box(host(), QStringLiteral("Option"));
    box.setValue(set == 0 ? 1 : 0);
    QSignalSpy states(&box, &QCheckBox::stateChanged);
    box.setValue(set);
    QCOMPARE(box.value(), value);
    QCOMPARE(int(box.checkState()), state);
    QCOMPARE(states.count(), 1);
    QCOMPARE(states.first().at(0).toInt(), state);
    QVERIFY(!box.isPressed);
  }

  // Any press sets isPressed, also one on the text that toggles nothing;
  // nothing clears it but its user.
  void checkBoxPressedFlag() {
    CheckBox box(host(), QStringLiteral("A long option text"));
    box.move(20, 20);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QVERIFY(!box.isPressed);
    QSignalSpy pressed(&box, &QAbstractButton::pressed);
    QTest::mousePress(&box, Qt::LeftButton, Qt::NoModifier,
                      QPoint(box.width() - 5, box.height() / 2));
    QVERIFY(box.isPressed);
    QCOMPARE(pressed.count(), 1);  // the press went on to the box
    QCOMPARE(box.value(), 0);
    box.isPressed = false;
    QTest::mouseRelease(&box, Qt::LeftButton, Qt::NoModifier,
                        QPoint(box.width() - 5, box.height() / 2));
    QVERIFY(!box.isPressed);
    QCOMPARE(box.value(), 1);
    QTest::mouseClick(&box, Qt::LeftButton);
    QTest::mouseClick(&box, Qt::RightButton);
    QVERIFY(box.isPressed);
    QCOMPARE(box.value(), 0);
  }

  // Ticked, the indicator (16 or 32 px square) shows check.png; unticked it
  // shows none of it.
  void checkBoxPicture() {
    CheckBox box(host(), QStringLiteral("Option"));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.font().pointSize(), IsSmallScreen() ? 14 : 28);
    QCOMPARE(box.palette().color(QPalette::WindowText), QColor(Qt::yellow));
    const int side = IsSmallScreen() ? 16 : 32;
    const QColor check = SkinColour("check.png");
    QVERIFY(ColourBox(box.grab().toImage(), box.rect(), check).isEmpty());
    box.setValue(1);
    const QRect ticked = ColourBox(box.grab().toImage(), box.rect(), check);
    QCOMPARE(ticked.size(), QSize(side, side));
    QVERIFY(ticked.left() < box.width() / 2);
  }

  // ---- label ----

  void labelClicks_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("clicks");
    QTest::newRow("left") << int(Qt::LeftButton) << 1;
    QTest::newRow("right") << int(Qt::RightButton) << 0;
    QTest::newRow("middle") << int(Qt::MiddleButton) << 0;
  }
  void labelClicks() {
    QFETCH(int, button);
    QFETCH(int, clicks);
    QPixmap picture(20, 10);
    picture.fill(Qt::magenta);
    Label label(host(), picture);
    label.setGeometry(0, 0, 200, 100);
    label.show();
    QSignalSpy spy(&label, &Label::clicked);
    QTest::mousePress(&label, static_cast<Qt::MouseButton>(button));
    QCOMPARE(spy.count(), clicks);
    QTest::mouseRelease(&label, static_cast<Qt::MouseButton>(button));
    QCOMPARE(spy.count(), clicks);
    // The picture fills the label.
    const QImage face = label.grab().toImage();
    QCOMPARE(face.pixelColor(1, 1), QColor(Qt::magenta));
    QCOMPARE(face.pixelColor(198, 98), QColor(Qt::magenta));
  }

  // ---- click slider ----

  // (width, range, press, release) to the value; one cChgValue per release.
  void sliderJump_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("pressX");
    QTest::addColumn<int>("releaseX");
    QTest::addColumn<int>("value");
    QTest::newRow("800 at 10: snaps to min") << 800 << 50 << 85 << 10 << 10 << 50;
    QTest::newRow("800 at 400") << 800 << 50 << 85 << 400 << 400 << 67;
    QTest::newRow("800 at 790: snaps to max") << 800 << 50 << 85 << 790 << 790 << 85;
    QTest::newRow("800 at 16: the margin's edge") << 800 << 50 << 85 << 16 << 16 << 50;
    QTest::newRow("800 at 23") << 800 << 50 << 85 << 23 << 23 << 51;
    QTest::newRow("dragged from 100 to 600, lifted at 200") << 800 << 50 << 85 << 100 << 200 << 58;
    QTest::newRow("lifted past the end") << 800 << 50 << 85 << 400 << 1200 << 85;
    QTest::newRow("range past 32 bits of product")
        << 2000 << 0 << 2000000000 << 1000 << 1000 << 1000000000;
    QTest::newRow("no width") << 0 << 50 << 85 << 0 << 0 << 50;
  }
  void sliderJump() {
    QFETCH(int, width);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, pressX);
    QFETCH(int, releaseX);
    QFETCH(int, value);
    C_Slider slider(host());
    QCOMPARE(slider.orientation(), Qt::Horizontal);
    slider.setRange(min, max);
    slider.setPageStep(1);
    slider.setValue(max - (max - min) / 3);
    slider.setGeometry(0, 0, width, 40);
    slider.show();
    QSignalSpy spy(&slider, &C_Slider::cChgValue);
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(pressX, 20));
    if (releaseX != pressX && releaseX < width) QTest::mouseMove(&slider, QPoint(600, 20));
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(releaseX, 20));
    QCOMPARE(slider.value(), value);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(0).toInt(), value);
    PressRelease(&slider, pressX, releaseX);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(slider.value(), value);
  }

  // ---- combo box ----

  void comboSheetAndWidth() {
    ComboBox combo(host());
    QCOMPARE(combo.focusPolicy(), Qt::NoFocus);
    QCOMPARE(combo.view(), combo.pListView);
    combo.setItemHeight(30);
    combo.setItemHeight(50);
    QCOMPARE(
        combo.styleSheet(),
        QStringLiteral(
            "QComboBox QAbstractItemView::item{height:50px;}QComboBox::tab-bar{border-width:0px;}"));
    combo.setItemWidth(333);
    QCOMPARE(combo.pListView->width(), 333);
    QCOMPARE(combo.pListView->minimumWidth(), 333);
    QCOMPARE(combo.pListView->maximumWidth(), 333);
  }

  // Every press on the box announces itself, with the list shut (the press
  // opens it) or open (the list takes the press and shuts).
  void comboPresses() {
    ComboBox combo(host());
    combo.addItems({QStringLiteral(" 4 "), QStringLiteral(" 9 "), QStringLiteral(" 25 ")});
    combo.setGeometry(100, 100, 200, 50);
    combo.setItemHeight(50);
    combo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&combo));
    QSignalSpy clicked(&combo, &ComboBox::clicked);
    const QPoint middle(100, 25);
    ScreenPress(&combo, middle);
    QCOMPARE(clicked.count(), 1);
    QTRY_VERIFY(combo.pListView->isVisible());
    ScreenPress(&combo, middle);
    QCOMPARE(clicked.count(), 2);
    QTRY_VERIFY(!combo.pListView->isVisible());
    ScreenPress(&combo, middle);
    QCOMPARE(clicked.count(), 3);
    QTRY_VERIFY(combo.pListView->isVisible());
    // A press beside the box shuts the list without announcing anything.
    ScreenPress(host(), QPoint(5, 5));
    QTRY_VERIFY(!combo.pListView->isVisible());
    QCOMPARE(clicked.count(), 3);
    QCOMPARE(combo.currentIndex(), 0);
    // So does a press on an item of the list outside the box's place.
    ScreenPress(&combo, middle);
    QTRY_VERIFY(combo.pListView->isVisible());
    QCOMPARE(clicked.count(), 4);
    const QRect last = combo.pListView->visualRect(combo.model()->index(2, 0));
    const QPoint onLast =
        combo.mapFromGlobal(combo.pListView->viewport()->mapToGlobal(last.center()));
    QVERIFY(!combo.rect().contains(onLast));
    ScreenPress(&combo, onLast);
    QTRY_VERIFY(!combo.pListView->isVisible());
    QCOMPARE(combo.currentIndex(), 2);
    QCOMPARE(clicked.count(), 4);
  }
};

QTEST_MAIN(TestSmallControls)
#include "tst_smallcontrols.moc"
