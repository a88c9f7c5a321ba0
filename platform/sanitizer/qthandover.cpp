// Linked into every executable of the ThreadSanitizer build only
// (MOULD_SANITIZE=thread, top-level CMakeLists.txt). Qt is not built with
// ThreadSanitizer, and three of its hand-overs between threads go through
// locks inside Qt that ThreadSanitizer cannot see:
//
//  - Posted events. A queued call, a queued signal or a posted event is put
//    in the receiving thread's event queue under Qt's queue lock, and the
//    receiving thread takes it out under the same lock. Here a thread
//    releases a hand-over point just before it queues anything (queued or
//    not: the entry points cannot tell), and every thread acquires it
//    before each event it delivers (Qt's event-notify callback). That is
//    the order the queue lock gives: what a thread wrote before it queued a
//    call is visible to the thread that runs it.
//  - The end of a thread. QThread::wait() learns that the thread finished
//    under a lock inside Qt. Here each thread releases its own hand-over
//    point when it emits finished() (a direct connection made at start()),
//    and wait() acquires it when it returns true, start() before it starts
//    the thread again. An invoked call's slot object is released by the
//    thread that ran it and acquired by the one that destroys it.
//  - Qt Gui's pooled painting threads. Large fills and scalings are split
//    over a pool of Qt's own, waited for on a semaphore inside Qt. Here the
//    pool's jobs run on the calling (painting) thread instead, so painting
//    stays on one thread and its memory is not reported as shared.
//
// The monitor's own threads and locks are unchanged; only entry points Qt
// exports are wrapped, each calls the real one (looked up with RTLD_NEXT).
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <QVariant>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

char gHandOver;  // the address ThreadSanitizer orders the hand-overs on

template <typename Fn>
Fn Real(const char* mangled) {
  void* fn = dlsym(RTLD_NEXT, mangled);
  if (!fn) {
    std::fprintf(stderr, "qthandover: %s not found in Qt\n", mangled);
    std::abort();
  }
  return reinterpret_cast<Fn>(fn);
}

void Queueing() { __tsan_release(&gHandOver); }

// Wraps the slot object of an invoked call: the thread that ran it releases
// it after the call, and the one that destroys it (the caller of a
// blocking call, after Qt's semaphore) acquires it first.
class OrderedSlot : public QtPrivate::QSlotObjectBase {
 public:
  explicit OrderedSlot(QtPrivate::QSlotObjectBase* inner) : QSlotObjectBase(&Impl), inner_(inner) {}

 private:
  static void Impl(int which, QSlotObjectBase* base, QObject* receiver, void** args, bool* ret) {
    auto* self = static_cast<OrderedSlot*>(base);
    switch (which) {
      case Call:
        self->inner_->call(receiver, args);
        __tsan_release(self);
        break;
      case Destroy:
        __tsan_acquire(self);
        self->inner_->destroyIfLastRef();
        delete self;
        break;
      case Compare:
        if (ret) *ret = self->inner_->compare(args);
        break;
      default: break;
    }
  }

  QtPrivate::QSlotObjectBase* inner_;
};

// Qt's callback before every event it delivers; false: deliver as usual.
bool Delivering(void**) {
  __tsan_acquire(&gHandOver);
  return false;
}

[[maybe_unused]] const bool kRegistered =
    QInternal::registerCallback(QInternal::EventNotifyCallback, Delivering);

}  // namespace

void QMetaObject::activate(QObject* sender, const QMetaObject* m, int localSignalIndex,
                           void** argv) {
  static const auto real = Real<void (*)(QObject*, const QMetaObject*, int, void**)>(
      "_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
  Queueing();
  real(sender, m, localSignalIndex, argv);
}

void QMetaObject::activate(QObject* sender, int signalIndex, void** argv) {
  static const auto real =
      Real<void (*)(QObject*, int, void**)>("_ZN11QMetaObject8activateEP7QObjectiPPv");
  Queueing();
  real(sender, signalIndex, argv);
}

void QMetaObject::activate(QObject* sender, int signalOffset, int localSignalIndex, void** argv) {
  static const auto real =
      Real<void (*)(QObject*, int, int, void**)>("_ZN11QMetaObject8activateEP7QObjectiiPPv");
  Queueing();
  real(sender, signalOffset, localSignalIndex, argv);
}

bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot,
                                   Qt::ConnectionType type, void* ret) {
  static const auto real =
      Real<bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*)>(
          "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14"
          "ConnectionTypeEPv");
  QtPrivate::QSlotObjectBase* ordered = slot ? new OrderedSlot(slot) : slot;
  Queueing();
  return real(object, ordered, type, ret);
}

void QCoreApplication::postEvent(QObject* receiver, QEvent* event, int priority) {
  static const auto real =
      Real<void (*)(QObject*, QEvent*, int)>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
  Queueing();
  real(receiver, event, priority);
}

void QObject::deleteLater() {
  static const auto real = Real<void (*)(QObject*)>("_ZN7QObject11deleteLaterEv");
  Queueing();
  real(this);
}

void QThreadPool::start(std::function<void()> functionToRun, int) { functionToRun(); }

void QThread::start(Priority priority) {
  static const auto real = Real<void (*)(QThread*, Priority)>("_ZN7QThread5startENS_8PriorityE");
  // Once per thread object: a thread started again keeps its connection.
  if (!property("qthandoverEnd").toBool()) {
    setProperty("qthandoverEnd", true);
    QObject::connect(
        this, &QThread::finished, this, [this] { __tsan_release(this); }, Qt::DirectConnection);
  }
  __tsan_acquire(this);  // a thread started again: after its previous run
  real(this, priority);
}

bool QThread::wait(QDeadlineTimer deadline) {
  static const auto real =
      Real<bool (*)(QThread*, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
  const bool ended = real(this, deadline);
  if (ended) __tsan_acquire(this);
  return ended;
}
