// The password box on the screen class the test runs on, operated by taps on
// its edit, the numeric keypad and its buttons while exec() waits: the login
// levels from the settings, the maintenance code and the clock, the
// placeholders, the ways an entry is submitted, the stored forms of the user
// password on a real PARAM.db, and its places and painting by pixel.
#include <QtTest>

#include <QKeyEvent>

#include "core/globals.h"
#include "core/lanstr.h"
#include "core/maintenancecode.h"
#include "core/screenclass.h"
#include "core/userpassword.h"
#include "core/wizardpara.h"
#include "tests/support/modalscript.h"
#include "tests/support/settingsconnections.h"
#include "tests/widgets/widgetrig.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/keypads.h"
#include "widgets/keypadtarget.h"
#include "widgets/passwordbox.h"

namespace {

const QDateTime k1359 = QDateTime(QDate(2024, 3, 7), QTime(13, 59, 58));
const QDateTime k1400 = QDateTime(QDate(2024, 3, 7), QTime(14, 0, 0));

void Tap(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

// Types text into the box's edit as a physical keyboard does.
void KeyboardType(QWidget* edit, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(edit, &release);
  }
}

QString Chinese(int n) {
  QString s;
  for (int i = 0; i < n; ++i) s += QChar(0x5BC6 + i);
  return s;
}

// How an entry is submitted.
enum class Submit { KeypadConfirm, BoxConfirm, BackgroundTap };

}  // namespace

Q_DECLARE_METATYPE(Submit)

class TestPasswordBox : public WidgetTest {
  Q_OBJECT

  WizardPara settings_;
  int level_ = 0;
  QDateTime clock_;

  // Taps the edit (the numeric keypad opens on it, emptied), types entry on
  // the keypad (digits) or the keyboard (anything else) and submits it.
  static void Enter(const QString& entry, Submit how, const std::function<void()>& beforeSubmit) {
    Tap(gpPasswordBox->pPswEdit);
    QVERIFY(gpNumPad->isVisible());
    QCOMPARE(KeypadTarget::Current(), gpPasswordBox->pPswEdit);
    if (!TapDigits(entry)) KeyboardType(gpPasswordBox->pPswEdit, entry);
    QCOMPARE(gpPasswordBox->pPswEdit->text(), entry);
    if (beforeSubmit) beforeSubmit();
    switch (how) {
      case Submit::KeypadConfirm: Tap(gpNumPad->pConfirmKey); break;
      case Submit::BoxConfirm: Tap(gpPasswordBox->pOkButton); break;
      case Submit::BackgroundTap:
        QTest::mouseClick(gpPasswordBox->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(15, 15));
        break;
    }
  }

  // Runs the box; the script types entry and submits it; when it is refused
  // the box must stay up, and Cancel ends it. Returns exec()'s result.
  int Login(const QString& entry, Submit how, bool refused, QString* placeholder,
            const std::function<void()>& beforeSubmit = {}) {
    ModalScript script;
    script.then(
        "enter", [] { return gpPasswordBox->isVisible(); },
        [&] { Enter(entry, how, beforeSubmit); });
    if (refused)
      script.then(
          "still up, refused", [] { return true; },
          [&] {
            QVERIFY(gpPasswordBox->isVisible());
            QVERIFY(gpPasswordBox->isModal());
            *placeholder = gpPasswordBox->pPswEdit->placeholderText();
            QVERIFY(gpPasswordBox->pPswEdit->text().isEmpty());
            Tap(gpPasswordBox->pCancelButton);
          });
    script.start();
    const int result = gpPasswordBox->exec();
    if (!refused) *placeholder = gpPasswordBox->pPswEdit->placeholderText();
    if (!script.finished()) qWarning("%s", qPrintable(script.failure()));
    return script.finished() ? result : -1;
  }

 private slots:
  void init() {
    gpNumPad->hide();
    QVERIFY(ShowActive(host()));
    if (!gpPasswordBox)
      gpPasswordBox = new PasswordBox(nullptr);  // lives on: the keypad opens in it
    settings_ = WizardPara();
    SetParaText(settings_.maintenanceCode, QStringLiteral("5862"));
    gpWPara = &settings_;
    level_ = -1;
    PasswordBox::SetLevelSink([this](int level) { level_ = level; });
    clock_ = k1359;
    MaintenanceCode::SetClock([this] { return clock_; });
  }
  void cleanup() {
    PasswordBox::SetLevelSink(nullptr);
    MaintenanceCode::SetClock(nullptr);
    gpWPara = nullptr;
    gpWParaBak = nullptr;
    gLan = 0;  // a settings load may have set it
  }

  // (protection, user password, maintenance settings, clocks, entry, way
  // in) to the level, exec()'s result and the placeholder that follows.
  void login_data() {
    QTest::addColumn<int>("protection");
    QTest::addColumn<QString>("user");  // stored through the store function
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QDateTime>("confirmedAt");  // typed at 13:59:58
    QTest::addColumn<QString>("entry");
    QTest::addColumn<Submit>("how");
    QTest::addColumn<int>("startLevel");
    QTest::addColumn<int>("level");  // -1: not set
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("placeholder");
    const Submit keypad = Submit::KeypadConfirm;
    auto row = [](const char* name, int protection, const QString& user, const char* code,
                  int offset, const QDateTime& at, const QString& entry, Submit how, int startLevel,
                  int level, int result, int placeholder) {
      QTest::newRow(name) << protection << user << QString(code) << offset << at << entry << how
                          << startLevel << level << result << placeholder;
    };
    row("off: fixed code", 0, "2468", "5862", 0, k1359, "5862", keypad, 0, 2, 1, 125);
    row("off: user password", 0, "2468", "5862", 0, k1359, "2468", keypad, 0, 1, 1, 125);
    row("off: the service's own code", 0, "2468", "0417", 0, k1359, "0417", keypad, 0, 2, 1, 125);
    row("off: both passwords", 0, "5862", "5862", 0, k1359, "5862", keypad, 0, 2, 1, 125);
    row("on: user password", 1, "2468", "5862", 0, k1359, "2468", keypad, 0, 1, 1, 125);
    row("on: wrong at level 1 drops to 0", 1, "2468", "5862", 0, k1359, "1111", keypad, 1, 0, 0,
        357);
    row("on: the 4-digit code alone", 1, "2468", "5862", 0, k1359, "5862", keypad, 0, 0, 0, 357);
    row("on: the 4-digit code as user password", 1, "5862", "5862", 0, k1359, "5862", keypad, 0, 1,
        1, 125);
    row("on: date-bound code of this hour", 1, "2468", "5862", 0, k1359, "5862030713", keypad, 0, 2,
        1, 125);
    row("on: date-bound code with an offset", 1, "2468", "0417", 21, k1359, "0417030734", keypad, 0,
        2, 1, 125);
    row("on: date-bound code of the previous hour", 1, "2468", "5862", 0, k1359, "5862030712",
        keypad, 0, 0, 0, 357);
    row("on: typed at 13:59, confirmed at 14:00", 1, "2468", "5862", 0, k1400, "5862030713", keypad,
        0, 0, 0, 357);
    row("on: the code of 14:00 at 14:00", 1, "2468", "5862", 0, k1400, "5862030714", keypad, 0, 2,
        1, 125);
    row("on: the box's Confirm", 1, "2468", "5862", 0, k1359, "2468", Submit::BoxConfirm, 0, 1, 1,
        125);
    row("on: a tap on the background", 1, "2468", "5862", 0, k1359, "2468", Submit::BackgroundTap,
        0, 1, 1, 125);
    row("on: a wrong entry by a background tap", 1, "2468", "5862", 0, k1359, "24",
        Submit::BackgroundTap, 2, 0, 0, 357);
    row("on: empty user password, empty entry", 1, "", "5862", 0, k1359, "", keypad, 0, 1, 1, 125);
    row("on: empty user password, a digit", 1, "", "5862", 0, k1359, "7", keypad, 0, 0, 0, 357);
    row("on: 40 digits", 1, "1234567890123456789012345678901234567890", "5862", 0, k1359,
        "1234567890123456789012345678901234567890", keypad, 0, 1, 1, 125);
    row("on: 40 digits less the last", 1, "1234567890123456789012345678901234567890", "5862", 0,
        k1359, "123456789012345678901234567890123456789", keypad, 0, 0, 0, 357);
    const QString chinese = Chinese(40);
    row("on: 40 non-Latin-1 characters by keyboard", 1, chinese, "5862", 0, k1359, chinese, keypad,
        0, 1, 1, 125);
    row("on: their first 33 by keyboard", 1, chinese, "5862", 0, k1359, chinese.left(33), keypad, 0,
        0, 0, 357);
  }
  void login() {
    QFETCH(int, protection);
    QFETCH(QString, user);
    QFETCH(QString, code);
    QFETCH(int, offset);
    QFETCH(QDateTime, confirmedAt);
    QFETCH(QString, entry);
    QFETCH(Submit, how);
    QFETCH(int, startLevel);
    QFETCH(int, level);
    QFETCH(int, result);
    QFETCH(int, placeholder);
    settings_.isPswUsed = protection;
    UserPassword::Store(settings_, user);
    SetParaText(settings_.maintenanceCode, code);
    settings_.maintenanceHourOffset = offset;
    level_ = startLevel;
    QString shown;
    const int got = Login(entry, how, result == 0, &shown, [&] { clock_ = confirmedAt; });
    QCOMPARE(got, result);
    QCOMPARE(level_, level);
    QCOMPARE(shown, LanStr(placeholder));
    QVERIFY(!gpPasswordBox->isVisible());
    QVERIFY(!gpNumPad->isVisible());
    QCOMPARE(gpPasswordBox->wrongFlag, 0);  // the refused entry's emptying used it up
  }

  // Cancel leaves the level as it was.
  void cancelKeepsTheLevel() {
    UserPassword::Store(settings_, QStringLiteral("2468"));
    level_ = 1;
    ModalScript script;
    script.then(
        "cancel", [] { return gpPasswordBox->isVisible(); },
        [] {
          Tap(gpPasswordBox->pPswEdit);
          TapDigits(QStringLiteral("99"));
          Tap(gpPasswordBox->pCancelButton);
        });
    script.start();
    QCOMPARE(gpPasswordBox->exec(), 0);
    QVERIFY2(script.finished(), qPrintable(script.failure()));
    QCOMPARE(level_, 1);
    QVERIFY(!gpNumPad->isVisible());
  }

  // The placeholders around wrong entries: a wrong non-empty entry shows
  // entry 357 in the emptied edit; typing empties the placeholder; erasing
  // everything shows entry 125. A wrong empty entry shows entry 357 and
  // keeps the flag until the edit is next emptied by a change.
  void placeholdersAfterWrongEntries() {
    UserPassword::Store(settings_, QStringLiteral("2468"));
    settings_.isPswUsed = 1;
    QStringList seen;
    QList<int> flags;
    auto note = [&] {
      seen << gpPasswordBox->pPswEdit->placeholderText();
      flags << gpPasswordBox->wrongFlag;
    };
    ModalScript script;
    script.then(
        "wrong entries", [] { return gpPasswordBox->isVisible(); },
        [&] {
          note();  // at the show
          Tap(gpPasswordBox->pPswEdit);
          TapDigits(QStringLiteral("13"));
          note();  // text typed
          Tap(gpNumPad->pConfirmKey);
          note();  // refused
          Tap(gpPasswordBox->pPswEdit);
          TapDigits(QStringLiteral("7"));
          note();
          Tap(gpNumPad->pBackspaceKey);
          note();                      // emptied again
          Tap(gpNumPad->pConfirmKey);  // an empty entry: refused
          note();
          Tap(gpPasswordBox->pPswEdit);  // the keypad again
          TapDigits(QStringLiteral("5"));
          Tap(gpNumPad->pBackspaceKey);
          note();  // emptied by a change: the flag is used up
          Tap(gpPasswordBox->pCancelButton);
        });
    script.start();
    QCOMPARE(gpPasswordBox->exec(), 0);
    QVERIFY2(script.finished(), qPrintable(script.failure()));
    const QString password = LanStr(125);
    const QString wrong = LanStr(357);
    QCOMPARE(seen, (QStringList{password, QString(), wrong, QString(), password, wrong, wrong}));
    QCOMPARE(flags, (QList<int>{0, 0, 0, 0, 0, 2, 0}));
    QCOMPARE(level_, 0);
  }

  // A new password stored and saved leaves no clear text in PARAM.db and
  // logs in; a clear-text row logs in and is replaced by its hash; another
  // password's hash refuses.
  void storedForms_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("inTheClear");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("level");
    QTest::newRow("new password") << "86420975" << false << "86420975" << 1;
    QTest::newRow("clear-text row") << "97531864" << true << "97531864" << 1;
    QTest::newRow("clear-text row, another entry") << "97531864" << true << "97531865" << 0;
    QTest::newRow("another password's hash") << "86420975" << false << "97531864" << 0;
  }
  void storedForms() {
    QFETCH(QString, stored);
    QFETCH(bool, inTheClear);
    QFETCH(QString, entry);
    QFETCH(int, level);
    TempWorkDir dir;
    QVERIFY(dir.isValid());
    SettingsConnections c;
    QVERIFY(c.ok());
    {
      WizardPara p;
      p.LoadDatafromFile();
      if (inTheClear) SetParaText(p.password, stored);
      else UserPassword::Store(p, stored);
      QVERIFY(p.SaveDatatoFile());
    }
    QCOMPARE(FileContents(QStringLiteral("PARAM.db")).contains(stored.toUtf8()), inTheClear);
    settings_.LoadDatafromFile();
    settings_.isPswUsed = 1;
    QString shown;
    QCOMPARE(Login(entry, Submit::KeypadConfirm, level == 0, &shown), level);
    QCOMPARE(level_, level);
    const QByteArray row = SysparamRow(QStringLiteral("password")).toUtf8();
    QCOMPARE(UserPassword::IsHashText(row), !inTheClear || level == 1);
    QCOMPARE(QByteArray(settings_.password), row);
    QVERIFY(!FileContents(QStringLiteral("PARAM.db")).contains(stored.toUtf8()) ||
            (inTheClear && level == 0));
    if (level == 1) {  // the hash logs in from now on
      level_ = 0;
      QCOMPARE(Login(entry, Submit::KeypadConfirm, false, &shown), 1);
      QCOMPARE(level_, 1);
    }
  }

  void placesAndLabels() {
    const bool small = IsSmallScreen();
    PasswordBox box(nullptr);
    QCOMPARE(box.windowFlags() & ~Qt::WindowType_Mask, Qt::WindowFlags(Qt::CustomizeWindowHint));
    QCOMPARE(box.geometry(), small ? QRect(gShowW / 2 - 210, gShowH / 2 - 90, 420, 180)
                                   : QRect(gShowW / 2 - 375, gShowH / 2 - 185, 750, 370));
    QCOMPARE(box.pOkButton->geometry(),
             small ? QRect(30, 125, 140, 60) : QRect(100, 220, 220, 100));
    QCOMPARE(box.pCancelButton->geometry(),
             small ? QRect(240, 125, 140, 60) : QRect(430, 220, 220, 100));
    QCOMPARE(box.pPswEdit->geometry(), small ? QRect(140, 40, 160, 40) : QRect(245, 70, 350, 50));
    QCOMPARE(box.pOkButton->text(), LanStr(121));
    QCOMPARE(box.pCancelButton->text(), LanStr(124));
    QCOMPARE(box.pOkButton->sizeType, 3);
    QCOMPARE(box.pPswEdit->echoMode(), QLineEdit::Password);
    QCOMPARE(box.pPswEdit->font().pointSize(), small ? 14 : 27);
    QCOMPARE(box.pPswEdit->flags, 5);
    QVERIFY(box.isHidden());
    box.pPswEdit->setText(QStringLiteral("left over"));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.geometry(), small ? QRect(gShowW / 2 - 210, gShowH / 2 - 120, 420, 240)
                                   : QRect(gShowW / 2 - 375, gShowH / 2 - 185, 750, 370));
    QVERIFY(box.pPswEdit->text().isEmpty());
    QCOMPARE(box.pPswEdit->placeholderText(), LanStr(125));
    box.hide();
  }

  // By pixel: the background picture, the white frame, the yellow label in
  // its rectangle, the buttons' faces, and the keypad inside the box.
  void paintingByPixel() {
    const bool small = IsSmallScreen();
    ModalScript script;
    QImage closed;
    QImage open;
    script.then(
        "look", [] { return gpPasswordBox->isVisible(); },
        [&] {
          closed = gpPasswordBox->grab().toImage();
          Tap(gpPasswordBox->pPswEdit);
          open = gpPasswordBox->grab().toImage();
          Tap(gpPasswordBox->pCancelButton);
        });
    script.start();
    gpPasswordBox->exec();
    QVERIFY2(script.finished(), qPrintable(script.failure()));
    const QColor background = SkinColour("background.png");
    QCOMPARE(closed.size(), small ? QSize(420, 240) : QSize(750, 370));
    QCOMPARE(closed.pixelColor(20, closed.height() / 2), background);
    for (const QPoint& p : {QPoint(1, 1), QPoint(closed.width() - 3, closed.height() / 2),
                            QPoint(closed.width() / 2, closed.height() - 3)})
      QCOMPARE(closed.pixelColor(p), QColor(Qt::white));
    const QRect label = small ? QRect(90, 40, 160, 40) : QRect(145, 75, 200, 40);
    QRect yellow;
    for (int y = 0; y < closed.height(); ++y)
      for (int x = 0; x < closed.width(); ++x) {
        const QColor c = closed.pixelColor(x, y);
        if (c.red() > 200 && c.green() > 200 && c.blue() < 80) yellow |= QRect(x, y, 1, 1);
      }
    QVERIFY(!yellow.isEmpty());
    QVERIFY(label.contains(yellow));
    QCOMPARE(closed.pixelColor(gpPasswordBox->pOkButton->pos() + QPoint(4, 4)),
             SkinColour("buttonu.png"));
    // The keypad stands below the edit, inside the box, its keys up and its
    // colour over the background between them.
    const QPoint pad = small ? QPoint(75, 85) : QPoint(245, 125);
    QCOMPARE(gpNumPad->pos(), pad);
    QCOMPARE(open.pixelColor(pad + gpNumPad->pDigitKey[5]->pos() + QPoint(3, 3)),
             SkinColour("buttonu.png"));
    const QPoint gap = pad + (small ? QPoint(88, 27) : QPoint(107, 40));
    QVERIFY2(NearColour(open.pixelColor(gap), KeypadOver(background)),
             qPrintable(open.pixelColor(gap).name()));
    QCOMPARE(closed.pixelColor(gap), background);
  }
};

QTEST_MAIN(TestPasswordBox)
#include "tst_passwordbox.moc"
