#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <csignal>
#include <functional>

#include "core/controlport.h"
#include "core/globals.h"
#include "core/wizardpara.h"
#include "tests/mainwindow/cyclerig.h"
#include "tests/support/filelog.h"
#include "tests/support/tempworkdir.h"
#include "tools/ioboardemu/ioboardemulator.h"

// The monitor stopped the way a start script or a terminal stops it: the
// built program runs as a child process in a working directory made from
// the factory data (offscreen, the IO board emulator, one simulated camera),
// holds an NG image of its last cycle for the saver, and gets SIGTERM or
// SIGINT. It must end as at any quit: exit status 0, the reason in its file
// log, no crash report there, and the worker threads ended in order, so
// that the queued NG image is on disk.
namespace {

const QRect kArea(60, 60, 100, 100);
constexpr int kWaitMs = 60000;   // generous: conditions, never timing, are asserted
constexpr int kDoorRounds = 5;   // door rounds allowed until the re-check releases
constexpr int kRoundMs = 10000;  // one step of a door round

// The settings in force in the child, for decoding the board's output word.
WizardPara gSettings;

}  // namespace

class TestStopSignal : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { gpWPara = &gSettings; }
  void stopSignalEndsTheMonitorInOrder_data();
  void stopSignalEndsTheMonitorInOrder();

 private:
  // Spins the event loop until the board drives a word satisfying pred in a
  // set-outputs frame received at or after `after`.
  static bool WaitOutputs(const IoBoardEmulator& board, const std::function<bool(int)>& pred,
                          qint64 after, int timeoutMs = kWaitMs) {
    return QTest::qWaitFor(
        [&] {
          for (const IoBoardEmulator::Frame& f : board.framesReceived())
            if (f.command == IoBoardEmulator::kSetOutputs && f.ns >= after && pred(f.value))
              return true;
          return false;
        },
        timeoutMs);
  }
  // Runs one line through the child's camera simulator (its command file);
  // true once the simulator has answered it "ok".
  static bool CameraCommand(const QString& line) {
    QFile::remove(QStringLiteral("camsim.cmd.out"));
    QFile tmp(QStringLiteral("camsim.cmd.tmp"));
    if (!tmp.open(QIODevice::WriteOnly) || tmp.write(line.toUtf8() + '\n') < 0) return false;
    tmp.close();
    if (!QFile::rename(QStringLiteral("camsim.cmd.tmp"), QStringLiteral("camsim.cmd")))
      return false;
    return QTest::qWaitFor(
        [] {
          QFile out(QStringLiteral("camsim.cmd.out"));
          return !QFile::exists(QStringLiteral("camsim.cmd")) && out.open(QIODevice::ReadOnly) &&
                 out.readAll().contains("ok");
        },
        kWaitMs);
  }
};

void TestStopSignal::stopSignalEndsTheMonitorInOrder_data() {
  QTest::addColumn<int>("signal");
  QTest::newRow("SIGTERM") << int(SIGTERM);
  QTest::newRow("SIGINT") << int(SIGINT);
}

void TestStopSignal::stopSignalEndsTheMonitorInOrder() {
  QFETCH(int, signal);
  const QString name = QString::fromLatin1(QTest::currentDataTag());  // the signal's name
  TempWorkDir wd;
  IoBoardEmulator board;
  QVERIFY(wd.isValid() && board.isValid());
  const QSize sensor(CycleRig::kWidth, CycleRig::kHeight);

  // One camera showing a defective part; product detection at once on the
  // mould opening, one black-point area over the defect.
  QVERIFY(!CycleRig::WritePicture(wd.filePath(QStringLiteral("good.png")), sensor, {}).isEmpty());
  QVERIFY(
      !CycleRig::WritePicture(wd.filePath(QStringLiteral("bad.png")), sensor, {kArea}).isEmpty());
  const auto edit = [](WizardPara& p) {
    p.machineMode = Standard;
    p.trigInDelay[0] = 0;
    p.enableProductDetect = 1;
    gSettings = p;
  };
  QVERIFY(CycleRig::WriteSettings(wd.filePath(QStringLiteral("PARAM.db")), 1, sensor, edit,
                                  {CycleRig::Roi{0, 0, kArea, 0}}));
  {
    QFile json(wd.filePath(QStringLiteral("cameras.json")));
    QVERIFY(json.open(QIODevice::WriteOnly));
    const QString config =
        CycleRig::CamerasJson(1, sensor, QStringLiteral("camsim.cmd"), QStringLiteral("bad.png"));
    QVERIFY(json.write(config.toUtf8()) > 0);
  }

  QProcess monitor;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("MOULD_HOST_ACTIONS"), QStringLiteral("recorded"));
  env.insert(QStringLiteral("MOULD_IO_DEVICE"), board.devicePath());
  env.insert(QStringLiteral("MOULD_CAMERA_SIM"), wd.filePath(QStringLiteral("cameras.json")));
  env.insert(QStringLiteral("MOULD_ALSA_PCM"), QStringLiteral("null"));
  monitor.setProcessEnvironment(env);
  monitor.setWorkingDirectory(wd.path());
  monitor.setProcessChannelMode(QProcess::MergedChannels);
  board.setInputs(kDoorClosed);
  monitor.start(QStringLiteral(MM_MONITOR_EXE), {});
  QVERIFY(monitor.waitForStarted(kWaitMs));
  const auto output = [&] { return QString::fromLocal8Bit(monitor.readAll()); };
  const QString logDir = wd.filePath(QStringLiteral("cnt_net/cnt_log_app"));
  const auto logged = [&](const QString& text) {
    return !FileLogMessages(logDir).filter(text).isEmpty();
  };
  // What a failed wait prints: the child's output and its file log so far.
  const auto state = [&] { return output() + FileLogMessages(logDir).join(QLatin1Char('\n')); };

  // Started and detecting; then the mould opens on the defective part: the
  // alarm, its NG image held.
  QVERIFY2(QTest::qWaitFor([&] { return logged(QStringLiteral("start-up finished")); }, kWaitMs),
           qPrintable(state()));
  const qint64 tOpen = IoBoardEmulator::nowNs();
  board.setInputs(kDoorClosed | 1 << IoInput::Open);
  QVERIFY2(WaitOutputs(board, AlarmOn, tOpen), qPrintable(state()));

  // The operator replaces the part at the safety door: opening it ends the
  // alarm output, closing it re-checks, and the re-check on the good part
  // releases the machine and queues the held NG image (with its OK image).
  // The monitor notices the door only once its alarm passes have seen it
  // closed, and a re-check may still see the defective frame: a round that
  // does not release is followed by another.
  QVERIFY(CameraCommand(QStringLiteral("frame 0 good.png")));
  const auto released = [](int w) { return !AlarmOn(w) && !ClampOn(w); };
  bool done = false;
  for (int round = 0; round < kDoorRounds && !done; ++round) {
    const qint64 tDoorOpen = IoBoardEmulator::nowNs();
    board.setInputs(1 << IoInput::Open);
    WaitOutputs(
        board, [](int w) { return !AlarmOn(w); }, tDoorOpen, kRoundMs);
    const qint64 tDoorClosed = IoBoardEmulator::nowNs();
    board.setInputs(kDoorClosed | 1 << IoInput::Open);
    done = WaitOutputs(board, released, tDoorClosed, kRoundMs);
  }
  QVERIFY2(done, qPrintable(state()));

  // The stop, as soon as the image is queued (perhaps not yet written).
  QCOMPARE(::kill(pid_t(monitor.processId()), signal), 0);
  QVERIFY2(monitor.waitForFinished(kWaitMs), qPrintable(state()));
  const QString out = output();
  QCOMPARE(monitor.exitStatus(), QProcess::NormalExit);
  QVERIFY2(monitor.exitCode() == 0, qPrintable(out));

  // The worker threads ended in order: the saver wrote what was queued.
  const QDir ng(wd.filePath(QStringLiteral("alarmimage/camera1/detect1/NG")));
  QCOMPARE(ng.entryList({QStringLiteral("*.jpg")}, QDir::Files).size(), 1);

  // The log says why and that the threads ended; glog's crash report
  // ("*** SIGTERM (@0x...) received by PID ...", the stack) is not in it.
  const QStringList log = FileLogMessages(logDir);
  const auto line = [&](const QString& text) {
    for (int i = 0; i < log.size(); ++i)
      if (log[i].contains(text)) return i;
    return -1;
  };
  const int why = line(name + QStringLiteral(" received: the monitor stops"));
  QVERIFY2(why >= 0, qPrintable(log.join(QLatin1Char('\n'))));
  QVERIFY2(line(QStringLiteral("worker threads ended: the monitor exits with status 0")) > why,
           qPrintable(log.join(QLatin1Char('\n'))));
  QVERIFY2(line(QStringLiteral("*** ")) < 0, qPrintable(log.join(QLatin1Char('\n'))));
  QVERIFY2(!out.contains(QStringLiteral("*** ")), qPrintable(out));
}

QTEST_MAIN(TestStopSignal)
#include "tst_stopsignal.moc"
