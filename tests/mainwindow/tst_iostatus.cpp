// The IO status bar: which lamps stand where, the lamp pictures of the
// logical states, the status texts and the log-out tap, on the screen
// configuration the test runs on (large or small).
#include <QtTest>

#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include <memory>

#include "app/iostatuswidget.h"
#include "core/controlport.h"
#include "core/globals.h"
#include "core/ionames.h"
#include "core/lanstr.h"
#include "core/screenclass.h"
#include "core/wizardpara.h"
#include "tests/support/tempworkdir.h"
#include "widgets/skin.h"

using Ints = QList<int>;

namespace {

Ints Xs(const QList<IOStatusWidget::Lamp>& lamps, int from, int n) {
  Ints xs;
  for (int i = from; i < from + n && i < lamps.size(); ++i) xs << lamps[i].lamp.x();
  return xs;
}

QColor Lamp0() { return QImage(QStringLiteral("images/OUT1.png")).pixelColor(1, 1); }
QColor Lamp1() { return QImage(QStringLiteral("images/OUT0.png")).pixelColor(1, 1); }

bool HasPixel(const QImage& image, const QRect& area, bool (*match)(const QColor&)) {
  for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y)
    for (int x = area.left(); x <= area.right() && x < image.width(); ++x)
      if (match(image.pixelColor(x, y))) return true;
  return false;
}
bool Reddish(const QColor& c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; }
bool Greenish(const QColor& c) { return c.green() > 180 && c.red() < 90 && c.blue() < 90; }

// A widget beneath the bar, as the camera views are: it fills what it paints
// and notes the regions of its paints.
class Beneath : public QWidget {
 public:
  QRegion painted;

 protected:
  void paintEvent(QPaintEvent* event) override {
    painted += event->region();
    QPainter(this).fillRect(rect(), QColor(40, 40, 90));
  }
};

}  // namespace

class TestIOStatus : public QObject {
  Q_OBJECT

  std::unique_ptr<TempWorkDir> wd_;
  bool small_ = false;

  void standardSettings() {
    *gpWPara = WizardPara();
    gpWPara->machineMode = Standard;
    gpWPara->thimblePulseOnNgNoAlarm = 0;
    gpWPara->isPswUsed = 0;
    for (int& s : gpWPara->outInitState) s = 0;
    for (int& s : gpWPara->inputInvert) s = 0;
    gpWPara->output4Function = Out4Rsv;
    gpWPara->input4Function = In4Rsv;
  }

 private slots:
  void initTestCase() {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    gShowW = screen.width();
    gShowH = screen.height();
    small_ = IsSmallScreen();
    wd_ = std::make_unique<TempWorkDir>();
    QVERIFY(wd_->isValid());
    CreateProcessMutexes();
    FillLanStr();
    LoadSkinPixmaps();
    QVERIFY(Lamp0() != Lamp1());
    gLan = 1;
    gpWPara = new WizardPara;
    standardSettings();
    // No IO board device: the front end runs with all inputs low.
    gpControlIO = new ControlPort;
    for (int i = 0; i < kIoNameCount; ++i) gaName[i] = QStringLiteral("name%1").arg(i);
  }

  void cleanupTestCase() { gpControlIO->StopPolling(); }

  void init() {
    standardSettings();
    gpControlIO->IOResetAllOut();
    gpControlIO->inBits = 0;
  }

  void barAlongTheBottom() {
    IOStatusWidget bar(nullptr);
    const int h = small_ ? 50 : 180;
    QCOMPARE(IOStatusWidget::BarHeight(), h);
    QCOMPARE(bar.geometry(), QRect(0, gShowH - h, gShowW, h));
  }

  // Four inputs then four outputs in one row; the area-group lamps follow
  // and push the status text right by four pitches.
  void oneRowInTheTwoDetectionModes() {
    IOStatusWidget bar(nullptr);
    QList<IOStatusWidget::Lamp> lamps = bar.Lamps();
    QCOMPARE(lamps.size(), 8);
    const Ints xs = small_ ? Ints{7, 42, 77, 112, 162, 197, 232, 267}
                           : Ints{7, 82, 157, 232, 322, 397, 472, 547};
    QCOMPARE(Xs(lamps, 0, 8), xs);
    for (const auto& l : lamps) {
      QCOMPARE(l.lamp.y(), small_ ? 5 : 95);
      QCOMPARE(l.lamp.size(), small_ ? QSize(30, 40) : QSize(70, 80));
      QCOMPARE(l.nameBox, QRect(l.lamp.x(), small_ ? 33 : 157, l.lamp.width(), small_ ? 12 : 18));
    }
    const int textX = IOStatusWidget::StatusTextX(lamps);
    QCOMPARE(textX, small_ ? 307 : 697);
    QCOMPARE(lamps[4].name, gaName[4]);

    gpWPara->thimblePulseOnNgNoAlarm = 1;
    lamps = bar.Lamps();
    QCOMPARE(lamps.size(), 12);
    QCOMPARE(lamps[8].name, QStringLiteral(" N 1 "));
    QCOMPARE(lamps[11].name, QStringLiteral(" N 4 "));
    const int pitch = small_ ? 35 : 75;
    QCOMPARE(IOStatusWidget::StatusTextX(lamps), textX + 4 * pitch);
  }

  // Multi-detection: input 1 and the trigger inputs (4 to 8 only up to
  // ioCount), outputs 0 to 3 and those up to ioCount; two rows on large
  // screens. The place of an unused input 0 stays empty.
  void multiDetectionLamps_data() {
    QTest::addColumn<Ints>("triggers");
    QTest::addColumn<Ints>("inputXsSmall");
    QTest::addColumn<Ints>("inputXsLarge");
    QTest::newRow("inputs 0, 2, 5")
        << Ints{0, 2, 5, -1, -1, -1, -1, -1} << Ints{7, 42, 77, 112} << Ints{7, 82, 157, 232};
    QTest::newRow("no input 0, input 8 beyond ioCount")
        << Ints{2, 8, -1, -1, -1, -1, -1, -1} << Ints{42, 77} << Ints{82, 157};
  }
  void multiDetectionLamps() {
    QFETCH(Ints, triggers);
    QFETCH(Ints, inputXsSmall);
    QFETCH(Ints, inputXsLarge);
    gpWPara->machineMode = MultiDetect;
    gpWPara->ioCount = 6;
    std::copy(triggers.begin(), triggers.end(), gpWPara->detectTrigger);
    IOStatusWidget bar(nullptr);
    const QList<IOStatusWidget::Lamp> lamps = bar.Lamps();
    const Ints inputXs = small_ ? inputXsSmall : inputXsLarge;
    const int inputs = inputXs.size();
    QCOMPARE(lamps.size(), inputs + 7);  // outputs 0 to 6
    QCOMPARE(Xs(lamps, 0, inputs), inputXs);
    const int pitch = small_ ? 35 : 75;
    const int firstOut = small_ ? inputXs.last() + 30 + 20 : 7;
    Ints outXs;
    for (int j = 0; j < 7; ++j) outXs << firstOut + j * pitch;
    QCOMPARE(Xs(lamps, inputs, 7), outXs);
    QCOMPARE(lamps[0].lamp.y(), small_ ? 5 : 10);
    QCOMPARE(lamps[0].nameBox.y(), small_ ? 33 : 70);
    QCOMPARE(lamps[inputs].lamp.y(), small_ ? 5 : 95);
    QCOMPARE(lamps[inputs].nameBox.y(), small_ ? 33 : 154);
    QCOMPARE(lamps[inputs].name, gaName[9]);
  }

  // Each lamp shows OUT1.png for a point at 0 and OUT0.png for a point at 1.
  void lampsShowTheLogicalStates() {
    gpControlIO->IOSetOut(IoOutput::Clmp, 1);
    gpControlIO->IOSetOut(IoOutput::Alrm, 1);
    gpControlIO->inBits = 1 << IoInput::Back;
    IOStatusWidget bar(nullptr);
    const QList<IOStatusWidget::Lamp> lamps = bar.Lamps();
    QImage image(bar.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    bar.render(&image);
    const Ints states{0, 0, 1, 0, 1, 0, 1, 0};  // inputs 0..3, outputs 0..3
    for (int i = 0; i < lamps.size(); ++i) {
      QCOMPARE(lamps[i].state, states[i]);
      const QPoint top = lamps[i].lamp.topLeft() + QPoint(lamps[i].lamp.width() / 2, 2);
      QCOMPARE(image.pixelColor(top), states[i] ? Lamp1() : Lamp0());
    }
  }

  // An inverted output's lamp shows its logical state, not the level the
  // board drives: the alarm output and the area-group outputs with their
  // inversion on, each off and on.
  void invertedOutputsShowTheLogicalState_data() {
    QTest::addColumn<int>("output");
    QTest::addColumn<int>("lampIndex");  // in the drawing order
    QTest::addColumn<int>("on");
    QTest::newRow("alarm off") << int(IoOutput::Alrm) << 6 << 0;
    QTest::newRow("alarm on") << int(IoOutput::Alrm) << 6 << 1;
    QTest::newRow("area group 1 off") << int(IoOutput::AreaGroup1) << 8 << 0;
    QTest::newRow("area group 4 on") << int(IoOutput::AreaGroup1) + 3 << 11 << 1;
  }
  void invertedOutputsShowTheLogicalState() {
    QFETCH(int, output);
    QFETCH(int, lampIndex);
    QFETCH(int, on);
    gpWPara->thimblePulseOnNgNoAlarm = 1;
    gpWPara->outInitState[output] = 1;
    gpControlIO->IOResetAllOut();
    gpControlIO->IOSetOut(output, on);
    QCOMPARE(gpControlIO->IOState(1, output), 1 - on);  // the driven level
    IOStatusWidget bar(nullptr);
    const QList<IOStatusWidget::Lamp> lamps = bar.Lamps();
    QCOMPARE(lamps.size(), 12);
    QCOMPARE(lamps[lampIndex].state, on);
    QImage image(bar.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    bar.render(&image);
    const QRect lamp = lamps[lampIndex].lamp;
    QCOMPARE(image.pixelColor(lamp.topLeft() + QPoint(lamp.width() / 2, 2)),
             on ? Lamp1() : Lamp0());
  }

  void cycleText_data() {
    QTest::addColumn<int>("cycle");
    QTest::addColumn<QString>("text");
    QTest::newRow("12.5 s") << 125 << "2024-03-05 07.08.09  Cycle 12.5S";
    QTest::newRow("4.2 s") << 42 << "2024-03-05 07.08.09  Cycle  4.2S";
    QTest::newRow("none yet") << 0 << "2024-03-05 07.08.09  Cycle  0.0S";
  }
  void cycleText() {
    QFETCH(int, cycle);
    QFETCH(QString, text);
    const QDateTime at(QDate(2024, 3, 5), QTime(7, 8, 9));
    QCOMPARE(IOStatusWidget::CycleText(at, cycle), text);
  }

  // The cycle asks the bar at every pass; it repaints only when what it
  // shows has changed since its last paint.
  void refreshOnlyOnChange_data() {
    QTest::addColumn<QString>("change");
    for (const char* c :
         {"input", "output", "login", "cycle", "second", "language", "machine mode"})
      QTest::newRow(c) << QString::fromLatin1(c);
  }
  void refreshOnlyOnChange() {
    QFETCH(QString, change);
    gpWPara->isPswUsed = 1;
    QDateTime now(QDate(2024, 3, 5), QTime(7, 8, 9));
    int level = 0;
    int cycle = 42;
    IOStatusWidget bar(nullptr);
    bar.clock = [&now] { return now; };
    bar.userLevel = [&level] { return level; };
    bar.cycleTime = [&cycle] { return cycle; };
    QImage image(bar.size(), QImage::Format_ARGB32);
    bar.render(&image);
    QVERIFY(!bar.Refresh());
    now = now.addMSecs(300);  // the same second is shown
    QVERIFY(!bar.Refresh());
    if (change == "input") gpControlIO->inBits = 1 << IoInput::Back;
    if (change == "output") gpControlIO->IOSetOut(IoOutput::Alrm, 1);
    if (change == "login") level = 1;
    if (change == "cycle") cycle = 43;
    if (change == "second") now = now.addSecs(1);
    if (change == "language") gLan = 1 - gLan;
    if (change == "machine mode") gpWPara->machineMode = MultiDetect;
    QVERIFY(bar.Refresh());
    QVERIFY(bar.Refresh());  // asked again until painted
    bar.render(&image);
    QVERIFY(!bar.Refresh());
    gLan = 1;
  }

  // A refresh repaints what changed and no more of what lies beneath: the
  // picture of the lamp whose state changed, the status texts when the
  // second changed, the whole bar when the language changed; what the
  // window shows afterwards is what a repaint of all of it shows.
  void refreshRepaintsWhatChanged_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("lamp");  // lamp whose picture alone is repainted, -1 none
    QTest::newRow("input") << "input" << int(IoInput::Back);
    QTest::newRow("output") << "output" << 4 + int(IoOutput::Alrm);
    QTest::newRow("second") << "second" << -1;
    QTest::newRow("language") << "language" << -1;
  }
  void refreshRepaintsWhatChanged() {
    QFETCH(QString, change);
    QFETCH(int, lamp);
    QDateTime now(QDate(2024, 3, 5), QTime(7, 8, 9));
    Beneath host;
    host.setGeometry(QGuiApplication::primaryScreen()->geometry());
    auto* bar = new IOStatusWidget(nullptr);
    const QRect place = bar->geometry();
    bar->setParent(&host);
    bar->setGeometry(place);
    bar->clock = [&now] { return now; };
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QTRY_VERIFY(!bar->Refresh());
    QTest::qWait(20);
    host.painted = QRegion();
    if (change == "input") gpControlIO->inBits = 1 << IoInput::Back;
    if (change == "output") gpControlIO->IOSetOut(IoOutput::Alrm, 1);
    if (change == "second") now = now.addSecs(1);
    if (change == "language") gLan = 1 - gLan;
    QVERIFY(bar->Refresh());
    QTRY_VERIFY(!bar->Refresh());  // painted
    const QList<IOStatusWidget::Lamp> lamps = bar->Lamps();
    const int textX = IOStatusWidget::StatusTextX(lamps);
    const QRect expected = lamp >= 0            ? lamps[lamp].lamp.translated(place.topLeft())
                           : change == "second" ? QRect(place.x() + textX, place.y(),
                                                        place.width() - textX, place.height())
                                                : place;
    QVERIFY(!host.painted.isEmpty());
    QVERIFY((host.painted - QRegion(expected)).isEmpty());
    if (lamp >= 0) QCOMPARE(lamps[lamp].state, 1);
    const QImage partly = host.screen()->grabWindow(host.winId()).toImage();
    host.repaint();
    const QImage whole = host.screen()->grabWindow(host.winId()).toImage();
    QCOMPARE(partly.size(), whole.size());
    QVERIFY(partly == whole);
    gLan = 1;
  }

  // With password protection the login state comes first: red while nobody
  // is logged in; a tap logs out and is consumed.
  void loginTextAndLogoutTap() {
    gpWPara->isPswUsed = 1;
    int level = 1;
    QWidget window;
    window.resize(gShowW, gShowH);
    auto* bar = new IOStatusWidget(nullptr);
    bar->setParent(&window);
    bar->setGeometry(0, gShowH - IOStatusWidget::BarHeight(), gShowW, IOStatusWidget::BarHeight());
    bar->userLevel = [&level] { return level; };
    bar->logOut = [&level] { level = 0; };
    const int x = IOStatusWidget::StatusTextX(bar->Lamps());
    const QRect login(x, 0, small_ ? 60 : 150, bar->height());
    auto shot = [bar] {
      QImage image(bar->size(), QImage::Format_ARGB32);
      image.fill(Qt::black);
      bar->render(&image);
      return image;
    };
    QImage image = shot();
    QVERIFY(!HasPixel(image, login, Reddish));
    QVERIFY(HasPixel(image, login, Greenish));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(level, 0);
    image = shot();
    QVERIFY(HasPixel(image, login, Reddish));
  }
};

QTEST_MAIN(TestIOStatus)
#include "tst_iostatus.moc"
