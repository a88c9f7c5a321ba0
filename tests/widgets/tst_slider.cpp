// The stepped slider on the screen class the test runs on: its layout, the
// drag with its press zone and slow movements, the step buttons held, the
// value box opening the numeric keypad, Reset and the text the keypad
// types, and the groove, fill and handle by pixel.
#include <QtTest>

#include <QSignalSpy>

#include "core/globals.h"
#include "core/screenclass.h"
#include "tests/widgets/widgetrig.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/keypads.h"
#include "widgets/keypadtarget.h"
#include "widgets/slider.h"

namespace {

QList<int> Ints(const QSignalSpy& spy) {
  QList<int> values;
  for (const QList<QVariant>& args : spy) values << args.at(0).toInt();
  return values;
}

// Width that gives trackLen 500 (a span of 527).
int Width500() { return (IsSmallScreen() ? 202 : 370) + 527; }
int GrooveX() { return IsSmallScreen() ? 157 : 295; }

void Press(QWidget* w, int x) {
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(x, w->height() / 2));
}
// The finger moving with the button held.
void MoveTo(QWidget* w, int x) {
  const QPointF at(x, w->height() / 2);
  QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(w, &move);
}
void Release(QWidget* w, int x) {
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(x, w->height() / 2));
}

}  // namespace

class TestSlider : public WidgetTest {
  Q_OBJECT

  // A slider of 0..100 at (20, 100) of the host, painted once (the handle's
  // place is that of the last paint).
  std::unique_ptr<Slider> make(int min, int max, int value, int width = Width500(),
                               int height = 60) {
    auto s = std::make_unique<Slider>(min, max, 10, value, host(), QStringLiteral("Gain"));
    s->setGeometry(20, 100, width, height);
    s->show();
    s->grab();
    return s;
  }

 private slots:
  void init() {
    gpNumPad->hide();
    QVERIFY(ShowActive(host()));
  }

  void construction() {
    Slider s(-5, 30, 4, 12, host(), QStringLiteral("Area"));
    QCOMPARE(s.orientation(), Qt::Horizontal);
    QCOMPARE(s.objectName(), QStringLiteral("Area"));
    QCOMPARE(s.minimum(), -5);
    QCOMPARE(s.maximum(), 30);
    QCOMPARE(s.pageStep(), 4);
    QCOMPARE(s.value(), 12);
    QCOMPARE(s.dragX, -1);
    QCOMPARE(s.dragY, -1);
    QCOMPARE(s.pAddOne->text(), QStringLiteral("+ 1"));
    QCOMPARE(s.pSubOne->text(), QStringLiteral("- 1"));
    const QSize button = IsSmallScreen() ? QSize(40, 28) : QSize(70, 41);
    for (ColorButton* b : {s.pAddOne, s.pSubOne}) {
      QCOMPARE(b->parentWidget(), &s);
      QCOMPARE(b->size(), button);
      QCOMPARE(b->sizeType, 3);
      QVERIFY(b->autoRepeat());
      QCOMPARE(b->autoRepeatDelay(), 300);
      QCOMPARE(b->autoRepeatInterval(), 50);
    }
    QCOMPARE(s.pEdit->geometry(), QRect(0, 0, 0, IsSmallScreen() ? 40 : 60));
    QCOMPARE(s.pEdit->flags, 9);
  }

  // (width, height) to the groove's measures and the buttons' places.
  void layout_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("span");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("len");
    QTest::addColumn<int>("buttonY");
    const bool small = IsSmallScreen();
    QTest::newRow("trackLen 500") << QSize(Width500(), 60) << 527 << 15 << 500 << (small ? 16 : 10);
    if (small) QTest::newRow("1000 wide, odd height") << QSize(1000, 45) << 798 << 23 << 758 << 8;
    else QTest::newRow("1500 wide, odd height") << QSize(1500, 45) << 1130 << 33 << 1073 << 2;
    QTest::newRow("lower than a button")
        << QSize(Width500(), 20) << 527 << 15 << 500 << (small ? -4 : -10);
    QTest::newRow("narrower than the fixed parts")
        << QSize(150, 60) << 0 << 0 << 0 << (small ? 16 : 10);
  }
  void layout() {
    QFETCH(QSize, size);
    QFETCH(int, span);
    QFETCH(int, start);
    QFETCH(int, len);
    QFETCH(int, buttonY);
    auto s = make(0, 100, 50, size.width(), size.height());
    QCOMPARE(s->trackSpan, span);
    QCOMPARE(s->trackStart, start);
    QCOMPARE(s->trackLen, len);
    const bool small = IsSmallScreen();
    QCOMPARE(s->pAddOne->pos(), QPoint(size.width() - (small ? 40 : 70), buttonY));
    QCOMPARE(s->pSubOne->pos(), QPoint(small ? 114 : 220, buttonY));
  }

  // 0..100 with trackLen 500, from 50: (press place relative to the
  // handle, finger places relative to the press) to the values announced.
  void drag_data() {
    QTest::addColumn<int>("pressAt");
    QTest::addColumn<QList<int>>("moves");
    QTest::addColumn<QList<int>>("values");
    using L = QList<int>;
    QTest::newRow("4 px: nothing") << 5 << L{4} << L{};
    QTest::newRow("5 px: one step") << 5 << L{5} << L{51};
    QTest::newRow("4 then 5 px") << 5 << L{4, 5} << L{51};
    QTest::newRow("slow movements add up") << 5 << L{1, 2, 3, 4, 5} << L{51};
    QTest::newRow("after a step they count anew") << 5 << L{5, 9, 10} << L{51, 52};
    QTest::newRow("10 px: two steps") << 5 << L{10} << L{52};
    QTest::newRow("back 5 px") << 5 << L{-5} << L{49};
    QTest::newRow("past the end") << 5 << L{600} << L{100};
    QTest::newRow("press 20 px left of the handle") << -20 << L{5} << L{51};
    QTest::newRow("press 21 px left of the handle") << -21 << L{5, 50, 200} << L{};
    QTest::newRow("press 19 px right of the handle") << 10 + 19 << L{5} << L{51};
    QTest::newRow("press 20 px right of the handle") << 10 + 20 << L{5, 50} << L{};
  }
  void drag() {
    QFETCH(int, pressAt);
    QFETCH(QList<int>, moves);
    QFETCH(QList<int>, values);
    auto s = make(0, 100, 50);
    QCOMPARE(s->trackLen, 500);
    QCOMPARE(s->handleX, GrooveX() + 15 + 250);
    QCOMPARE(QRect(s->handleX, s->handleY, s->handleW, s->handleH), QRect(s->handleX, 3, 10, 54));
    QSignalSpy changed(s.get(), &QAbstractSlider::valueChanged);
    const int x = s->handleX + pressAt;
    Press(s.get(), x);
    for (int dx : moves) MoveTo(s.get(), x + dx);
    QCOMPARE(Ints(changed), values);
    Release(s.get(), x + (moves.isEmpty() ? 0 : moves.last()));
    QCOMPARE(s->dragX, -1);
    QCOMPARE(s->dragY, -1);
    MoveTo(s.get(), x + 300);  // no drag after the release
    QCOMPARE(Ints(changed), values);
  }

  // A slider too narrow for its groove, or of a range of zero width,
  // drags nothing and paints without dividing by zero.
  void degenerateSliders_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::newRow("no room for the groove") << GrooveX() + 35 << 0 << 100;
    QTest::newRow("range of zero width") << Width500() << 7 << 7;
  }
  void degenerateSliders() {
    QFETCH(int, width);
    QFETCH(int, min);
    QFETCH(int, max);
    auto s = make(min, max, min, width);
    QSignalSpy changed(s.get(), &QAbstractSlider::valueChanged);
    Press(s.get(), s->handleX + 5);
    MoveTo(s.get(), s->handleX + 400);
    Release(s.get(), s->handleX + 400);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(s->handleX, GrooveX() + s->trackStart);
    const QImage face = s->grab().toImage();
    QVERIFY(ColourBox(face, face.rect(), SkinColour("slideru.png")).isEmpty());
    QCOMPARE(ColourBox(face, face.rect(), SkinColour("slidert.png")), QRect(s->handleX, 3, 10, 54));
  }

  // Holding "+ 1" repeats up to the maximum and stays there: the value is
  // announced only while it changes.
  void holdingPlusOneEndsAtTheMaximum() {
    auto s = make(0, 100, 95);
    QSignalSpy changed(s.get(), &QAbstractSlider::valueChanged);
    QSignalSpy clicks(s->pAddOne, &QAbstractButton::clicked);
    QTest::mousePress(s->pAddOne, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(s->value(), 100, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(clicks.count() >= 5 + 6, 20000);  // repeats go on at the maximum
    QTest::mouseRelease(s->pAddOne, Qt::LeftButton);
    QCOMPARE(s->value(), 100);
    QCOMPARE(Ints(changed), (QList<int>{96, 97, 98, 99, 100}));
    QTest::mouseClick(s->pSubOne, Qt::LeftButton);
    QCOMPARE(s->value(), 99);
  }

  // A tap on the value box opens the numeric keypad below the slider; the
  // digits typed become the value one by one. Opened again, the earlier
  // entry is emptied and the value drops to the minimum until a digit comes.
  void valueBoxTyping_data() {
    QTest::addColumn<int>("min");
    QTest::addColumn<QList<int>>("first");
    QTest::addColumn<QList<int>>("second");
    QTest::newRow("0..100") << 0 << QList<int>{1, 12} << QList<int>{0, 7};
    QTest::newRow("5..100") << 5 << QList<int>{5, 12} << QList<int>{5, 7};
  }
  void valueBoxTyping() {
    QFETCH(int, min);
    QFETCH(QList<int>, first);
    QFETCH(QList<int>, second);
    auto s = make(min, 100, 50);
    QSignalSpy changed(s.get(), &QAbstractSlider::valueChanged);
    const int boxX = IsSmallScreen() ? 69 : 135;
    const int boxRight = IsSmallScreen() ? 108 : 214;
    // Just beside the box nothing opens.
    QTest::mouseClick(s.get(), Qt::LeftButton, Qt::NoModifier, QPoint(boxX - 1, 30));
    QTest::mouseClick(s.get(), Qt::LeftButton, Qt::NoModifier, QPoint(boxRight + 1, 30));
    QVERIFY(!gpNumPad->isVisible());
    QTest::mouseClick(s.get(), Qt::LeftButton, Qt::NoModifier, QPoint(boxX, 30));
    QVERIFY(gpNumPad->isVisible());
    QCOMPARE(gpNumPad->parentWidget(), host());
    QCOMPARE(gpNumPad->pos(), QPoint(20, 100 + s->pEdit->height() + 5));
    QCOMPARE(KeypadTarget::Current(), s->pEdit);
    QCOMPARE(changed.count(), 0);  // the edit was empty: the value stays
    QVERIFY(TapDigits(QStringLiteral("12")));
    QCOMPARE(Ints(changed), first);
    QCOMPARE(s->value(), 12);
    gpNumPad->HideUpdate();
    changed.clear();
    QTest::mouseClick(s.get(), Qt::LeftButton, Qt::NoModifier, QPoint(boxRight, 30));
    QVERIFY(gpNumPad->isVisible());
    QVERIFY(TapDigits(QStringLiteral("7")));
    QCOMPARE(Ints(changed), second);
    QCOMPARE(s->value(), 7);
  }

  // (text typed into the value edit) to the value, in 5..100.
  void setText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("a number") << "12" << 12;
    QTest::newRow("above the range") << "150" << 100;
    QTest::newRow("beyond int") << "3000000000" << 100;
    QTest::newRow("empty") << "" << 5;
    QTest::newRow("letters") << "abc" << 5;
    QTest::newRow("a sign") << "-7" << 5;
    QTest::newRow("beyond 64 bits") << "99999999999999999999" << 5;
  }
  void setText() {
    QFETCH(QString, text);
    QFETCH(int, value);
    auto s = make(5, 100, 50);
    s->pEdit->setText(QStringLiteral("60"));  // an earlier entry, so that every text is a change
    QCOMPARE(s->value(), 60);
    s->pEdit->setText(text);
    QCOMPARE(s->value(), value);
  }

  // (value, Reset's arguments) to the values announced and what stands.
  void reset_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("args");  // min, max, page step, value
    QTest::addColumn<QList<int>>("values");
    using L = QList<int>;
    QTest::newRow("same value") << 50 << L{0, 100, 10, 50} << L{};
    QTest::newRow("another value") << 50 << L{0, 100, 10, 70} << L{70};
    QTest::newRow("the minimum clamps first") << 50 << L{60, 80, 2, 70} << L{60, 70};
    QTest::newRow("the maximum clamps") << 50 << L{0, 10, 1, 5} << L{10, 5};
    QTest::newRow("a value beyond the range") << 50 << L{0, 10, 1, 99} << L{10};
  }
  void reset() {
    QFETCH(int, start);
    QFETCH(QList<int>, args);
    QFETCH(QList<int>, values);
    auto s = make(0, 100, start);
    QSignalSpy changed(s.get(), &QAbstractSlider::valueChanged);
    s->Reset(args[0], args[1], args[2], args[3], QStringLiteral("Size"));
    QCOMPARE(Ints(changed), values);
    QCOMPARE(s->objectName(), QStringLiteral("Size"));
    QCOMPARE(s->minimum(), args[0]);
    QCOMPARE(s->maximum(), args[1]);
    QCOMPARE(s->pageStep(), args[2]);
  }

  void resetEndsADrag() {
    auto s = make(0, 100, 50);
    Press(s.get(), s->handleX + 5);
    QVERIFY(s->dragX > 0);
    s->Reset(0, 100, 10, 50, QStringLiteral("Other"));
    QCOMPARE(s->dragX, -1);
    QCOMPARE(s->dragY, -1);
    QSignalSpy changed(s.get(), &QAbstractSlider::valueChanged);
    MoveTo(s.get(), s->handleX + 100);
    QCOMPARE(changed.count(), 0);
  }

  // By pixel: the value box, the groove, the fill and the handle at the
  // minimum and at the maximum (trackLen 500).
  void pictures_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("fill");
    QTest::newRow("minimum") << 0 << 0;
    QTest::newRow("middle") << 50 << 250;
    QTest::newRow("maximum") << 100 << 500;
  }
  void pictures() {
    QFETCH(int, value);
    QFETCH(int, fill);
    auto s = make(0, 100, value);
    const QImage face = s->grab().toImage();
    const bool small = IsSmallScreen();
    const int x0 = GrooveX();
    const QRect valueBox = small ? QRect(69, 8, 40, 44) : QRect(135, 3, 80, 54);
    QCOMPARE(ColourBox(face, face.rect(), SkinColour("edit.png")), valueBox);
    QCOMPARE(ColourBox(face, face.rect(), SkinColour("sliderd.png")),
             small ? QRect(x0, 8, 527, 44) : QRect(x0, 3, 527, 54));
    const QRect filled = ColourBox(face, face.rect(), SkinColour("slideru.png"));
    if (fill == 0) QVERIFY(filled.isEmpty());
    else QCOMPARE(filled, small ? QRect(x0 + 15, 16, fill, 28) : QRect(x0 + 15, 11, fill, 38));
    QCOMPARE(ColourBox(face, face.rect(), SkinColour("slidert.png")),
             QRect(x0 + 15 + fill, 3, 10, 54));
    QCOMPARE(face.pixelColor(s->pAddOne->pos() + QPoint(3, 3)), SkinColour("buttonu.png"));
    QCOMPARE(face.pixelColor(s->pSubOne->pos() + QPoint(3, 3)), SkinColour("buttonu.png"));
  }
};

QTEST_MAIN(TestSlider)
#include "tst_slider.moc"
