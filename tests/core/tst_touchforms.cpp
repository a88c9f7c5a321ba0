// The forms of the touches the application's filter counts: which events
// are presses, releases, other pointer events or mirrors of a counted one,
// and the swallowing of a waking touch to its end.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTest>
#include <QTouchEvent>
#include <QWindow>

#include <memory>

#include "core/touchforms.h"

using TouchForms::Form;
// Lets Form travel through QVariant, which the test tables and QFETCH use.
Q_DECLARE_METATYPE(Form)

namespace {

// Created on first use, when the test's application object already exists, and then shared by all
// touch events; a namespace-level object would be built before main.
const QPointingDevice* TouchScreen() {
  static QPointingDevice* device = QTest::createTouchDevice();
  return device;
}

// The button is the one that caused the event, the buttons are those held after it. A left release
// therefore has LeftButton and NoButton, a drag NoButton and LeftButton.
std::unique_ptr<QEvent> Mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
                              Qt::MouseEventSource source = Qt::MouseEventNotSynthesized) {
  return std::make_unique<QMouseEvent>(type, QPointF(5, 5), QPointF(5, 5), QPointF(5, 5), button,
                                       buttons, Qt::NoModifier, source);
}

// One touch point with id 0. The event type and the point's state are passed separately, so the
// caller must choose a pair that fits.
std::unique_ptr<QEvent> Touch(QEvent::Type type, QEventPoint::State state) {
  return std::make_unique<QTouchEvent>(
      type, TouchScreen(), Qt::NoModifier,
      QList<QEventPoint>{QEventPoint(0, state, QPointF(5, 5), QPointF(5, 5))});
}

}  // namespace

class TestTouchForms : public QObject {
  Q_OBJECT
 private slots:
  void windowEventsAreClassified_data() {
    // An index into the events array of the test below; a new event needs its row and its array
    // entry at the same number.
    QTest::addColumn<int>("event");
    QTest::addColumn<Form>("form");
    QTest::newRow("left button down") << 0 << Form::Press;
    // The move itself names no button; the held left button makes it count as a press.
    QTest::newRow("move with the left button held") << 1 << Form::Press;
    QTest::newRow("left button up") << 2 << Form::Release;
    QTest::newRow("move without a button") << 3 << Form::Other;
    QTest::newRow("right button down") << 4 << Form::Other;
    // Left is held here too, but together with right: only left alone counts.
    QTest::newRow("left and right held") << 5 << Form::Other;
    QTest::newRow("mouse made by Qt from a touch") << 6 << Form::Mirror;
    // Its source is not marked as synthesized, so here the event type alone makes it a mirror.
    QTest::newRow("double click") << 7 << Form::Mirror;
    QTest::newRow("touch down") << 8 << Form::Press;
    QTest::newRow("touch moves") << 9 << Form::Press;
    QTest::newRow("touch up") << 10 << Form::Release;
    // A cancelled touch gets no TouchEnd, so the cancel has to count as its end.
    QTest::newRow("touch cancelled") << 11 << Form::Release;
    QTest::newRow("key") << 12 << Form::None;
  }
  void windowEventsAreClassified() {
    QFETCH(int, event);
    QFETCH(Form, form);
    std::unique_ptr<QEvent> events[] = {
        Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton),
        Mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton),
        Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton),
        Mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton),
        Mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton),
        Mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton),
        Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton,
              Qt::MouseEventSynthesizedByQt),
        Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton),
        Touch(QEvent::TouchBegin, QEventPoint::State::Pressed),
        Touch(QEvent::TouchUpdate, QEventPoint::State::Updated),
        Touch(QEvent::TouchEnd, QEventPoint::State::Released),
        Touch(QEvent::TouchCancel, QEventPoint::State::Released),
        std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier),
    };
    // Never shown: only the receiver's being a window matters to the classification.
    QWindow window;
    QObject notAWindow;
    QCOMPARE(TouchForms::Classify(&window, events[event].get()), form);
    // What Qt hands on to the objects inside the window is not counted again.
    QCOMPARE(TouchForms::Classify(&notAWindow, events[event].get()), Form::None);
  }

  // A waking touch is taken from its start to its release and the mirrors
  // of what was taken; what follows passes.
  void wakingTouchIsSwallowedToItsEnd_data() {
    QTest::addColumn<QList<Form>>("forms");
    QTest::addColumn<QList<bool>>("taken");
    // The first release ends the swallowing, yet the mirror after it is still taken because it
    // repeats a taken event. The second press passes, and so its mirror passes as well.
    QTest::newRow("touch: its release and the release's mirror, then the next touch passes")
        << QList<Form>{Form::Press, Form::Mirror, Form::Release, Form::Mirror,
                       Form::Press, Form::Mirror, Form::Release}
        << QList<bool>{true, true, true, true, false, false, false};
    // After the release only a mirror would still be taken, so the plain move passes.
    QTest::newRow("mouse: a move without a button after the release passes")
        << QList<Form>{Form::Press, Form::Release, Form::Other, Form::Press}
        << QList<bool>{true, true, false, false};
    // The swallowing starts with Start, not with the first press, so an event arriving ahead of
    // the press is taken as well.
    QTest::newRow("other events of the touch are taken too")
        << QList<Form>{Form::Other, Form::Press, Form::Release} << QList<bool>{true, true, true};
  }
  void wakingTouchIsSwallowedToItsEnd() {
    QFETCH(QList<Form>, forms);
    QFETCH(QList<bool>, taken);
    // The answers depend on the calls made before, so each row needs a fresh object and has to
    // feed its forms in order.
    TouchSwallow swallow;
    QVERIFY(!swallow.Takes(Form::Press));  // nothing before the start
    QVERIFY(!swallow.Takes(Form::Mirror));
    swallow.Start();  // at the press that wakes the screen
    QList<bool> got;
    for (Form f : forms) got << swallow.Takes(f);
    QCOMPARE(got, taken);
    // In the last row this directly follows the taken release, and even there an event that is no
    // pointer event passes.
    QVERIFY(!swallow.Takes(Form::None));
  }
};

// The window and the touch device need a GUI application, which QTEST_GUILESS_MAIN would not
// create.
QTEST_MAIN(TestTouchForms)
#include "tst_touchforms.moc"
