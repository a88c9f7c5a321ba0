// The style-sheet utility: the exact sheets of every form for each scheme
// and for given colours, schemes outside 0..3, and a second call replacing
// the first.
#include <QtTest>

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

#include "widgets/ctypecom.h"

namespace {

// The sheets as they must read, colours in their slots.
QString ButtonSheet(const QString& nb, const QString& nt, const QString& hb, const QString& ht,
                    const QString& pb, const QString& pt) {
  // The arguments come background first, but the sheet names the text colour first, so each pair
  // lands swapped: "#000001", "#000002" gives "color:#000002;background:#000001". Callers must
  // keep the background, text order for all three states.
  return QStringLiteral("QPushButton{border-style:none;padding:3px;border-radius:5px;color:") + nt +
         QStringLiteral(";background:") + nb + QStringLiteral(";}QPushButton:hover{color:") + ht +
         QStringLiteral(";background:") + hb + QStringLiteral(";}QPushButton:pressed{color:") + pt +
         QStringLiteral(";background:") + pb + QStringLiteral(";}");
}

// The focus rule repeats the whole 2px border, so gaining the focus changes the colour and not the
// size of the edit.
QString EditSheet(const QString& normal, const QString& focus) {
  return QStringLiteral(
             "QLineEdit{border-style:none;padding:1px;border-radius:5px;border:2px solid ") +
         normal + QStringLiteral(";}QLineEdit:focus{border:2px solid ") + focus +
         QStringLiteral(";}");
}

// The sub-page selector stands in the sheet twice, once with the subPage colour and once in the
// fixed tail with a gradient. The comparison is on text, so both rules must stay, down to the
// spaces after the commas in the tail.
QString SliderSheet(const QString& groove, const QString& subPage, const QString& handle) {
  return QStringLiteral(
             "QSlider::groove:horizontal,QSlider::add-page:horizontal{height:14px;border-radius:4px;background:") +
         groove +
         QStringLiteral(
             ";}QSlider::sub-page:horizontal{height:14px;border-radius:4px;background:") +
         subPage +
         QStringLiteral(
             ";}QSlider::handle:horizontal{width:16px;margin-top:-3px;margin-bottom:-3px;border-radius:6px;background:qradialgradient(spread:pad,cx:0.5,cy:0.5,radius:0.5,fx:0.5,fy:0.5,stop:0.6 #FFFFFF,stop:0.8 ") +
         handle +
         QStringLiteral(
             ");}QSlider {background:rgb(170,170,170);margin:5px;padding:2px;height:10px;border-radius:4px}QSlider::sub-page:horizontal{background:qlineargradient(spread:pad, x1:0, y1:0, x2:1, y2:0, stop:1 rgba(50,50,50, 255), stop:0 blue)}");
}

}  // namespace

// Each test builds its own utility and widgets, so no sheet carries over from one test to the
// next. The widgets are not shown: the checks read styleSheet() and focusPolicy(), not painted
// pixels.
class TestStyleSheets : public QObject {
  Q_OBJECT

 private slots:
  // (scheme) to its colours, the rows of the colour table.
  void schemes_data() {
    // Qt Test runs this before schemes() because of the _data suffix. The columns must be added
    // before the rows, and QFETCH finds them by these names and types.
    QTest::addColumn<int>("scheme");
    QTest::addColumn<QStringList>("button");  // normal bg, text, hover bg, text, pressed bg, text
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("accent");
    // The one row whose focus and accent colours differ, so it alone would reveal the two being
    // exchanged. Its normal and hover colours are equal, which leaves telling those states apart
    // to the other rows.
    QTest::newRow("Black") << 0 << QStringList{"#323232", "#FFFFFF", "#323232",
                                               "#FFFFFF", "#C8934A", "#FFFFFF"}
                           << "#34495E"
                           << "#191532";
    // Here, as in the two rows below, the normal background serves as focus and accent colour too.
    QTest::newRow("Green") << 1 << QStringList{"#1ABC9C", "#E6F8F5", "#2EE1C1",
                                               "#FFFFFF", "#16A086", "#A7EEE6"}
                           << "#1ABC9C"
                           << "#1ABC9C";
    QTest::newRow("Blue") << 2 << QStringList{"#3498DB", "#FFFFFF", "#5DACE4",
                                              "#E5FEFF", "#2483C7", "#A0DAFB"}
                          << "#3498DB"
                          << "#3498DB";
    QTest::newRow("Red") << 3 << QStringList{"#E74C3C", "#FFFFFF", "#EC7064",
                                             "#FFF5E7", "#DC2D1A", "#F5A996"}
                         << "#E74C3C"
                         << "#E74C3C";
  }
  // Runs once for each row, with fresh widgets, and applies the scheme form of all four setters
  // before checking the results.
  void schemes() {
    QFETCH(int, scheme);
    QFETCH(QStringList, button);
    QFETCH(QString, focus);
    QFETCH(QString, accent);
    // The table holds plain ints, so the number is cast to the enum that selects the scheme
    // overloads.
    const auto s = static_cast<C_Type_COM::C_Color>(scheme);
    C_Type_COM com;
    QPushButton b;
    QLineEdit e;
    QSlider slider(Qt::Horizontal);
    QProgressBar bar;
    // The starting policy is pinned down first; without it the NoFocus check below could pass on a
    // button that setBtnQss had not touched.
    QCOMPARE(b.focusPolicy(), Qt::StrongFocus);
    com.setBtnQss(&b, s);
    com.setTxtQss(&e, s);
    com.setSliderQss(&slider, s);
    com.setBarQss(&bar, s);
    QCOMPARE(b.styleSheet(),
             ButtonSheet(button[0], button[1], button[2], button[3], button[4], button[5]));
    QCOMPARE(b.focusPolicy(), Qt::NoFocus);
    // The normal border is the same in every scheme; only the focus border follows the table.
    QCOMPARE(e.styleSheet(), EditSheet(QStringLiteral("#DCE4EC"), focus));
    // The accent goes in twice, for the sub-page and for the handle, while the groove colour is
    // fixed.
    QCOMPARE(slider.styleSheet(), SliderSheet(QStringLiteral("#FFFBF0"), accent, accent));
    // The scheme form sets no sheet on a progress bar, so a new bar stays empty.
    QVERIFY(bar.styleSheet().isEmpty());
  }

  // The colour forms put each colour into its slot.
  void colourForms() {
    C_Type_COM com;
    QPushButton b;
    QLineEdit e;
    QSlider slider(Qt::Horizontal);
    QProgressBar bar;
    // All the colours in this test are different, so a colour put into a wrong slot changes the
    // text and fails the comparison.
    com.setBtnQss(&b, "#000001", "#000002", "#000003", "#000004", "#000005", "#000006");
    QCOMPARE(b.styleSheet(),
             ButtonSheet("#000001", "#000002", "#000003", "#000004", "#000005", "#000006"));
    QCOMPARE(b.focusPolicy(), Qt::NoFocus);
    com.setTxtQss(&e, "#000007", "#000008");
    QCOMPARE(e.styleSheet(), EditSheet("#000007", "#000008"));
    com.setSliderQss(&slider, "#000009", "#00000A", "#00000B");
    QCOMPARE(slider.styleSheet(), SliderSheet("#000009", "#00000A", "#00000B"));
    com.setBarQss(&bar, "#00000C", "#00000D");
    // The first colour fills two slots, the background and the border; the second fills the chunk.
    QCOMPARE(
        bar.styleSheet(),
        QStringLiteral(
            "QProgressBar{font:9pt;height:8px;background:#00000C;border-radius:8px;text-align:center;border:1px solid #00000C;}QProgressBar:chunk{border-radius:8px;background-color:#00000D;}"));
    // A scheme leaves a colour-form bar sheet alone.
    com.setBarQss(&bar, C_Type_COM::Green);
    // #00000D occurs in no scheme, so finding it means the sheet set above is still there.
    QVERIFY(bar.styleSheet().contains(QLatin1String("#00000D")));
  }

  // A scheme outside 0..3 changes nothing, the focus policy included.
  void schemeOutsideTheTable() {
    C_Type_COM com;
    QPushButton b;
    QLineEdit e;
    QSlider slider(Qt::Horizontal);
    // The widgets start with sheets the utility does not write, so that clearing a sheet would
    // show up as well as replacing it.
    b.setStyleSheet(QStringLiteral("QPushButton{color:red;}"));
    e.setStyleSheet(QStringLiteral("QLineEdit{color:red;}"));
    slider.setStyleSheet(QStringLiteral("QSlider{color:red;}"));
    // One value well past the table, then the nearest on either side of it: -1 below 0 and 4 above
    // 3.
    for (int scheme : {7, -1, 4}) {
      const auto s = static_cast<C_Type_COM::C_Color>(scheme);
      com.setBtnQss(&b, s);
      com.setTxtQss(&e, s);
      com.setSliderQss(&slider, s);
      QCOMPARE(b.styleSheet(), QStringLiteral("QPushButton{color:red;}"));
      // A valid scheme sets NoFocus, so StrongFocus shows that the call left the policy alone too.
      QCOMPARE(b.focusPolicy(), Qt::StrongFocus);
      QCOMPARE(e.styleSheet(), QStringLiteral("QLineEdit{color:red;}"));
      QCOMPARE(slider.styleSheet(), QStringLiteral("QSlider{color:red;}"));
    }
  }

  // A second call replaces the first sheet; nothing accumulates.
  void secondCallReplaces() {
    C_Type_COM com;
    QPushButton b;
    QLineEdit e;
    QSlider slider(Qt::Horizontal);
    // Two different schemes for each widget: the exact comparisons below fail if anything of the
    // Red sheet is left.
    com.setBtnQss(&b, C_Type_COM::Red);
    com.setBtnQss(&b, C_Type_COM::Black);
    com.setTxtQss(&e, C_Type_COM::Red);
    com.setTxtQss(&e, C_Type_COM::Blue);
    com.setSliderQss(&slider, C_Type_COM::Red);
    com.setSliderQss(&slider, C_Type_COM::Green);
    QCOMPARE(b.styleSheet(),
             ButtonSheet("#323232", "#FFFFFF", "#323232", "#FFFFFF", "#C8934A", "#FFFFFF"));
    QCOMPARE(e.styleSheet(), EditSheet("#DCE4EC", "#3498DB"));
    QCOMPARE(slider.styleSheet(), SliderSheet("#FFFBF0", "#1ABC9C", "#1ABC9C"));
    // The utility itself is a plain widget with a slot that does nothing.
    QWidget parent;
    // Declared after parent and so destroyed before it; in the other order parent would delete an
    // object on the stack.
    C_Type_COM child(&parent);
    QCOMPARE(child.parentWidget(), &parent);
    // indexOfSlot returns -1 for an unknown name, so this needs initForm to be declared as a slot.
    QVERIFY(child.metaObject()->indexOfSlot("initForm()") >= 0);
    child.initForm();
    QVERIFY(child.styleSheet().isEmpty());
  }
};

// Widgets need a QApplication, which this main creates. The moc include below is needed because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestStyleSheets)
#include "tst_stylesheets.moc"
