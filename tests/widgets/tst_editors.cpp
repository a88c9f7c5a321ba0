// The IPv4 and date-time editors on the screen class the test runs on: the
// octet walk and clamp, the dot key, the sizes and grids, the arrow
// pictures, and the clock set through the host-actions layer only.
#include <QtTest>

#include <QDateEdit>
#include <QLabel>
#include <QSignalSpy>
#include <QTimeEdit>

#include "core/globals.h"
#include "core/screenclass.h"
#include "platform/hostactions/hostactions.h"
#include "tests/widgets/widgetrig.h"
#include "widgets/edit.h"
#include "widgets/editdatetime.h"
#include "widgets/editip.h"
#include "widgets/keypads.h"
#include "widgets/keypadtarget.h"

namespace {

// Reads the texts as shown, not getTextIP(): an octet left empty comes back as "" here, while
// getTextIP() gives 0 for it.
QStringList Octets(const EditIP& ip) {
  return {ip.pOctet0->text(), ip.pOctet1->text(), ip.pOctet2->text(), ip.pOctet3->text()};
}

// k must be 0 to 3, since nothing checks it. dotKey uses -1 for "no octet" and so tests the index
// before it calls this.
Edit* Octet(const EditIP& ip, int k) {
  Edit* const octets[] = {ip.pOctet0, ip.pOctet1, ip.pOctet2, ip.pOctet3};
  return octets[k];
}

}  // namespace

class TestEditors : public WidgetTest {
  Q_OBJECT

 private slots:
  // Qt Test calls init before each test function and before each data row. The keypad and the
  // recorded host actions are global, so what one row leaves behind would otherwise reach the
  // next.
  void init() {
    gpNumPad->hide();
    HostActions::clearRecorded();
  }

  void newEditorIsZeros() {
    EditIP ip(QStringLiteral("IP"), host());
    QCOMPARE(Octets(ip), (QStringList{"", "", "", ""}));
    QCOMPARE(ip.getTextIP(), QStringLiteral("0.0.0.0"));
    QCOMPARE(ip.ipText, QStringLiteral("0.0.0.0"));
    QCOMPARE(ip.titleColor, QColor(Qt::yellow));
    for (int k = 0; k < 4; ++k) QCOMPARE(Octet(ip, k)->flags, 9);
  }

  // (text) on an editor showing 9.9.9.9 to the octets and the announcements.
  void setTextIP_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("octets");
    // The addresses carried by textchange, in order. Repeats count, so a row pins how often the
    // editor signals as well as what.
    QTest::addColumn<QStringList>("announced");
    // Nine digits give nine signals and the dots give none. The first digit after a dot replaces
    // the old 9 instead of joining it, so the second octet runs 1, 16, 168.
    QTest::newRow("full address, one per digit")
        << "192.168.1.10" << QStringList{"192", "168", "1", "10"}
        << QStringList{"1.9.9.9",     "19.9.9.9",    "192.9.9.9",   "192.1.9.9",   "192.16.9.9",
                       "192.168.9.9", "192.168.1.9", "192.168.1.1", "192.168.1.10"};
    // The text ends before a third dot, so the walk does not reach the last octet and its 9 stays.
    QTest::newRow("three octets keep the fourth")
        << "10.0.0" << QStringList{"10", "0", "0", "9"}
        << QStringList{"1.9.9.9", "10.9.9.9", "10.0.9.9", "10.0.0.9"};
    QTest::newRow("empty changes nothing")
        << "" << QStringList{"9", "9", "9", "9"} << QStringList{};
    // The second dot moves on with no digit typed, so octet 1 keeps its 9 and nothing is announced
    // for it.
    QTest::newRow("two dots skip an octet")
        << "1..2" << QStringList{"1", "9", "2", "9"} << QStringList{"1.9.9.9", "1.9.2.9"};
    // The fourth dot has no further octet to go to. The 5 replaces the 4; joining it would give
    // 45.
    QTest::newRow("after the fourth dot the fourth afresh")
        << "1.2.3.4.5" << QStringList{"1", "2", "3", "5"}
        << QStringList{"1.9.9.9", "1.2.9.9", "1.2.3.9", "1.2.3.4", "1.2.3.5"};
    // A corrected octet is announced by the nested change and again.
    QTest::newRow("300 to 255") << "300" << QStringList{"255", "9", "9", "9"}
                                << QStringList{"3.9.9.9", "30.9.9.9", "255.9.9.9", "255.9.9.9"};
    // Each letter is corrected to 0, and each correction signals twice: two for a, none for the
    // dot, two for b.
    QTest::newRow("letters show 0") << "a.b" << QStringList{"0", "0", "9", "9"}
                                    << QStringList{"0.9.9.9", "0.9.9.9", "0.0.9.9", "0.0.9.9"};
    // Both characters end as 0 with two signals each. The 5 after the sign does not count as an
    // octet of its own, or the address would end as 5.9.9.9.
    QTest::newRow("a sign is no octet") << "-5" << QStringList{"0", "9", "9", "9"}
                                        << QStringList{"0.9.9.9", "0.9.9.9", "0.9.9.9", "0.9.9.9"};
  }
  void setTextIP() {
    QFETCH(QString, text);
    QFETCH(QStringList, octets);
    QFETCH(QStringList, announced);
    EditIP ip(QStringLiteral("IP"), host());
    ip.setTextIP(QStringLiteral("9.9.9.9"));
    QSignalSpy spy(&ip, &EditIP::textchange);
    ip.setTextIP(text);
    QCOMPARE(Octets(ip), octets);
    QStringList seen;
    for (const QList<QVariant>& args : spy) seen << args.at(0).toString();
    QCOMPARE(seen, announced);
  }

  // What the keypad sets in an octet (it types past the keyboard's filter).
  void octetChange_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("300") << "300"
                         << "255";
    QTest::newRow("emptied") << ""
                             << "0";
    QTest::newRow("leading zeros") << "007"
                                   << "7";
    QTest::newRow("255") << "255"
                         << "255";
  }
  void octetChange() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    EditIP ip(QStringLiteral("IP"), host());
    ip.setTextIP(QStringLiteral("1.2.3.4"));
    QSignalSpy spy(&ip, &EditIP::textchange);
    ip.pOctet2->setText(typed);
    QCOMPARE(ip.pOctet2->text(), shown);
    // Only the last signal is compared because a corrected octet signals more than once; 300 must
    // end as 1.2.255.4. last() needs at least one signal, so a row has to type something other
    // than the 3 already there.
    QCOMPARE(spy.last().at(0).toString(), QStringLiteral("1.2.%1.4").arg(shown));
  }

  // Typed on a keyboard: what is no digit is refused, 300 ends as 255.
  void keyboardTyping_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");
    QTest::newRow("300") << "300"
                         << "255";
    QTest::newRow("letter and dot refused") << "1a.2"
                                            << "12";
  }
  void keyboardTyping() {
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    EditIP ip(QStringLiteral("IP"), host());
    ip.show();
    // keyClicks sends the keys to pOctet0 itself, wherever the focus goes. In "1a.2" the 2 after
    // the dot therefore still lands in this octet and makes 12.
    QTest::keyClicks(ip.pOctet0, keys);
    QCOMPARE(ip.pOctet0->text(), shown);
  }

  // Tapping an octet opens the numeric keypad in the editor's parent; the
  // emptied octet shows 0 at once.
  void tapOpensKeypadAndShowsZero() {
    EditIP ip(QStringLiteral("IP"), host());
    ip.setGeometry(40, 50, 700, 80);
    ip.setTextIP(QStringLiteral("10.1.2.3"));
    ip.show();
    QSignalSpy spy(&ip, &EditIP::textchange);
    QTest::mouseClick(ip.pOctet1, Qt::LeftButton);
    QVERIFY(gpNumPad->isVisible());
    QCOMPARE(gpNumPad->parentWidget(), host());
    // The keypad's position is in host coordinates, so the editor's own y of 50 is added to the
    // octet's y inside the editor. An octet at y 15 and 50 high puts the keypad at 50 + 15 + 50 +
    // 5 = 120.
    QCOMPARE(gpNumPad->pos().y(), 50 + ip.pOctet1->y() + ip.pOctet1->height() + 5);
    QCOMPARE(ip.pOctet1->text(), QStringLiteral("0"));
    QCOMPARE(spy.last().at(0).toString(), QStringLiteral("10.0.2.3"));
    QCOMPARE(KeypadTarget::Current(), ip.pOctet1);
  }

  // (octet with the '.' key) to the octet that takes 0 and the focus.
  void dotKey_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("first") << 0 << 1;
    QTest::newRow("second") << 1 << 2;
    QTest::newRow("third") << 2 << 3;
    // -1 stands for no move: the focus and all four texts must stay as they were.
    QTest::newRow("fourth does nothing") << 3 << -1;
  }
  void dotKey() {
    QFETCH(int, from);
    QFETCH(int, to);
    EditIP ip(QStringLiteral("IP"), host());
    ip.setTextIP(QStringLiteral("11.22.33.44"));
    ip.show();
    Edit* start = Octet(ip, from);
    start->setFocus();
    // Focus can arrive through the event loop, so this polls instead of comparing once.
    QTRY_COMPARE(KeypadTarget::Current(), start);
    // With the cursor between the digits, a '.' that got into the text would show, as in 1.1 for
    // 11.
    start->setCursorPosition(1);
    QTest::keyClick(start, Qt::Key_Period);
    QStringList expected{"11", "22", "33", "44"};
    if (to >= 0) {
      // From octet 1 the expected row is 11, 22, 0, 44: the octet moved to loses its old value,
      // the one left keeps it.
      expected[to] = QStringLiteral("0");
      QTRY_COMPARE(KeypadTarget::Current(), Octet(ip, to));
      QVERIFY(Octet(ip, to)->hasFocus());
    } else {
      QCOMPARE(KeypadTarget::Current(), start);
      QVERIFY(start->hasFocus());
    }
    QCOMPARE(Octets(ip), expected);  // the '.' itself went nowhere
  }

  void ipSizes() {
    const bool small = IsSmallScreen();
    EditIP ip(QStringLiteral("IP"), host());
    ip.setGeometry(20, 30, small ? 500 : 900, 80);
    ip.show();
    // Sizes and places are read only once the window is exposed, when the layout has been applied.
    QVERIFY(QTest::qWaitForWindowExposed(&ip));
    QCOMPARE(ip.pos(), QPoint(20, 30));
    // 80 was asked for on both screen classes; the small one holds the editor at 50.
    QCOMPARE(ip.height(), small ? 50 : 80);
    QCOMPARE(ip.pTitle->width(), small ? 100 : 200);
    QCOMPARE(ip.pTitle->font().family(), QStringLiteral("wenquanyi"));
    QCOMPARE(ip.pTitle->font().pointSize(), small ? 17 : 30);
    // Title, octet, dot, octet, dot, octet, dot, octet from left to right.
    const QList<QWidget*> row{ip.pTitle, ip.pOctet0, ip.pDot1, ip.pOctet1,
                              ip.pDot2,  ip.pOctet2, ip.pDot3, ip.pOctet3};
    // QRect::right() is x + width - 1, the last column inside the widget. Neighbours may touch but
    // not overlap.
    for (int i = 1; i < row.size(); ++i) QVERIFY(row[i]->x() > row[i - 1]->geometry().right());
    for (int k = 0; k < 4; ++k) {
      QCOMPARE(Octet(ip, k)->size(), small ? QSize(50, 30) : QSize(100, 50));
      QCOMPARE(Octet(ip, k)->font().pointSize(), small ? 17 : 30);
    }
    QCOMPARE(ip.pDot2->text(), QStringLiteral("."));
    QCOMPARE(ip.pDot2->palette().color(QPalette::WindowText), QColor(Qt::yellow));
    // The new colour reaches the title alone; the dots keep their yellow.
    ip.setTitleColor(Qt::red);
    QCOMPARE(ip.pTitle->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(ip.pDot2->palette().color(QPalette::WindowText), QColor(Qt::yellow));
  }

  // ---- date and time ----

  // Small screens: the editors under the title; large: beside it.
  void dateTimeGrid() {
    const bool small = IsSmallScreen();
    EditDateTime dt(QStringLiteral("Time"), host());
    dt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dt));
    const QSize editor = small ? QSize(200, 40) : QSize(330, 60);
    QCOMPARE(dt.pDateEdit->size(), editor);
    QCOMPARE(dt.pTimeEdit->size(), editor);
    QCOMPARE(dt.pDateEdit->displayFormat(), QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(dt.pTimeEdit->displayFormat(), QStringLiteral("HH:mm:ss"));
    QCOMPARE(dt.pTitle->palette().color(QPalette::WindowText), QColor(Qt::yellow));
    QCOMPARE(dt.pDateEdit->font().pointSize(), small ? 17 : 30);
    const QRect title = dt.pTitle->geometry();
    const QRect date = dt.pDateEdit->geometry();
    const QRect time = dt.pTimeEdit->geometry();
    // The extra 1 makes up for right() being the last column inside. A date editor at x 0 and 330
    // wide has right() 329, so a time editor at 340 gives 340 - 329 - 1 = 10.
    QCOMPARE(time.x() - date.right() - 1, small ? 6 : 10);
    QCOMPARE(time.y(), date.y());
    if (small) {
      QCOMPARE(date.x(), title.x());
      QVERIFY(date.y() > title.bottom());
    } else {
      QCOMPARE(date.x() - title.right() - 1, 10);
      QVERIFY(date.top() <= title.center().y() && title.center().y() <= date.bottom());
    }
    QCOMPARE(dt.size(), dt.minimumSize());  // fixed to the grid
    QCOMPARE(dt.size(), dt.maximumSize());
  }

  // Step-down arrow (left.png) at the left end, step-up (right.png) at the
  // right end, each as large as the editor's arrow size, on both editors.
  void arrowPictures() {
    const int arrow = IsSmallScreen() ? 40 : 60;
    EditDateTime dt(QString(), host());
    dt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dt));
    const QColor left = SkinColour("left.png");
    const QColor right = SkinColour("right.png");
    // The arrows are located by colour alone. With equal colours each box would span both arrows
    // and the checks below would mean nothing.
    QVERIFY(left != right);
    for (QWidget* editor :
         {static_cast<QWidget*>(dt.pDateEdit), static_cast<QWidget*>(dt.pTimeEdit)}) {
      const QImage face = editor->grab().toImage();
      const QRect leftBox = ColourBox(face, face.rect(), left);
      const QRect rightBox = ColourBox(face, face.rect(), right);
      QVERIFY2(!leftBox.isEmpty() && !rightBox.isEmpty(), editor->metaObject()->className());
      QVERIFY(leftBox.right() < face.width() / 2);
      QVERIFY(rightBox.left() > face.width() / 2);
      QVERIFY(leftBox.left() <= 3);
      // Mirrors the left check: up to three columns may lie outside the arrow. At a width of 330
      // the last column is 329, and the arrow must reach at least 326.
      QVERIFY(rightBox.right() >= face.width() - 4);
      // The picture may fill less than its arrow area, from half to the full size: 30 to 60 pixels
      // on a large screen, 20 to 40 on a small one.
      QVERIFY(leftBox.width() >= arrow / 2 && leftBox.width() <= arrow);
      QCOMPARE(rightBox.size(), leftBox.size());
    }
  }

  // The clock is set only through the host-actions layer: one "set clock"
  // line with the editors' moment, and the host's clock left alone.
  void setSysDateTimeRecordsTheClock() {
    EditDateTime dt(QString(), host());
    // A date far in the past, so that the year check below would notice if the machine's clock had
    // really been set.
    dt.pDateEdit->setDate(QDate(2001, 2, 3));
    dt.pTimeEdit->setTime(QTime(4, 5, 6));
    dt.setSysDateTime();
    QCOMPARE(HostActions::recorded(), QStringList{QStringLiteral("set clock 2001-02-03T04:05:06")});
    QVERIFY(QDate::currentDate().year() > 2020);
    QVERIFY(!HostActions::isLive());

    HostActions::clearRecorded();
    // The recorded moment has whole seconds only. At 12:00:00.700 it reads 12:00:00, which is
    // earlier than the time taken here, so the lower bound is moved back one second.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
    dt.ShowDateTime();
    const QDateTime after = QDateTime::currentDateTime();
    dt.setSysDateTime();
    const QStringList lines = HostActions::recorded();
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines[0].startsWith(QLatin1String("set clock ")));
    // "set clock " is 10 characters long; what follows is the ISO date and time.
    const QDateTime set = QDateTime::fromString(lines[0].mid(10), Qt::ISODate);
    QVERIFY2(set.isValid() && set >= before && set <= after, qPrintable(lines[0]));
    // Also in the log file of the working directory.
    QFile log(HostActions::logFileName());
    QVERIFY(log.open(QIODevice::ReadOnly));
    // Looks for the line anywhere in the log, so other entries in the file do not matter.
    QVERIFY(QString::fromUtf8(log.readAll()).contains(lines[0]));
  }
};

// Supplies main() with an application object and runs the private slots. The .moc include below is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestEditors)
#include "tst_editors.moc"
