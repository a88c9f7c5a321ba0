#include <QStringList>
#include <QTest>

#include "core/iopollledger.h"

// The count of the board's coming reports that answer polls sent before the
// last set-outputs frame.
class TestIoPollLedger : public QObject {
  Q_OBJECT
 private slots:
  // Steps: "poll" (a poll went out), "set" (a set-outputs frame went out),
  // "answer N" (N valid reports came in), "reset" (the link was closed).
  void ledger_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("old");
    QTest::addColumn<int>("unanswered");
    QTest::newRow("nothing sent") << QStringList{} << 0 << 0;
    QTest::newRow("a poll before the frame") << QStringList{"poll", "set"} << 1 << 1;
    QTest::newRow("a poll after the frame") << QStringList{"set", "poll"} << 0 << 1;
    QTest::newRow("answers take the oldest polls first")
        << QStringList{"poll", "poll", "set", "answer 1"} << 1 << 1;
    QTest::newRow("every old one answered")
        << QStringList{"poll", "set", "poll", "answer 1"} << 0 << 1;
    QTest::newRow("more answers than polls") << QStringList{"poll", "set", "answer 3"} << 0 << 0;
    QTest::newRow("a second frame makes every poll out old")
        << QStringList{"poll", "set", "poll", "set"} << 2 << 2;
    QTest::newRow("a poll unanswered while two more go out is missed")
        << QStringList{"poll", "poll", "poll", "set"} << 2 << 2;
    QTest::newRow("the missed ones are the old ones")
        << QStringList{"poll", "set", "poll", "poll"} << 0 << 2;
    QTest::newRow("reset") << QStringList{"poll", "set", "reset"} << 0 << 0;
    QTest::newRow("no answer taken back") << QStringList{"answer -2", "poll", "set"} << 1 << 1;
  }
  void ledger() {
    QFETCH(QStringList, steps);
    IoPollLedger ledger;
    for (const QString& step : steps) {
      const QStringList part = step.split(QLatin1Char(' '));
      if (part[0] == QLatin1String("poll")) ledger.pollSent();
      else if (part[0] == QLatin1String("set")) ledger.setOutputsSent();
      else if (part[0] == QLatin1String("answer")) ledger.answered(part[1].toInt());
      else if (part[0] == QLatin1String("reset")) ledger.reset();
      else QFAIL(qPrintable(step));
    }
    QTEST(ledger.oldAnswersAhead(), "old");
    QTEST(ledger.unanswered(), "unanswered");
  }
};

QTEST_APPLESS_MAIN(TestIoPollLedger)
#include "tst_iopollledger.moc"
