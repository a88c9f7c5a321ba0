// Measures the platform link on loopback (127.0.0.1:8890; nothing else may
// listen there):
//  - the latency of one append (CNT_SendRecord) as a producer sees it,
//    median and 99th percentile, from the image-saving thread's side (a
//    thread of its own) while a connected client reads nothing, so the
//    sender is stuck in its waits and the queue runs full;
//  - frames per second to a client that acknowledges each frame at once.
// Usage: bench_link [appends] [frames]   (defaults 20000 and 2000)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <glog/logging.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "network/network.h"
#include "tests/support/linkfixture.h"
#include "tests/support/linktestclient.h"

namespace {

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const size_t k = std::min(v.size() - 1, static_cast<size_t>(p * double(v.size() - 1) + 0.5));
  return v[k];
}

// A client that connects and never reads: a plain socket with a small
// receive buffer.
int SilentClient() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(CNT_Net::kPort);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Runs the event loop as the monitor does (no polling sleeps) until cond
// holds; false after timeoutMs.
template <typename Cond>
bool RunUntil(Cond cond, int timeoutMs) {
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (cond()) loop.quit();
  });
  check.start(1);
  QElapsedTimer clock;
  clock.start();
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  loop.exec();
  return cond();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  FLAGS_minloglevel = google::GLOG_WARNING;  // the link's INFO lines would drown the figures
  google::InitGoogleLogging(argv[0]);
  const int appends = argc > 1 ? std::max(100, std::atoi(argv[1])) : 20000;
  const int frames = argc > 2 ? std::max(10, std::atoi(argv[2])) : 2000;
  const QString text = QStringLiteral("The system is ready, there is 2 cameras");
  {
    // Appends while the client reads nothing.
    LinkFixture f;
    if (!f.ok) {
      std::fprintf(stderr, "the link did not start (is port 8890 taken?)\n");
      return 1;
    }
    const int fd = SilentClient();
    if (fd < 0 || !RunUntil([&] { return f.net->hasClient(); }, 10000)) return 1;
    std::vector<double> us;
    us.reserve(size_t(appends));
    std::unique_ptr<QThread> producer(QThread::create([&] {
      for (int i = 0; i < appends; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f.net->CNT_SendRecord(QDateTime::currentDateTime(), QStringLiteral("-"), text);
        const auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        if (i % 64 == 0) QThread::usleep(50);  // the event loop writes meanwhile
      }
    }));
    producer->start();
    RunUntil([&] { return producer->isFinished(); }, 600000);
    std::printf(
        "append while the client reads nothing: %d appends, median %.2f us, p99 %.2f us, "
        "max %.1f us; %d kept, %d dropped\n",
        appends, Percentile(us, 0.5), Percentile(us, 0.99), *std::max_element(us.begin(), us.end()),
        int(f.net->queuedMessages().size()), f.net->droppedMessages());
    ::close(fd);
  }

  // Frames to a client that acknowledges at once, on a fresh link.
  LinkFixture g;
  if (!g.ok) return 1;
  LinkTestClient client;
  client.setWriteGap(0);
  if (!client.connectToServer() || !RunUntil([&] { return g.net->isHeartOk.load(); }, 10000))
    return 1;
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < frames; ++i)
    g.net->CNT_SendRecord(QDateTime::currentDateTime(), QStringLiteral("-"), text);
  if (!RunUntil([&] { return client.frames().size() >= frames; }, 120000)) return 1;
  const double seconds = double(clock.nsecsElapsed()) / 1e9;
  std::printf("acknowledging client: %d frames in %.2f s, %.0f frames/s\n", frames, seconds,
              frames / seconds);
  return 0;
}
