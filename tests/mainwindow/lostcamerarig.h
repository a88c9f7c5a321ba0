#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>

#include <string>

#include "core/controlport.h"
#include "core/wizardpara.h"
#include "tests/mainwindow/cyclerig.h"

class MoJuWizard;

// The machine of the lost-camera tests: the Standard machine of the cycle
// rig with two simulated cameras (MV unless `family` says otherwise before
// the start) bound by their serials ("RIG-CAM-1",
// "RIG-CAM-2"), product detection (area A) 1.0 s and mould detection (area
// B) 0.5 s later on both, the lost-camera box, frame speed 2. Observed on the
// board's frames, the operation record, the file log and the simulator.
// One per test executable. Thread: GUI thread.
class LostCameraRig {
 public:
  static constexpr int kProdDelay = 10;  // 100 ms units
  static constexpr int kMouldDelay = 5;
  static constexpr int kCaptureSpeed = 2;
  static constexpr int kRest = (1 << IoInput::Safety) | (1 << IoInput::Back);
  static const QRect kAreaA;
  static const QRect kAreaB;
  static const QString kBad;  // a black square in area A
  static const QString kGood;
  static const QString kLostRecord;     // part of entry 332, English
  static const QString kRestartRecord;  // "Camera Restart"

  static QString Serial(int c) { return QStringLiteral("RIG-CAM-%1").arg(c + 1); }

  // Starts the monitor at rest; false when something could not be prepared.
  // With spare, a third camera is attached that never opens (its opening
  // fails): the start-up asks about the changed camera count, answered no.
  bool start(bool spare = false);
  // Whatever a case left: every camera attached, delivering and answering
  // with its own serial, the serial check after a restart over, the suite's
  // system root, the warning confirmed, the rig at rest with the settings of
  // the start.
  bool rescue();

  // Operation-record entries containing part.
  int records(const QString& part) const { return rig->records().filter(part).size(); }
  // File-log lines containing part.
  int logLines(const QString& part) const;
  std::string sim(const QString& command) {
    return rig->fixture.sim.command(command.toStdString());
  }
  // Both cameras open again (after a successful restart at once).
  bool camerasOpen(int timeoutMs = 20000);
  // Both cameras open again and taking frames at a measured rate.
  bool camerasBack(int timeoutMs = 20000);
  // The simulator's call log of camera c: the frame speed of the settings
  // (MV frame speed, uEye pixel clock) was applied after its last opening.
  bool frameSpeedAfterOpen(int c) const;
  // No interlock output (clamp, ejector) goes from forbidden to allowed in
  // the set-outputs frames received from `from` up to `to`.
  bool noRelease(qint64 from, qint64 to) const;

  QString family = QStringLiteral("mv");  // of the cameras, read by start()

  // Never freed, like the monitor's own objects.
  CycleRig* rig = nullptr;
  WizardPara settings;  // as the monitor started
  MoJuWizard* win = nullptr;
  QByteArray suiteRoot;  // MOULD_SYSTEM_ROOT the suite runs with
};
