#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QTest>
#include <QThread>

#include <atomic>

#include "network/cntthread.h"
#include "network/sendqueue.h"

namespace {

QByteArray Msg(int i, int size = 4) { return QByteArray::number(i).rightJustified(size, '.'); }

// The GUI side of a sender: records each write asked for and reports it at
// once; acknowledges it when ackEach is set.
struct Side {
  QMutex mutex;
  QList<QByteArray> written;
  QList<qint64> at;
  std::atomic<bool> heart{true};
  std::atomic<bool> ackEach{true};
  CNT_Thread* sender = nullptr;
  QElapsedTimer clock;

  Side() { clock.start(); }
  CNT_Thread::Writer writer() {
    return [this](quint64, quint64 ticket, const QByteArray& bytes) {
      {
        QMutexLocker lock(&mutex);
        written << bytes;
        at << clock.elapsed();
      }
      if (sender->claimWrite(ticket)) sender->written(ticket, true);
      if (ackEach) sender->acknowledge();  // before the sender begins to wait
    };
  }
  QList<QByteArray> writes() {
    QMutexLocker lock(&mutex);
    return written;
  }
};

}  // namespace

// The send queue's bounds and the sender thread's turns, with the test as
// the GUI side that carries out the writes.
class TestSendQueue : public QObject {
  Q_OBJECT
 private slots:
  void bounds_data() {
    QTest::addColumn<int>("maxMessages");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<bool>("headInFlight");
    QTest::addColumn<QList<int>>("sizes");  // bytes of messages 0, 1, 2 ... appended in order
    QTest::addColumn<QList<int>>("kept");   // the messages left, oldest first
    QTest::addColumn<int>("dropped");
    QTest::newRow("within") << 3 << 100 << false << QList<int>{4, 4, 4} << QList<int>{0, 1, 2} << 0;
    QTest::newRow("count") << 3 << 100 << false << QList<int>{4, 4, 4, 4, 4} << QList<int>{2, 3, 4}
                           << 2;
    QTest::newRow("bytes") << 10 << 10 << false << QList<int>{4, 4, 4} << QList<int>{1, 2} << 1;
    QTest::newRow("big newest stays")
        << 10 << 10 << false << QList<int>{4, 4, 20} << QList<int>{2} << 2;
    QTest::newRow("head in flight stays")
        << 3 << 100 << true << QList<int>{4, 4, 4, 4, 4} << QList<int>{0, 3, 4} << 2;
    QTest::newRow("in flight and big newest")
        << 10 << 10 << true << QList<int>{4, 4, 20} << QList<int>{0, 2} << 1;
  }
  void bounds() {
    QFETCH(int, maxMessages);
    QFETCH(int, maxBytes);
    QFETCH(bool, headInFlight);
    QFETCH(QList<int>, sizes);
    QFETCH(QList<int>, kept);
    QFETCH(int, dropped);
    SendQueue q(maxMessages, maxBytes);
    int n = 0;
    for (int i = 0; i < sizes.size(); ++i) {
      n += q.append(Msg(i, sizes[i]));
      if (i == 0) q.setHeadInFlight(headInFlight);
    }
    QList<QByteArray> expected;
    qint64 bytes = 0;
    for (int i : kept) {
      expected << Msg(i, sizes[i]);
      bytes += sizes[i];
    }
    QCOMPARE(q.messages(), expected);
    QCOMPARE(q.bytes(), bytes);
    QCOMPARE(n, dropped);
    q.removeHead();
    QVERIFY(!q.headInFlight());
    QCOMPARE(q.size(), kept.size() - 1);
  }

  // Producers on two threads append while the sender turns as fast as the
  // acknowledgements come: every message is written exactly once, each
  // producer's in its order, with no wake-up but the appends themselves.
  void noMessageWaitsForAnother() {
    Side side;
    CNT_Thread sender(side.writer(), [&side] { return side.heart.load(); });
    side.sender = &sender;
    sender.setConnection(1);
    sender.start();
    constexpr int kEach = 1500;
    auto produce = [&sender](char tag) {
      for (int i = 0; i < kEach; ++i) {
        sender.append(tag + QByteArray::number(i));
        if (i % 7 == 0) QThread::yieldCurrentThread();
      }
    };
    std::unique_ptr<QThread> a(QThread::create(produce, 'a'));
    std::unique_ptr<QThread> b(QThread::create(produce, 'b'));
    a->start();
    b->start();
    QVERIFY(a->wait(30000) && b->wait(30000));
    QTRY_COMPARE_WITH_TIMEOUT(side.writes().size(), 2 * kEach, 30000);
    QList<int> next{0, 0};
    for (const QByteArray& w : side.writes()) {
      const int p = w.at(0) == 'a' ? 0 : 1;
      QCOMPARE(w.mid(1).toInt(), next[p]++);
    }
    QVERIFY(sender.queued().isEmpty());
  }

  // An acknowledgement that comes before the sender begins its wait still
  // ends that wait: the next message follows without the 5 s.
  void earlyAcknowledgementEndsTheWait() {
    Side side;
    CNT_Thread sender(side.writer(), [] { return true; });
    side.sender = &sender;
    sender.setConnection(1);
    sender.start();
    sender.append("first");
    sender.append("second");
    QTRY_COMPARE_WITH_TIMEOUT(side.writes().size(), 2, 10000);
    QVERIFY2(side.at[1] - side.at[0] < 4000, "the second message waited for the 5 s");
  }

  // Without acknowledgements: each message twice, then the next; with the
  // heartbeat lost the sender sleeps and only an append wakes it, with
  // fresh tries.
  void unacknowledgedTwiceThenDropped() {
    Side side;
    side.ackEach = false;
    CNT_Thread sender(side.writer(), [&side] { return side.heart.load(); });
    side.sender = &sender;
    sender.setConnection(1);
    sender.start();
    sender.append("m1");
    QTRY_COMPARE_WITH_TIMEOUT(side.writes().size(), 2, 20000);
    QCOMPARE(side.writes(), (QList<QByteArray>{"m1", "m1"}));
    QVERIFY(side.at[1] - side.at[0] >= CNT_Thread::kAckWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(sender.queued().isEmpty(), 20000);
    side.heart = false;
    sender.append("m2");
    QTest::qWait(300);
    QCOMPARE(side.writes().size(), 2);  // asleep: no heartbeat
    side.heart = true;
    QTest::qWait(300);
    QCOMPARE(side.writes().size(), 2);  // the heartbeat alone does not wake it
    side.ackEach = true;
    sender.append("m3");
    QTRY_COMPARE_WITH_TIMEOUT(side.writes().size(), 4, 10000);
    QCOMPARE(side.writes().mid(2), (QList<QByteArray>{"m2", "m3"}));
  }

  // A write the GUI side never reports ends its wait after 5000 ms and is
  // not carried out later; an acknowledgement on an empty queue removes
  // nothing.
  void unreportedWriteIsNotCarriedOutLater() {
    std::atomic<quint64> lastTicket{0};
    std::atomic<int> asked{0};
    CNT_Thread sender(
        [&](quint64, quint64 ticket, const QByteArray&) {
          lastTicket = ticket;
          ++asked;
        },
        [] { return true; });
    sender.acknowledge();
    QCOMPARE(sender.sendTries(), 0);
    sender.setConnection(1);
    sender.start();
    sender.append("m");
    QTRY_COMPARE_WITH_TIMEOUT(asked.load(), 1, 10000);
    const quint64 first = lastTicket;
    QVERIFY(sender.claimWrite(first));
    QTRY_VERIFY_WITH_TIMEOUT(!sender.claimWrite(first), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(asked.load(), 2, 20000);
    QCOMPARE(sender.queued(), QList<QByteArray>{"m"});
  }
};

QTEST_GUILESS_MAIN(TestSendQueue)
#include "tst_sendqueue.moc"
