// Logging in by touch on the running monitor (no camera, English, password
// protection on, a user password stored through the settings' store
// function), on the screen class the test runs with: a tap on a camera view
// calls up the side panel, "Stop Detection" opens the password box, a tap on
// its edit the numeric keypad inside it; a wrong code keeps the box and the
// detection; the date-bound code of the test's clock and Confirm lead to the
// stop question, YES stops detection and the record names the advanced
// level. After the log-out tap on the IO status bar and a restart, the next
// stop asks again and the user password gives the primary level. Every
// step's screen is checked by pixel.
#include <QtTest>

#include <QSqlQuery>

#include "app/iostatuswidget.h"
#include "app/mojuwizard.h"
#include "cameras/cammerwidget.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/maintenancecode.h"
#include "core/userpassword.h"
#include "core/wizardpara.h"
#include "tests/mainwindow/startupfixture.h"
#include "tests/support/modalscript.h"
#include "tests/widgets/widgetrig.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/indexbutton.h"
#include "widgets/keypads.h"
#include "widgets/messagebox.h"
#include "widgets/passwordbox.h"

namespace {

const QDateTime kClock(QDate(2024, 3, 7), QTime(13, 30, 0));
const QString kUserPassword = QStringLiteral("2468");
const QString kDateBoundCode = QStringLiteral("5862030713");  // code, March 7, 13 h

void Tap(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

QPoint Centre(const QWidget* w) { return w->rect().center(); }

// The keypad's place in the password box and a point between its first two
// keys.
QPoint KeypadInBox() { return gShowW < 1025 ? QPoint(75, 85) : QPoint(245, 125); }
QPoint KeyGap() { return gShowW < 1025 ? QPoint(88, 27) : QPoint(107, 40); }

}  // namespace

class TestLogin : public QObject {
  Q_OBJECT

  StartupFixture* f = nullptr;
  MoJuWizard* win = nullptr;

  // (level text, message) of every record entry, in order.
  QList<QPair<QString, QString>> records() const {
    QList<QPair<QString, QString>> out;
    f->withDatabase(QStringLiteral("RECORD.db"), [&](QSqlDatabase& db) {
      QSqlQuery q(db);
      q.exec(QStringLiteral("SELECT recordpassword, remarks FROM RECORD ORDER BY rowid"));
      while (q.next()) out.append({q.value(0).toString(), q.value(1).toString()});
    });
    return out;
  }

  // The password box as it stands: its background, its white frame and,
  // while the keypad is open in it, the keys' face and the keypad's colour
  // between them; with the keypad closed the background shows there.
  static void CheckBoxPicture(bool keypadOpen) {
    const QImage box = gpPasswordBox->grab().toImage();
    const QColor background = SkinColour("background.png");
    QCOMPARE(box.pixelColor(20, box.height() / 2), background);
    QCOMPARE(box.pixelColor(1, 1), QColor(Qt::white));
    const QPoint gap = KeypadInBox() + KeyGap();
    if (keypadOpen) {
      QCOMPARE(gpNumPad->pos(), KeypadInBox());
      QCOMPARE(box.pixelColor(KeypadInBox() + gpNumPad->pDigitKey[0]->pos() + QPoint(3, 3)),
               SkinColour("buttonu.png"));
      QVERIFY2(NearColour(box.pixelColor(gap), KeypadOver(background)),
               qPrintable(box.pixelColor(gap).name()));
    } else {
      QCOMPARE(box.pixelColor(gap), background);
    }
  }

  // Stops detection as the operator does: "Stop Detection" on the side
  // panel, then in the password box a tap on the edit, entry on the keypad
  // (after the wrong one when given) and Confirm, then YES to the question.
  void stopWith(const QString& wrong, const QString& entry) {
    ModalScript script;
    if (!wrong.isEmpty())
      script.then(
          "a wrong code", [] { return gpPasswordBox->isVisible() && gpPasswordBox->isModal(); },
          [&] {
            CheckBoxPicture(false);
            Tap(gpPasswordBox->pPswEdit);
            QVERIFY(gpNumPad->isVisible());
            QCOMPARE(gpNumPad->parentWidget(), gpPasswordBox);
            CheckBoxPicture(true);
            QVERIFY(TapDigits(wrong));
            Tap(gpNumPad->pConfirmKey);
            QVERIFY(gpPasswordBox->isVisible());
            QCOMPARE(gpPasswordBox->pPswEdit->placeholderText(), LanStr(357));
            QVERIFY(gpPasswordBox->pPswEdit->text().isEmpty());
            QCOMPARE(win->runState, int(RunState::Detecting));
            QCOMPARE(win->userLevel, int(UserLevel::Unlogged));
            CheckBoxPicture(false);
          });
    script
        .then(
            "the right one", [] { return gpPasswordBox->isVisible() && gpPasswordBox->isModal(); },
            [&] {
              Tap(gpPasswordBox->pPswEdit);
              QVERIFY(gpNumPad->isVisible());
              CheckBoxPicture(true);
              QVERIFY(TapDigits(entry));
              Tap(gpNumPad->pConfirmKey);
            })
        .then(
            "YES",
            [] {
              return gpChooseBox->isVisible() && gpChooseBox->isModal() &&
                     !gpPasswordBox->isVisible();
            },
            [] {
              QCOMPARE(gpChooseBox->text(), LanStr(140));
              const QImage question = gpChooseBox->grab().toImage();
              QCOMPARE(question.pixelColor(gpChooseBox->pYesButton->pos() + QPoint(4, 4)),
                       SkinColour("buttonu.png"));
              QCOMPARE(question.pixelColor(1, 1), QColor(Qt::white));
              Tap(gpChooseBox->pYesButton);
            });
    script.start();
    QVERIFY(win->pIndexButton->pStartStopButton->isVisible());
    Tap(win->pIndexButton->pStartStopButton);  // returns once the boxes are answered
    QVERIFY2(script.finished(), qPrintable(script.failure()));
  }

  // The side panel with its start/stop button painted in the window.
  void checkPanelPicture() {
    const QImage screen = win->grab().toImage();
    ColorButton* button = win->pIndexButton->pStartStopButton;
    const QPoint at = button->mapTo(win, QPoint(4, 4));
    QCOMPARE(screen.pixelColor(at), SkinColour("buttonu.png"));
  }

 private slots:
  void initTestCase() {
    f = new StartupFixture;
    QVERIFY(f->wd.isValid());
    win = f->start(1);
    QVERIFY(win);
    f->stopAnswering();
    if (gpWarnBox->isVisible())
      Tap(gpWarnBox->pConfirmButton);  // the notice of the missing IO board
    QCOMPARE(gLan, 1);
    // Protection on, with a user password set through the store function.
    gpWPara->isPswUsed = 1;
    UserPassword::Store(*gpWPara, kUserPassword);
    QVERIFY(gpWPara->SaveDatatoFile());
    MaintenanceCode::SetClock([] { return kClock; });
    QCOMPARE(MaintenanceCode::DateBound(*gpWPara, kClock), kDateBoundCode);
    win->show();
    win->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(win));
    QTRY_VERIFY(win->isActiveWindow());
  }

  void cleanupTestCase() { MaintenanceCode::SetClock(nullptr); }

  void maintenanceCodeStopsDetection() {
    QCOMPARE(win->runState, int(RunState::Detecting));
    QCOMPARE(win->userLevel, int(UserLevel::Unlogged));
    QCOMPARE(win->pIndexButton->pStartStopButton->text(), LanStr(127));
    CammerWidget* view = win->pCammer[0];
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, Centre(view));
    QVERIFY(win->pIndexButton->isVisible());
    checkPanelPicture();
    stopWith(QStringLiteral("357"), kDateBoundCode);
    QCOMPARE(win->runState, int(RunState::Stopped));
    QCOMPARE(win->userLevel, int(UserLevel::Advanced));
    QCOMPARE(win->pIndexButton->pStartStopButton->text(), QStringLiteral("Start Detection"));
    QVERIFY(records().contains(
        qMakePair(QStringLiteral("Advanced"), QStringLiteral("Stop the detection manually "))));
    QVERIFY(!gpPasswordBox->isVisible());
    QVERIFY(!gpChooseBox->isVisible());
    checkPanelPicture();
  }

  void userPasswordAfterTheLogOut() {
    QTest::mousePress(win->pIOStatusWidget, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(win->userLevel, int(UserLevel::Unlogged));
    if (!win->pIndexButton->isVisible()) {
      CammerWidget* view = win->pCammer[0];
      QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, Centre(view));
    }
    Tap(win->pIndexButton->pStartStopButton);  // starting asks nothing
    QCOMPARE(win->runState, int(RunState::Detecting));
    QCOMPARE(win->pIndexButton->pStartStopButton->text(), LanStr(127));
    const int before = records().size();
    stopWith(QString(), kUserPassword);
    QCOMPARE(win->runState, int(RunState::Stopped));
    QCOMPARE(win->userLevel, int(UserLevel::Primary));
    const QList<QPair<QString, QString>> added = records().mid(before);
    QVERIFY(added.contains(
        qMakePair(QStringLiteral("Primary"), QStringLiteral("Stop the detection manually "))));
    // Nothing of the passwords went to the record.
    for (const auto& r : records()) {
      QVERIFY(!r.second.contains(kUserPassword));
      QVERIFY(!r.second.contains(kDateBoundCode));
    }
  }
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
