// Measures the IO board link as the inspection cycle sees it, through the
// board emulator on a pseudo-terminal:
//  - latency from an input change on the board to the rising edge reported
//    by ControlPort::IOInTrigger (asked every 0.1 ms; the inspection cycle
//    itself asks every 3 ms, which adds up to 3 ms on top), median, 99th
//    percentile and maximum over many changes at random phases of the 5 ms
//    poll;
//  - latency from the same input change to the set-outputs frame that
//    forbids clamping, received by the board, when the front end sets the
//    clamp interlock at the edge (IOSetOut, IOFlashOut), and the set-outputs
//    frames the board receives for that one change of the word;
//  - the poll rate of the IO thread, polls per second.
// Usage: bench_io [iterations]   (default 400)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/controlport.h"
#include "core/globals.h"
#include "core/wizardpara.h"
#include "tools/ioboardemu/ioboardemulator.h"

namespace {

constexpr qint64 kTimeoutNs = 2'000'000'000;

// Asks IOInTrigger(input) every 0.1 ms until it reports an edge; the time
// of that edge, or -1 after the time-out.
qint64 WaitForEdge(ControlPort& port, int input, qint64 since) {
  while (IoBoardEmulator::nowNs() - since < kTimeoutNs) {
    if (port.IOInTrigger(input)) return IoBoardEmulator::nowNs();
    QThread::usleep(100);
  }
  return -1;
}

bool WaitForLevel(ControlPort& port, int input, int level) {
  const qint64 start = IoBoardEmulator::nowNs();
  while (IoBoardEmulator::nowNs() - start < kTimeoutNs) {
    port.IOInTrigger(input);
    if (port.IOState(0, input) == level) return true;
    QThread::usleep(100);
  }
  return false;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const size_t k =
      std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[k];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int iterations = argc > 1 ? std::max(10, std::atoi(argv[1])) : 400;

  IoBoardEmulator board;
  if (!board.isValid()) {
    std::fprintf(stderr, "no pseudo-terminal\n");
    return 1;
  }
  qputenv("MOULD_IO_DEVICE", board.devicePath().toLocal8Bit());
  CreateProcessMutexes();
  gpWPara = new WizardPara;
  ControlPort port;

  // Poll rate over two seconds of steady running.
  QThread::msleep(200);
  const int polls0 = board.pollCount();
  QElapsedTimer clock;
  clock.start();
  QThread::msleep(2000);
  const double pollRate =
      (board.pollCount() - polls0) * 1000.0 / static_cast<double>(clock.elapsed());

  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> phaseUs(0, 5000);
  std::vector<double> latencyMs, clampMs, framesPerChange;
  latencyMs.reserve(static_cast<size_t>(iterations));
  const auto clampOn = [](int word) { return (word & (1 << IoOutput::Clmp)) != 0; };
  for (int i = 0; i < iterations; ++i) {
    board.setInputs(0);
    port.IOSetOut(IoOutput::Clmp, 0);
    port.IOFlashOut();
    if (!WaitForLevel(port, IoInput::Open, 0) ||
        !board.waitForSetOutputs([&](int w) { return !clampOn(w); }, 2000)) {
      std::fprintf(stderr, "input did not fall or clamping was not allowed\n");
      return 1;
    }
    QThread::usleep(static_cast<unsigned long>(phaseUs(rng)));
    board.clearFrames();
    const qint64 t0 = IoBoardEmulator::nowNs();
    board.setInputs(1 << IoInput::Open);
    const qint64 t1 = WaitForEdge(port, IoInput::Open, t0);
    if (t1 < 0) {
      std::fprintf(stderr, "no edge within 2 s\n");
      return 1;
    }
    latencyMs.push_back(static_cast<double>(t1 - t0) / 1e6);
    port.IOSetOut(IoOutput::Clmp, 1);
    port.IOFlashOut();
    if (!board.waitForSetOutputs(clampOn, 2000) || !board.waitForPolls(3, 2000)) {
      std::fprintf(stderr, "no clamp interlock frame within 2 s\n");
      return 1;
    }
    int frames = 0;
    for (const IoBoardEmulator::Frame& f : board.framesReceived()) {
      if (f.command != IoBoardEmulator::kSetOutputs || !clampOn(f.value)) continue;
      if (frames++ == 0) clampMs.push_back(static_cast<double>(f.ns - t0) / 1e6);
    }
    framesPerChange.push_back(frames);
  }

  std::printf("IO board link through a pseudo-terminal, %d input changes\n", iterations);
  std::printf("  input change to IOInTrigger edge: median %.2f ms, p99 %.2f ms, max %.2f ms\n",
              Percentile(latencyMs, 0.5), Percentile(latencyMs, 0.99),
              *std::max_element(latencyMs.begin(), latencyMs.end()));
  std::printf("  input change to clamp interlock frame: median %.2f ms, p99 %.2f ms, max %.2f ms\n",
              Percentile(clampMs, 0.5), Percentile(clampMs, 0.99),
              *std::max_element(clampMs.begin(), clampMs.end()));
  std::printf("  set-outputs frames per change of the word: min %.0f, max %.0f\n",
              *std::min_element(framesPerChange.begin(), framesPerChange.end()),
              *std::max_element(framesPerChange.begin(), framesPerChange.end()));
  std::printf("  poll rate: %.1f polls/s (one pass every %.2f ms)\n", pollRate, 1000.0 / pollRate);
  port.StopPolling();
  return 0;
}
