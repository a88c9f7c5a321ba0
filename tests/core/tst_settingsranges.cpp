// Range rules of the settings load, the ROI function fallback and the timer
// intervals derived from settings.
#include <QtTest>

#include <climits>
#include <cstring>

#include "core/globals.h"
#include "core/settingsranges.h"
#include "core/timerintervals.h"
#include "core/wizardpara.h"

namespace {

// The checked value by field name, mapped here independently of the rule table.
int& Field(WizardPara& p, const QString& f, int i) {
  // Only the five per-camera arrays read the index; for the other fields it is ignored and callers
  // pass 0. The result is a reference, so the same lookup serves both to set a value and to read
  // it back.
  if (f == "exposeTime") return p.exposeTime[i];
  if (f == "adjustPlus") return p.adjustPlus[i];
  if (f == "sharp") return p.sharp[i];
  if (f == "contrast") return p.contrast[i];
  if (f == "gamma") return p.gamma[i];
  if (f == "customDetectNum") return p.customDetectNum;
  if (f == "machineMode") return p.machineMode;
  if (f == "preCut") return p.preCut;
  if (f == "reCheckCount") return p.reCheckCount;
  if (f == "minimumSize") return p.minimumSize;
  if (f == "minimumArea") return p.minimumArea;
  if (f == "maxTemplates") return p.maxTemplates;
  if (f == "ngImageKeep") return p.ngImageKeep;
  if (f == "okImageKeep") return p.okImageKeep;
  if (f == "thimblePulse") return p.thimblePulse;
  if (f == "moldPulse") return p.moldPulse;
  if (f == "motionCorrection") return p.motionCorrection;
  if (f == "rotationCorrection") return p.rotationCorrection;
  if (f == "autoLogoutTime") return p.autoLogoutTime;
  if (f == "differenceMultiplier") return p.differenceMultiplier;
  if (f == "maxOffset") return p.maxOffset;
  if (f == "screenSaverTime") return p.screenSaverTime;
  if (f == "captureSpeed") return p.captureSpeed;
  if (f == "inputTimeoutLen") return p.inputTimeoutLen;
  // This one is a global outside the record: writing it through Field changes shared state even
  // when p is a local copy.
  if (f == "gLan") return gLan;
  if (f == "ioPort") return p.ioPort;
  if (f == "minSpot") return p.minSpot;
  if (f == "spare") return p.spare;
  if (f == "maintenanceHourOffset") return p.maintenanceHourOffset;
  // qFatal ends the process, so a misspelt name in a table stops the run and no path leaves the
  // function without a reference.
  qFatal("unknown field %s", qPrintable(f));
}

struct Rule {
  const char* field;
  // Every bound in the table fits an int, and so does high + 1, so the casts in ranges_data lose
  // nothing.
  qint64 low, high;
  int fallback;
};

// The 29 rules: kept when low..high (as unsigned), otherwise fallback.
const Rule kRules[] = {
    {"exposeTime", 0, 10000, 30},
    {"adjustPlus", 0, 10000, 32},
    {"sharp", 0, 10000, 0},
    {"contrast", 1, 10000, 100},
    {"gamma", 1, 10000, 100},
    {"customDetectNum", 2, 8, 2},
    {"machineMode", 0, 4, 0},
    {"preCut", 0, 10000, 0},
    {"reCheckCount", 0, 10000, 0},
    {"minimumSize", 1, 100, 3},
    {"minimumArea", 1, 100000, 100},
    {"maxTemplates", 1, 50, 10},
    {"ngImageKeep", 0, 10000, 0},
    {"okImageKeep", 0, 10000, 0},
    {"thimblePulse", 0, 10000, 0},
    {"moldPulse", 0, 10000, 0},
    {"motionCorrection", -1, 0, -1},
    {"rotationCorrection", 0, 180, 0},
    {"autoLogoutTime", 0, 10000, 0},
    {"differenceMultiplier", 0, 3, 2},
    {"maxOffset", 1, 8000, 8000},
    {"screenSaverTime", 0, 1000, 10},
    {"captureSpeed", 0, 100, 12},
    {"inputTimeoutLen", 0, 100000000, 60},
    {"gLan", 0, 1, 0},
    {"ioPort", 0, 100, 0},
    {"minSpot", 1, 100, 3},
    {"spare", 0, 100000000, 0},
    {"maintenanceHourOffset", 0, 76, 0},
};

// Must name the same fields that Field indexes. A name left out here would get a fallback at
// position 0 only, and tableHoldsEveryRule would then find differing bytes at positions 1 to 7.
bool PerCamera(const QString& f) {
  return f == "exposeTime" || f == "adjustPlus" || f == "sharp" || f == "contrast" || f == "gamma";
}

}  // namespace

class TestSettingsRanges : public QObject {
  Q_OBJECT

 private slots:
  // The rules cover exactly the ruled fields, at every camera position of the
  // per-camera ones, and touch nothing else of the record.
  void tableHoldsEveryRule() {
    WizardPara p;
    // Fills the record bytewise, so fields without a rule also hold a known pattern and any write
    // to them shows in the comparison below.
    std::memset(static_cast<void*>(&p), 0xAB, sizeof p);  // every int negative: outside every range
    WizardPara expected = p;
    // Builds the expected record from this file's own table: eight positions for a per-camera
    // field, one for the rest.
    for (const Rule& r : kRules)
      for (int i = 0; i < (PerCamera(r.field) ? 8 : 1); ++i)
        Field(expected, r.field, i) = r.fallback;
    // Has no row in kRules but follows machineMode, so it is copied once the loop has put the
    // fallback there.
    expected.machineModeNew = expected.machineMode;
    // Has to come after the loop, whose gLan rule already wrote 0 to the global through Field. Set
    // earlier, it would be in range again and the count below would be one short.
    gLan = int(0xABABABAB);
    // The return value counts replaced values: 5 fields at 8 positions plus the other 24 rules
    // gives 64. The machineModeNew copy is not counted.
    QCOMPARE(ApplySettingsRanges(p), 5 * 8 + int(std::size(kRules)) - 5);
    QCOMPARE(gLan, 0);
    const auto* got = reinterpret_cast<const unsigned char*>(&p);
    const auto* want = reinterpret_cast<const unsigned char*>(&expected);
    for (size_t i = 0; i < sizeof p; ++i)
      QVERIFY2(got[i] == want[i], qPrintable(QStringLiteral("record byte %1 changed").arg(i)));
  }

  void ranges_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");
    for (const Rule& r : kRules) {
      const QString f = r.field;
      const int fb = r.fallback;
      // The first and last camera positions stand for all eight, which catches a loop that stops
      // short.
      const QList<int> positions = PerCamera(f) ? QList<int>{0, 7} : QList<int>{0};
      for (int pos : positions) {
        auto row = [&](const char* what, int value, int expected) {
          QTest::addRow("%s[%d] %s", r.field, pos, what) << f << pos << value << expected;
        };
        row("low", int(r.low), int(r.low));
        row("high", int(r.high), int(r.high));
        // One past the top must give the fallback, not the nearest bound: captureSpeed 101 becomes
        // 12, not 100.
        row("above", int(r.high) + 1, fb);
        // With a low of 0 this value would be -1, which the next row covers.
        if (r.low > 0) row("below", int(r.low) - 1, fb);
        // Skipped for motionCorrection, where -1 is the low bound itself and already has its row.
        if (r.low >= 0) row("negative", -1, fb);  // unsigned: -1 is above every range
        row("most negative", INT_MIN, fb);
        // The largest high in the table is 100000000, so INT_MAX is outside every range.
        row("largest", INT_MAX, fb);
      }
    }
    // The cases the load is known for.
    QTest::newRow("contrast 0") << "contrast" << 3 << 0 << 100;
    QTest::newRow("maxTemplates 0") << "maxTemplates" << 0 << 0 << 10;
    QTest::newRow("maxTemplates 51") << "maxTemplates" << 0 << 51 << 10;
    QTest::newRow("motionCorrection 1") << "motionCorrection" << 0 << 1 << -1;
    // The loop makes no row just under a negative low bound, so this case exists only here.
    QTest::newRow("motionCorrection -2") << "motionCorrection" << 0 << -2 << -1;
    QTest::newRow("customDetectNum 1") << "customDetectNum" << 0 << 1 << 2;
    QTest::newRow("customDetectNum 9") << "customDetectNum" << 0 << 9 << 2;
    QTest::newRow("machineMode 7") << "machineMode" << 0 << 7 << 0;
  }

  void ranges() {
    QFETCH(QString, field);
    QFETCH(int, position);
    QFETCH(int, value);
    QFETCH(int, expected);
    WizardPara p;
    // The global outlives each row; without the reset a row would start with whatever the previous
    // one left.
    gLan = 0;
    Field(p, field, position) = value;
    ApplySettingsRanges(p);
    QCOMPARE(Field(p, field, position), expected);
  }

  void rulesLeaveOtherPositionsAlone() {
    WizardPara p;
    for (int i = 0; i < 8; ++i) p.exposeTime[i] = 100 + i;
    // Only position 5 is out of range, so it alone becomes 30 while its neighbours keep 104 and
    // 106.
    p.exposeTime[5] = -1;
    ApplySettingsRanges(p);
    for (int i = 0; i < 8; ++i) QCOMPARE(p.exposeTime[i], i == 5 ? 30 : 100 + i);
  }

  void machineModeNewFollowsTheMode() {
    WizardPara p;
    p.machineMode = 7;
    // In range by itself, yet it must be overwritten: the copy is unconditional and takes the mode
    // after its check, so 7 leads to Standard in both fields.
    p.machineModeNew = 3;
    ApplySettingsRanges(p);
    QCOMPARE(p.machineMode, int(Standard));
    QCOMPARE(p.machineModeNew, int(Standard));
    // A valid mode is kept, and the differing machineModeNew still gives way to it.
    p.machineMode = MultiDetect;
    p.machineModeNew = Turntable;
    ApplySettingsRanges(p);
    QCOMPARE(p.machineModeNew, int(MultiDetect));
  }

  void roiFunctionFallback_data() {
    QTest::addColumn<QString>("flagOn");  // the one function flag set, or none
    QTest::addColumn<int>("defectAfter");
    QTest::newRow("none") << "" << 1;
    QTest::newRow("ignore area does not count") << "enableIgnoreArea" << 1;
    QTest::newRow("manual edit does not count") << "enableManualEdit" << 1;
    QTest::newRow("spot") << "enableSpotDetect" << 0;
    QTest::newRow("black") << "blackPointsCheck" << 0;
    QTest::newRow("white") << "whitePointsCheck" << 0;
    QTest::newRow("similarity") << "similarityCheck" << 0;
  }

  void roiFunctionFallback() {
    QFETCH(QString, flagOn);
    QFETCH(int, defectAfter);
    WizardPara p;
    // At most one flag is set per row; the rows expecting 0 rely on a new record starting with
    // enableDefectDetect off.
    if (flagOn == "enableIgnoreArea") p.enableIgnoreArea = 1;
    if (flagOn == "enableManualEdit") p.enableManualEdit = 1;
    if (flagOn == "enableSpotDetect") p.enableSpotDetect = 1;
    if (flagOn == "blackPointsCheck") p.blackPointsCheck = 1;
    if (flagOn == "whitePointsCheck") p.whitePointsCheck = 1;
    if (flagOn == "similarityCheck") p.similarityCheck = 1;
    // The function returns true exactly when it had to switch defect detection on.
    QCOMPARE(EnsureRoiFunctionChoice(p), defectAfter == 1);
    QCOMPARE(p.enableDefectDetect, defectAfter);
  }

  void timerIntervals_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("ms");
    QTest::newRow("input 60 s") << "input" << 60 << 60000;
    // 100000000 s would be 100000000000 ms, beyond an int, so the result stops at INT_MAX instead
    // of wrapping.
    QTest::newRow("input at the range top") << "input" << 100000000 << INT_MAX;
    // The largest whole second that fits: 2147483 s gives 2147483000 ms, unclamped.
    QTest::newRow("input just fits") << "input" << INT_MAX / 1000 << INT_MAX / 1000 * 1000;
    QTest::newRow("screen 10 min") << "screen" << 10 << 600000;
    QTest::newRow("screen 1000 min") << "screen" << 1000 << 60000000;
    QTest::newRow("screen huge") << "screen" << INT_MAX << INT_MAX;
    QTest::newRow("logout 300 s") << "logout" << 300 << 300000;
    QTest::newRow("logout huge") << "logout" << 3000000 << INT_MAX;
    // The pulse setting counts in steps of 100 ms.
    QTest::newRow("pulse 10") << "pulse" << 10 << 1000;
    QTest::newRow("pulse huge") << "pulse" << INT_MAX << INT_MAX;
    QTest::newRow("negative is 0") << "pulse" << -5 << 0;
    QTest::newRow("zero") << "input" << 0 << 0;
  }

  void timerIntervals() {
    QFETCH(QString, kind);
    QFETCH(int, setting);
    QFETCH(int, ms);
    using namespace TimerIntervals;
    // A kind that matches none of the three names falls through to PulseMs, so a misspelt kind in
    // a row would be tested as a pulse.
    const int got = kind == "input"    ? InputTimeoutMs(setting)
                    : kind == "screen" ? ScreenSaverMs(setting)
                    : kind == "logout" ? AutoLogoutMs(setting)
                                       : PulseMs(setting);
    QCOMPARE(got, ms);
  }
};

QTEST_GUILESS_MAIN(TestSettingsRanges)
#include "tst_settingsranges.moc"
