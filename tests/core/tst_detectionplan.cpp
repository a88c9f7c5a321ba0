// The detection plan of every machine mode and the IO names of the status bar.
#include <QtTest>

#include <QFile>

#include "core/detectionplan.h"
#include "core/globals.h"
#include "core/ionames.h"
#include "core/lanstr.h"
#include "core/wizardpara.h"
#include "tests/support/tempworkdir.h"

using Ints = QList<int>;

namespace {

// The length comes from the caller because the arrays arrive as plain pointers. The copy is an
// Ints, so a mismatch in QCOMPARE covers a whole row at once.
Ints Take(const int* a, int n) { return Ints(a, a + n); }
// Writes v.size() elements with no bounds check, so the target must hold at least as many as the
// list; the callers here pass eight.
void Put(int* a, const Ints& v) { std::copy(v.begin(), v.end(), a); }

// Fills the string table entries the IO names use with markers, so the test
// sees which entry each name came from in which language.
void MarkEntries() {
  // Each entry takes two neighbouring slots, Chinese at 2 * e and English at 2 * e + 1. Entry 301,
  // for example, fills slots 602 and 603.
  for (int e : {301, 302, 303, 304, 305, 306, 307, 376, 377, 378, 379, 380, 381, 382}) {
    gaLanStr[2 * e] = QStringLiteral("zh%1").arg(e);
    gaLanStr[2 * e + 1] = QStringLiteral("en%1").arg(e);
  }
}

QStringList Names(int from, int n) {
  QStringList l;
  for (int i = from; i < from + n; ++i) l << gaName[i];
  return l;
}

}  // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. The tests fill a WizardPara, call ApplyDetectionPlan or LoadIoNames, and then check
// the changed fields along with the globals gDNum and gaName. Those globals, like gLan and
// gaLanStr, are not restored afterwards, so a new test should set the ones it depends on.
class TestDetectionPlan : public QObject {
  Q_OBJECT

 private slots:
  void plan_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("prod");  // enableProductDetect as stored
    QTest::addColumn<int>("semi");
    QTest::addColumn<int>("dnum");
    QTest::addColumn<Ints>("enabled");   // detectEnabled[0..7]
    // plan() compares only as many triggers as the row lists, so a two-entry row says nothing
    // about entries 2 to 7.
    QTest::addColumn<Ints>("trigger");   // detectTrigger[0..1] (sided) or [0..7]
    QTest::addColumn<int>("left");       // plan's isLeftMould
    QTest::addColumn<int>("sideAfter");  // mouldSide after the plan

    const int U = kLeftMouldUnchanged;
    const Ints off6 = {0, 0, 0, 0, 0, 0};
    // Pads the two leading flags to the eight entries plan() compares. The first is the stored
    // product flag, the second is expected on even when the product flag is 0.
    auto std2 = [&](int p) { return Ints{p, 1} + off6; };
    // Values must follow the column order and match the column types exactly, hence the cast of
    // the enum to int.
    QTest::newRow("standard") << int(Standard) << 0 << 1 << 0 << 2 << std2(1) << Ints{0, 0} << U
                              << 0;
    // Semi-auto changes only the second trigger here, from 0 to 2.
    QTest::newRow("standard semi, no product")
        << int(Standard) << 0 << 0 << 1 << 2 << std2(0) << Ints{0, 2} << U << 0;
    // A stored 5 must come through as 5 and not be reduced to 1, unlike the 7 in the "twocolor
    // side 3 is both" row, where the enabled entries are plain ones.
    QTest::newRow("standard keeps the stored flag")
        << int(Standard) << 0 << 5 << 0 << 2 << std2(5) << Ints{0, 0} << U << 0;
    QTest::newRow("autoparts semi")
        << int(AutoParts) << 1 << 1 << 1 << 2 << std2(1) << Ints{0, 2} << U << 1;

    // Entries 0 and 1 belong to the left side, 2 and 3 to the right; B switches on both pairs.
    const Ints L = {1, 1, 0, 0, 0, 0, 0, 0}, R = {0, 0, 1, 1, 0, 0, 0, 0};
    const Ints B = {1, 1, 1, 1, 0, 0, 0, 0};
    QTest::newRow("twocolor left")
        << int(TwoColor) << 0 << 1 << 0 << 4 << L << Ints{0, 2} << 1 << 0;
    // Same expectation as the row before: semi-auto has no effect on the two-colour triggers,
    // whereas it does on the turntable ones.
    QTest::newRow("twocolor left semi")
        << int(TwoColor) << 0 << 1 << 1 << 4 << L << Ints{0, 2} << 1 << 0;
    QTest::newRow("twocolor right")
        << int(TwoColor) << 1 << 1 << 1 << 4 << R << Ints{0, 3} << 0 << 1;
    QTest::newRow("twocolor both")
        << int(TwoColor) << 2 << 1 << 0 << 4 << B << Ints{0, 255} << U << 2;
    // Any reading of side 3 as "both" must leave the stored mouldSide at 3; the turntable rows
    // with an unknown side expect it rewritten to 0.
    QTest::newRow("twocolor side 3 is both")
        << int(TwoColor) << 3 << 7 << 0 << 4 << B << Ints{0, 255} << U << 3;
    // With the product flag off, only the first entry of the right pair goes out, so {0, 0, 1, 1}
    // becomes {0, 0, 0, 1}.
    QTest::newRow("twocolor right no product")
        << int(TwoColor) << 1 << 0 << 0 << 4 << Ints{0, 0, 0, 1, 0, 0, 0, 0} << Ints{0, 3} << 0
        << 1;
    // For the turntable the first trigger depends on the side: 0 for left, 3 for right, 255 for
    // both. The second repeats the first, or is 2 under semi-auto.
    QTest::newRow("turntable left")
        << int(Turntable) << 0 << 1 << 0 << 4 << L << Ints{0, 0} << 1 << 0;
    QTest::newRow("turntable left semi")
        << int(Turntable) << 0 << 1 << 1 << 4 << L << Ints{0, 2} << 1 << 0;
    QTest::newRow("turntable right")
        << int(Turntable) << 1 << 1 << 0 << 4 << R << Ints{3, 3} << 0 << 1;
    QTest::newRow("turntable right semi")
        << int(Turntable) << 1 << 1 << 1 << 4 << R << Ints{3, 2} << 0 << 1;
    QTest::newRow("turntable both")
        << int(Turntable) << 2 << 1 << 0 << 4 << B << Ints{255, 255} << U << 2;
    QTest::newRow("turntable both semi")
        << int(Turntable) << 2 << 1 << 1 << 4 << B << Ints{255, 2} << U << 2;
    // An unknown side falls back to left, and mouldSide itself is expected to be corrected to 0.
    QTest::newRow("turntable side 5 is left")
        << int(Turntable) << 5 << 1 << 0 << 4 << L << Ints{0, 0} << 1 << 0;
    QTest::newRow("turntable side -1 is left")
        << int(Turntable) << -1 << 1 << 0 << 4 << L << Ints{0, 0} << 1 << 0;
  }

  void plan() {
    QFETCH(int, mode);
    QFETCH(int, side);
    QFETCH(int, prod);
    QFETCH(int, semi);
    QFETCH(int, dnum);
    QFETCH(Ints, enabled);
    QFETCH(Ints, trigger);
    QFETCH(int, left);
    QFETCH(int, sideAfter);
    WizardPara p;
    p.machineMode = mode;
    p.mouldSide = side;
    p.enableProductDetect = prod;
    p.semiAuto = semi;
    // Left over from an earlier plan: must not survive into this one.
    std::fill(p.detectEnabled, p.detectEnabled + 8, 1);
    // No row expects 8, so a plan that forgets to set the count fails.
    gDNum = 8;
    const DetectionPlan plan = ApplyDetectionPlan(p);
    QCOMPARE(gDNum, dnum);
    QCOMPARE(plan.detections, dnum);
    QCOMPARE(p.ioCount, 4);
    QCOMPARE(Take(p.detectEnabled, 8), enabled);
    QCOMPARE(Take(p.detectTrigger, trigger.size()), trigger);
    QCOMPARE(plan.isLeftMould, left);
    QCOMPARE(p.mouldSide, sideAfter);
    // The fallback 7 differs from both real results, 0 and 1, which shows whether LeftMouldOr used
    // its argument or the plan's value.
    QCOMPARE(plan.LeftMouldOr(7), left == kLeftMouldUnchanged ? 7 : left);
  }

  // Outputs 4 to 7 are expected to be the inverse of thimblePulseOnNgNoAlarm, while 0 to 3 and 8
  // keep their values. Each Standard pass starts with 4 to 7 at the opposite of the expected
  // result, so doing nothing would fail.
  void standardAreaGroupOutputs() {
    WizardPara p;
    for (int& o : p.outInitState) o = 1;
    p.outInitState[8] = 1;
    p.thimblePulseOnNgNoAlarm = 1;
    ApplyDetectionPlan(p);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into further macro arguments.
    QCOMPARE(Take(p.outInitState, 9), (Ints{1, 1, 1, 1, 0, 0, 0, 0, 1}));
    p.thimblePulseOnNgNoAlarm = 0;
    for (int& o : p.outInitState) o = 0;
    ApplyDetectionPlan(p);
    QCOMPARE(Take(p.outInitState, 9), (Ints{0, 0, 0, 0, 1, 1, 1, 1, 0}));
    // The sided modes leave the outputs alone.
    p.machineMode = TwoColor;
    // With the flag back at 1, a Standard plan would clear outputs 4 to 7; that they stay 1 shows
    // this mode does not write them.
    p.thimblePulseOnNgNoAlarm = 1;
    ApplyDetectionPlan(p);
    QCOMPARE(Take(p.outInitState, 9), (Ints{0, 0, 0, 0, 1, 1, 1, 1, 0}));
  }

  void modeChangesSetTheDetectionCount() {
    // The dialog's re-derivation: Standard -> Turntable right with semi-auto,
    // then back to Standard; gDNum follows the mode both ways.
    WizardPara p;
    p.enableProductDetect = 1;
    ApplyDetectionPlan(p);
    QCOMPARE(gDNum, 2);
    // The same WizardPara is reused on purpose, so values from the previous mode are still in
    // place when the next plan is applied.
    p.machineMode = Turntable;
    p.mouldSide = RightMold;
    p.semiAuto = 1;
    QCOMPARE(ApplyDetectionPlan(p).isLeftMould, 0);
    QCOMPARE(gDNum, 4);
    QCOMPARE(Take(p.detectTrigger, 2), (Ints{3, 2}));
    QCOMPARE(Take(p.detectEnabled, 4), (Ints{0, 0, 1, 1}));
    p.machineMode = Standard;
    ApplyDetectionPlan(p);
    QCOMPARE(gDNum, 2);
    // Entries 2 and 3, switched on by the turntable plan, must be cleared again.
    QCOMPARE(Take(p.detectEnabled, 8), (Ints{1, 1, 0, 0, 0, 0, 0, 0}));
  }

  void multiDetect_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("prod");
    QTest::addColumn<Ints>("source");  // customDetectSource[0..7]
    QTest::addColumn<Ints>("map");     // customInputMap[0..7]
    QTest::addColumn<int>("dnum");
    QTest::addColumn<Ints>("enabled");
    QTest::addColumn<Ints>("trigger");
    QTest::addColumn<Ints>("copy");  // customDetectSourceCopy[0..7], 9 = left as it was

    // In the expected triggers, a mapped input of 0 stays 0 and any other in-range value goes up
    // by one: source 1 reads map[1] = 2 and gives trigger 3. A disabled detection gets -1.
    const Ints map = {0, 2, 5, 6, 7, 1, 3, 4};
    QTest::newRow("three detections")
        << 3 << 1 << Ints{0, -1, 1, 0, 0, 0, 0, 0} << map << 3 << Ints{1, 0, 1, 0, 0, 0, 0, 0}
        << Ints{0, -1, 3, -1, -1, -1, -1, -1} << Ints{0, -1, 1, 9, 9, 9, 9, 9};
    // Turning the product off disables detection 0 and sets its trigger to -1, yet its source is
    // still copied as 0.
    QTest::newRow("three, product off")
        << 3 << 0 << Ints{0, -1, 1, 0, 0, 0, 0, 0} << map << 3 << Ints{0, 0, 1, 0, 0, 0, 0, 0}
        << Ints{-1, -1, 3, -1, -1, -1, -1, -1} << Ints{0, -1, 1, 9, 9, 9, 9, 9};
    QTest::newRow("eight, every row")
        << 8 << 1 << Ints{0, 1, 2, 3, 4, 5, 6, 7} << map << 8 << Ints{1, 1, 1, 1, 1, 1, 1, 1}
        << Ints{0, 3, 6, 7, 8, 2, 4, 5} << Ints{0, 1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("row out of range is off")
        << 4 << 1 << Ints{0, 8, -2, 1, 0, 0, 0, 0} << map << 4 << Ints{1, 0, 0, 1, 0, 0, 0, 0}
        << Ints{0, -1, -1, 3, -1, -1, -1, -1} << Ints{0, -1, -1, 1, 9, 9, 9, 9};
    QTest::newRow("input map out of range is off")
        << 2 << 1 << Ints{0, 1, 0, 0, 0, 0, 0, 0} << Ints{0, 8, 0, 0, 0, 0, 0, 0} << 2
        << Ints{1, 0, 0, 0, 0, 0, 0, 0} << Ints{0, -1, -1, -1, -1, -1, -1, -1}
        << Ints{0, -1, 9, 9, 9, 9, 9, 9};
    QTest::newRow("negative input map is off")
        << 2 << 1 << Ints{1, 0, 0, 0, 0, 0, 0, 0} << Ints{0, -3, 0, 0, 0, 0, 0, 0} << 2
        << Ints{0, 1, 0, 0, 0, 0, 0, 0} << Ints{-1, 0, -1, -1, -1, -1, -1, -1}
        << Ints{-1, 0, 9, 9, 9, 9, 9, 9};
    // A count of 12 is replaced by 2, also in customDetectNum. Both detections share source 0, so
    // duplicates are accepted.
    QTest::newRow("count out of range is 2")
        << 12 << 1 << Ints{0, 0, 0, 0, 0, 0, 0, 0} << map << 2 << Ints{1, 1, 0, 0, 0, 0, 0, 0}
        << Ints{0, 0, -1, -1, -1, -1, -1, -1} << Ints{0, 0, 9, 9, 9, 9, 9, 9};
  }

  void multiDetect() {
    QFETCH(int, n);
    QFETCH(int, prod);
    QFETCH(Ints, source);
    QFETCH(Ints, map);
    QFETCH(int, dnum);
    QFETCH(Ints, enabled);
    QFETCH(Ints, trigger);
    QFETCH(Ints, copy);
    WizardPara p;
    p.machineMode = MultiDetect;
    p.customDetectNum = n;
    p.enableProductDetect = prod;
    Put(p.customDetectSource, source);
    Put(p.customInputMap, map);
    // The 9 is neither a valid source nor -1, so entries past the detection count can be seen to
    // stay unwritten.
    std::fill(p.customDetectSourceCopy, p.customDetectSourceCopy + 8, 9);
    std::fill(p.detectEnabled, p.detectEnabled + 8, 1);
    const DetectionPlan plan = ApplyDetectionPlan(p);
    QCOMPARE(gDNum, dnum);
    QCOMPARE(p.ioCount, dnum);
    QCOMPARE(p.customDetectNum, dnum);
    QCOMPARE(plan.isLeftMould, kLeftMouldUnchanged);
    QCOMPARE(Take(p.detectEnabled, 8), enabled);
    QCOMPARE(Take(p.detectTrigger, 8), trigger);
    QCOMPARE(Take(p.customDetectSourceCopy, 8), copy);
  }

  void modeNames_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("lan");
    QTest::addColumn<QStringList>("names");  // gaName[0..7]
    // Slot 7 repeats the entry of slot 3 in all four modes listed.
    QTest::newRow("standard en") << int(Standard) << 1
                                 << QStringList{"en301", "en302", "en303", "en304",
                                                "en305", "en306", "en307", "en304"};
    QTest::newRow("autoparts zh") << int(AutoParts) << 0
                                  << QStringList{"zh301", "zh302", "zh303", "zh304",
                                                 "zh305", "zh306", "zh307", "zh304"};
    QTest::newRow("twocolor en") << int(TwoColor) << 1
                                 << QStringList{"en301", "en302", "en376", "en377",
                                                "en305", "en378", "en307", "en304"};
    QTest::newRow("turntable en") << int(Turntable) << 1
                                  << QStringList{"en379", "en380", "en381", "en382",
                                                 "en378", "en306", "en307", "en304"};
  }

  void modeNames() {
    QFETCH(int, mode);
    QFETCH(int, lan);
    QFETCH(QStringList, names);
    TempWorkDir dir(false);
    QVERIFY(dir.isValid());
    MarkEntries();
    gLan = lan;
    for (QString& n : gaName) n = QStringLiteral("before");
    WizardPara p;
    p.machineMode = mode;
    LoadIoNames(p);
    QCOMPARE(Names(0, 8), names);
    // These modes name only the first eight slots; slots 8 to 17 must keep the marker.
    QCOMPARE(Names(8, 10), QStringList(10, QStringLiteral("before")));
  }

  void multiDetectNames() {
    TempWorkDir dir(false);
    QVERIFY(dir.isValid());
    MarkEntries();
    gLan = 1;
    WizardPara p;
    p.machineMode = MultiDetect;
    // Input codes land in slots 0 and 2 to 8, because slot 1 always carries entry 302 here. Codes
    // 16 and -1 are out of range and take the name of code 0.
    Put(p.inputFunc, {0, 3, 15, 16, -1, 9, 1, 2});
    // Output codes fill slots 9, 10 and 12 to 17, with entry 307 fixed in slot 11. So
    // outputFunc[2] = 13 names slot 12 "Mac mov", and the out-of-range 14 and -7 become "Al clam".
    Put(p.outputFunc, {0, 1, 13, 14, -7, 8, 2, 3});
    LoadIoNames(p);
    QCOMPARE(Names(0, 9), (QStringList{"Mol op", "en302", "Thim O", "Neu C O", "Mol op", "Mol op",
                                       "Mac up", "clo door", "op door"}));
    QCOMPARE(Names(9, 9), (QStringList{"Al clam", "Al thim", "en307", "Mac mov", "Al clam",
                                       "Al clam", "Thr rot", "Neu A I", "Neu A O"}));
    gLan = 0;
    LoadIoNames(p);
    QCOMPARE(gaName[0], QString::fromUtf8("开模到位"));
    QCOMPARE(gaName[1], QStringLiteral("zh302"));
    QCOMPARE(gaName[12], QString::fromUtf8("机手动作"));
  }

  void nameFileReplacesTheFirstEight() {
    TempWorkDir dir(false);
    QVERIFY(dir.isValid());
    MarkEntries();
    gLan = 1;
    QFile f(QStringLiteral("name.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The three lines cover a CRLF ending, UTF-8 text and a last line without a newline. None of
    // the line endings may show up in the names.
    f.write("Mould open\r\n");
    f.write("\xe5\xae\x89\xe5\x85\xa8\xe9\x97\xa8\n");  // 安全门
    f.write("Ejector");
    // Closing flushes the buffered text, so LoadIoNames can read the complete file.
    f.close();
    for (QString& n : gaName) n = QStringLiteral("before");
    WizardPara p;
    p.machineMode = MultiDetect;
    LoadIoNames(p);
    // Slots without a line in the file become empty and do not keep their earlier name.
    QCOMPARE(Names(0, 8), (QStringList{"Mould open", QString::fromUtf8("安全门"), "Ejector", "", "",
                                       "", "", ""}));
    // MultiDetect would otherwise fill these slots from the function codes, so the file also
    // suppresses that step.
    QCOMPARE(Names(8, 10), QStringList(10, QStringLiteral("before")));
  }

  // Checks both sides of each upper limit: 15 is the last input code and 13 the last output code.
  // Anything outside yields the name of code 0 in the requested language, even for INT_MIN.
  void functionNamesRangeChecked() {
    QCOMPARE(InFunctionName(15, 1), QStringLiteral("Neu C O"));
    QCOMPARE(InFunctionName(16, 1), QStringLiteral("Mol op"));
    QCOMPARE(OutFunctionName(13, 1), QStringLiteral("Mac mov"));
    QCOMPARE(OutFunctionName(14, 1), QStringLiteral("Al clam"));
    QCOMPARE(OutFunctionName(INT_MIN, 0), QString::fromUtf8("允许合模"));
  }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDetectionPlan)
#include "tst_detectionplan.moc"
