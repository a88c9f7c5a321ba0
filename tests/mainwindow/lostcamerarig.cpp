/*
 * Runs the cycle rig with two cameras bound by serial and tells from the monitor's state, the
 * simulator's call log and the board's frames how a lost camera was handled. start() creates the
 * rig and keeps the settings and system root that rescue() later puts back, so it comes before the
 * other calls. Between cases rescue() first repairs the cameras and then lets the rig restore the
 * machine.
 */
#include "tests/mainwindow/lostcamerarig.h"

#include <QTest>
#include <QTimer>

#include <vector>

#include "app/mojuwizard.h"
#include "core/globals.h"
#include "tests/support/filelog.h"
#include "widgets/colorbutton.h"
#include "widgets/messagebox.h"

// The areas do not overlap, so the square of kBad, centred in area A, concerns detection 0 only
// and leaves detection 1 in area B good.
const QRect LostCameraRig::kAreaA(60, 60, 100, 100);
const QRect LostCameraRig::kAreaB(400, 60, 100, 100);
const QString LostCameraRig::kBad = QStringLiteral("bad.png");
const QString LostCameraRig::kGood = QStringLiteral("good.png");
const QString LostCameraRig::kLostRecord = QStringLiteral("Camera Lost");
const QString LostCameraRig::kRestartRecord = QStringLiteral("Camera Restart");

bool LostCameraRig::start(bool spare) {
  suiteRoot = qgetenv("MOULD_SYSTEM_ROOT");
  rig = new CycleRig;
  rig->cameraFamily = family;
  for (int c = 0; c < 2; ++c) rig->fixture.setSerial(c, Serial(c));
  if (spare) {
    rig->extraCameras << QStringLiteral(
        R"({"serial": "RIG-SPARE", "width": 640, "height": 480, "fps": 50, "openError": 7})");
    // Has to be queued before the start, because the question comes up while the window is being
    // built.
    rig->fixture.queueAnswer(0);
  }
  QList<CycleRig::Roi> rois;
  for (int c = 0; c < 2; ++c)
    rois << CycleRig::Roi{c, 0, kAreaA, 0} << CycleRig::Roi{c, 1, kAreaB, 0};
  win = rig->start(
      2,
      [](WizardPara& p) {
        p.machineMode = Standard;
        p.trigInDelay[0] = kProdDelay;
        p.trigInDelay[1] = kMouldDelay;
        p.enableProductDetect = 1;
        p.captureSpeed = kCaptureSpeed;
      },
      rois);
  // The spare camera is found but not used: three are found while numCamera stays 2. The number of
  // questions must fit too, so an unexpected box at the start-up counts as a failure.
  if (!win || numCamera != 2 || gFindCamera != (spare ? 3 : 2) ||
      rig->fixture.questions().size() != (spare ? 1 : 0))
    return false;
  settings = *gpWPara;
  if (rig->writePicture(kBad, {kAreaA}).isEmpty()) return false;
  rig->setInputs(kRest);
  return rig->inputsSeen();
}

bool LostCameraRig::rescue() {
  qputenv("MOULD_SYSTEM_ROOT", suiteRoot);
  // Undoes each kind of disturbance on both cameras without asking which one the case used.
  for (int c = 0; c < 2; ++c) {
    for (const char* cmd : {"resume %1", "plug %1", "serialfail %1 0"})
      sim(QString::fromLatin1(cmd).arg(c));
    sim(QStringLiteral("serial %1 %2").arg(c).arg(Serial(c)));
  }
  if (!camerasBack()) return false;
  // The serial check must be over before the box is looked at, so that the check can no longer
  // interfere with the clean-up.
  if (!QTest::qWaitFor([&] { return !win->pCheckSNTimer->isActive(); }, 10000)) return false;
  if (gpLostCameraWarnBox->isVisible())
    QTest::mouseClick(gpLostCameraWarnBox->pConfirmButton, Qt::LeftButton);
  if (!QTest::qWaitFor([] { return !gpLostCameraWarnBox->isVisible(); }, 5000)) return false;
  // Comes last because ending an alarm shows the good picture and waits for new frames, which
  // needs delivering cameras.
  return rig->restore(settings, kRest);
}

int LostCameraRig::logLines(const QString& part) const {
  return FileLogMessages(rig->fixture.wd.filePath(QStringLiteral("cnt_net/cnt_log_app")))
      .filter(part)
      .size();
}

bool LostCameraRig::camerasOpen(int timeoutMs) {
  return QTest::qWaitFor([&] { return !gisLost && win->isCameraOpen[0] && win->isCameraOpen[1]; },
                         timeoutMs);
}

bool LostCameraRig::camerasBack(int timeoutMs) {
  return QTest::qWaitFor(
      [&] {
        return !gisLost && win->isCameraOpen[0] && win->isCameraOpen[1] && win->fps[0] > 0 &&
               win->fps[1] > 0;
      },
      timeoutMs);
}

bool LostCameraRig::frameSpeedAfterOpen(int c) const {
  const bool mv = family == QLatin1String("mv");
  const std::string open = mv ? "CameraInit(" : "is_InitCamera(";
  const std::string speed =
      (mv ? "CameraSetFrameSpeed(" : "is_PixelClock(6, ") + std::to_string(kCaptureSpeed) + ")";
  const std::vector<std::string> calls = rig->fixture.sim.callsFor(c);
  // Both indices keep the last match, so a speed set for an earlier opening does not count: with
  // openings at calls 0 and 7 and the speed at 3 the result is false, and a further speed call at
  // 9 makes it true.
  int opened = -1, applied = -1;
  for (int i = 0; i < int(calls.size()); ++i) {
    if (calls[i].rfind(open, 0) == 0) opened = i;
    if (calls[i] == speed) applied = i;
  }
  return opened >= 0 && applied > opened;
}

bool LostCameraRig::noRelease(qint64 from, qint64 to) const {
  int last = -1;
  for (const IoBoardEmulator::Frame& f : rig->board.framesReceived()) {
    // Frames before `from` are skipped for the verdict but still update last, so the first frame
    // of the interval is compared with the word driven before it. The -1 means that there is no
    // earlier word, and then nothing is compared.
    if (f.command != IoBoardEmulator::kSetOutputs || f.ns >= to) continue;
    if (f.ns >= from && last >= 0 &&
        ((ClampOn(last) && !ClampOn(f.value)) || (ThimOn(last) && !ThimOn(f.value))))
      return false;
    last = f.value;
  }
  return true;
}
