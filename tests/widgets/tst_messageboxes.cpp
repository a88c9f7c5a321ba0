// The message boxes, the colour button and the operator notices shown in the
// boxes, on the screen configuration the test runs on (large or small).
#include <QtTest>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <memory>

#include "core/globals.h"
#include "core/lanstr.h"
#include "core/operatornotice.h"
#include "core/screenclass.h"
#include "network/othernetwidget.h"
#include "tests/support/modalanswerer.h"
#include "tests/support/tempworkdir.h"
#include "widgets/colorbutton.h"
#include "widgets/messagebox.h"
#include "widgets/operatornoticeboxes.h"
#include "widgets/skin.h"

namespace {

// Clicks button as soon as the nested event loop of an exec() runs.
void ClickSoon(QAbstractButton* button) {
  QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
}

// A red message pixel in the upper half of a box's picture (10-pixel margin).
bool RedInUpperHalf(const QImage& face) {
  for (int y = 10; y < face.height() / 2; ++y)
    for (int x = 10; x < face.width() - 10; ++x) {
      const QColor c = face.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 80 && c.blue() < 80) return true;
    }
  return false;
}

// The two singleton boxes with the operator notices shown in them, for one
// test.
class NoticeBoxes {
 public:
  NoticeBoxes() {
    gpWarnBox = new WarnBox;
    gpChooseBox = new ChooseBox;
    InstallOperatorNoticeBoxes();
  }
  ~NoticeBoxes() {
    gpWarnBox->hide();
    OperatorNotice::SetHandler(nullptr);
    delete gpWarnBox;
    delete gpChooseBox;
    gpWarnBox = nullptr;
    gpChooseBox = nullptr;
  }
};

QColor SkinColor(const char* file) {
  return QImage(QStringLiteral("images/") + QLatin1String(file)).pixelColor(1, 1);
}

}  // namespace

class TestMessageBoxes : public QObject {
  Q_OBJECT

  std::unique_ptr<TempWorkDir> wd_;

 private slots:
  void initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    gShowW = screen.width();
    gShowH = screen.height();
    wd_ = std::make_unique<TempWorkDir>();
    QVERIFY(wd_->isValid());
    FillLanStr();
    LoadSkinPixmaps();
    gLan = 0;
  }

  void init() {
    gLan = 0;
    gisLost = 0;
  }

  // Confirm returns 1, YES 1, NO 0.
  void buttonsEndExec_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::newRow("warning Confirm") << "confirm" << 1;
    QTest::newRow("question YES") << "yes" << 1;
    QTest::newRow("question NO") << "no" << 0;
  }
  void buttonsEndExec() {
    QFETCH(QString, button);
    QFETCH(int, result);
    WarnBox warn;
    ChooseBox choose;
    QDialog* box = &choose;
    QAbstractButton* b = choose.pNoButton;
    if (button == QLatin1String("confirm")) {
      box = &warn;
      b = warn.pConfirmButton;
    } else if (button == QLatin1String("yes")) {
      b = choose.pYesButton;
    }
    ClickSoon(b);
    QCOMPARE(box->exec(), result);
    QVERIFY(!box->isVisible());
  }

  // Box and buttons by screen class; every show centres the box again,
  // except on the platform dialog.
  void geometryPerScreenClass() {
    const bool small = IsSmallScreen();
    QCOMPARE(small, gShowW == 1024);
    const QRect box = small ? QRect(302, 294, 420, 180) : QRect(585, 355, 750, 370);
    WarnBox warn;
    LostCameraWarnBox lost;
    ChooseBox choose;
    OtherNetWidget platform(nullptr);
    QCOMPARE(warn.pConfirmButton->geometry(),
             small ? QRect(140, 105, 140, 60) : QRect(265, 220, 220, 100));
    QCOMPARE(lost.pConfirmButton->geometry(), warn.pConfirmButton->geometry());
    QCOMPARE(choose.pYesButton->geometry(),
             small ? QRect(30, 105, 140, 60) : QRect(100, 220, 220, 100));
    QCOMPARE(choose.pNoButton->geometry(),
             small ? QRect(240, 105, 140, 60) : QRect(430, 220, 220, 100));
    QCOMPARE(platform.pNoButton->geometry(), choose.pNoButton->geometry());
    for (QDialog* d : {static_cast<QDialog*>(&warn), static_cast<QDialog*>(&lost),
                       static_cast<QDialog*>(&choose), static_cast<QDialog*>(&platform)}) {
      QCOMPARE(d->geometry(), box);
      QCOMPARE(d->pos(), box.topLeft());
      d->move(10, 10);
      d->show();
      QVERIFY(QTest::qWaitForWindowExposed(d));
      const bool recentres = d != &platform;
      QCOMPARE(d->geometry().topLeft(), recentres ? box.topLeft() : QPoint(10, 10));
      d->hide();
    }
    QVERIFY(!choose.isVisible());  // a question ends hidden after construction
  }

  // Built before the settings load: Confirm reads "Confirm" in either
  // language; the question's buttons take the language in force.
  void confirmIsEnglishBeforeSettingsLoad() {
    gLan = 0;
    WarnBox warn;
    LostCameraWarnBox lost;
    ChooseBox choose;
    QCOMPARE(warn.pConfirmButton->text(), QStringLiteral("Confirm"));
    QCOMPARE(lost.pConfirmButton->text(), QStringLiteral("Confirm"));
    QCOMPARE(choose.pYesButton->text(), LanStr(122, 0));
    QVERIFY(choose.pYesButton->text() != LanStr(122, 1));
    gLan = 1;
    ChooseBox english;
    QCOMPARE(english.pYesButton->text(), QStringLiteral("YES"));
    QCOMPARE(english.pNoButton->text(), QStringLiteral("NO"));
  }

  void messageIsTheTextProperty() {
    WarnBox warn;
    ChooseBox choose;
    const QString text = LanStr(39, 1);
    QVERIFY(text.contains(QLatin1String("\r\n")));
    warn.setText(text);
    choose.setText(QStringLiteral("Q?"));
    QCOMPARE(warn.property("text").toString(), text);
    QCOMPARE(choose.property("text").toString(), QStringLiteral("Q?"));
    // The message is painted in red in the upper half only.
    warn.show();
    QVERIFY(QTest::qWaitForWindowExposed(&warn));
    QVERIFY(RedInUpperHalf(warn.grab().toImage()));
    warn.setText(QString());
    QVERIFY(!RedInUpperHalf(warn.grab().toImage()));

    // A box already up shows a new message: the screen is repainted.
    auto redOnScreen = [&warn] {
      return RedInUpperHalf(warn.screen()->grabWindow(warn.winId()).toImage());
    };
    QTRY_VERIFY(!redOnScreen());
    warn.setText(text);
    QTRY_VERIFY(redOnScreen());
  }

  // The lost-camera warning stays up while a camera is lost.
  void lostCameraBoxStaysWhileLost() {
    LostCameraWarnBox box;
    gisLost = 1;
    box.setText(LanStr(39));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTest::mouseClick(box.pConfirmButton, Qt::LeftButton);
    QTRY_VERIFY(box.isVisible());
    QTest::qWait(20);
    QVERIFY(box.isVisible());
    box.hide();
    QTRY_VERIFY(box.isVisible());
    gisLost = 0;
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTest::mouseClick(box.pConfirmButton, Qt::LeftButton);
    QVERIFY(!box.isVisible());
    QTest::qWait(20);
    QVERIFY(!box.isVisible());
    // A plain warning closes whatever gisLost says.
    WarnBox warn;
    gisLost = 1;
    warn.show();
    QTest::mouseClick(warn.pConfirmButton, Qt::LeftButton);
    QVERIFY(!warn.isVisible());
  }

  // Warnings run the screen-wake hook at every show; questions never do.
  void warningsWakeTheScreen() {
    int wakes = 0;
    WarnBox::SetShowHook([&wakes] { ++wakes; });
    WarnBox warn;
    LostCameraWarnBox lost;
    ChooseBox choose;
    warn.show();
    warn.hide();
    warn.show();
    QCOMPARE(wakes, 2);
    lost.show();
    QCOMPARE(wakes, 3);
    choose.show();
    ClickSoon(choose.pNoButton);
    choose.hide();
    choose.exec();
    QCOMPARE(wakes, 3);
    warn.hide();
    lost.hide();
    WarnBox::SetShowHook(nullptr);
  }

  void buttonFaceAndLabelSize_data() {
    QTest::addColumn<int>("sizeType");
    QTest::addColumn<int>("lan");
    QTest::addColumn<int>("points");
    const bool small = IsSmallScreen();
    QTest::newRow("type 3 Chinese") << 3 << 0 << (small ? 16 : 27);
    QTest::newRow("type 3 English") << 3 << 1 << (small ? 13 : 22);
    QTest::newRow("type 4 Chinese") << 4 << 0 << (small ? 16 : 33);
    QTest::newRow("type 4 English") << 4 << 1 << (small ? 13 : 30);
  }
  void buttonFaceAndLabelSize() {
    QFETCH(int, sizeType);
    QFETCH(int, lan);
    QFETCH(int, points);
    gLan = lan;
    QCOMPARE(ColorButton::LabelPointSize(sizeType), points);
    ColorButton button(QString(), nullptr, sizeType);
    button.resize(120, 60);
    QCOMPARE(button.grab().toImage().pixelColor(60, 5), SkinColor("buttonu.png"));
    button.setDown(true);
    QCOMPARE(button.grab().toImage().pixelColor(60, 5), SkinColor("buttond.png"));
  }

  // The notices of code without a screen, answered like an operator would.
  void operatorNoticesUseTheBoxes() {
    NoticeBoxes boxes;
    {
      ModalAnswerer answerer(1);
      answerer.queueAnswer(0);
      answerer.queueAnswer(1);
      QVERIFY(!OperatorNotice::Ask(QStringLiteral("first?")));
      QVERIFY(OperatorNotice::Ask(QStringLiteral("second?")));
      OperatorNotice::Warn(QStringLiteral("careful"));
      QCOMPARE(answerer.seen(), (QStringList{QStringLiteral("first?"), QStringLiteral("second?"),
                                             QStringLiteral("careful")}));
      // Without waiting: the warning stays up and nothing modal runs.
      OperatorNotice::WarnNoWait(QStringLiteral("running on"));
      QVERIFY(gpWarnBox->isVisible());
      QVERIFY(!gpWarnBox->isModal());
      QTest::qWait(50);
      QVERIFY(gpWarnBox->isVisible());
      QCOMPARE(gpWarnBox->property("text").toString(), QStringLiteral("running on"));
      QCOMPARE(answerer.seen().size(), 3);
    }
  }

  // Warnings given while the monitor starts wait for its end and then show
  // together; afterwards they show at once.
  void warningsAfterTheStartup() {
    NoticeBoxes boxes;
    OperatorNotice::BeginStartup();
    OperatorNotice::WarnAfterStartup(QStringLiteral("first"));
    OperatorNotice::WarnAfterStartup(QStringLiteral("second"));
    QVERIFY(!gpWarnBox->isVisible());
    OperatorNotice::EndStartup();
    QVERIFY(gpWarnBox->isVisible());
    QVERIFY(!gpWarnBox->isModal());
    QCOMPARE(gpWarnBox->text(), QStringLiteral("first\r\nsecond"));
    OperatorNotice::WarnAfterStartup(QStringLiteral("later"));
    QCOMPARE(gpWarnBox->text(), QStringLiteral("later"));
    gpWarnBox->hide();
    OperatorNotice::EndStartup();  // nothing kept: nothing shown
    QVERIFY(!gpWarnBox->isVisible());
  }

  // Mended: a long message ran past the box's edges (the start-up box cut
  // "System parameter file error" at both sides on 1920 x 1080). Its words
  // now wrap inside the box, with a smaller font where they must: the
  // message lies inside the frame and in the upper half, and no red pixel
  // reaches the box's side edges.
  void messageFitsTheBox_data() {
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("lan");
    QTest::addColumn<bool>("question");
    for (int lan = 0; lan < 2; ++lan) {
      for (int entry : {160, 135, 133, 39, 1, 515})
        QTest::addRow("warning %d, %s", entry, lan ? "English" : "Chinese")
            << entry << lan << false;
      for (int entry : {360, 134, 318})
        QTest::addRow("question %d, %s", entry, lan ? "English" : "Chinese")
            << entry << lan << true;
    }
  }
  void messageFitsTheBox() {
    QFETCH(int, entry);
    QFETCH(int, lan);
    QFETCH(bool, question);
    WarnBox warn;
    ChooseBox choose;
    MessageBoxBase* box = question ? static_cast<MessageBoxBase*>(&choose) : &warn;
    box->setText(LanStr(entry, lan));
    const QImage face = box->grab().toImage();
    const QRect drawn = box->messageRect();
    QVERIFY(!drawn.isEmpty());
    const QRect insideFrame = box->rect().adjusted(5, 5, -5, -5);
    QVERIFY2(insideFrame.contains(drawn), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                         .arg(drawn.x())
                                                         .arg(drawn.y())
                                                         .arg(drawn.width())
                                                         .arg(drawn.height())));
    QVERIFY(drawn.bottom() < (question ? 0 : 5) + box->height() / 2);
    QVERIFY(RedInUpperHalf(face));
    constexpr int kEdge = 10;  // pixels at either side edge that stay free of the message
    for (int y = 0; y < face.height(); ++y)
      for (int x = 0; x < kEdge; ++x)
        for (int column : {x, face.width() - 1 - x}) {
          const QColor c = face.pixelColor(column, y);
          QVERIFY2(!(c.red() > 200 && c.green() < 80 && c.blue() < 80),
                   qPrintable(QStringLiteral("red at %1,%2").arg(column).arg(y)));
        }
  }

  // Adopted by the main window, a box stays a window: it still runs modal.
  void adoptedBoxStaysModal() {
    QWidget window;
    window.setGeometry(0, 0, gShowW, gShowH);
    auto* box = new ChooseBox;
    AdoptBox(box, &window);
    QCOMPARE(box->parentWidget(), &window);
    QVERIFY(box->isWindow());
    ModalAnswerer answerer(1);
    QCOMPARE(box->exec(), 1);
    QCOMPARE(answerer.seen().size(), 1);
  }
};

QTEST_MAIN(TestMessageBoxes)
#include "tst_messageboxes.moc"
