// machinesim: the demo's moulding machine and its IO board.
//
// It opens a pseudo-terminal that answers the monitor as the IO board does,
// writes the terminal's device path into a file (give it to the monitor as
// MOULD_IO_DEVICE), and runs Standard machine cycles on the board's inputs,
// held by the interlock outputs the monitor sets; an operator answers an
// alarm at the safety door. Before each cycle the simulated cameras are told,
// through the camera simulator's command file, whether they see a good or a
// defective part. One line per event goes to standard output.
//
// `machinesim --prepare <dir>` makes the demo data instead: the defective
// pictures and the templates (demoprepare.h).

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QTime>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <memory>

#include "core/atomicfile.h"
#include "tools/ioboardemu/ioboardemulator.h"
#include "tools/machinesim/camerapictures.h"
#include "tools/machinesim/demoprepare.h"
#include "tools/machinesim/machinecycle.h"

namespace {

constexpr int kTickMs = 5;              // the machine looks at its board this often
constexpr int kMonitorSilentMs = 1000;  // no poll for this long: the monitor is gone
constexpr int kReplyCheckMs = 200;      // the camera simulator's replies are read this often

std::atomic<bool> gStop{false};
void OnSignal(int) { gStop = true; }

void Say(const QString& text) {
  QTextStream out(stdout);
  out << QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")) << ' ' << text << '\n';
  out.flush();
}

struct IntOption {
  const char* name;
  const char* help;
  int* value;
};

bool ReadInt(const QCommandLineParser& p, const IntOption& o, QString* error) {
  if (!p.isSet(QLatin1String(o.name))) return true;
  bool ok = false;
  const int v = p.value(QLatin1String(o.name)).toInt(&ok, 0);  // decimal, or 0x.. hexadecimal
  if (!ok || v < 0) {
    *error = QStringLiteral("--%1 takes a number of 0 or more").arg(QLatin1String(o.name));
    return false;
  }
  *o.value = v;
  return true;
}

bool ReadPair(const QString& text, QChar sep, int* a, int* b) {
  const QStringList parts = text.split(sep);
  if (parts.size() != 2) return false;
  bool ok1 = false, ok2 = false;
  const int x = parts[0].toInt(&ok1), y = parts[1].toInt(&ok2);
  if (!ok1 || !ok2 || x < 0 || y < 0) return false;
  *a = x;
  *b = y;
  return true;
}

int RunPrepare(const QCommandLineParser& p, PrepareOptions o) {
  o.dir = p.value(QStringLiteral("prepare"));
  if (p.isSet(QStringLiteral("cameras"))) o.config = p.value(QStringLiteral("cameras"));
  o.force = p.isSet(QStringLiteral("force"));
  QStringList report;
  const bool ok = PrepareDemo(o, &report);
  QTextStream out(stdout);
  for (const QString& line : report) out << "machinesim --prepare: " << line << '\n';
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("machinesim"));

  MachineScript script;
  MachineTimings& t = script.timings;
  int invertMask = 1 << 2;  // the factory settings drive the alarm output inverted
  PrepareOptions prep;
  const IntOption ints[] = {
      {"closed-ms", "Mould closed before each cycle (injection, cooling), ms [4000].", &t.closedMs},
      {"part-ms", "The part stays in the open mould before the ejector may move, ms [1200].",
       &t.partMs},
      {"eject-ms", "Ejector forward until it is back, ms [400].", &t.ejectMs},
      {"door-delay-ms", "Alarm to the operator opening the safety door, ms [3000].",
       &t.doorDelayMs},
      {"door-open-ms", "The safety door stays open, ms [2000].", &t.doorOpenMs},
      {"camera-wait-ms", "Longest wait for the cameras to take the pictures, ms [2000].",
       &t.cameraWaitMs},
      {"defect-every", "Every n-th cycle shows a defective part; 0 never [5].",
       &script.defectEvery},
      {"cycles", "Cycles to run, then end; 0 endless [0].", &script.maxCycles},
      {"invert-outputs",
       "Output bits driven active low (bit 0 clamp, 1 ejector, 2 alarm), "
       "as the monitor's output initial states [0x4].",
       &invertMask},
      {"defect-size", "--prepare: blob size across, pixels [30].", &prep.defectSize},
  };

  QCommandLineParser p;
  p.setApplicationDescription(QStringLiteral(
      "The demo's moulding machine: an IO board on a pseudo-terminal and Standard machine "
      "cycles; or, with --prepare, the demo's defective pictures and templates."));
  p.addHelpOption();
  for (const IntOption& o : ints)
    p.addOption({QLatin1String(o.name), QLatin1String(o.help), QStringLiteral("n")});
  p.addOptions({
      {QStringLiteral("cameras"), QStringLiteral("Camera simulator configuration [cameras.json]."),
       QStringLiteral("file")},
      {QStringLiteral("device-file"),
       QStringLiteral("File that receives the IO board's device path [machinesim.dev]."),
       QStringLiteral("file")},
      {QStringLiteral("keep-defect"),
       QStringLiteral("The operator leaves a defective part in the mould at the door.")},
      {QStringLiteral("prepare"),
       QStringLiteral("Make the demo data in dir (defective pictures, templates) and end."),
       QStringLiteral("dir")},
      {QStringLiteral("force"), QStringLiteral("--prepare: replace existing templates.")},
      {QStringLiteral("work-size"),
       QStringLiteral("--prepare: the monitor's working image, WxH [1120x840]."),
       QStringLiteral("WxH")},
      {QStringLiteral("defect-at"),
       QStringLiteral("--prepare: blob centre in the working image, X,Y [75,75]."),
       QStringLiteral("X,Y")},
  });
  p.process(app);

  QString error;
  for (const IntOption& o : ints) {
    if (!ReadInt(p, o, &error)) {
      QTextStream(stderr) << "machinesim: " << error << '\n';
      return 2;
    }
  }
  if ((p.isSet(QStringLiteral("work-size")) &&
       !ReadPair(p.value(QStringLiteral("work-size")), QLatin1Char('x'), &prep.workW,
                 &prep.workH)) ||
      (p.isSet(QStringLiteral("defect-at")) &&
       !ReadPair(p.value(QStringLiteral("defect-at")), QLatin1Char(','), &prep.defectX,
                 &prep.defectY))) {
    QTextStream(stderr) << "machinesim: --work-size takes WxH, --defect-at X,Y\n";
    return 2;
  }
  if (p.isSet(QStringLiteral("prepare"))) return RunPrepare(p, prep);
  script.operatorFixes = !p.isSet(QStringLiteral("keep-defect"));

  IoBoardEmulator board;
  if (!board.isValid()) {
    QTextStream(stderr) << "machinesim: cannot open a pseudo-terminal\n";
    return 1;
  }
  CameraSetup cameras;
  const QString config = p.isSet(QStringLiteral("cameras")) ? p.value(QStringLiteral("cameras"))
                                                            : QStringLiteral("cameras.json");
  if (!LoadCameraSetup(config, &cameras, &error))
    Say(QStringLiteral("no camera pictures (%1): the cycles run without telling the cameras")
            .arg(error));
  std::unique_ptr<CameraCommandFile> commands;
  if (!cameras.commandFile.isEmpty() && !cameras.cameras.empty())
    commands = std::make_unique<CameraCommandFile>(cameras.commandFile);

  MachineCycle::Hooks hooks;
  hooks.event = Say;
  hooks.showPart = [&](int cycle, bool defective) {
    if (!commands) return;
    const QString part = defective ? QStringLiteral("defective part") : QStringLiteral("good part");
    QString why;
    if (!commands->write(
            PartCommands(cameras, defective,
                         QStringLiteral("machinesim cycle %1: %2").arg(cycle).arg(part)),
            &why)) {
      Say(QStringLiteral("cycle %1: %2").arg(cycle).arg(why));
      return;
    }
    Say(QStringLiteral("cycle %1 cameras: %2 (%3)").arg(cycle).arg(part, commands->path()));
  };
  hooks.partTaken = [&] { return !commands || commands->taken(); };
  MachineCycle machine(script, hooks);
  board.setInputs(machine.inputs());

  // The path is published only now: a monitor that opens the board at once
  // reads the machine's power-on inputs, never the emulator's empty word.
  const QString deviceFile = p.isSet(QStringLiteral("device-file"))
                                 ? p.value(QStringLiteral("device-file"))
                                 : QStringLiteral("machinesim.dev");
  if (!WriteFileAtomically(deviceFile, (board.devicePath() + QLatin1Char('\n')).toLocal8Bit())) {
    QTextStream(stderr) << "machinesim: cannot write " << deviceFile << '\n';
    return 1;
  }
  Say(QStringLiteral("IO board on %1 (path in %2)").arg(board.devicePath(), deviceFile));

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  QElapsedTimer clock;
  clock.start();
  int lastPolls = 0;
  qint64 lastPollAt = -kMonitorSilentMs;
  qint64 lastReplyCheck = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    const int polls = board.pollCount();
    if (polls != lastPolls) {
      lastPolls = polls;
      lastPollAt = now;
    }
    board.clearFrames();  // the frame log is not used here; keep it from growing
    machine.step(now, now - lastPollAt < kMonitorSilentMs,
                 DecodeMachineOutputs(board.outputWord(), invertMask));
    board.setInputs(machine.inputs());
    if (commands && now - lastReplyCheck >= kReplyCheckMs) {
      lastReplyCheck = now;
      for (const QString& line : commands->newReplies())
        if (!line.endsWith(QLatin1String("-> ok")))
          Say(QStringLiteral("camera simulator: ") + line);
    }
    if (gStop || machine.finished()) app.quit();
  });
  tick.start(kTickMs);
  const int rc = app.exec();
  QFile::remove(deviceFile);  // the terminal goes away with this process
  Say(QStringLiteral("machine stopped"));
  return rc;
}
