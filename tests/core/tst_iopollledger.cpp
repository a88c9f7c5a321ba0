/*
 * Plays scripted sequences of words, polls and reports against the ledger, then compares its
 * verdicts and the number of polls still waiting. The driver keeps the word in force and passes it
 * to pollSent and answered, while setOutputsSent just marks the moment of a frame, so the order of
 * the calls is what separates polls before a change from those after it. An echo that an older
 * waiting poll explains is no reason to send the word again.
 */
#include <QStringList>
#include <QTest>

#include "core/iopollledger.h"

namespace {

// steps repeated n times.
QStringList Times(int n, const QStringList& steps) {
  QStringList out;
  for (int i = 0; i < n; ++i) out << steps;
  return out;
}

}  // namespace

// Which echoes of the board's reports make the word in force go out again.
class TestIoPollLedger : public QObject {
  Q_OBJECT
 private slots:
  // Steps: "word N" (a set-outputs frame with N went out: N is the word last
  // sent from now on), "poll" (a poll went out), "report E" (a valid report
  // echoing E came in; its verdict, "ok" or "resend", is collected), "reset"
  // (the link was closed).
  void ledger_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("verdicts");
    QTest::addColumn<int>("waiting");
    // Rows built from n fill the ledger exactly or overfill it, whatever its capacity is.
    const int n = IoPollLedger::kMaxWaiting;
    QTest::newRow("nothing sent") << QStringList{} << QStringList{} << 0;
    // With no poll to match, the echo is compared with the word in force.
    QTest::newRow("no poll waiting, the word in force")
        << QStringList{"word 4", "report 4"} << QStringList{"ok"} << 0;
    QTest::newRow("no poll waiting, another word")
        << QStringList{"word 4", "report 5"} << QStringList{"resend"} << 0;
    QTest::newRow("the answer to a poll")
        << QStringList{"word 4", "poll", "report 4"} << QStringList{"ok"} << 0;
    // Polls of words 4 and 5 are waiting; echo 4 takes out the first and leaves the second.
    QTest::newRow("a poll after the change waits")
        << QStringList{"word 4", "poll", "word 5", "poll", "report 4"} << QStringList{"ok"} << 1;
    QTest::newRow("the old echo, then the new one")
        << QStringList{"word 4", "poll", "word 5", "poll", "report 4", "report 5"}
        << QStringList{"ok", "ok"} << 0;
    QTest::newRow("the old echo many polls late")
        << QStringList{"word 4", "poll", "word 5"} + Times(n - 1, {"poll"}) +
               QStringList{"report 4"}
        << QStringList{"ok"} << n - 1;
    // The first report 4 uses up the poll of word 4. The second can only answer the poll of word
    // 5, so the board still holds the old word.
    QTest::newRow("the old echo to a poll after the change: the frame was lost")
        << QStringList{"word 4", "poll", "word 5", "poll", "report 4", "report 4"}
        << QStringList{"ok", "resend"} << 0;
    QTest::newRow("a word no poll went out with, a poll after the last frame waiting")
        << QStringList{"word 4", "poll", "word 5", "poll", "report 7"} << QStringList{"resend"}
        << 1;
    // Both polls went out before the frame with word 5, so echo 7 cannot tell whether that frame
    // arrived. The report still uses up one poll.
    QTest::newRow("a word no poll went out with, only polls before the last frame waiting")
        << QStringList{"word 4", "poll", "poll", "word 5", "report 7"} << QStringList{"ok"} << 1;
    QTest::newRow("a word no poll went out with, answering a poll after the last frame")
        << QStringList{"word 4", "poll", "word 5", "poll", "report 4", "report 7"}
        << QStringList{"ok", "resend"} << 0;
    // The first report 7 leaves one poll from before the repeated frame. The second is charged to
    // that poll and passes, which avoids resending twice for one cause; the third answers a poll
    // sent after the frame and asks again.
    QTest::newRow("after a resend the answer to an older poll waits for the next")
        << QStringList{"word 4", "poll",     "poll", "report 7",
                       "word 4", "report 7", "poll", "report 7"}
        << QStringList{"resend", "ok", "resend"} << 0;
    // Echo 5 matches the third poll, which goes out together with the two before it.
    QTest::newRow("the new echo: the older polls were missed")
        << QStringList{"word 4", "poll", "poll", "word 5", "poll", "report 5"} << QStringList{"ok"}
        << 0;
    QTest::newRow("after the new echo the old one is no answer")
        << QStringList{"word 4", "poll", "poll", "word 5", "poll", "poll", "report 5", "report 4"}
        << QStringList{"ok", "resend"} << 0;
    QTest::newRow("a word back again answers its oldest poll")
        << QStringList{"word 4", "poll", "word 5", "poll", "word 4", "poll", "report 4"}
        << QStringList{"ok"} << 2;
    QTest::newRow("the middle word of three")
        << QStringList{"word 4", "poll", "word 5", "poll", "word 4", "poll", "report 5", "report 4"}
        << QStringList{"ok", "ok"} << 0;
    QTest::newRow("at most so many polls wait") << Times(n + 1, {"poll"}) << QStringList{} << n;
    // The n polls of word 5 push the poll of word 4 out of the full ledger, so its late echo
    // matches nothing.
    QTest::newRow("a poll unanswered while so many more went out is missed")
        << QStringList{"word 4", "poll", "word 5"} + Times(n, {"poll"}) + QStringList{"report 4"}
        << QStringList{"resend"} << n - 1;
    // Three polls go unanswered, then each new poll gets one report, so three would stay waiting
    // for good. The final resend shows the surplus was written off: otherwise leftover polls of
    // word 4 would still explain that echo.
    QTest::newRow("polls left waiting while the board answers others are missed")
        << QStringList{"word 4", "poll", "poll", "poll"} +
               Times(IoPollLedger::kSettlePolls, {"poll", "report 4"}) +
               QStringList{"word 5", "poll", "report 4", "poll", "report 4"}
        << Times(IoPollLedger::kSettlePolls + 1, {"ok"}) + QStringList{"resend"} << 1;
    // Here the backlog shrinks with each report, so the late echoes of 4 must still find their
    // polls.
    QTest::newRow("answers catching up are no missed polls")
        << QStringList{"word 4"} + Times(n - 1, {"poll"}) + QStringList{"word 5", "poll"} +
               Times(n - 1, {"report 4"}) + QStringList{"report 5", "poll"}
        << Times(n, {"ok"}) << 1;
    // One poll stays outstanding after each report, a steady lag that must not be written off: the
    // poll of word 4 is still needed to explain the echo after word 5.
    QTest::newRow("answers one poll late are no missed polls")
        << QStringList{"word 4", "poll"} +
               Times(IoPollLedger::kSettlePolls + 1, {"poll", "report 4"}) +
               QStringList{"word 5", "poll", "report 4", "report 5"}
        << Times(IoPollLedger::kSettlePolls + 3, {"ok"}) << 0;
    // No word was sent yet, so the first polls carry the driver's initial 0. The poll of word 5
    // displaces one of them, leaving n - 1 zeros and then the 5.
    QTest::newRow("the ring wraps") << Times(n + 3, {"poll"}) + QStringList{"word 5", "poll"} +
                                           Times(n - 1, {"report 0"}) + QStringList{"report 5"}
                                    << Times(n, {"ok"}) << 0;
    // Without the reset, the poll of word 4 would explain the echo and the verdict would be ok.
    QTest::newRow("reset") << QStringList{"word 4", "poll", "word 5", "reset", "report 4"}
                           << QStringList{"resend"} << 0;
  }
  void ledger() {
    QFETCH(QStringList, steps);
    IoPollLedger ledger;
    // Stays as it is on a reset step, so later reports are still judged against the last word
    // sent.
    int word = 0;
    QStringList verdicts;
    for (const QString& step : steps) {
      const QStringList part = step.split(QLatin1Char(' '));
      const QString& what = part[0];
      if (what == QLatin1String("word")) {
        word = part[1].toInt();
        ledger.setOutputsSent();
      } else if (what == QLatin1String("poll")) {
        ledger.pollSent(word);
      } else if (what == QLatin1String("report")) {
        const bool resend = ledger.answered(part[1].toInt(), word);
        verdicts << (resend ? QStringLiteral("resend") : QStringLiteral("ok"));
      } else if (what == QLatin1String("reset")) {
        ledger.reset();
      } else {
        // A misspelt step fails the row instead of being skipped.
        QFAIL(qPrintable(step));
      }
    }
    QTEST(verdicts, "verdicts");
    QTEST(ledger.waiting(), "waiting");
  }

  // The waiting polls keep their words, oldest first, across the ring's end.
  void wordsOfTheWaitingPolls() {
    IoPollLedger ledger;
    const int n = IoPollLedger::kMaxWaiting;
    // Words 0 to n + 4 go out and the first five are displaced, so position i holds word i + 5.
    for (int i = 0; i < n + 5; ++i) ledger.pollSent(i);
    QCOMPARE(ledger.waiting(), n);
    for (int i = 0; i < n; ++i) QCOMPARE(ledger.wordOf(i), i + 5);
    // Echo 7 matches the third poll, so three leave and word 8 becomes the oldest. The verdict is
    // ok although the word in force is given as 0.
    QVERIFY(!ledger.answered(7, 0));  // the polls of words 5 and 6 were missed
    QCOMPARE(ledger.waiting(), n - 3);
    QCOMPARE(ledger.wordOf(0), 8);
  }
};

QTEST_APPLESS_MAIN(TestIoPollLedger)
#include "tst_iopollledger.moc"
