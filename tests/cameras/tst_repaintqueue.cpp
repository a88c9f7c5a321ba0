#include <QTest>

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "cameras/repaintqueue.h"

// The views' repaint queue paints the widgets given to it one at a time:
// each exactly once, in the order given, with an event posted while one of
// them paints handled before the next paints, and a widget destroyed while
// it waits left out without holding up the ones after it.
namespace {

// Notes each paint in the shared log (its index), and, at its first paint,
// runs onPaint.
class CountingWidget : public QWidget {
 public:
  CountingWidget(QWidget* parent, int index, std::vector<int>* log)
      : QWidget(parent), index_(index), log_(log) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  std::function<void()> onPaint;

 protected:
  void paintEvent(QPaintEvent*) override {
    log_->push_back(index_);
    if (onPaint) std::exchange(onPaint, nullptr)();
  }

 private:
  int index_;
  std::vector<int>* log_;
};

}  // namespace

class TestRepaintQueue : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void paintsOneWidgetAtATime_data();
  void paintsOneWidgetAtATime();

 private:
  std::unique_ptr<QWidget> window_;
  std::vector<CountingWidget*> widgets_;
  std::vector<int> log_;
};

void TestRepaintQueue::init() {
  log_.clear();
  widgets_.clear();
  window_ = std::make_unique<QWidget>();
  window_->resize(400, 100);
  for (int i = 0; i < 4; ++i) {
    widgets_.push_back(new CountingWidget(window_.get(), i, &log_));
    widgets_.back()->setGeometry(100 * i, 0, 100, 100);
  }
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  QTRY_COMPARE(int(log_.size()), 4);  // the first paint of the window
  QTest::qWait(50);
  log_.clear();
}

void TestRepaintQueue::paintsOneWidgetAtATime_data() {
  QTest::addColumn<int>("destroyed");  // widget destroyed while it waits, -1 none
  QTest::newRow("all") << -1;
  QTest::newRow("second destroyed") << 1;
  QTest::newRow("last destroyed") << 3;
}

void TestRepaintQueue::paintsOneWidgetAtATime() {
  QFETCH(int, destroyed);
  RepaintQueue& queue = RepaintQueue::Views();
  // An event of normal priority posted while the first widget paints (as an
  // input change's cycle pass is): noted in the log as -1.
  widgets_[0]->onPaint = [&] {
    QMetaObject::invokeMethod(
        window_.get(), [&] { log_.push_back(-1); }, Qt::QueuedConnection);
  };
  for (CountingWidget* w : widgets_) queue.Request(w);
  QCOMPARE(queue.waiting(), int(widgets_.size()) - 1);  // the first is passed on at once
  for (std::size_t i = 1; i < widgets_.size(); ++i)
    queue.Request(widgets_[i]);  // waiting: nothing more
  QCOMPARE(queue.waiting(), int(widgets_.size()) - 1);
  std::vector<int> expected{0, -1};
  for (int i = 1; i < int(widgets_.size()); ++i) {
    if (i == destroyed) continue;
    expected.push_back(i);
  }
  if (destroyed >= 0) delete widgets_[std::size_t(destroyed)];
  QTRY_COMPARE(queue.waiting(), 0);
  QTest::qWait(50);
  QCOMPARE(log_, expected);
  // The queue is idle again: the next request is passed on at once.
  log_.clear();
  queue.Request(widgets_[0]);
  QCOMPARE(queue.waiting(), 0);
  QTRY_COMPARE(log_, std::vector<int>{0});
}

QTEST_MAIN(TestRepaintQueue)
#include "tst_repaintqueue.moc"
