/*
 * Builds a working directory with a picture, settings and ROI rows, starts the monitor's window on
 * it, and then plays the machine by switching board inputs and camera pictures. The start runs in
 * a fixed order: picture, PARAM.db, simulated cameras, window. Afterwards a test changes the input
 * word, keeps the returned time and passes it to the queries on the board's frame log, which look
 * only at frames from that time on. The input word last written is remembered, so single bits can
 * be changed and the monitor's reading compared with it.
 */
#include "tests/mainwindow/cyclerig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSqlDatabase>
#include <QTest>

#include <algorithm>
#include <memory>

#include "app/mojuwizard.h"
#include "cameras/cammerwidget.h"
#include "core/controlport.h"
#include "core/detectionplan.h"
#include "core/globals.h"
#include "core/wizardpara.h"
#include "detection/cammersingleton.h"

namespace {

// The stores save through the connections the main window opens later
// under the same names; they are closed again before it is built.
const QString kParamConnection = QStringLiteral("dbIn");

}  // namespace

// The MV driver mirrors narrow grey sensors vertically: their pictures are
// stored upside down so that the monitor sees them upright.
QString CycleRig::CamerasJson(int cameras, QSize sensor, const QString& commandFile,
                              const QString& frame, int fps, const QString& family,
                              const QStringList& extra) {
  const bool mirrored = family == QLatin1String("mv");
  QStringList list;
  // Each arg() fills the lowest-numbered marker left, so the values follow the numbers and not
  // their places in the text: the fourth, mirrored, goes to upsideDown although the marker for fps
  // stands before it.
  for (int c = 0; c < cameras; ++c)
    list << QStringLiteral(R"({"serial": "RIG-CAM-%1", "width": %2, "height": %3, "fps": %5,
         "frames": ["%6"], "frameMode": "hold", "upsideDown": %4})")
                .arg(c + 1)
                .arg(sensor.width())
                .arg(sensor.height())
                .arg(mirrored ? "true" : "false")
                .arg(fps)
                .arg(frame);
  list << extra;
  // The three-argument arg() replaces in one pass, so a percent sign inside the paths or the
  // camera list is not taken for a marker.
  return QStringLiteral(
             R"({"family": "%1", "commandFile": "%2", "version": "rig SDK", "cameras": [%3]})")
      .arg(family, commandFile, list.join(QLatin1Char(',')));
}

CycleRig::CycleRig(QSize sensor, QSize work) : sensor_(sensor), work_(work) {
  // The alarm sound goes to ALSA's null device, never to the host's card.
  qputenv("MOULD_ALSA_PCM", "null");
  // The board is a member and thus already exists here. The variable has to be set before start()
  // builds the window.
  qputenv("MOULD_IO_DEVICE", board.devicePath().toLocal8Bit());
}

CycleRig::~CycleRig() = default;

bool CycleRig::WriteSettings(const QString& paramDb, int cameras, QSize work,
                             const std::function<void(WizardPara&)>& edit, const QList<Roi>& rois) {
  bool saved = false;
  {
    // The handle lives in this inner block because removeDatabase() below needs every QSqlDatabase
    // object of the connection gone; otherwise Qt warns that it is still in use.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kParamConnection);
    db.setDatabaseName(paramDb);
    if (db.open()) {
      auto para = std::make_unique<WizardPara>();
      para->LoadDatafromFile();
      para->enableScreenAlert = 1;
      para->motionCorrection = -1;
      para->inputTimeoutLen = 0;
      para->lostCameraWarn = 1;
      // Runs after the rig's own values, so a test can override them. machineModeNew is copied
      // afterwards to follow a machine mode chosen here.
      edit(*para);
      para->machineModeNew = para->machineMode;
      saved = para->SaveDatatoFile();
      // ROI rows, drawn in the working image of the simulated cameras.
      const int w = gImageW, h = gImageH;
      // The image size is process-wide. It is changed only while the ROI rows are built and put
      // back below, also after a failed save.
      gImageW = cameras > 0 ? work.width() : kNoCameraWidth;
      gImageH = cameras > 0 ? work.height() : kNoCameraHeight;
      int blocks = 0;
      // One block for each camera up to the highest one named: a single ROI on camera 2 gives
      // three blocks, and those of cameras 0 and 1 are saved without ROIs from the list. An empty
      // list writes no block.
      for (const Roi& roi : rois) blocks = std::max(blocks, roi.camera + 1);
      for (int c = 0; c < blocks && saved; ++c) {
        auto block = std::make_unique<CammerSingleton>(c);
        for (const Roi& roi : rois) {
          if (roi.camera != c) continue;
          const int d = roi.detection;
          // The old count is the index of the new ROI, so ROIs of one camera and detection are
          // numbered from 0 in list order.
          const int r = block->roiCount[d]++;
          block->func[d][r] = roi.func;
          block->kind[d][r] = roi.kind;
          block->minWH[d][r] = 3;
          block->sensitivity[d][r] = roi.greyLevel;
          block->area[d][r] = roi.maxArea;
          // Indexed by r alone, unlike the fields above: the first ROI of detection 0 and the
          // first of detection 1 write the same entry.
          block->outN[r] = roi.group;
          ClustomRect& rect = block->rect[d][r];
          // right() and bottom() of a QRect are inclusive: a box at x 60 with width 100 gives x1 =
          // 60 and x2 = 159.
          rect.x1 = roi.box.left();
          rect.y1 = roi.box.top();
          rect.x2 = roi.box.right();
          rect.y2 = roi.box.bottom();
          rect.setImageRect();
        }
        saved = block->SaveDatatoFile();
      }
      gImageW = w;
      gImageH = h;
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(kParamConnection);
  return saved;
}

MoJuWizard* CycleRig::start(int cameras, const std::function<void(WizardPara&)>& edit,
                            const QList<Roi>& rois) {
  if (!board.isValid() || !fixture.wd.isValid()) return nullptr;
  cameras_ = cameras;
  if (writePicture(QStringLiteral("good.png"), {}).isEmpty()) return nullptr;
  const bool saved =
      WriteSettings(fixture.wd.filePath(QStringLiteral("PARAM.db")), cameras, work_, edit, rois);
  // Without cameras nothing is installed, and the fixture's start then resets the camera SDK. The
  // command file stays empty because show() talks to the simulator directly.
  if (!saved || (cameras > 0 && !fixture.useCameras(CamerasJson(
                                    cameras, sensor_, QString(), QStringLiteral("good.png"),
                                    cameraFps, cameraFamily, extraCameras))))
    return nullptr;
  win = fixture.start(1);
  return win;
}

bool CycleRig::restore(const WizardPara& settings, int restInputs) {
  setInputs(restInputs);
  if (!inputsSeen()) return false;
  if (win->displayState == DisplayState::Alarm) {
    if (cameras_ > 0 && !showAll(QStringLiteral("good.png"))) return false;
    // The door opens and closes again. The wait between the two writes makes sure that the cycle
    // has read the open door; without it the second word could replace the first unseen.
    lower(IoInput::Safety);
    if (!inputsSeen()) return false;
    raise(IoInput::Safety);
    if (!QTest::qWaitFor([&] { return win->displayState != DisplayState::Alarm; }, 10000))
      return false;
    // raise() leaves the safety bit set, so the rest word is written once more in case it lacks
    // that bit.
    setInputs(restInputs);
    if (!inputsSeen()) return false;
  }
  *gpWPara = settings;
  // Works on the settings just copied back, so it must follow the copy and precede the restart of
  // the detection.
  ApplyDetectionPlan(*gpWPara);
  win->StopDetect();  // no detection pending (the multi-detection chain starts over)
  win->StartDetect();
  return QTest::qWaitFor(
      [&] {
        for (int j = 0; j < kMaxDetections; ++j)
          if (win->pDelayTimer[j]->isActive()) return false;
        return true;
      },
      10000);
}

// The default QSize() is invalid and counts as empty, which selects the sensor's size.
QString CycleRig::writePicture(const QString& name, const QList<QRect>& squares, QSize size) {
  return WritePicture(fixture.wd.filePath(name), size.isEmpty() ? sensor_ : size, squares);
}

QString CycleRig::WritePicture(const QString& path, QSize size, const QList<QRect>& squares) {
  QImage image(size, QImage::Format_Grayscale8);
  image.fill(qRgb(kGood, kGood, kGood));
  {
    // The painter's block ends before the image is saved, so that painting is finished by then.
    QPainter painter(&image);
    for (const QRect& box : squares) {
      // Only the centre of a box counts, not its size: the box (60, 60, 100, 100) has its centre
      // at 109, so the square covers 90 to 129 in both directions. Its 1600 black pixels exceed
      // the default maxArea of 100.
      QRect square(0, 0, kSquare, kSquare);
      square.moveCenter(box.center());
      painter.fillRect(square, Qt::black);
    }
  }
  QDir().mkpath(QFileInfo(path).absolutePath());
  return image.save(path) ? path : QString();
}

bool CycleRig::show(int camera, const QString& name) {
  const std::string reply =
      fixture.sim.command("frame " + std::to_string(camera) + " " + name.toStdString());
  if (reply != "ok") return false;
  // Frames are copied as they come; the third after the change is certainly
  // one taken after it.
  const int from = win->frameCount[camera];
  // Counted from a value read after the simulator's reply: with 120 at that moment it returns at
  // 123. The 10 s only limit the wait for a camera that delivers nothing.
  return QTest::qWaitFor([&] { return win->frameCount[camera] >= from + 3; }, 10000);
}

bool CycleRig::showAll(const QString& name) {
  for (int c = 0; c < numCamera; ++c)
    if (!show(c, name)) return false;
  return true;
}

qint64 CycleRig::setInputs(int word) {
  inputs_ = word;
  // Taken before the board gets the word, so each frame caused by the change has this time or a
  // later one and no reaction is missed.
  const qint64 now = IoBoardEmulator::nowNs();
  board.setInputs(word);
  return now;
}

bool CycleRig::inputsSeen(int timeoutMs) {
  // The whole word must match, not just the bit changed last. While gpControlIO is still null the
  // wait goes on.
  return QTest::qWaitFor([&] { return gpControlIO && gpControlIO->inBits == inputs_; }, timeoutMs);
}

int CycleRig::Logical(int word, int output) {
  // output4Function is 0 for no routing, otherwise the output's number plus one: with 3, output 2
  // is read from the spare bit. The inversion is still that of the logical output, so a raw 0 with
  // outInitState set gives 1.
  const int routed = gpWPara->output4Function;
  const int bit = (routed != 0 && routed == output + 1) ? IoOutput::Spare : output;
  return ((word >> bit) & 1) ^ (gpWPara->outInitState[output] ? 1 : 0);
}

QList<int> CycleRig::wordsAfter(qint64 after) const {
  QList<int> words;
  for (const IoBoardEmulator::Frame& f : board.framesReceived())
    if (f.command == IoBoardEmulator::kSetOutputs && f.ns >= after) words << f.value;
  return words;
}

bool CycleRig::allBetween(const std::function<bool(int)>& pred, qint64 from, qint64 to) const {
  // With no set-outputs frame in the interval the result is true; the word already standing at its
  // start is not looked at.
  for (const IoBoardEmulator::Frame& f : board.framesReceived())
    if (f.command == IoBoardEmulator::kSetOutputs && f.ns >= from && f.ns < to && !pred(f.value))
      return false;
  return true;
}

bool CycleRig::waitOutputs(const std::function<bool(int)>& pred, qint64 after, qint64* ns,
                           int timeoutMs) {
  bool found = false;
  (void)QTest::qWaitFor(
      [&] {
        // The log is searched from its beginning at each poll, so a matching frame that arrived
        // before this call also counts if it is not older than `after`. Without a match *ns stays
        // untouched.
        for (const IoBoardEmulator::Frame& f : board.framesReceived()) {
          if (f.command != IoBoardEmulator::kSetOutputs || f.ns < after || !pred(f.value)) continue;
          if (ns) *ns = f.ns;
          found = true;
          return true;
        }
        return false;
      },
      timeoutMs);
  return found;
}

bool CycleRig::holds(const std::function<bool(int)>& pred, qint64 after, int ms) {
  QTest::qWait(ms);
  for (int word : wordsAfter(after))
    if (!pred(word)) return false;
  // The word standing now is tested too, so a state that was already wrong and caused no new frame
  // is still noticed.
  return pred(board.outputWord());
}

QStringList CycleRig::resultImages(int camera, int detection, bool ng) const {
  const QDir dir(fixture.wd.filePath(QStringLiteral("alarmimage/camera%1/detect%2/%3")
                                         .arg(camera)
                                         .arg(detection)
                                         .arg(ng ? "NG" : "OK")));
  return dir.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
}

bool CycleRig::waitImages(int camera, int detection, bool ng, int count, int timeoutMs) {
  // Files left by earlier cases count as well, so count is the total expected in the folder and
  // not the number of new images.
  return QTest::qWaitFor([&] { return resultImages(camera, detection, ng).size() >= count; },
                         timeoutMs);
}

QList<qint64> CycleRig::counts() const {
  QFile f(fixture.wd.filePath(QStringLiteral("count.txt")));
  QList<qint64> out;
  if (!f.open(QIODevice::ReadOnly)) return out;
  // Repeated blanks and the line end give empty or padded pieces, which are skipped or trimmed: "3
  // 5" and a newline yield 3 and 5. A piece that is no number yields 0.
  for (const QByteArray& n : f.readAll().split(' '))
    if (!n.trimmed().isEmpty()) out << n.trimmed().toLongLong();
  return out;
}
