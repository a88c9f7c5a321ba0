// Measures the inspection cycle of the main window running in process, with
// the IO board emulated on a pseudo-terminal and simulated grey cameras of
// 1280 x 960 (working image 1120 x 840):
//  - the latency from an input-0 edge written to the terminal to the
//    set-outputs frame that forbids clamping (the cycle start's interlock),
//    median, 99th percentile and maximum; the edge is written at a random
//    phase of the board's 5 ms poll and the cycle's 3 ms pass;
//  - the time of one detection run (MoJuWizard::RunAlgorithm) per camera:
//    10 areas of 150 x 150 pixels, 5 defect and 5 black-point areas;
//  - idle between triggers, with the window shown on a 1920 x 1080 screen of
//    the offscreen platform and the cameras at the demo's 10 frames/s: the
//    CPU time of the GUI thread (getrusage RUSAGE_THREAD on that thread) as
//    a share of one core, the passes of the 3 ms cycle per second, the
//    paints per view and second, and the peak resident memory (VmHWM);
//  - a plain start without camera on the factory data (the no-camera
//    question answered yes), the window shown for 5 s: peak resident memory.
// Each camera count (latency: 1 and 4; idle: 2 and 8) and the plain start
// run in a child process of their own (one start-up of the monitor each).
// Usage: bench_cycle [samples] [--idle-seconds s]
//   (default 200 edges, 100 runs per camera, 10 s idle)
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/mojuwizard.h"
#include "cameras/cammerwidget.h"
#include "core/controlport.h"
#include "core/globals.h"
#include "core/wizardpara.h"
#include "tests/mainwindow/cyclerig.h"

namespace {

const QSize kSensor(1280, 960);
const QSize kWork(1120, 840);
constexpr int kDoorClosed = 1 << IoInput::Safety;
constexpr int kMouldDelay = 1;  // 100 ms
constexpr int kRunsPerCamera = 100;
constexpr int kDemoFps = 10;  // demo/cameras.json

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t k =
      std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[k];
}

void Report(const char* what, const std::vector<double>& ms) {
  std::printf("  %-44s median %7.2f ms   p99 %7.2f ms   max %7.2f ms   (n = %zu)\n", what,
              Percentile(ms, 0.5), Percentile(ms, 0.99),
              ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()), ms.size());
}

QList<CycleRig::Roi> Areas(int cameras) {
  QList<CycleRig::Roi> rois;
  for (int c = 0; c < cameras; ++c) {
    for (int i = 0; i < 10; ++i) {
      CycleRig::Roi roi;
      roi.camera = c;
      roi.detection = 1;
      roi.box = QRect(40 + (i % 5) * 210, 80 + (i / 5) * 400, 150, 150);
      roi.func = i < 5 ? 0 : 4;  // Defect, BlackPoints
      rois << roi;
    }
  }
  return rois;
}

// The monitor in Standard mode with mould detection only (delay 100 ms),
// template 0 of both detections of every camera the good picture and the
// benchmark's areas; null (with a message) when it did not start.
MoJuWizard* StartMonitor(CycleRig* rig, int cameras) {
  for (int c = 1; c <= cameras; ++c)
    for (int d = 1; d <= 2; ++d)
      rig->writePicture(QStringLiteral("cammer%1%2/template0.bmp").arg(c).arg(d), {}, kWork);
  MoJuWizard* win = rig->start(
      cameras,
      [](WizardPara& p) {
        p.machineMode = Standard;
        p.enableProductDetect = 0;
        p.trigInDelay[1] = kMouldDelay;
        p.enableScreenAlert = 0;
      },
      Areas(cameras));
  if (win && numCamera == cameras) return win;
  std::fprintf(stderr, "bench_cycle: the monitor did not start with %d camera(s)\n", cameras);
  return nullptr;
}

int RunChild(int argc, char** argv, int cameras, int samples) {
  qputenv("MOULD_HOST_ACTIONS", "recorded");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  auto* rig = new CycleRig(kSensor, kWork);  // never freed, like the monitor's own objects
  MoJuWizard* win = StartMonitor(rig, cameras);
  if (!win) return 1;

  // Edges from a driver thread while the GUI thread runs the event loop.
  std::vector<double> latency;
  std::atomic<bool> failed{false};
  rig->setInputs(kDoorClosed);
  // True once the cycle has read the input word `word` (asked on the GUI
  // thread, between its passes); false after 5 s.
  const auto cycleReads = [&](int word) {
    for (int waited = 0; waited < 5000; ++waited) {
      int seen = -1;
      QMetaObject::invokeMethod(
          qApp, [] { return gpControlIO->inBits; }, Qt::BlockingQueuedConnection, &seen);
      if (seen == word) return true;
      QThread::msleep(1);
    }
    return false;
  };
  std::thread driver([&] {
    IoBoardEmulator& board = rig->board;
    std::mt19937 random(42);
    std::uniform_int_distribution<int> phase(0, 7000);
    board.waitForPolls(20, 5000);
    QThread::msleep(200);
    for (int i = 0; i < samples && !failed; ++i) {
      QThread::usleep(phase(random));
      const qint64 t0 = rig->raise(IoInput::Open);
      if (!board.waitForSetOutputs(ClampOn, 5000)) {
        failed = true;
        break;
      }
      for (const IoBoardEmulator::Frame& f : board.framesReceived()) {
        if (f.command != IoBoardEmulator::kSetOutputs || f.ns < t0 || !ClampOn(f.value)) continue;
        latency.push_back(double(f.ns - t0) / 1e6);
        break;
      }
      // The mould detection releases; the mould closes.
      if (!board.waitForSetOutputs([](int w) { return !ClampOn(w); }, 10000)) {
        failed = true;
        break;
      }
      // The cycle must have read the low level, or the next rise is no edge
      // (with four cameras a pass after the release can take long).
      rig->lower(IoInput::Open);
      if (!cycleReads(kDoorClosed)) {
        failed = true;
        break;
      }
      board.clearFrames();
    }
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  app.exec();
  driver.join();
  if (failed) {
    std::fprintf(stderr, "bench_cycle: an expected interlock frame did not arrive\n");
    return 1;
  }

  // Detection runs on the GUI thread, every camera in turn (as TimerUp runs
  // them), on the frame taken last: it counts as just taken, since the
  // cycle judges no frame older than a second.
  std::vector<double> runs;
  QElapsedTimer timer;
  for (int k = 0; k < kRunsPerCamera; ++k) {
    for (int c = 0; c < cameras; ++c) {
      win->frameTakenMs[c] = MoJuWizard::MonotonicMs();
      timer.start();
      win->RunAlgorithm(c, 1);
      runs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
  }
  int ok = 0;
  for (int c = 0; c < cameras; ++c) ok += win->pCammer[c]->isCamOK ? 1 : 0;
  std::printf("%d camera(s), %d x %d working image, %d of them OK on the good part:\n", cameras,
              gImageW, gImageH, ok);
  Report("input edge -> clamp interlock frame", latency);
  Report("detection run per camera (10 areas)", runs);
  return 0;  // the window's threads end with the application object
}

// CPU seconds the calling thread has used.
double ThreadCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Peak resident memory of this process (VmHWM), MB.
double PeakResidentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0.0;
}

void UseLargeScreen() {
  qputenv("MOULD_HOST_ACTIONS", "recorded");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM",
            "offscreen:configfile=" MM_SOURCE_DIR "/tests/support/screens/large.json");
}

void Spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

int RunPlainStartChild(int argc, char** argv) {
  UseLargeScreen();
  QApplication app(argc, argv);
  auto* fixture = new StartupFixture;  // never freed, like the monitor's own objects
  MoJuWizard* win = fixture->start(1);
  if (!win) {
    std::fprintf(stderr, "bench_cycle: the monitor did not start without camera\n");
    return 1;
  }
  win->showMaximized();
  Spin(5000);
  std::printf("plain start without camera (factory data, %d views of %d x %d%s), shown 5 s:\n",
              numCamera, gImageW, gImageH, gisColor ? " colour" : " grey");
  std::printf("  peak resident %6.1f MB\n", PeakResidentMb());
  return 0;
}

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

int RunIdleChild(int argc, char** argv, int cameras, int seconds) {
  UseLargeScreen();
  QApplication app(argc, argv);
  auto* rig = new CycleRig(kSensor, kWork);  // never freed, like the monitor's own objects
  rig->cameraFps = kDemoFps;
  MoJuWizard* win = StartMonitor(rig, cameras);
  if (!win) return 1;
  win->showMaximized();  // as main does: the views are painted
  rig->setInputs(kDoorClosed);
  Spin(2000);  // start-up settles, the first frames arrive

  int passes = 0;
  QObject::connect(win->pRunTimer, &QTimer::timeout, [&passes] { ++passes; });
  PaintCounter painted;
  for (int c = 0; c < cameras; ++c) win->pCammer[c]->installEventFilter(&painted);
  int framesBefore = 0;
  for (int c = 0; c < cameras; ++c) framesBefore += win->frameCount[c];
  const double cpu0 = ThreadCpuSeconds();
  QElapsedTimer wall;
  wall.start();
  Spin(seconds * 1000);
  const double cpu = ThreadCpuSeconds() - cpu0;
  const double elapsed = double(wall.nsecsElapsed()) / 1e9;
  int frames = -framesBefore;
  for (int c = 0; c < cameras; ++c) frames += win->frameCount[c];
  std::printf("%d camera(s) idle at %d frames/s, %d x %d working image, window %d x %d, %.1f s:\n",
              cameras, kDemoFps, gImageW, gImageH, win->width(), win->height(), elapsed);
  std::printf(
      "  GUI thread CPU %5.1f %% of one core   passes %5.0f /s   frames taken %5.1f /s per camera"
      "   paints %5.1f /s per view\n",
      100.0 * cpu / elapsed, passes / elapsed, frames / elapsed / cameras,
      painted.paints / elapsed / cameras);
  std::printf("  peak resident %6.1f MB\n", PeakResidentMb());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int samples = 200;
  int cameras = 0;
  int idleCameras = 0;
  int idleSeconds = 10;
  bool plainStart = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--cameras" && i + 1 < argc) cameras = std::atoi(argv[++i]);
    else if (a == "--idle" && i + 1 < argc) idleCameras = std::atoi(argv[++i]);
    else if (a == "--idle-seconds" && i + 1 < argc) idleSeconds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--plain-start") plainStart = true;
    else samples = std::max(10, std::atoi(argv[i]));
  }
  if (cameras > 0) return RunChild(argc, argv, cameras, samples);
  if (idleCameras > 0) return RunIdleChild(argc, argv, idleCameras, idleSeconds);
  if (plainStart) return RunPlainStartChild(argc, argv);
  QCoreApplication app(argc, argv);
  int rc = 0;
  const auto child = [&](const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QString::fromLocal8Bit(argv[0]), args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
      rc = 1;
  };
  for (int n : {1, 4})
    child({QStringLiteral("--cameras"), QString::number(n), QString::number(samples)});
  for (int n : {2, 8})
    child({QStringLiteral("--idle"), QString::number(n), QStringLiteral("--idle-seconds"),
           QString::number(idleSeconds)});
  child({QStringLiteral("--plain-start")});
  return rc;
}
