/*
 * Checks a table that holds each text twice, Chinese at element 2 * entry and English right after
 * it. The table is filled once before the tests, which then only read it. One data-driven pass
 * covers which slots hold text and whether both languages agree on placeholders, while the other
 * tests pin exact wordings, character decoding and texts joined from several entries. The global
 * gLan is the state they share: it picks the language when LanStr gets no second argument, so it
 * is set back to 0 after each test.
 */
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "core/globals.h"
#include "core/lanstr.h"

namespace {

// The placeholders %1..%9 that a text carries, as a set.
QSet<QString> Placeholders(const QString& text) {
  // Takes one digit only, so "%12" counts as "%1".
  static const QRegularExpression re(QStringLiteral("%[1-9]"));
  QSet<QString> found;
  // Collecting into a set drops order and repeats: a translation may move %2 before %1 and still
  // match.
  for (auto it = re.globalMatch(text); it.hasNext();) found.insert(it.next().captured());
  return found;
}

bool HasNoText(int entry) { return entry == 153 || entry == 321 || entry == 322; }
// Entries 368 and 369 hold Chinese only, so this covers the entries without any text plus these
// two.
bool HasNoEnglish(int entry) { return HasNoText(entry) || entry == 368 || entry == 369; }

}  // namespace

// The bilingual string table after the start-up fill.
class TestLanStr : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // Must run before any test assigns gLan, or the start value could no longer be seen.
    QCOMPARE(gLan, 0);  // the process starts in Chinese
    FillLanStr();
  }
  // Qt Test calls this after every test function and data row, even when a failed check returned
  // early, so a language set to 1 does not leak into the next test.
  void cleanup() { gLan = 0; }

  // Every entry of the table: which languages hold a text, and that both
  // languages carry the same placeholders for QString::arg.
  void everyEntry_data() {
    QTest::addColumn<int>("entry");
    QTest::addColumn<bool>("chineseFilled");
    QTest::addColumn<bool>("englishFilled");
    for (int i = 0; i < kLanEntries; ++i) {
      // Entry 516 is the last one filled. Adding an entry means raising this limit and the 517 in
      // beyondTheTableIsEmpty together.
      const bool used = i <= 516;
      // The entry number becomes the row name, so a failure names the entry. Entry 153 expects
      // neither language, 368 only Chinese, 335 both.
      QTest::addRow("%d", i) << i << (used && !HasNoText(i)) << (used && !HasNoEnglish(i));
    }
  }
  void everyEntry() {
    QFETCH(int, entry);
    QFETCH(bool, chineseFilled);
    QFETCH(bool, englishFilled);
    const QString& zh = LanStr(entry, 0);
    const QString& en = LanStr(entry, 1);
    QCOMPARE(!zh.isEmpty(), chineseFilled);
    QCOMPARE(!en.isEmpty(), englishFilled);
    // Compares addresses, not texts: LanStr has to return a reference to the table element itself.
    // For entry 335 these are elements 670 and 671.
    QCOMPARE(&zh, &gaLanStr[2 * entry]);
    QCOMPARE(&en, &gaLanStr[2 * entry + 1]);
    // Skipped without English, as there is no pair to compare. A marker present in one language
    // only would make QString::arg lose a value or leave a bare %n in the text.
    if (englishFilled) QCOMPARE(Placeholders(zh), Placeholders(en));
  }

  // Elements beyond the filled entries and entries outside the table read empty.
  void beyondTheTableIsEmpty() {
    // Entry 516 ends at element 2 * 516 + 1 = 1033, so 1034 is the first that has to be empty.
    for (int i = 2 * 517; i < kLanStrSize; ++i)
      QVERIFY2(gaLanStr[i].isEmpty(), qPrintable(QString::number(i)));
    // The first index past the end and the one below the start; unchecked, the second would
    // address element 2 * -1 + 1 = -1.
    QVERIFY(LanStr(kLanEntries).isEmpty());
    QVERIFY(LanStr(-1, 1).isEmpty());
  }

  // The language in force picks the element.
  void languageInForce() {
    gLan = 1;
    QCOMPARE(LanStr(335), QStringLiteral("Warnning: No Input Signal"));
    gLan = 0;
    QCOMPARE(LanStr(335), QString::fromUtf8("警告：长时间没有输入信号！"));
    // An explicit language overrides gLan, which is 0 here.
    QVERIFY(LanStr(335) != LanStr(335, 1));
  }

  // English texts whose blanks, quotes, escapes and full-width signs are easy to lose.
  void englishWording_data() {
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("text");
    QTest::newRow("leading blanks") << 495 << QStringLiteral("   Input %1");
    QTest::newRow("four leading blanks") << 455 << QStringLiteral("    RSV");
    QTest::newRow("trailing blank") << 151 << QStringLiteral("Camera %1 ");
    QTest::newRow("trailing blank record")
        << 142 << QStringLiteral("Start the detection manually ");
    QTest::newRow("double blank") << 110 << QStringLiteral("%1  Cycle %2S");
    QTest::newRow("wide gap") << 316 << QStringLiteral("NG %1 / Total %2      FPS-%3");
    QTest::newRow("inner quotes")
        << 68
        << QStringLiteral(
               "If you want to delete the first template, \r\n please click \"Resample\"!");
    QTest::newRow("inner quotes OK") << 296 << QStringLiteral("Please click on \"OK\" to exit!");
    QTest::newRow("CR LF")
        << 1
        << QStringLiteral(
               "Regional parameter file error, \r\n please restore the Parameter Group \r\n or contact the supplier!");
    QTest::newRow("CR LF no blank")
        << 113 << QStringLiteral("Be sure to ignore the current alarm \r\npoint?");
    QTest::newRow("LF alone") << 458 << QStringLiteral("calibrate \n touch screen");
    QTest::newRow("full-width exclamation")
        << 512 << QString::fromUtf8("No choice was made for \r\n the last detection！");
    QTest::newRow("full-width comma")
        << 86 << QString::fromUtf8("，Changing the maximum gradation from %1 to %2");
    QTest::newRow("curly quote") << 345 << QString::fromUtf8("delay” setting");
    QTest::newRow("arrow") << 212 << QString::fromUtf8("Live↔Temp");
    QTest::newRow("apostrophes") << 190
                                 << QStringLiteral("Thimble pulse when NG in prod, don't' alarm");
    QTest::newRow("confirm") << 121 << QStringLiteral("Confirm");
    QTest::newRow("first") << 0 << QStringLiteral("Camera parameter file error!");
    QTest::newRow("camera disconnect") << 514 << QStringLiteral("camera disconnect");
    QTest::newRow("silent IO board")
        << 515 << QStringLiteral("IO board not responding, \r\n please check the connection!");
    QTest::newRow("last")
        << 516
        << QStringLiteral("The counter file is damaged and kept as %1; the counters start at 0");
  }
  void englishWording() {
    QFETCH(int, entry);
    QFETCH(QString, text);
    // Compared character by character without trimming, and markers such as %1 stay unreplaced.
    QCOMPARE(LanStr(entry, 1), text);
  }

  // The Chinese texts that other parts of the system rely on.
  void fixedChinese_data() {
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");
    const auto row = [](int entry, const char* zh, const char* en) {
      QTest::addRow("%d", entry) << entry << QString::fromUtf8(zh) << QString::fromUtf8(en);
    };
    row(42, "完成设定", "Return");
    row(131, "成品手动抓拍", "Trigger 1");
    row(132, "模腔手动抓拍", "Trigger 2");
    row(150, "程序启动，相机数%1", "The system is ready, there is %1 cameras");
    row(154, "高级用户", "Advanced");
    row(155, "初级用户", "Primary");
    row(156, "未登录", "Unlogged");
    row(275, "警报初始状态", "Output 3 initial state");
    // Each slot names the other language, so the Chinese slot holds "English" and the English slot
    // "中文".
    row(317, "English", "中文");
    row(318, "是否切换成英文并重启？", "Switch to English then restart?");
    row(319, "切换成英文并重启", "Switch to English then restart");
    row(368, "员工界面", "");
    row(369, "生技界面", "");
    row(515, "IO板无响应，\r\n请检查连接！",
        "IO board not responding, \r\n please check the connection!");
  }
  void fixedChinese() {
    QFETCH(int, entry);
    QFETCH(QString, chinese);
    QFETCH(QString, english);
    QCOMPARE(LanStr(entry, 0), chinese);
    QCOMPARE(LanStr(entry, 1), english);
  }

  // The literals reach the table as UTF-16 of the intended characters, not
  // as bytes of the source file.
  void chineseIsDecodedText() {
    QCOMPARE(LanStr(156, 0), QString::fromUtf16(u"\u672a\u767b\u5f55"));
    // Three characters take nine bytes in UTF-8, so bytes taken for characters would give 9.
    QCOMPARE(LanStr(156, 0).size(), 3);
  }

  // Texts composed by their users: the start-up record and the alarm record
  // (entry 151 per NG camera, last character removed, then entry 152).
  void composedRecords() {
    QCOMPARE(LanStr(150, 0).arg(2), QString::fromUtf8("程序启动，相机数2"));
    QCOMPARE(LanStr(150, 1).arg(2), QStringLiteral("The system is ready, there is 2 cameras"));
    for (int lan = 0; lan < 2; ++lan) {
      QString text;
      for (int camera = 1; camera <= 2; ++camera) text += LanStr(151, lan).arg(camera);
      // Drops the separator that entry 151 leaves after the last camera: "Camera 1 Camera 2 "
      // becomes "Camera 1 Camera 2", then "Alarm" follows directly.
      text.chop(1);
      text += LanStr(152, lan);
      QCOMPARE(text, lan == 1 ? QStringLiteral("Camera 1 Camera 2Alarm")
                              : QString::fromUtf8("1号相机、2号相机 报警"));
    }
  }
};

QTEST_GUILESS_MAIN(TestLanStr)
#include "tst_lanstr.moc"
