#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "core/controlport.h"
#include "tests/mainwindow/startupfixture.h"
#include "tools/ioboardemu/ioboardemulator.h"

class MoJuWizard;
class WizardPara;

// The input word of a machine standing still with its safety door closed.
constexpr int kDoorClosed = 1 << IoInput::Safety;

// The machine around one in-process start-up of the monitor: the IO board
// on a pseudo-terminal (given to the monitor as MOULD_IO_DEVICE), simulated
// grey cameras of 640 x 480 whose pictures are drawn into the working
// directory, and a fixture database: the settings and the ROI rows are
// written into the working directory's PARAM.db through the stores' own
// saves before the window is built. One rig per test executable.
//
// Tests run on the GUI thread: the monitor's cycle runs only while a wait
// below spins the event loop. Times are those of the board's frame log
// (IoBoardEmulator::nowNs, ns).
// Thread: GUI thread.
class CycleRig {
 public:
  // One ROI, a rectangle box (inclusive working-image pixels). Black
  // points (the default): the pixels at or below greyLevel alarm when their
  // area exceeds maxArea. Defect: the difference to the templates, with the
  // settings' common minimum size and area.
  struct Roi {
    int camera = 0;
    int detection = 0;
    QRect box;
    int group = 0;  // area group N1..N4 = 0..3
    int greyLevel = 60;
    int maxArea = 100;
    int func = 4;  // RoiFunction::BlackPoints
    int kind = 1;  // RoiKind::Rect; another kind has no shape (and no mask)
  };
  // Pictures are grey kGood with black squares of kSquare pixels centred
  // in the given boxes. The tests' cameras have 640 x 480 sensors, which
  // the monitor uses whole.
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;
  static constexpr int kGood = 200;
  static constexpr int kSquare = 40;

  // sensor: the simulated cameras' sensor; work: the working image the
  // monitor chooses for it (the ROI geometry).
  explicit CycleRig(QSize sensor = QSize(kWidth, kHeight), QSize work = QSize(kWidth, kHeight));
  ~CycleRig();

  // The working image without cameras.
  static constexpr int kNoCameraWidth = 1920;
  static constexpr int kNoCameraHeight = 1080;

  // Writes settings (the factory values, among them no re-check and no
  // safety-door shot; then the rig's: alarm sound on (to ALSA's null
  // device), position correction off, no input time-out, the lost-camera
  // box; then edit) and
  // the ROI rows, then starts the window with `cameras` simulated cameras
  // showing the good picture, or in the no-camera mode for 0. Null when
  // something could not be prepared.
  MoJuWizard* start(int cameras, const std::function<void(WizardPara&)>& edit,
                    const QList<Roi>& rois);

  // The preparation of start, also for a monitor run as a child process in
  // a working directory of its own. WriteSettings writes the settings and
  // ROI rows described at start into the PARAM.db at paramDb (work: the
  // working image of the cameras); false when they could not be saved.
  static bool WriteSettings(const QString& paramDb, int cameras, QSize work,
                            const std::function<void(WizardPara&)>& edit, const QList<Roi>& rois);
  // Simulator configuration of `cameras` grey cameras of the family with the
  // given sensor, each holding the picture `frame` at fps frames/s, followed
  // by the extra camera entries; commandFile "" takes no command file.
  static QString CamerasJson(int cameras, QSize sensor, const QString& commandFile = QString(),
                             const QString& frame = QStringLiteral("good.png"), int fps = 50,
                             const QString& family = QStringLiteral("mv"),
                             const QStringList& extra = {});
  // Writes the picture described at writePicture to path; its path, or
  // empty when it could not be written.
  static QString WritePicture(const QString& path, QSize size, const QList<QRect>& squares);

  // Puts the rig back between test cases, whatever a failed case left: the
  // inputs at rest, a leftover alarm ended at the safety door with the good
  // picture on every camera, the settings of the start and every output
  // driven again by them (detection stopped and started again, so nothing
  // is pending), no delay counting.
  bool restore(const WizardPara& settings, int restInputs);

  // Writes a picture named name (the suffix chooses the format; 8-bit grey)
  // of the given size (the sensor's when empty) with black squares in the
  // boxes; its path.
  QString writePicture(const QString& name, const QList<QRect>& squares, QSize size = QSize());
  // Camera shows the picture from now on; returns once the cycle has taken
  // over frames taken after the change (the detection then tests it).
  bool show(int camera, const QString& name);
  bool showAll(const QString& name);

  // Inputs of the board (bits 0..9) from now on; returns the time written.
  qint64 setInputs(int word);
  qint64 raise(int input) { return setInputs(inputs_ | (1 << input)); }
  qint64 lower(int input) { return setInputs(inputs_ & ~(1 << input)); }
  int inputs() const { return inputs_; }
  // Spins the event loop until the cycle has read the current input word.
  bool inputsSeen(int timeoutMs = 10000);

  // Logical level of a logical output in the board's output word, decoded
  // with the output's inversion and routing of the settings in force.
  static int Logical(int word, int output);
  // Spins the event loop until the board drives a word that satisfies
  // pred; the time of the first set-outputs frame after `after` that does
  // goes to *ns. False after timeoutMs.
  bool waitOutputs(const std::function<bool(int)>& pred, qint64 after, qint64* ns = nullptr,
                   int timeoutMs = 15000);
  // The words of the set-outputs frames received after `after`, in order.
  QList<int> wordsAfter(qint64 after) const;
  // True when every set-outputs frame received from `from` up to (not
  // including) `to` satisfies pred.
  bool allBetween(const std::function<bool(int)>& pred, qint64 from, qint64 to) const;
  // Spins the event loop for ms, then true when no set-outputs frame after
  // `after` breaks pred (a state that must hold).
  bool holds(const std::function<bool(int)>& pred, qint64 after, int ms);

  // Files of a result folder ("alarmimage/camera%1/detect%2/NG" or "OK",
  // from 1), "*.jpg" only.
  QStringList resultImages(int camera, int detection, bool ng) const;
  // Spins the event loop until the folder holds count images.
  bool waitImages(int camera, int detection, bool ng, int count, int timeoutMs = 15000);
  // The numbers of "count.txt" (empty when missing).
  QList<qint64> counts() const;
  QStringList records() const { return fixture.records(); }

  // Seconds to ns.
  static qint64 Ns(double seconds) { return qint64(seconds * 1e9); }

  // The camera SDK family of the simulated cameras ("mv" or "ueye"), and
  // further simulated cameras (the simulator's JSON objects) listed after
  // the rig's own ones, both read at the start.
  QString cameraFamily = QStringLiteral("mv");
  QStringList extraCameras;

  StartupFixture fixture;
  IoBoardEmulator board;
  MoJuWizard* win = nullptr;
  // Frames per second of the simulated cameras; set before start().
  int cameraFps = 50;

 private:
  QSize sensor_;
  QSize work_;
  int inputs_ = 0;
  int cameras_ = 0;
};

// Logical states of the board's output word (decoded by CycleRig::Logical).
inline bool On(int word, int output) { return CycleRig::Logical(word, output) == 1; }
inline bool ClampOn(int word) { return On(word, 0); }  // clamping forbidden
inline bool ThimOn(int word) { return On(word, 1); }   // ejector forbidden
inline bool AlarmOn(int word) { return On(word, 2); }  // alarm

// Lower bound for an output that must not change before a delay of
// `tenths` x 100 ms has run out since an edge: the delay less the early
// firing a coarse 100 ms timer is allowed (5 % per tick).
inline qint64 NotBefore(qint64 edgeNs, int tenths) { return edgeNs + qint64(tenths) * 95000000LL; }
