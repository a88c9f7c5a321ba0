// Measures the inspection cycle of the main window running in process, with
// the IO board emulated on a pseudo-terminal and simulated grey cameras of
// 1280 x 960 (working image 1120 x 840):
//  - the latency from an input-0 edge written to the terminal to the
//    set-outputs frame that forbids clamping (the cycle start's interlock),
//    median, 99th percentile and maximum; the edge is written at a random
//    phase of the board's 5 ms poll and the cycle's 3 ms pass; with the
//    window hidden and the cameras at 50 frames/s, and (1 and 8 cameras)
//    with the window shown on a 1920 x 1080 screen of the offscreen
//    platform and its views painted at the demo's 10 frames/s;
//  - the time of one detection run (MoJuWizard::RunAlgorithm) per camera:
//    10 areas of 150 x 150 pixels, 5 defect and 5 black-point areas; of the
//    detection of every camera at a trigger (MoJuWizard::RunCameras, the
//    cameras side by side on the camera workers), right after the runs of
//    one camera, and as a counted-down detection runs it: after 20 ms of the
//    cycle's passes, the workers pre-woken kPreWakeLeadMs before (and,
//    alternately, not); and, for reference, of the
//    same engine runs on a thread started per camera, and on two pools of
//    the monitor's size, one bound to processors as the camera workers are
//    and one whose workers the system places (with the start of the latest
//    job of each batch); again with 10 areas over 60 % of the working image;
//  - idle between triggers, with the window shown on a 1920 x 1080 screen of
//    the offscreen platform and the cameras at the demo's 10 frames/s: the
//    CPU time of the GUI thread (CLOCK_THREAD_CPUTIME_ID on that thread) as
//    a share of one core, the passes of the 3 ms cycle per second, the
//    paints per view and second, and the peak resident memory (VmHWM);
//  - a plain start without camera on the factory data (the no-camera
//    question answered yes), the window shown for 5 s: peak resident memory;
//  - the accuracy of the detection delays of 1.0, 0.5 and 2.0 s (one
//    camera): the error from the nominal delay in process and at the board,
//    median and worst.
// Each camera count (latency and trigger: 1, 4 and 8; idle: 2 and 8), the
// plain start and the delays run in a child process of their own (one
// start-up of the monitor each).
// Usage: bench_cycle [samples] [--idle-seconds s] [--delay-samples n]
//   (default 1000 edges, 100 runs per camera, 10 s idle, 50 delays of each
//   length; 0 delay samples leave the delays out); after the triggers it
//   prints the 8-camera trigger as a countdown runs it over one camera's
//   detection the same way, for both area shares.
//   bench_cycle --trigger-ratio: only the triggers of one and eight cameras
//   (no input edges) and those ratios.
// One child: bench_cycle --cameras n [samples] [--shown] [--large-areas]
//   [--no-edges].
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/mojuwizard.h"
#include "cameras/cammerwidget.h"
#include "core/controlport.h"
#include "core/framewrite.h"
#include "core/globals.h"
#include "core/wizardpara.h"
#include "core/workerpool.h"
#include "detection/cammerrecong.h"
#include "detection/engineeffects.h"
#include "tests/mainwindow/cyclerig.h"

namespace {

const QSize kSensor(1280, 960);
const QSize kWork(1120, 840);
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

// CPU time the calling thread has used, ms.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Page faults of the calling thread so far (minor and major).
long ThreadPageFaults() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_minflt + u.ru_majflt;
}

void Report(const char* what, const std::vector<double>& ms) {
  std::printf("  %-44s median %7.2f ms   p99 %7.2f ms   max %7.2f ms   (n = %zu)\n", what,
              Percentile(ms, 0.5), Percentile(ms, 0.99),
              ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()), ms.size());
}

void ReportCount(const char* what, const std::vector<double>& n) {
  std::printf("  %-44s median %7.0f      p99 %7.0f      max %7.0f      (n = %zu)\n", what,
              Percentile(n, 0.5), Percentile(n, 0.99),
              n.empty() ? 0.0 : *std::max_element(n.begin(), n.end()), n.size());
}

// Ten areas per camera in the mould detection, five defect and five
// black-point areas: 150 x 150 pixels (27 % of the working image), or
// large, 210 x 270 pixels (60 %).
QList<CycleRig::Roi> Areas(int cameras, bool large) {
  QList<CycleRig::Roi> rois;
  for (int c = 0; c < cameras; ++c) {
    for (int i = 0; i < 10; ++i) {
      CycleRig::Roi roi;
      roi.camera = c;
      roi.detection = 1;
      roi.box = large ? QRect(10 + (i % 5) * 222, 20 + (i / 5) * 400, 210, 270)
                      : QRect(40 + (i % 5) * 210, 80 + (i / 5) * 400, 150, 150);
      roi.func = i < 5 ? 0 : 4;  // Defect, BlackPoints
      rois << roi;
    }
  }
  return rois;
}

// The monitor in Standard mode with mould detection only (delay 100 ms),
// template 0 of both detections of every camera the good picture and the
// benchmark's areas; null (with a message) when it did not start.
MoJuWizard* StartMonitor(CycleRig* rig, int cameras, bool largeAreas = false) {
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
      Areas(cameras, largeAreas));
  if (win && numCamera == cameras) return win;
  std::fprintf(stderr, "bench_cycle: the monitor did not start with %d camera(s)\n", cameras);
  return nullptr;
}

// Runs the event loop (the cycle's passes, the cameras' frames) for ms.
void Spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

// From a driver thread: true once the cycle has read the input word `word`
// (asked on the GUI thread, between its passes); false after 5 s.
bool CycleReads(int word) {
  for (int waited = 0; waited < 5000; ++waited) {
    int seen = -1;
    QMetaObject::invokeMethod(
        qApp, [] { return gpControlIO->inBits; }, Qt::BlockingQueuedConnection, &seen);
    if (seen == word) return true;
    QThread::msleep(1);
  }
  return false;
}

// Notes the time of every tick a timer receives, before its slots run.
class TickWatch : public QObject {
 public:
  // Each tick of the detection's delay timer stores its time and the start
  // of the delay it counts (the monitor's own record of it).
  TickWatch(std::atomic<qint64>* ns, std::atomic<qint64>* startNs, const MoJuWizard* win,
            int detection)
      : ns_(ns), startNs_(startNs), win_(win), detection_(detection) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Timer) {
      *ns_ = MoJuWizard::MonotonicNs();
      *startNs_ = win_->DelayStartNs(detection_);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::atomic<qint64>* ns_;
  std::atomic<qint64>* startNs_;
  const MoJuWizard* win_;
  int detection_;
};

void UseLargeScreen();

// The latency of `samples` edges (none with the large areas), then the
// detection runs. shown: the window is shown and its views painted, the
// cameras at the demo's rate. noEdges: the detection runs alone.
int RunChild(int argc, char** argv, int cameras, int samples, bool largeAreas, bool shown,
             bool noEdges) {
  if (shown) UseLargeScreen();
  qputenv("MOULD_HOST_ACTIONS", "recorded");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  auto* rig = new CycleRig(kSensor, kWork);  // never freed, like the monitor's own objects
  // With the large areas only the detection runs are measured, the cameras
  // at the demo's rate (the simulator's frames cost it processor time).
  if (largeAreas || shown) rig->cameraFps = kDemoFps;
  MoJuWizard* win = StartMonitor(rig, cameras, largeAreas);
  if (!win) return 1;
  if (largeAreas || noEdges) samples = 0;
  if (shown) win->showMaximized();  // as main does: the views are painted

  // Edges from a driver thread while the GUI thread runs the event loop.
  std::vector<double> latency;
  std::atomic<bool> failed{false};
  rig->setInputs(kDoorClosed);
  std::thread driver([&] {
    if (samples == 0) return;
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
      if (!CycleReads(kDoorClosed)) {
        failed = true;
        break;
      }
      board.clearFrames();
    }
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  if (samples > 0) {
    app.exec();
  } else if (!QTest::qWaitFor(
                 [&] {
                   for (int c = 0; c < cameras; ++c)
                     if (win->frameCount[c] < 3) return false;
                   return true;
                 },
                 10000)) {
    failed = true;  // the cameras sent no frames
  }
  driver.join();
  if (failed) {
    std::fprintf(stderr,
                 "bench_cycle: an expected interlock frame or camera frame did not arrive\n");
    return 1;
  }
  if (shown) {  // the detection runs are measured with the window hidden
    std::printf(
        "%d camera(s), %d x %d working image, the window shown, its views painted at %d "
        "frames/s:\n",
        cameras, gImageW, gImageH, kDemoFps);
    Report("input edge -> clamp interlock frame", latency);
    return 0;
  }

  // Detection runs, on the frame taken last: it counts as just taken, since
  // the cycle judges no frame older than a second. First each camera alone
  // (RunAlgorithm), then every camera at once as a trigger runs them
  // (RunCameras: the engines side by side on the camera workers).
  const auto fresh = [&] {
    for (int c = 0; c < cameras; ++c) win->frameTakenMs[c] = MoJuWizard::MonotonicMs();
  };
  std::vector<double> runs;
  std::vector<double> triggers;
  std::vector<double> plainThreads;
  // The same jobs on a pool of the camera workers' size, bound to
  // processors as they are and placed by the system: batch time and the
  // start of the batch's latest job.
  struct PoolRuns {
    PoolRuns(int n, const char* name, WorkerPool::Placement placement = {})
        : pool(n, name, placement) {}
    WorkerPool pool;
    std::vector<double> batches, latestStarts;
    std::vector<double> jobWall, jobCpu;  // per job: its wall time and its thread's CPU time
    std::vector<double> jobFaults;        // per job: page faults of its thread
    std::vector<int> processors;          // where each job ran
  };
  const int workers = MoJuWizard::CameraWorkerCount(cameras, QThread::idealThreadCount());
  PoolRuns bound(workers, "bench bound", WorkerPool::Placement::OwnProcessor);
  PoolRuns placed(workers, "bench placed", WorkerPool::Placement::Anywhere);
  // The same jobs one after another on this thread: each job alone.
  PoolRuns serial(0, "bench serial");
  const auto runOnPool = [&](PoolRuns& p) {
    std::vector<qint64> startNs(size_t(cameras), 0);
    std::vector<double> wallMs(size_t(cameras), 0.0), cpuMs(size_t(cameras), 0.0);
    std::vector<double> faults(size_t(cameras), 0.0);
    std::vector<int> cpus(size_t(cameras), -1);
    std::vector<WorkerPool::Job> jobs;
    QElapsedTimer batch;
    for (int c = 0; c < cameras; ++c) {
      jobs.push_back([&, c, view = win->pCammer[c]] {
        startNs[size_t(c)] = batch.nsecsElapsed();
        const double cpu0 = ThreadCpuMs();
        const long faults0 = ThreadPageFaults();
        EngineEffects effects;
        view->pRecong->ShapeMatch(1, effects);
        CopyChangedBlocks(view->pViewFrame, view->pCurFrame, std::size_t(gColorLen));
        view->pRecong->Run(1, false, effects);
        cpuMs[size_t(c)] = ThreadCpuMs() - cpu0;
        faults[size_t(c)] = double(ThreadPageFaults() - faults0);
        wallMs[size_t(c)] = double(batch.nsecsElapsed() - startNs[size_t(c)]) / 1e6;
        cpus[size_t(c)] = sched_getcpu();
      });
    }
    batch.start();
    p.pool.RunBatch(jobs);
    p.batches.push_back(double(batch.nsecsElapsed()) / 1e6);
    p.latestStarts.push_back(double(*std::max_element(startNs.begin(), startNs.end())) / 1e6);
    p.jobWall.insert(p.jobWall.end(), wallMs.begin(), wallMs.end());
    p.jobCpu.insert(p.jobCpu.end(), cpuMs.begin(), cpuMs.end());
    p.jobFaults.insert(p.jobFaults.end(), faults.begin(), faults.end());
    p.processors.insert(p.processors.end(), cpus.begin(), cpus.end());
  };
  QElapsedTimer timer;
  for (int k = 0; k < kRunsPerCamera; ++k) {
    for (int c = 0; c < cameras; ++c) {
      fresh();
      timer.start();
      win->RunAlgorithm(c, 1);
      runs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    fresh();
    timer.start();
    win->RunCameras((1 << cameras) - 1, 1);
    triggers.push_back(double(timer.nsecsElapsed()) / 1e6);
    // Reference: the same engine runs, each camera on a thread started for
    // it, the effects dropped.
    timer.start();
    std::vector<std::thread> threads;
    for (int c = 0; c < cameras; ++c) {
      threads.emplace_back([view = win->pCammer[c]] {
        EngineEffects effects;
        view->pRecong->ShapeMatch(1, effects);
        CopyChangedBlocks(view->pViewFrame, view->pCurFrame, std::size_t(gColorLen));
        view->pRecong->Run(1, false, effects);
      });
    }
    for (std::thread& t : threads) t.join();
    plainThreads.push_back(double(timer.nsecsElapsed()) / 1e6);
    runOnPool(bound);
    runOnPool(placed);
    runOnPool(serial);
  }
  // The trigger as the cycle runs a counted-down detection: the event loop
  // runs the cycle's passes for 20 ms (the workers idle, as between machine
  // cycles), the pre-wake the countdown makes kPreWakeLeadMs before the
  // detection is due, the event loop again for that lead, then the run;
  // alternately the same without the pre-wake.
  // The same pre-wake (or none) before a batch of the bound pools gives the
  // start of its latest job.
  std::vector<double> preWoken, notPreWoken;
  std::vector<int> polling;
  PoolRuns boundWoken(workers, "bench woken", WorkerPool::Placement::OwnProcessor);
  PoolRuns boundAsleep(workers, "bench asleep", WorkerPool::Placement::OwnProcessor);
  for (int k = 0; k < 2 * kRunsPerCamera; ++k) {
    const bool wake = k % 2 == 0;
    Spin(20);
    if (wake) win->PreWakeCameraWorkers();
    Spin(MoJuWizard::kPreWakeLeadMs);
    if (wake && win->CameraWorkers()) polling.push_back(win->CameraWorkers()->pollingWorkers());
    fresh();
    timer.start();
    win->RunCameras((1 << cameras) - 1, 1);
    (wake ? preWoken : notPreWoken).push_back(double(timer.nsecsElapsed()) / 1e6);
    Spin(20);
    if (wake)
      boundWoken.pool.PreWake(std::size_t(cameras), qint64(MoJuWizard::kPreWakePollMs) * 1000000);
    Spin(MoJuWizard::kPreWakeLeadMs);
    runOnPool(wake ? boundWoken : boundAsleep);
  }
  std::sort(polling.begin(), polling.end());
  int ok = 0;
  for (int c = 0; c < cameras; ++c) ok += win->pCammer[c]->isCamOK ? 1 : 0;
  std::printf(
      "%d camera(s), %d x %d working image, 10 areas over %d %% of it, %d of them OK on the good part, "
      "%d core(s):\n",
      cameras, gImageW, gImageH, largeAreas ? 60 : 27, ok, QThread::idealThreadCount());
  if (!latency.empty()) Report("input edge -> clamp interlock frame", latency);
  Report("detection run per camera", runs);
  Report("detection of every camera at a trigger", triggers);
  Report("  as a countdown runs it, the workers pre-woken", preWoken);
  Report("  the same, not pre-woken", notPreWoken);
  if (!polling.empty())
    std::printf(
        "    camera workers polling when the pre-woken batch came: median %d, least %d (of %d)\n",
        polling[polling.size() / 2], polling.front(), std::min(cameras, workers));
  Report("the same on a thread per camera started for it", plainThreads);
  Report("the same on a pool bound to processors", bound.batches);
  Report("  its latest job's start", bound.latestStarts);
  Report("the same on a pool the system places", placed.batches);
  Report("  its latest job's start", placed.latestStarts);
  Report("the same on a bound pool after 20 ms, pre-woken", boundWoken.batches);
  Report("  its latest job's start", boundWoken.latestStarts);
  Report("the same on a bound pool after 20 ms, not pre-woken", boundAsleep.batches);
  Report("  its latest job's start", boundAsleep.latestStarts);
  // Each job's own time, alone and side by side: wall time from its start
  // to its end, and the CPU time of the thread that ran it.
  Report("one job alone (one after another), wall", serial.jobWall);
  Report("  its CPU time", serial.jobCpu);
  ReportCount("  its page faults", serial.jobFaults);
  Report("one job in a batch of the bound pool, wall", bound.jobWall);
  Report("  its CPU time", bound.jobCpu);
  ReportCount("  its page faults", bound.jobFaults);
  Report("one job in a pre-woken batch, wall", boundWoken.jobWall);
  Report("  its CPU time", boundWoken.jobCpu);
  std::vector<int> used = bound.processors;
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  std::printf("    processors the bound pool's jobs ran on:");
  for (int cpu : used) std::printf(" %d", cpu);
  std::printf("\n");
  return 0;  // the window's threads end with the application object
}

// Delay accuracy: the mould detection (one camera) started by an input-0
// edge with a delay of `tenths` x 100 ms, `samples` times. In process: from
// the start of the delay in the pass of the cycle that saw the edge (a pass
// of the 3 ms pace or one an input change started) to the tick that runs
// the detection. At the board: from the clamp-interlock frame of the cycle
// start to the release frame of the mould OK (the detection's run and the
// output path are in it, the input path is not).
int RunDelayChild(int argc, char** argv, int samples) {
  qputenv("MOULD_HOST_ACTIONS", "recorded");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  auto* rig = new CycleRig(kSensor, kWork);  // never freed, like the monitor's own objects
  MoJuWizard* win = StartMonitor(rig, 1);
  if (!win) return 1;
  // Start and firing tick of the mould delay, on the GUI thread.
  std::atomic<qint64> startNs{0};
  std::atomic<qint64> tickNs{0};
  TickWatch ticks(&tickNs, &startNs, win, 1);
  win->pDelayTimer[1]->installEventFilter(&ticks);

  struct Row {
    int tenths;
    std::vector<double> inProcess, board;
  };
  std::vector<Row> rows = {{10, {}, {}}, {5, {}, {}}, {20, {}, {}}};
  std::atomic<bool> failed{false};
  rig->setInputs(kDoorClosed);
  std::thread driver([&] {
    IoBoardEmulator& board = rig->board;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> phase(0, 7000);
    board.waitForPolls(20, 5000);
    QThread::msleep(200);
    for (Row& row : rows) {
      const int tenths = row.tenths;
      QMetaObject::invokeMethod(
          qApp, [tenths] { gpWPara->trigInDelay[1] = tenths; }, Qt::BlockingQueuedConnection);
      for (int i = 0; i < samples && !failed; ++i) {
        QThread::usleep(phase(random));
        board.clearFrames();
        rig->raise(IoInput::Open);
        qint64 forbid = 0, release = 0;
        if (!board.waitForSetOutputs(ClampOn, 5000) ||
            !board.waitForSetOutputs([](int w) { return !ClampOn(w); }, 10000)) {
          failed = true;
          break;
        }
        for (const IoBoardEmulator::Frame& f : board.framesReceived()) {
          if (f.command != IoBoardEmulator::kSetOutputs) continue;
          if (!forbid && ClampOn(f.value)) forbid = f.ns;
          else if (forbid && !ClampOn(f.value)) {
            release = f.ns;
            break;
          }
        }
        const double nominalMs = tenths * 100.0;
        row.board.push_back(double(release - forbid) / 1e6 - nominalMs);
        row.inProcess.push_back(double(tickNs - startNs) / 1e6 - nominalMs);
        rig->lower(IoInput::Open);
        if (!CycleReads(kDoorClosed)) {
          failed = true;
          break;
        }
      }
    }
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  app.exec();
  driver.join();
  if (failed) {
    std::fprintf(stderr, "bench_cycle: an expected interlock frame did not arrive\n");
    return 1;
  }
  std::printf("detection delays, error from nominal (ms), %d each, one camera:\n", samples);
  std::printf("  %-7s %26s   %26s\n", "delay", "in process median / worst",
              "at the board median / worst");
  const auto worst = [](const std::vector<double>& v) {
    double w = 0.0;
    for (double x : v) w = std::abs(x) > std::abs(w) ? x : w;
    return w;
  };
  for (const Row& row : rows)
    std::printf("  %4.1f s  %12.2f / %+8.2f ms   %12.2f / %+8.2f ms\n", row.tenths / 10.0,
                Percentile(row.inProcess, 0.5), worst(row.inProcess), Percentile(row.board, 0.5),
                worst(row.board));
  return 0;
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
  const double cpu0 = ThreadCpuMs() / 1e3;
  QElapsedTimer wall;
  wall.start();
  Spin(seconds * 1000);
  const double cpu = ThreadCpuMs() / 1e3 - cpu0;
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

// The medians of the trigger as a countdown runs it in a child's report,
// by camera count and area share (percent of the working image).
using CountdownMedians = std::map<std::pair<int, int>, double>;

void NoteCountdown(const QString& report, CountdownMedians* medians) {
  static const QRegularExpression header(
      QStringLiteral("^(\\d+) camera\\(s\\), .* over (\\d+) % of it"),
      QRegularExpression::MultilineOption);
  static const QRegularExpression countdown(
      QStringLiteral("as a countdown runs it, the workers pre-woken\\s+median\\s+([0-9.]+) ms"));
  const QRegularExpressionMatch h = header.match(report);
  const QRegularExpressionMatch c = countdown.match(report);
  if (h.hasMatch() && c.hasMatch())
    (*medians)[{h.captured(1).toInt(), h.captured(2).toInt()}] = c.captured(1).toDouble();
}

// The figure an eight-camera trigger is judged by: its time as a countdown
// runs it (the workers pre-woken) over one camera's detection run the same
// way, each camera count in a process of its own.
void ReportTriggerRatios(const CountdownMedians& medians) {
  for (int share : {27, 60}) {
    const auto one = medians.find({1, share});
    const auto eight = medians.find({8, share});
    if (one == medians.end() || eight == medians.end() || one->second <= 0.0) continue;
    std::printf(
        "8-camera trigger / one camera's detection, as a countdown runs them, 10 areas over %d %%: "
        "%.2f / %.2f ms = %.2f x\n",
        share, eight->second, one->second, eight->second / one->second);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int samples = 1000;
  int cameras = 0;
  int idleCameras = 0;
  int idleSeconds = 10;
  int delaySamples = 50;
  bool delays = false;
  bool largeAreas = false;
  bool shown = false;
  bool plainStart = false;
  bool noEdges = false;
  bool triggerRatio = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--cameras" && i + 1 < argc) cameras = std::atoi(argv[++i]);
    else if (a == "--idle" && i + 1 < argc) idleCameras = std::atoi(argv[++i]);
    else if (a == "--idle-seconds" && i + 1 < argc) idleSeconds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--plain-start") plainStart = true;
    else if (a == "--delays") delays = true;
    else if (a == "--large-areas") largeAreas = true;
    else if (a == "--no-edges") noEdges = true;
    else if (a == "--trigger-ratio") triggerRatio = true;
    else if (a == "--shown") shown = true;
    else if (a == "--delay-samples" && i + 1 < argc)
      delaySamples = std::max(0, std::atoi(argv[++i]));
    else samples = std::max(10, std::atoi(argv[i]));
  }
  if (cameras > 0) return RunChild(argc, argv, cameras, samples, largeAreas, shown, noEdges);
  if (idleCameras > 0) return RunIdleChild(argc, argv, idleCameras, idleSeconds);
  if (plainStart) return RunPlainStartChild(argc, argv);
  if (delays) return RunDelayChild(argc, argv, std::max(delaySamples, 1));
  QCoreApplication app(argc, argv);
  int rc = 0;
  CountdownMedians countdown;
  const auto child = [&](const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QString::fromLocal8Bit(argv[0]), args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
      rc = 1;
    const QByteArray report = p.readAllStandardOutput();
    std::fwrite(report.constData(), 1, std::size_t(report.size()), stdout);
    std::fflush(stdout);
    NoteCountdown(QString::fromUtf8(report), &countdown);
  };
  if (triggerRatio) {
    // The trigger alone, no input edges: one and eight cameras, both area shares.
    for (int n : {1, 8}) {
      child({QStringLiteral("--cameras"), QString::number(n), QStringLiteral("--no-edges")});
      child({QStringLiteral("--cameras"), QString::number(n), QStringLiteral("--large-areas")});
    }
    ReportTriggerRatios(countdown);
    return rc;
  }
  for (int n : {1, 4, 8})
    child({QStringLiteral("--cameras"), QString::number(n), QString::number(samples)});
  for (int n : {1, 8})
    child({QStringLiteral("--cameras"), QString::number(n), QString::number(samples),
           QStringLiteral("--shown")});
  for (int n : {1, 4, 8})
    child({QStringLiteral("--cameras"), QString::number(n), QStringLiteral("--large-areas")});
  ReportTriggerRatios(countdown);
  for (int n : {2, 8})
    child({QStringLiteral("--idle"), QString::number(n), QStringLiteral("--idle-seconds"),
           QString::number(idleSeconds)});
  child({QStringLiteral("--plain-start")});
  if (delaySamples > 0)
    child({QStringLiteral("--delays"), QStringLiteral("--delay-samples"),
           QString::number(delaySamples)});
  return rc;
}
