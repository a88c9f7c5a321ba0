// The keypads' line edit and the value box, on the screen class the test
// runs on: the range clamp, the keypad target, the keypad's place, the
// password rule, Return and '.', the value box's sizes, steps and faces.
#include <QtTest>

#include <QLabel>
#include <QSignalSpy>

#include "core/globals.h"
#include "core/lanstr.h"
#include "core/screenclass.h"
#include "tests/widgets/widgetrig.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/editbox.h"
#include "widgets/keypads.h"
#include "widgets/keypadtarget.h"

namespace {

QList<int> Ints(const QSignalSpy& spy) {
  QList<int> values;
  for (const QList<QVariant>& args : spy) values << args.at(0).toInt();
  return values;
}

// A tap as the operator's finger makes it: press (focus), release (keypad).
void Tap(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

QSize NumPadSize() { return IsSmallScreen() ? QSize(345, 155) : QSize(427, 230); }
QSize CharPadSize() { return IsSmallScreen() ? QSize(450, 165) : QSize(785, 295); }

}  // namespace

class TestEdit : public WidgetTest {
  Q_OBJECT

 private slots:
  void init() {
    gpNumPad->hide();
    gpNumCharPad->hide();
    host()->setGeometry(0, 0, gShowW, gShowH);
    QVERIFY(ShowActive(host()));
  }

  void keypadSizes() {
    QCOMPARE(gpNumPad->size(), IsSmallScreen() ? QSize(345, 155) : QSize(427, 230));
    QCOMPARE(gpNumCharPad->size(), IsSmallScreen() ? QSize(450, 165) : QSize(785, 295));
  }

  // (range, text the keypad sets) to the text that stands.
  void clamp_data() {
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("0..100 150") << 0 << 100 << "150"
                                << "100";
    QTest::newRow("0..100 empty") << 0 << 100 << ""
                                  << "0";
    QTest::newRow("0..100 letter") << 0 << 100 << "a"
                                   << "0";
    QTest::newRow("0..100 in range") << 0 << 100 << "42"
                                     << "42";
    QTest::newRow("0..100 leading zeros") << 0 << 100 << "007"
                                          << "7";
    QTest::newRow("10..20 below") << 10 << 20 << "5"
                                  << "10";
    QTest::newRow("reversed 10..5 below") << 10 << 5 << "3"
                                          << "5";
    QTest::newRow("reversed 10..5 above") << 10 << 5 << "12"
                                          << "10";
    QTest::newRow("no range -1..5") << -1 << 5 << "9"
                                    << "9";
    QTest::newRow("no range 0..-1") << 0 << -1 << "abc"
                                    << "abc";
  }
  void clamp() {
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    Edit edit(5, host(), 1);
    edit.setText(QStringLiteral("50"));
    edit.setRange(min, max);
    QCOMPARE(edit.text(), QStringLiteral("50"));  // the clamp waits for the next change
    edit.setText(typed);
    QCOMPARE(edit.text(), shown);
    if (min != -1 && max != -1) {
      QCOMPARE(edit.min, std::min(min, max));  // reversed bounds are swapped
      QCOMPARE(edit.max, std::max(min, max));
    }
  }

  void valueAndInit() {
    Edit edit(5, host(), 1);
    edit.setValue(-12);
    QCOMPARE(edit.text(), QStringLiteral("-12"));
    QCOMPARE(edit.value(), -12);
    edit.setText(QStringLiteral("x7"));
    QCOMPARE(edit.value(), 0);
    edit.init();
    QVERIFY(edit.text().isEmpty());
    // The Blue line-edit sheet.
    QCOMPARE(
        edit.styleSheet(),
        QStringLiteral(
            "QLineEdit{border-style:none;padding:1px;border-radius:5px;border:2px solid #DCE4EC;}QLineEdit:focus{border:2px solid #3498DB;}"));
  }

  // Gaining the focus makes the edit the target; a destroyed edit stops
  // being it, and emptying with no target touches nothing.
  void focusMakesTheTarget() {
    Edit first(5, host(), 1);
    auto* second = new Edit(5, host(), 1);
    first.show();
    second->show();
    first.setText(QStringLiteral("11"));
    first.setFocus();
    QTRY_COMPARE(KeypadTarget::Current(), &first);
    second->setFocus();
    QTRY_COMPARE(KeypadTarget::Current(), second);
    first.setFocus();
    QTRY_COMPARE(KeypadTarget::Current(), &first);
    QVERIFY(first.hasFocus());
    second->setFocus();
    QTRY_COMPARE(KeypadTarget::Current(), second);
    delete second;
    QCOMPARE(KeypadTarget::Current(), static_cast<Edit*>(nullptr));
    gpNumPad->isFirstKey = false;
    gpNumPad->eraseAll();
    QCOMPARE(first.text(), QStringLiteral("11"));
    QVERIFY(!gpNumPad->isFirstKey);
    // The main window's field is a view of the same target.
    KeypadTarget field;
    field = &first;
    QCOMPARE(KeypadTarget::Current(), &first);
    QCOMPARE(static_cast<Edit*>(field), &first);
  }

  // (edit place, host size, flags) to the keypad's place in its host.
  void placement_data() {
    QTest::addColumn<QRect>("edit");
    QTest::addColumn<QSize>("hostSize");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QPoint>("expected");
    const QSize num = NumPadSize();
    const QSize chr = CharPadSize();
    const QSize screen(gShowW, gShowH);
    QTest::newRow("below the edit")
        << QRect(100, 100, 200, 40) << QSize(1000, 700) << 5 << QPoint(100, 145);
    QTest::newRow("near the bottom: above the edit")
        << QRect(100, gShowH - 100, 200, 40) << screen << 5
        << QPoint(100, gShowH - 100 - num.height());
    QTest::newRow("near the right edge: right edges meet")
        << QRect(700, 100, 90, 40) << QSize(800, 600) << 5 << QPoint(800 - num.width(), 145);
    QTest::newRow("character keypad at the right edge")
        << QRect(700, 100, 90, 40) << QSize(900, 600) << 6 << QPoint(900 - chr.width(), 145);
    QTest::newRow("past the host's bottom") << QRect(10, 100, 90, 40) << QSize(600, 300) << 5
                                            << QPoint(10, std::min(145, 300 - num.height()));
    // In a composite at (50, 60) of the host: the composite's place is added.
    QTest::newRow("flag 8: in the grandparent")
        << QRect(10, 5, 90, 40) << QSize(1000, 700) << 9 << QPoint(60, 110);
  }
  void placement() {
    QFETCH(QRect, edit);
    QFETCH(QSize, hostSize);
    QFETCH(int, flags);
    QFETCH(QPoint, expected);
    host()->resize(hostSize);
    QWidget composite(host());
    composite.setGeometry(50, 60, 400, 200);
    composite.show();
    QWidget* parent = (flags & 8) ? &composite : host();
    Edit e(flags, parent, 1);
    e.setGeometry(edit);
    e.setText(QStringLiteral("123"));
    e.show();
    gpNumPad->isFirstKey = false;
    Tap(&e);
    QWidget* pad = (flags & 2) ? static_cast<QWidget*>(gpNumCharPad) : gpNumPad;
    QWidget* other = (flags & 2) ? static_cast<QWidget*>(gpNumPad) : gpNumCharPad;
    QVERIFY(pad->isVisible());
    QVERIFY(!other->isVisible());
    QCOMPARE(pad->parentWidget(), host());
    QVERIFY(!pad->isWindow());
    QCOMPARE(pad->pos(), expected);
    QCOMPARE(host()->childAt(expected + QPoint(pad->width() / 2, 2)), pad);  // on top
    QCOMPARE(KeypadTarget::Current(), &e);
    // The numeric keypad empties the edit, the character keypad keeps it.
    QCOMPARE(e.text(), (flags & 2) ? QStringLiteral("123") : QString());
    QCOMPARE(gpNumPad->isFirstKey, !(flags & 2));
    QCOMPARE(e.cursorPosition(), (flags & 2) ? 3 : 0);
  }

  // Return opens the edit's keypad when none is up, closes it when one is.
  void returnOpensAndCloses() {
    Edit e(5, host(), 1);
    e.setGeometry(20, 20, 100, 40);
    e.setText(QStringLiteral("77"));
    e.show();
    e.setFocus();
    QTRY_COMPARE(KeypadTarget::Current(), &e);
    QSignalSpy dots(&e, &Edit::sig_Dot);
    QTest::keyClick(&e, Qt::Key_Return);
    QVERIFY(gpNumPad->isVisible());
    QCOMPARE(gpNumPad->pos(), QPoint(20, 65));
    QVERIFY(e.text().isEmpty());
    QTest::keyClick(&e, Qt::Key_Return);
    QVERIFY(!gpNumPad->isVisible());
    QCOMPARE(dots.count(), 0);
    // The character keypad is closed first when it is up.
    gpNumCharPad->show();
    gpNumPad->show();
    QTest::keyClick(&e, Qt::Key_Return);
    QVERIFY(!gpNumCharPad->isVisible());
    QVERIFY(gpNumPad->isVisible());
  }

  void dotKey_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("dots");
    QTest::newRow("period") << int(Qt::Key_Period) << 1;
    QTest::newRow("code 13") << 13 << 1;
    QTest::newRow("comma") << int(Qt::Key_Comma) << 0;
    QTest::newRow("digit") << int(Qt::Key_5) << 0;
  }
  void dotKey() {
    QFETCH(int, key);
    QFETCH(int, dots);
    Edit e(5, host(), 1);
    e.show();
    QSignalSpy spy(&e, &Edit::sig_Dot);
    // Sent as it comes, without the test library's key names (13 has none).
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&e, &press);
    QCOMPARE(spy.count(), dots);
    QVERIFY(!gpNumPad->isVisible());
  }

  void passwordEditEmptiedOnFocus() {
    Edit e(5, host(), 1);
    e.setEchoMode(QLineEdit::Password);
    e.setText(QStringLiteral("secret"));
    e.show();
    e.setFocus();
    QTRY_COMPARE(KeypadTarget::Current(), &e);
    QVERIFY(e.text().isEmpty());
    QCOMPARE(e.placeholderText(), LanStr(125));
    QVERIFY(!LanStr(125).isEmpty());
    QVERIFY(!e.hasFocus());
    // A plain edit keeps its text and the focus.
    Edit plain(5, host(), 1);
    plain.setText(QStringLiteral("kept"));
    plain.show();
    plain.setFocus();
    QTRY_COMPARE(KeypadTarget::Current(), &plain);
    QCOMPARE(plain.text(), QStringLiteral("kept"));
    QVERIFY(plain.placeholderText().isEmpty());
  }

  // ---- value box ----

  // (size type) to the sizes of the row, by screen class.
  void boxSizes_data() {
    QTest::addColumn<int>("sizeType");
    QTest::addColumn<QSize>("title");
    QTest::addColumn<QSize>("button");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("points");
    QTest::addColumn<QColor>("titleColour");
    const bool small = IsSmallScreen();
    if (small) {
      QTest::newRow("type 3") << 3 << QSize(65, 28) << QSize(40, 28) << 5 << 12
                              << QColor(Qt::yellow);
      QTest::newRow("type 4") << 4 << QSize(65, 28) << QSize(40, 28) << 5 << 12
                              << QColor(Qt::yellow);
    } else {
      QTest::newRow("type 3") << 3 << QSize(100, 40) << QSize(70, 40) << 5 << 25
                              << QColor(Qt::green);
      QTest::newRow("type 4") << 4 << QSize(135, 50) << QSize(130, 50) << 10 << 27
                              << QColor(Qt::yellow);
    }
  }
  void boxSizes() {
    QFETCH(int, sizeType);
    QFETCH(QSize, title);
    QFETCH(QSize, button);
    QFETCH(int, spacing);
    QFETCH(int, points);
    QFETCH(QColor, titleColour);
    EditBox box(0, 100, host(), QStringLiteral("T"), sizeType);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.pTitle->size(), title);
    QCOMPARE(box.pTitle->palette().color(QPalette::WindowText), titleColour);
    QCOMPARE(box.pTitle->font().pointSize(), points);
    QCOMPARE(box.pEdit->font().pointSize(), points);
    QCOMPARE(box.pEdit->size(), QSize(button.width() + 20, button.height()));
    QCOMPARE(box.pEdit->alignment(), Qt::AlignCenter);
    QCOMPARE(box.pEdit->flags, 9);
    // Left to right: title, [- 5], - 1, edit, + 1, [+ 5]; size type 3 shows
    // only the one-steps.
    QList<QWidget*> row{box.pTitle, box.pSubFive, box.pSubOne,
                        box.pEdit,  box.pAddOne,  box.pAddFive};
    if (sizeType == 3) {
      QVERIFY(!box.pSubFive->isVisible());
      QVERIFY(!box.pAddFive->isVisible());
      row.removeAll(box.pSubFive);
      row.removeAll(box.pAddFive);
    }
    int right = -spacing;
    for (QWidget* w : row) {
      QVERIFY(w->isVisible());
      QCOMPARE(w->x(), right + spacing);
      QCOMPARE(w->y(), 0);
      right = w->geometry().right() + 1;
    }
    for (ColorButton* b : {box.pSubOne, box.pAddOne}) {
      QCOMPARE(b->size(), button);
      QVERIFY(b->autoRepeat());
      QCOMPARE(b->autoRepeatDelay(), 300);
      QCOMPARE(b->autoRepeatInterval(), 50);
      QCOMPARE(b->sizeType, 3);
    }
    QCOMPARE(box.size(), QSize(right, title.height()));
    QCOMPARE(box.pSubOne->text(), QStringLiteral("- 1"));
    QCOMPARE(box.pAddOne->text(), QStringLiteral("+ 1"));
    QCOMPARE(box.pSubFive->text(), QStringLiteral("- 5"));
    QCOMPARE(box.pAddFive->text(), QStringLiteral("+ 5"));
  }

  // Opening the numeric keypad empties the edit: with min 1 it shows 1 at
  // once, announced twice (the corrected text, then the check that made it).
  void keypadOnBoxShowsMin() {
    EditBox box(1, 10, host(), QStringLiteral("T"), 4);
    box.move(30, 30);
    box.show();
    box.setValue(5);
    QSignalSpy changed(&box, &EditBox::valueChanged);
    Tap(box.pEdit);
    QVERIFY(gpNumPad->isVisible());
    QCOMPARE(gpNumPad->parentWidget(), host());  // flag 8: the box's parent
    QCOMPARE(gpNumPad->pos(), QPoint(30 + box.pEdit->x(), 30 + box.pEdit->height() + 5));
    QCOMPARE(box.pEdit->text(), QStringLiteral("1"));
    QCOMPARE(Ints(changed), (QList<int>{1, 1}));
  }

  // setValue announces a change of the shown number, clamped; setText
  // changes the title only.
  void boxSetValueAndTitle() {
    EditBox box(0, 20, host(), QStringLiteral("T"), 4);
    QSignalSpy changed(&box, &EditBox::valueChanged);
    box.setValue(7);
    QCOMPARE(Ints(changed), QList<int>{7});
    box.setValue(7);
    QCOMPARE(changed.count(), 1);
    box.setValue(25);
    QCOMPARE(box.value(), 20);
    QCOMPARE(Ints(changed), (QList<int>{7, 20, 20}));
    box.setText(QStringLiteral("New"));
    QCOMPARE(box.pTitle->text(), QStringLiteral("New"));
    QCOMPARE(box.value(), 20);
    QCOMPARE(box.title, QStringLiteral("T"));
  }

  // (start, button) to the value that stands after one click.
  void boxSteps_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::newRow("+ 5 two below max") << 18 << "+ 5" << 20;
    QTest::newRow("+ 5 in range") << 10 << "+ 5" << 15;
    QTest::newRow("- 5 two above min") << 2 << "- 5" << 0;
    QTest::newRow("+ 1") << 10 << "+ 1" << 11;
    QTest::newRow("- 1 at min") << 0 << "- 1" << 0;
  }
  void boxSteps() {
    QFETCH(int, start);
    QFETCH(QString, button);
    QFETCH(int, result);
    EditBox box(0, 20, host(), QStringLiteral("T"), 4);
    box.show();
    box.setValue(start);
    ColorButton* b = nullptr;
    for (ColorButton* c : {box.pSubFive, box.pSubOne, box.pAddOne, box.pAddFive})
      if (c->text() == button) b = c;
    QVERIFY(b);
    QSignalSpy changed(&box, &EditBox::valueChanged);
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(box.value(), result);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(changed.last().at(0).toInt(), result);
  }

  // Holding "+ 1" repeats up to max and stays there; the held button shows
  // the down face, the released one the up face.
  void holdingPlusOneStopsAtMax() {
    EditBox box(0, 20, host(), QStringLiteral("T"), IsSmallScreen() ? 3 : 4);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setValue(16);
    QSignalSpy changed(&box, &EditBox::valueChanged);
    const QPoint face(box.pAddOne->x() + box.pAddOne->width() / 2, box.pAddOne->y() + 3);
    QCOMPARE(box.grab().toImage().pixelColor(face), SkinColour("buttonu.png"));
    QTest::mousePress(box.pAddOne, Qt::LeftButton);
    QCOMPARE(box.grab().toImage().pixelColor(face), SkinColour("buttond.png"));
    QTRY_COMPARE_WITH_TIMEOUT(box.value(), 20, 20000);
    // Repeats go on at max: wait for several more of them.
    const int atMax = changed.count();
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() >= atMax + 6, 20000);
    QCOMPARE(box.value(), 20);
    QCOMPARE(box.pEdit->text(), QStringLiteral("20"));
    const QList<int> values = Ints(changed);
    QCOMPARE(values.mid(0, 4), (QList<int>{17, 18, 19, 20}));
    for (int v : values.mid(4)) QCOMPARE(v, 20);
    QTest::mouseRelease(box.pAddOne, Qt::LeftButton);
    QCOMPARE(box.grab().toImage().pixelColor(face), SkinColour("buttonu.png"));
    QCOMPARE(box.value(), 20);
  }
};

QTEST_MAIN(TestEdit)
#include "tst_edit.moc"
