// The two on-screen keypads on the screen class the test runs on: every
// key's place and label, the faces and the keypad's colour by pixel, typing
// and Backspace on the real keys, the pages of the character keypad, the
// closing and its password signal, and a tap between the keys.
#include <QtTest>

#include <QButtonGroup>
#include <QSignalSpy>

#include "core/globals.h"
#include "core/lanstr.h"
#include "core/screenclass.h"
#include "tests/support/modalscript.h"
#include "tests/widgets/widgetrig.h"
#include "widgets/colorbutton.h"
#include "widgets/edit.h"
#include "widgets/keypads.h"
#include "widgets/keypadtarget.h"
#include "widgets/passwordbox.h"

namespace {

void Tap(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

// The key of the character keypad labelled label, or Backspace for "BS".
ColorButton* CharKey(const QString& label) {
  if (label == QLatin1String("BS")) return gpNumCharPad->pKey[NumCharInput::kBackspace];
  for (int id = 0; id <= 36; ++id)
    if (gpNumCharPad->pKey[id]->text() == label) return gpNumCharPad->pKey[id];
  return nullptr;
}

// The key of the numeric keypad labelled label, or Backspace for "BS".
ColorButton* NumKey(const QString& label) {
  if (label == QLatin1String("BS")) return gpNumPad->pBackspaceKey;
  for (ColorButton* key : gpNumPad->pDigitKey)
    if (key->text() == label) return key;
  return nullptr;
}

// Labels of the character keys ids first .. first + n - 1, joined.
QString CharLabels(int first, int n) {
  QString labels;
  for (int id = first; id < first + n; ++id) labels += gpNumCharPad->pKey[id]->text();
  return labels;
}

// A release of a finger at a point of a window, delivered by the window
// system (so the widget under the finger gets it, and its parents when it
// does not take it).
void WindowTap(QWidget* window, QPoint at) {
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

}  // namespace

class TestKeypads : public WidgetTest {
  Q_OBJECT

  Edit* edit_ = nullptr;
  QWidget* field_ = nullptr;  // a dark dialog over the host, where the keypads open

  // Opens keypad pad on a fresh edit of the field holding text.
  void openOn(bool charPad, const QString& text) {
    delete edit_;
    edit_ = new Edit(charPad ? 6 : 5, field_, 1);
    edit_->setGeometry(40, 40, 200, 40);
    edit_->setText(text);
    edit_->show();
    Tap(edit_);
  }

 private slots:
  void init() {
    gpNumPad->hide();
    gpNumCharPad->hide();
    QVERIFY(ShowActive(host()));
    if (!field_) {
      field_ = new QWidget(host());
      field_->setGeometry(host()->rect());
      QPalette dark = field_->palette();
      dark.setColor(QPalette::Window, QColor(0x20, 0x28, 0x70));
      field_->setPalette(dark);
      field_->setAutoFillBackground(true);
      field_->show();
    }
    // The box lives on, as in the system: an opened keypad may be its child.
    if (!gpPasswordBox) gpPasswordBox = new PasswordBox(nullptr);
  }

  void builtHiddenAndFrameless() {
    NumberInput num(nullptr);
    NumCharInput chars(nullptr);
    for (QWidget* pad : {static_cast<QWidget*>(&num), static_cast<QWidget*>(&chars)}) {
      QVERIFY(pad->isHidden());
      QCOMPARE(pad->windowFlags() & ~Qt::WindowType_Mask, Qt::WindowFlags(Qt::CustomizeWindowHint));
    }
    QCOMPARE(num.size(), IsSmallScreen() ? QSize(345, 155) : QSize(427, 230));
    QCOMPARE(chars.size(), IsSmallScreen() ? QSize(450, 165) : QSize(785, 295));
    QVERIFY(num.isFirstKey);
    for (int id = 0; id < 10; ++id) QCOMPARE(num.pButtonGroup->button(id), num.pDigitKey[id]);
    for (int id = 0; id <= 36; ++id) QCOMPARE(chars.pButtonGroup->button(id), chars.pKey[id]);
    QCOMPARE(chars.pButtonGroup->buttons().size(), 37);
  }

  // (key) to its rectangle and label on the numeric keypad.
  void numericKeys_data() {
    QTest::addColumn<int>("index");  // 0-9 the digit keys, 10 Backspace, 11 Confirm
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QString>("label");
    const bool small = IsSmallScreen();
    const QList<int> xs = small ? QList<int>{5, 91, 177, 263} : QList<int>{5, 110, 215, 320};
    const QList<int> ys = small ? QList<int>{5, 56, 107} : QList<int>{5, 80, 155};
    const QSize key = small ? QSize(80, 45) : QSize(100, 70);
    const QStringList labels{"1", "2", "3", "4", "5",         "6",
                             "7", "8", "9", "0", LanStr(157), LanStr(121)};
    for (int i = 0; i < 12; ++i)
      QTest::addRow("key %d %s", i, qPrintable(labels[i]))
          << i << QRect(QPoint(xs[i % 4], ys[i / 4]), key) << labels[i];
  }
  void numericKeys() {
    QFETCH(int, index);
    QFETCH(QRect, rect);
    QFETCH(QString, label);
    ColorButton* key = index < 10    ? gpNumPad->pDigitKey[index]
                       : index == 10 ? gpNumPad->pBackspaceKey
                                     : gpNumPad->pConfirmKey;
    QCOMPARE(key->parentWidget(), gpNumPad);
    QCOMPARE(key->geometry(), rect);
    QCOMPARE(key->text(), label);
    QCOMPARE(key->sizeType, 3);
  }

  // (row) to the places of its character keys, and the function keys.
  void characterKeys_data() {
    QTest::addColumn<int>("firstId");
    QTest::addColumn<int>("count");
    QTest::addColumn<QPoint>("firstAt");
    const bool small = IsSmallScreen();
    const QList<int> ys = small ? QList<int>{6, 46, 86, 126} : QList<int>{10, 80, 150, 220};
    const QList<int> xs = small ? QList<int>{6, 24, 34, 60} : QList<int>{10, 42, 62, 106};
    const int firstIds[4] = {0, 11, 21, 30};
    const int counts[4] = {11, 10, 9, 7};
    for (int row = 0; row < 4; ++row)
      QTest::addRow("row %d", row) << firstIds[row] << counts[row] << QPoint(xs[row], ys[row]);
  }
  void characterKeys() {
    QFETCH(int, firstId);
    QFETCH(int, count);
    QFETCH(QPoint, firstAt);
    const bool small = IsSmallScreen();
    const int step = small ? 40 : 70;
    const int side = small ? 37 : 65;
    for (int i = 0; i < count; ++i) {
      ColorButton* key = gpNumCharPad->pKey[firstId + i];
      QCOMPARE(key->geometry(), QRect(firstAt + QPoint(i * step, 0), QSize(side, side)));
      QCOMPARE(key->text().size(), 1);
      QCOMPARE(key->sizeType, 3);
    }
    if (firstId == 0) QCOMPARE(CharLabels(0, 11), QStringLiteral("1234567890_"));
  }

  void characterFunctionKeys() {
    const bool small = IsSmallScreen();
    const int h = small ? 37 : 65;
    const int w = small ? 50 : 80;
    const int row2 = small ? 86 : 150;
    const int row3 = small ? 126 : 220;
    struct Expect {
      int index;
      int x;
      int y;
      int entry;
    };
    const Expect keys[] = {
        {NumCharInput::kSymbolToggle, small ? 394 : 695, row2, 441},
        {NumCharInput::kCapsToggle, small ? 6 : 10, row3, 158},
        {NumCharInput::kBackspace, small ? 338 : 605, row3, 157},
        {NumCharInput::kConfirm, small ? 394 : 695, row3, 121},
    };
    for (const Expect& e : keys) {
      ColorButton* key = gpNumCharPad->pKey[e.index];
      QCOMPARE(key->geometry(), QRect(e.x, e.y, w, h));
      QCOMPARE(key->text(), LanStr(e.entry));
    }
  }

  // By pixel: the up face on a key, the keypad's colour over what lies
  // below it between the keys, and its frame.
  void facesAndColourByPixel_data() {
    QTest::addColumn<bool>("charPad");
    QTest::addColumn<QPoint>("gap");  // between the first two keys of row 0
    const bool small = IsSmallScreen();
    QTest::newRow("numeric") << false << (small ? QPoint(88, 27) : QPoint(107, 40));
    QTest::newRow("character") << true << (small ? QPoint(44, 24) : QPoint(77, 42));
  }
  void facesAndColourByPixel() {
    QFETCH(bool, charPad);
    QFETCH(QPoint, gap);
    openOn(charPad, QString());
    QWidget* pad = charPad ? static_cast<QWidget*>(gpNumCharPad) : gpNumPad;
    QVERIFY(pad->isVisible());
    QCOMPARE(pad->childAt(gap), static_cast<QWidget*>(nullptr));
    const QPoint at = pad->pos();
    QCOMPARE(pad->parentWidget(), field_);
    const QImage open = field_->grab().toImage();
    pad->hide();
    const QImage closed = field_->grab().toImage();
    QWidget* key = charPad ? static_cast<QWidget*>(gpNumCharPad->pKey[0]) : gpNumPad->pDigitKey[0];
    QCOMPARE(open.pixelColor(at + key->pos() + QPoint(3, 3)), SkinColour("buttonu.png"));
    const QColor under = closed.pixelColor(at + gap);
    QVERIFY2(NearColour(open.pixelColor(at + gap), KeypadOver(under)),
             qPrintable(open.pixelColor(at + gap).name()));
    QVERIFY(!NearColour(under, KeypadOver(under), 10));  // the fill shows
    const QColor frame(QStringLiteral("#191532"));
    QCOMPARE(open.pixelColor(at), frame);
    QCOMPARE(open.pixelColor(at + QPoint(pad->width() - 2, pad->height() - 2)), frame);
    QCOMPARE(open.pixelColor(at + QPoint(pad->width() / 2, 0)), frame);
    const QPoint edge = at + QPoint(pad->width() - 1, pad->height() / 2);  // beyond the frame
    QVERIFY(NearColour(open.pixelColor(edge), KeypadOver(closed.pixelColor(edge))));
  }

  // (keypad, text before the opening, text the program sets after it,
  // keys tapped) to the text and the cursor.
  void typing_data() {
    QTest::addColumn<bool>("charPad");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("afterOpening");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    auto row = [](const char* name, bool charPad, const char* before, const char* after,
                  const QStringList& keys, const char* text, int cursor) {
      QTest::newRow(name) << charPad << QString(before) << QString(after) << keys << QString(text)
                          << cursor;
    };
    row("numeric: opening empties, digits follow", false, "77", nullptr, {"1", "2"}, "12", 2);
    row("numeric: the first key replaces", false, "", "5", {"3", "4"}, "34", 2);
    row("numeric: Backspace on 123", false, "", "123", {"BS"}, "12", 1);
    row("numeric: Backspace keeps the first-key rule", false, "", "123", {"BS", "4"}, "4", 1);
    row("numeric: Backspace on empty", false, "9", nullptr, {"BS"}, "", 0);
    row("numeric: digits then Backspace", false, "", nullptr, {"9", "0", "BS"}, "9", 0);
    row("character: appends to the text", true, "ab", nullptr, {"Q", "1", "_"}, "abQ1_", 5);
    row("character: Backspace on 123", true, "123", nullptr, {"BS"}, "12", 1);
    row("character: Backspace on empty", true, "", nullptr, {"BS"}, "", 0);
    row("character: Backspace twice on one", true, "x", nullptr, {"BS", "BS"}, "", 0);
  }
  void typing() {
    QFETCH(bool, charPad);
    QFETCH(QString, before);
    QFETCH(QString, afterOpening);
    QFETCH(QStringList, keys);
    QFETCH(QString, text);
    QFETCH(int, cursor);
    openOn(charPad, before);
    QCOMPARE(KeypadTarget::Current(), edit_);
    if (!afterOpening.isNull()) edit_->setText(afterOpening);
    for (const QString& label : keys) {
      ColorButton* key = charPad ? CharKey(label) : NumKey(label);
      QVERIFY2(key, qPrintable(label));
      Tap(key);
    }
    QCOMPARE(edit_->text(), text);
    QCOMPARE(edit_->cursorPosition(), cursor);
  }

  void keysWithoutTargetTypeNothing() {
    openOn(false, QString());
    KeypadTarget::Set(nullptr);
    Tap(NumKey("7"));
    Tap(NumKey("BS"));
    QVERIFY(edit_->text().isEmpty());
  }

  // (toggle taps) to the labels of rows 1 to 3 and of the two toggles.
  void pages_data() {
    QTest::addColumn<QStringList>("taps");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<int>("capsEntry");
    QTest::addColumn<int>("symbolEntry");
    const QString capitals = "QWERTYUIOP ASDFGHJKL ZXCVBNM";
    const QString lower = "qwertyuiop asdfghjkl zxcvbnm";
    const QString symbols = "-=[]\\;',./ @#$%^?*() `~!{}:\"";
    QTest::newRow("opened") << QStringList{} << capitals << 158 << 441;
    QTest::newRow("caps") << QStringList{"caps"} << lower << 159 << 441;
    QTest::newRow("caps twice") << QStringList{"caps", "caps"} << capitals << 158 << 441;
    QTest::newRow("symbol") << QStringList{"symbol"} << symbols << 158 << 442;
    QTest::newRow("caps on symbols: lower case")
        << QStringList{"symbol", "caps"} << lower << 159 << 441;
    QTest::newRow("symbol on lower case") << QStringList{"caps", "symbol"} << symbols << 158 << 442;
    QTest::newRow("symbol again: capitals")
        << QStringList{"caps", "symbol", "symbol"} << capitals << 158 << 441;
    QTest::newRow("reopened after lower case")
        << QStringList{"caps", "reopen"} << capitals << 158 << 441;
    QTest::newRow("reopened after symbols")
        << QStringList{"symbol", "reopen"} << capitals << 158 << 441;
  }
  void pages() {
    QFETCH(QStringList, taps);
    QFETCH(QString, rows);
    QFETCH(int, capsEntry);
    QFETCH(int, symbolEntry);
    openOn(true, QString());
    QVERIFY(gpNumCharPad->isVisible());
    for (const QString& t : taps) {
      if (t == QLatin1String("reopen")) {
        gpNumCharPad->HideUpdate();
        QVERIFY(!gpNumCharPad->isVisible());
        Tap(edit_);
        QVERIFY(gpNumCharPad->isVisible());
        continue;
      }
      Tap(gpNumCharPad->pKey[t == QLatin1String("caps") ? NumCharInput::kCapsToggle
                                                        : NumCharInput::kSymbolToggle]);
    }
    QCOMPARE(CharLabels(11, 10) + ' ' + CharLabels(21, 9) + ' ' + CharLabels(30, 7), rows);
    QCOMPARE(gpNumCharPad->pKey[NumCharInput::kCapsToggle]->text(), LanStr(capsEntry));
    QCOMPARE(gpNumCharPad->pKey[NumCharInput::kSymbolToggle]->text(), LanStr(symbolEntry));
    QCOMPARE(CharLabels(0, 11), QStringLiteral("1234567890_"));
    // A key types the character it shows.
    Tap(gpNumCharPad->pKey[30]);
    QCOMPARE(edit_->text(), rows.mid(21, 1));
  }

  // Closing: the numeric keypad repaints the window when it was up and
  // signals while the password box is up, up itself or not; the character
  // keypad only closes.
  void closing_data() {
    QTest::addColumn<bool>("padUp");
    QTest::addColumn<bool>("boxUp");
    QTest::addColumn<int>("repaints");
    QTest::addColumn<int>("emitted");
    QTest::newRow("up, no box") << true << false << 1 << 0;
    QTest::newRow("up, box up") << true << true << 1 << 1;
    QTest::newRow("hidden, box up") << false << true << 0 << 1;
    QTest::newRow("hidden, no box") << false << false << 0 << 0;
  }
  void closing() {
    QFETCH(bool, padUp);
    QFETCH(bool, boxUp);
    QFETCH(int, repaints);
    QFETCH(int, emitted);
    int repainted = 0;
    NumberInput::SetWindowRepaint([&] { ++repainted; });
    if (boxUp) gpPasswordBox->show();
    openOn(false, QString());
    if (!padUp) gpNumPad->hide();
    QSignalSpy check(gpNumPad, &NumberInput::chkpassword);
    gpNumPad->HideUpdate();
    QVERIFY(!gpNumPad->isVisible());
    QCOMPARE(repainted, repaints);
    QCOMPARE(check.count(), emitted);
    // Confirm does the same.
    openOn(false, QString());
    Tap(gpNumPad->pConfirmKey);
    QVERIFY(!gpNumPad->isVisible());
    QCOMPARE(check.count(), 2 * emitted);
    NumberInput::SetWindowRepaint(nullptr);
    gpPasswordBox->hide();
    // The character keypad's Confirm closes it, whatever is up.
    gpPasswordBox->show();
    openOn(true, QStringLiteral("k"));
    Tap(gpNumCharPad->pKey[NumCharInput::kConfirm]);
    QVERIFY(!gpNumCharPad->isVisible());
    QCOMPARE(check.count(), 2 * emitted);
    QCOMPARE(edit_->text(), QStringLiteral("k"));
    gpPasswordBox->hide();
  }

  // A tap on the keypad between its keys stays there: the password box
  // below is neither closed nor asked to check its entry.
  void tapBetweenKeysLeavesTheBoxAlone() {
    int levels = 0;
    PasswordBox::SetLevelSink([&](int) { ++levels; });
    const bool small = IsSmallScreen();
    const QPoint gap = small ? QPoint(88, 27) : QPoint(107, 40);
    bool padWasUp = false;
    bool stayed = false;
    ModalScript script;
    script
        .then(
            "open the keypad", [] { return gpPasswordBox->isVisible(); },
            [&] {
              Tap(gpPasswordBox->pPswEdit);
              QVERIFY(gpNumPad->isVisible());
              QCOMPARE(gpNumPad->parentWidget(), gpPasswordBox);
              padWasUp = true;
              TapDigits(QStringLiteral("12"));
              QCOMPARE(gpNumPad->childAt(gap), static_cast<QWidget*>(nullptr));
              const int flag = gpPasswordBox->wrongFlag;
              WindowTap(gpPasswordBox, gpNumPad->pos() + gap);
              stayed = gpPasswordBox->isVisible() && gpNumPad->isVisible();
              // Unchecked: a check would have emptied the edit.
              QCOMPARE(gpPasswordBox->pPswEdit->text(), QStringLiteral("12"));
              QCOMPARE(gpPasswordBox->wrongFlag, flag);
              QCOMPARE(levels, 0);
              // Beside the keypad the same tap submits.
              WindowTap(gpPasswordBox, QPoint(15, 15));
              QVERIFY(gpPasswordBox->pPswEdit->text().isEmpty());
              QCOMPARE(levels, 1);
            })
        .then(
            "cancel", [] { return true; }, [] { Tap(gpPasswordBox->pCancelButton); });
    script.start();
    const int result = gpPasswordBox->exec();
    PasswordBox::SetLevelSink(nullptr);
    QVERIFY2(script.finished(), qPrintable(script.failure()));
    QVERIFY(padWasUp);
    QVERIFY(stayed);
    QCOMPARE(result, 0);
    QCOMPARE(levels, 1);
  }
};

QTEST_MAIN(TestKeypads)
#include "tst_keypads.moc"
