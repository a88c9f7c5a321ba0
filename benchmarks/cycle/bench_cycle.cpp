// Measures the inspection cycle of the main window running in process, with
// the IO board emulated on a pseudo-terminal and simulated grey cameras of
// 1280 x 960 (working image 1120 x 840):
//  - the latency from an input-0 edge written to the terminal to the
//    set-outputs frame that forbids clamping (the cycle start's interlock),
//    median, 99th percentile and maximum; the edge is written at a random
//    phase of the board's 5 ms poll and the cycle's 3 ms pass;
//  - the time of one detection run (MoJuWizard::RunAlgorithm) per camera:
//    10 areas of 150 x 150 pixels, 5 defect and 5 black-point areas.
// Each camera count (1 and 4) runs in a child process of its own (one
// start-up of the monitor per process).
// Usage: bench_cycle [samples]   (default 200 edges, 100 runs per camera)
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "cameras/cammerwidget.h"
#include "core/controlport.h"
#include "core/globals.h"
#include "core/mojuwizard.h"
#include "core/wizardpara.h"
#include "tests/mainwindow/cyclerig.h"

namespace {

const QSize kSensor(1280, 960);
const QSize kWork(1120, 840);
constexpr int kDoorClosed = 1 << IoInput::Safety;
constexpr int kMouldDelay = 1;  // 100 ms
constexpr int kRunsPerCamera = 100;

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[k];
}

void Report(const char* what, const std::vector<double>& ms) {
  std::printf("  %-44s median %7.2f ms   p99 %7.2f ms   max %7.2f ms   (n = %zu)\n", what, Percentile(ms, 0.5),
              Percentile(ms, 0.99), ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()), ms.size());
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

int RunChild(int argc, char** argv, int cameras, int samples) {
  qputenv("MOULD_HOST_ACTIONS", "recorded");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  auto* rig = new CycleRig(kSensor, kWork);  // never freed, like the monitor's own objects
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
  if (!win || numCamera != cameras) {
    std::fprintf(stderr, "bench_cycle: the monitor did not start with %d camera(s)\n", cameras);
    return 1;
  }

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
  std::printf("%d camera(s), %d x %d working image, %d of them OK on the good part:\n", cameras, gImageW, gImageH,
              ok);
  Report("input edge -> clamp interlock frame", latency);
  Report("detection run per camera (10 areas)", runs);
  return 0;  // the window's threads end with the application object
}

}  // namespace

int main(int argc, char** argv) {
  int samples = 200;
  int cameras = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--cameras" && i + 1 < argc) cameras = std::atoi(argv[++i]);
    else samples = std::max(10, std::atoi(argv[i]));
  }
  if (cameras > 0) return RunChild(argc, argv, cameras, samples);
  QCoreApplication app(argc, argv);
  int rc = 0;
  for (int n : {1, 4}) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QString::fromLocal8Bit(argv[0]),
                {QStringLiteral("--cameras"), QString::number(n), QString::number(samples)});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) rc = 1;
  }
  return rc;
}
