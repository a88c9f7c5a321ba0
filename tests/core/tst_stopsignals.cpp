#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <csignal>

#include "core/stopsignals.h"

// SIGTERM and SIGINT reach the GUI thread through the self-pipe: before
// armQuit (the start-up) a stop is only recorded and armQuit reports it, so
// the event loop is not entered; once armed it ends the running event loop
// with exit code 0.
class TestStopSignals : public QObject {
  Q_OBJECT
 private slots:
  void stopEndsTheLoopOrIsReportedAtArming_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("duringStartUp");
    QTest::newRow("SIGTERM in the event loop") << int(SIGTERM) << false;
    QTest::newRow("SIGINT in the event loop") << int(SIGINT) << false;
    QTest::newRow("SIGTERM during the start-up") << int(SIGTERM) << true;
    QTest::newRow("SIGINT during the start-up") << int(SIGINT) << true;
  }
  void stopEndsTheLoopOrIsReportedAtArming() {
    QFETCH(int, signal);
    QFETCH(bool, duringStartUp);
    StopSignals stop;
    QVERIFY(stop.isValid());
    QSignalSpy spy(&stop, &StopSignals::stopRequested);
    QCOMPARE(stop.requested(), 0);
    if (duringStartUp) {
      QCOMPARE(std::raise(signal), 0);
      QVERIFY(stop.armQuit());
    } else {
      QVERIFY(!stop.armQuit());
      QTimer::singleShot(0, [signal] { std::raise(signal); });
      // A loop that the signal did not end fails here, not by the test's time-out.
      QTimer failSafe;
      failSafe.setSingleShot(true);
      connect(&failSafe, &QTimer::timeout, [] { QCoreApplication::exit(1); });
      failSafe.start(30000);
      QCOMPARE(QCoreApplication::exec(), 0);
    }
    QCOMPARE(stop.requested(), signal);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().value(0).toInt(), signal);
  }
};

QTEST_GUILESS_MAIN(TestStopSignals)
#include "tst_stopsignals.moc"
