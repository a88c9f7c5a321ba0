// The settings dialog's two questions, the clock box and the calibration
// points box, on the screen class the test runs on: labels, places,
// painting and answers.
#include <QtTest>

#include <QDateEdit>
#include <QLabel>
#include <QListView>

#include "core/globals.h"
#include "core/lanstr.h"
#include "core/screenclass.h"
#include "tests/widgets/widgetrig.h"
#include "widgets/choosecalinumwidget.h"
#include "widgets/colorbutton.h"
#include "widgets/combobox.h"
#include "widgets/editdatetime.h"
#include "widgets/modifytimewidget.h"

namespace {

bool IsRed(const QColor& c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; }

// Red message pixels of a box's picture, as their bounding box.
QRect RedBox(const QImage& face) {
  QRect box;
  for (int y = 0; y < face.height(); ++y)
    for (int x = 0; x < face.width(); ++x)
      if (IsRed(face.pixelColor(x, y))) box |= QRect(x, y, 1, 1);
  return box;
}

// Clicks button as soon as the nested event loop of an exec() runs.
void ClickSoon(QAbstractButton* button) {
  QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
}

QRect BoxRect() {
  return IsSmallScreen() ? QRect(gShowW / 2 - 210, gShowH / 2 - 90, 420, 180)
                         : QRect(gShowW / 2 - 375, gShowH / 2 - 185, 750, 370);
}

}  // namespace

class TestQuestionBoxes : public WidgetTest {
  Q_OBJECT

 private slots:
  void init() { gLan = 0; }

  void clockBoxLabelsAndPlace_data() {
    QTest::addColumn<int>("lan");
    QTest::newRow("Chinese") << 0;
    QTest::newRow("English") << 1;
  }
  void clockBoxLabelsAndPlace() {
    QFETCH(int, lan);
    gLan = lan;
    ModifyTimeWidget box(nullptr);
    QCOMPARE(box.pYesButton->text(), LanStr(121, lan));
    QCOMPARE(box.pNoButton->text(), LanStr(124, lan));
    QVERIFY(box.pDateTimeEdit->pTitle->text().isEmpty());
    QCOMPARE(box.pDateTimeEdit->parentWidget(), &box);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.geometry(), BoxRect());
    QCOMPARE(box.pDateTimeEdit->pos(), IsSmallScreen() ? QPoint(0, 0) : QPoint(0, 50));
    // The editors stand in the upper part, above the buttons.
    const QRect date =
        box.pDateTimeEdit->pDateEdit->geometry().translated(box.pDateTimeEdit->pos());
    QVERIFY(date.bottom() < box.pYesButton->y());
    box.hide();
  }

  // The clock box paints the background only: no message, no frame.
  void clockBoxPaintsBackgroundOnly() {
    ModifyTimeWidget box(nullptr);
    box.setText(QStringLiteral("Set the clock?"));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QImage face = box.grab().toImage();
    const QColor background = SkinColour("background.png");
    QVERIFY(RedBox(face).isEmpty());
    QCOMPARE(face.pixelColor(1, box.height() / 2), background);
    QCOMPARE(face.pixelColor(box.width() - 3, box.height() - 3), background);
    box.hide();
  }

  void clockBoxAnswers_data() {
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<int>("result");
    QTest::newRow("Confirm") << true << 1;
    QTest::newRow("Cancel") << false << 0;
  }
  void clockBoxAnswers() {
    QFETCH(bool, confirm);
    QFETCH(int, result);
    ModifyTimeWidget box(nullptr);
    ClickSoon(confirm ? box.pYesButton : box.pNoButton);
    QCOMPARE(box.exec(), result);
  }

  void pointsBoxList() {
    ChooseCaliNumWidget box(nullptr);
    ComboBox* combo = box.pPointsCombo;
    QCOMPARE(combo->parentWidget(), &box);
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(0), QStringLiteral(" 4 "));
    QCOMPARE(combo->itemText(1), QStringLiteral(" 9 "));
    QCOMPARE(combo->itemText(2), QStringLiteral(" 25 "));
    QCOMPARE(combo->geometry(),
             IsSmallScreen() ? QRect(310, 15, 200, 50) : QRect(475, 62, 200, 50));
    QCOMPARE(combo->minimumSize(), QSize(200, 50));
    QCOMPARE(combo->maximumSize(), QSize(200, 50));
    QCOMPARE(combo->font().pointSize(), IsSmallScreen() ? 16 : 33);
    QCOMPARE(combo->font().family(), QStringLiteral("wqy-microhei"));
    QCOMPARE(
        combo->styleSheet(),
        QStringLiteral(
            "QComboBox QAbstractItemView::item{height:50px;}QComboBox::tab-bar{border-width:0px;}"));
    // Chosen index to point count, as the settings dialog maps it.
    combo->setCurrentIndex(2);
    ClickSoon(box.pYesButton);
    QCOMPARE(box.exec(), 1);
    QCOMPARE(combo->currentIndex(), 2);
  }

  // Background, the question in red from x = 50 in the upper half, the
  // white frame, and the list at its place (clipped by the box's right edge
  // on small screens).
  void pointsBoxPicture() {
    ChooseCaliNumWidget box(nullptr);
    box.setText(QStringLiteral("Use?"));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.geometry(), BoxRect());
    const QImage face = box.grab().toImage();
    const QColor background = SkinColour("background.png");
    const QRect red = RedBox(face);
    QVERIFY(!red.isEmpty());
    QVERIFY(red.left() >= 50 && red.left() < 80);
    QVERIFY(red.bottom() < box.height() / 2);
    // The frame: white along the four sides, 5 px wide around (w-2, h-2).
    for (const QPoint p : {QPoint(1, box.height() / 2), QPoint(box.width() - 3, box.height() / 2),
                           QPoint(box.width() / 4, 1), QPoint(box.width() / 4, box.height() - 3)})
      QCOMPARE(face.pixelColor(p), QColor(Qt::white));
    QCOMPARE(face.pixelColor(8, box.height() / 2), background);
    // The list covers its place, and the background shows beside it.
    const QRect list = box.pPointsCombo->geometry();
    QVERIFY(face.pixelColor(list.x() + 20, list.center().y()) != background);
    QCOMPARE(face.pixelColor(list.x() - 10, list.center().y()), background);
    QCOMPARE(list.right() >= box.width(), IsSmallScreen());
    QCOMPARE(face.width(), box.width());
  }

  // A message with line breaks: the plain question box centres it, the
  // points box starts every line at x = 50.
  void pointsBoxLinesStartLeft() {
    ChooseCaliNumWidget box(nullptr);
    box.setText(QStringLiteral("Use\r\nthis number?"));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QImage face = box.grab().toImage();
    const QRect red = RedBox(face);
    QVERIFY(red.height() > (IsSmallScreen() ? 40 : 80));  // two lines
    QVERIFY(red.left() >= 50 && red.left() < 80);
    box.hide();
  }
};

QTEST_MAIN(TestQuestionBoxes)
#include "tst_questionboxes.moc"
