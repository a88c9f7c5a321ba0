/*
 * Qt Test cases that drive the camera simulator the way a driver would, through the MV and uEye
 * style calls, and steer it with text commands in between. JSON texts describe the cameras, and
 * small helpers enumerate, open and read MV cameras, so a test can compare the list or a return
 * code in one line. Each test builds its own simulator, loads a configuration and only then opens
 * a camera, since loading is refused while one is open. To fetch a frame, a test opens the camera,
 * plays it, gets a buffer, processes it and releases it before asking for the next. Commands
 * address cameras by their place in the configuration, while the MV helpers use the place in the
 * enumerated list.
 */
#include <QFile>
#include <QTest>

#include <cstring>

#include <opencv2/imgcodecs.hpp>

#include "platform/camsdk/camerasim.h"
#include "platform/camsdk/camerasimframes.h"
#include "tests/support/tempworkdir.h"

using namespace mvsdk;
using namespace ueyesdk;

namespace {

// With "fps" 0 no frame arrives by time, only after a "step" command, so tests decide exactly when
// a frame exists.
const char* const kTwoMv = R"({"commandFile": "", "cameras": [
  {"serial": "SIMCAM0001", "width": 64, "height": 48, "fps": 0},
  {"serial": "SIMCAM0002", "width": 64, "height": 48, "fps": 0}]})";

// Places count from 0 in "cameras", so "order" [3, 1] puts MV-D first and the uEye camera second.
// MV-A and the unplugged MV-C are left out of the order and follow in their own sequence.
const char* const kMixedFamilies = R"({"order": [3, 1], "cameras": [
      {"serial": "MV-A-00001"}, {"serial": "UEYE-B-0001", "family": "ueye"},
      {"serial": "MV-C-00001", "plugged": false}, {"serial": "MV-D-00001"}]})";

const char* const kTwoFrames = R"({"cameras": [{"serial": "SIMCAM0001", "width": 64, "height": 48,
                             "fps": 0, "frames": ["a.png", "b.png"]}]})";

// "color" is on here, so processed images take three bytes per pixel instead of one.
const char* const kMissingFrame =
    R"({"cameras": [{"serial": "SIMCAM0001", "width": 64, "height": 48,
                             "color": true, "fps": 0, "frames": ["nowhere.png"]}]})";

// The two widths differ so that a test can tell from the sensor size which camera it has opened.
const char* const kTwoUEye = R"({"family": "ueye", "cameras": [
      {"serial": "UEYE000001", "width": 64, "height": 48},
      {"serial": "UEYE000002", "width": 80, "height": 60}]})";

struct CallbackLog {
  int calls = 0;
  unsigned lastState = 99;
};

// Runs with the context pointer given at registration and casts it unchecked, so that pointer must
// be a CallbackLog that is alive whenever the simulator calls back.
void OnConnection(int, unsigned state, unsigned, void* context) {
  auto* log = static_cast<CallbackLog*>(context);
  ++log->calls;
  log->lastState = state;
}

// Opens the MV camera enumerated at index; handle 0 on failure.
int OpenMv(CameraSimulator& sim, int index, int* rc = nullptr) {
  MvDeviceInfo list[kMvMaxCameras] = {};
  // Goes in as the capacity of the list and comes back as the number of entries filled. It must be
  // set again before each enumeration.
  int count = kMvMaxCameras;
  sim.CameraEnumerateDevice(list, &count);
  int handle = 0;
  // The index is checked against the filled count, so an index past the listed cameras yields
  // kMvNoDevice without a call to CameraInit. It counts plugged MV cameras in list order, which
  // differs from the configuration place once a camera is unplugged or reordered.
  const int r = index < count ? sim.CameraInit(&list[index], -1, -1, &handle) : kMvNoDevice;
  if (rc) *rc = r;
  return r == kMvOk ? handle : 0;
}

QStringList MvSerials(CameraSimulator& sim) {
  MvDeviceInfo list[kMvMaxCameras] = {};
  int count = kMvMaxCameras;
  sim.CameraEnumerateDevice(list, &count);
  QStringList out;
  for (int i = 0; i < count; ++i) out << QString::fromLatin1(list[i].serial);
  return out;
}

QString ReadSerial(CameraSimulator& sim, int handle, int* rc) {
  // Zeroed so that a read which fails without writing gives an empty string; callers should judge
  // the result by rc.
  char buf[kMvTextLen] = {};
  *rc = sim.CameraReadSN(handle, buf, 0);
  return QString::fromLatin1(buf);
}

}  // namespace

// The camera simulator as the drivers see it: configuration, enumeration,
// frames and the run-time commands.
class TestCameraSim : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test pairs this with the slot of the same name without "_data" and runs that slot once per
  // row. Renaming one means renaming the other.
  void badConfigurationIsRefusedWithItsReason_data();
  void badConfigurationIsRefusedWithItsReason();
  void enumerationFollowsOrderAndFamily();
  void framesArriveOnlyWhileGrabbingAndNotStalled();
  void framesCycleOrHold();
  void missingFrameFileGivesThePattern();
  void commandsChangeWhatTheCamerasReport();
  void uEyeCamerasOpenOnceByDeviceId();
  void commandFileRunsEveryLineAndAnswers();
};

// Each row holds a configuration with one mistake and a fragment of the message it must produce.
// Matching a fragment leaves the rest of the wording free to change.
void TestCameraSim::badConfigurationIsRefusedWithItsReason_data() {
  QTest::addColumn<QString>("json");
  QTest::addColumn<QString>("reason");
  QTest::newRow("not JSON") << "{\"cameras\": ["
                            << "not valid JSON";
  QTest::newRow("not an object") << "[1, 2]"
                                 << "must be a JSON object";
  QTest::newRow("no serial") << R"({"cameras": [{"width": 64, "height": 48}]})"
                             << "\"serial\"";
  QTest::newRow("family") << R"({"cameras": [{"serial": "A", "family": "gige"}]})"
                          << "\"family\"";
  QTest::newRow("size") << R"({"cameras": [{"serial": "A", "width": 100000, "height": 48}]})"
                        << "8 to 8192";
  QTest::newRow("preset too large")
      << R"({"cameras": [{"serial": "A", "width": 64, "height": 48, "presets": [{"width": 128, "height": 48}]}]})"
      << "does not fit";
  QTest::newRow("order twice")
      << R"({"order": [0, 0], "cameras": [{"serial": "A"}, {"serial": "B"}]})"
      << "at most once";
  // With one camera the only valid place is 0, so the message gives the range as "0 to 0".
  QTest::newRow("order beyond") << R"({"order": [3], "cameras": [{"serial": "A"}]})"
                                << "0 to 0";
  QTest::newRow("frame mode") << R"({"cameras": [{"serial": "A", "frameMode": "loop"}]})"
                              << "\"frameMode\"";
  QTest::newRow("number as text") << R"({"cameras": [{"serial": "A", "fps": "25"}]})"
                                  << "\"fps\" must be a number";
}

void TestCameraSim::badConfigurationIsRefusedWithItsReason() {
  QFETCH(QString, json);
  QFETCH(QString, reason);
  CameraSimulator sim;
  std::string error;
  // A good configuration goes in first, so that the refused one has something it could damage. The
  // count of 2 checked at the end comes from here.
  QVERIFY(sim.loadConfig(kTwoMv, ".", &error));
  QVERIFY(!sim.loadConfig(json.toStdString(), ".", &error));
  QVERIFY2(QString::fromStdString(error).contains(reason), error.c_str());
  QCOMPARE(sim.cameraCount(), 2);  // the cameras stay as they were
}

void TestCameraSim::enumerationFollowsOrderAndFamily() {
  CameraSimulator sim;
  std::string error;
  QVERIFY(sim.loadConfig(kMixedFamilies, ".", &error));
  // Listed cameras first, the rest in their own order; unplugged ones are not listed.
  QCOMPARE(MvSerials(sim), (QStringList{"MV-D-00001", "MV-A-00001"}));
  // Counts only the uEye family: one of the four cameras, whatever the MV list holds.
  int n = -1;
  QCOMPARE(sim.is_GetNumberOfCameras(&n), kIsSuccess);
  QCOMPARE(n, 1);
  QCOMPARE(sim.command("plug 2"), std::string("ok"));
  QCOMPARE(MvSerials(sim), (QStringList{"MV-D-00001", "MV-A-00001", "MV-C-00001"}));
  // Capacity bounds the list.
  MvDeviceInfo one[1] = {};
  // Room for one while three MV cameras are plugged in: the list is cut to its first entry, and
  // count reports what was filled, not what exists.
  int count = 1;
  sim.CameraEnumerateDevice(one, &count);
  QCOMPARE(count, 1);
  QCOMPARE(QString::fromLatin1(one[0].serial), QStringLiteral("MV-D-00001"));
}

void TestCameraSim::framesArriveOnlyWhileGrabbingAndNotStalled() {
  CameraSimulator sim;
  std::string error;
  QVERIFY(sim.loadConfig(kTwoMv, ".", &error));
  const int h = OpenMv(sim, 0);
  QVERIFY(h > 0);
  MvFrameHead head{};
  unsigned char* raw = nullptr;
  // Issued before the camera plays. The step is not lost: it stays pending through the timeout
  // below and is delivered once CameraPlay has run.
  sim.command("step 0");
  QCOMPARE(sim.CameraGetImageBuffer(h, &head, &raw, 20), kMvTimeout);  // not playing
  QCOMPARE(sim.CameraPlay(h), kMvOk);
  QCOMPARE(sim.CameraGetImageBuffer(h, &head, &raw, 1000), kMvOk);  // the pending step
  QCOMPARE(head.width, 64);
  QCOMPARE(head.height, 48);
  QCOMPARE(sim.CameraGetImageBuffer(h, &head, &raw, 20), kMvBusy);  // not released
  // One byte per pixel for a mono camera, 3072 bytes in all.
  std::vector<unsigned char> out(64 * 48);
  QCOMPARE(sim.CameraImageProcess(h, raw, out.data(), &head), kMvOk);
  QCOMPARE(head.mediaType, kMvIspMono8);
  // The configuration names no frame files, so the image is the generated pattern, here for frame
  // number 0.
  QVERIFY(std::memcmp(out.data(), TestPattern(64, 48, false, 0).data, out.size()) == 0);
  QCOMPARE(sim.CameraReleaseImageBuffer(h, raw), kMvOk);
  QCOMPARE(sim.CameraGetImageBuffer(h, &head, &raw, 20), kMvTimeout);  // no step, rate 0
  sim.command("stall 0");
  sim.command("step 0");
  QCOMPARE(sim.CameraGetImageBuffer(h, &head, &raw, 20), kMvTimeout);
  sim.command("resume 0");
  QCOMPARE(sim.CameraGetImageBuffer(h, &head, &raw, 1000), kMvOk);
  // Frame numbers start at 0 and count delivered frames only. The timeouts and the busy answer in
  // between used up none, so the second delivery is number 1.
  QCOMPARE(head.frameNo, std::uint64_t(1));
  QCOMPARE(sim.framesDelivered(0), std::uint64_t(2));
  QCOMPARE(sim.CameraReleaseImageBuffer(h, raw), kMvOk);
  // A timed camera keeps delivering.
  sim.command("fps 0 200");
  // At 200 frames per second one is due every 5 ms, far inside the 1000 ms wait, and no step is
  // needed.
  for (int i = 0; i < 3; ++i) {
    QCOMPARE(sim.CameraGetImageBuffer(h, &head, &raw, 1000), kMvOk);
    QCOMPARE(sim.CameraReleaseImageBuffer(h, raw), kMvOk);
  }
  QCOMPARE(sim.CameraStop(h), kMvOk);
  QCOMPARE(sim.CameraGetImageBuffer(h, &head, &raw, 20), kMvTimeout);
}

void TestCameraSim::framesCycleOrHold() {
  TempWorkDir wd(false);
  // Each image is one flat grey value, so a single pixel is enough to tell which file a frame came
  // from.
  cv::imwrite("a.png", cv::Mat(48, 64, CV_8UC1, cv::Scalar(10)));
  cv::imwrite("b.png", cv::Mat(48, 64, CV_8UC1, cv::Scalar(20)));
  cv::imwrite("c.png", cv::Mat(24, 32, CV_8UC1, cv::Scalar(30)));  // scaled to the sensor
  CameraSimulator sim;
  std::string error;
  QVERIFY(sim.loadConfig(kTwoFrames, wd.path().toStdString(), &error));
  const int h = OpenMv(sim, 0);
  sim.CameraPlay(h);
  std::vector<unsigned char> out(64 * 48);
  // Steps one frame through the whole get, process and release cycle and returns its middle pixel.
  // A frame that does not arrive gives -1, which no pixel value can equal, so the comparison fails
  // clearly.
  auto next = [&] {
    MvFrameHead head{};
    unsigned char* raw = nullptr;
    sim.command("step 0");
    if (sim.CameraGetImageBuffer(h, &head, &raw, 1000) != kMvOk) return -1;
    sim.CameraImageProcess(h, raw, out.data(), &head);
    sim.CameraReleaseImageBuffer(h, raw);
    return int(out[out.size() / 2]);
  };
  QCOMPARE(next(), 10);
  QCOMPARE(next(), 20);
  QCOMPARE(next(), 10);
  // Replaces the a, b cycle by a single image, which then repeats on every step.
  QCOMPARE(sim.command("frame 0 c.png"), std::string("ok"));
  QCOMPARE(next(), 30);
  QCOMPARE(next(), 30);
  // Searching backwards from position 0 can only match at the very start, so this tests for a
  // prefix.
  QVERIFY(sim.command("frame 0 missing.png").rfind("error:", 0) == 0);
  QCOMPARE(next(), 30);  // a failed replacement keeps the frame
}

void TestCameraSim::missingFrameFileGivesThePattern() {
  TempWorkDir wd(false);
  CameraSimulator sim;
  std::string error;
  QVERIFY(sim.loadConfig(kMissingFrame, wd.path().toStdString(), &error));
  const int h = OpenMv(sim, 0);
  sim.CameraPlay(h);
  sim.command("step 0");
  MvFrameHead head{};
  unsigned char* raw = nullptr;
  QCOMPARE(sim.CameraGetImageBuffer(h, &head, &raw, 1000), kMvOk);
  std::vector<unsigned char> out(64 * 48 * 3);
  QCOMPARE(sim.CameraImageProcess(h, raw, out.data(), &head), kMvOk);
  QCOMPARE(head.mediaType, kMvIspBgr24);
  // The load succeeds although the file does not exist, and the frame falls back to the colour
  // pattern for frame 0.
  QVERIFY(std::memcmp(out.data(), TestPattern(64, 48, true, 0).data, out.size()) == 0);
}

void TestCameraSim::commandsChangeWhatTheCamerasReport() {
  CameraSimulator sim;
  std::string error;
  QVERIFY(sim.loadConfig(kTwoMv, ".", &error));
  int rc = 0;
  const int h = OpenMv(sim, 0);
  QVERIFY(h > 0);
  QCOMPARE(OpenMv(sim, 0, &rc), 0);
  QCOMPARE(rc, kMvBusy);                          // one open at a time
  QVERIFY(!sim.loadConfig(kTwoMv, ".", &error));  // not while a camera is open
  QVERIFY(QString::fromStdString(error).contains(QLatin1String("cameras are open")));
  CallbackLog log;
  sim.CameraSetConnectionStatusCallback(h, &OnConnection, &log);

  QCOMPARE(sim.command("serial 0 RENAMED001"), std::string("ok"));
  QCOMPARE(ReadSerial(sim, h, &rc), QStringLiteral("RENAMED001"));
  QCOMPARE(sim.command("serialfail 0 -9"), std::string("ok"));
  ReadSerial(sim, h, &rc);
  QCOMPARE(rc, -9);
  // Zero switches the forced failure off again, so later serial reads work.
  sim.command("serialfail 0 0");

  sim.command("callback 0 1");
  QCOMPARE(log.calls, 1);
  QCOMPARE(log.lastState, kMvStateConnected);

  // Unplugged: the callback says so, the handle dies, the camera is not listed.
  QCOMPARE(sim.command("unplug 0"), std::string("ok"));
  QCOMPARE(log.calls, 2);
  QCOMPARE(log.lastState, kMvStateDisconnected);
  QCOMPARE(sim.CameraPlay(h), kMvDisconnected);
  QCOMPARE(MvSerials(sim), QStringList{"SIMCAM0002"});
  // A handle that died by unplugging must still be closed, and closing it succeeds.
  QCOMPARE(sim.CameraUnInit(h), kMvOk);
  QCOMPARE(sim.command("plug 0"), std::string("ok"));
  // The new serial set while the camera was open survives unplugging and plugging in.
  QCOMPARE(MvSerials(sim), (QStringList{"RENAMED001", "SIMCAM0002"}));

  // Swapped for another camera: a handle of the old one dies.
  const int h2 = OpenMv(sim, 1);
  QCOMPARE(sim.command("swap 1 OTHERCAM01"), std::string("ok"));
  // The null buffer is never written: the dead handle has to be refused first.
  QCOMPARE(sim.CameraReadSN(h2, nullptr, 0), kMvDisconnected);
  QCOMPARE(MvSerials(sim), (QStringList{"RENAMED001", "OTHERCAM01"}));
  // Works although h2 was never closed, because the swap has already ended that opening.
  const int h3 = OpenMv(sim, 1);
  QCOMPARE(ReadSerial(sim, h3, &rc), QStringLiteral("OTHERCAM01"));

  QCOMPARE(sim.command("openerror 0 -21"), std::string("ok"));
  // Camera 0 was closed above, so the code that comes back is the forced -21 and not kMvBusy.
  QCOMPARE(OpenMv(sim, 0, &rc), 0);
  QCOMPARE(rc, -21);

  for (const char* bad :
       {"", "dance 0", "unplug 7", "step", "step 0 x", "serial 0", "callback 0 on", "fps 0 -1"})
    QVERIFY2(sim.command(bad).rfind("error: ", 0) == 0, bad);
  // Every command is in the log, in order, with its camera.
  const std::vector<CameraSimulator::Call> calls = sim.calls();
  // Driver calls share this log, so only entries named "command" are counted. Of the eight bad
  // commands, the empty one, "step" and "unplug 7" name no existing camera and are not counted,
  // which leaves five.
  int commands = 0;
  for (const auto& c : calls) commands += c.function == "command" ? 1 : 0;
  QCOMPARE(commands, 13);  // the eight well-formed ones and the five bad ones that name a camera
}

void TestCameraSim::uEyeCamerasOpenOnceByDeviceId() {
  CameraSimulator sim;
  std::string error;
  QVERIFY(sim.loadConfig(kTwoUEye, ".", &error));
  // Device ids count from 1, so 2 means the second configured camera, the one 80 pixels wide. The
  // variable carries the id in and the camera handle out.
  int h = 2 | kIsUseDeviceId;
  QCOMPARE(sim.is_InitCamera(&h, nullptr), kIsSuccess);
  UEyeSensorInfo info{};
  QCOMPARE(sim.is_GetSensorInfo(h, &info), kIsSuccess);
  QCOMPARE(info.maxWidth, 80u);
  int again = 2 | kIsUseDeviceId;
  QCOMPARE(sim.is_InitCamera(&again, nullptr), kIsNoSuccess);
  int first = 0;  // no device id: the first free camera
  QCOMPARE(sim.is_InitCamera(&first, nullptr), kIsSuccess);
  UEyeCameraInfo cam{};
  QCOMPARE(sim.is_GetCameraInfo(first, &cam), kIsSuccess);
  QCOMPARE(QString::fromLatin1(cam.serialNumber), QStringLiteral("UEYE000001"));
  int none = 3 | kIsUseDeviceId;
  QCOMPARE(sim.is_InitCamera(&none, nullptr), kIsNoSuccess);
  // Image memory rows are aligned to 4 bytes.
  char* mem = nullptr;
  int id = 0, pitch = 0;
  QCOMPARE(sim.is_AllocImageMem(h, 78, 60, 8, &mem, &id), kIsSuccess);
  QCOMPARE(sim.is_GetImageMemPitch(h, id, &pitch), kIsSuccess);
  // 78 pixels of 8 bits take 78 bytes, rounded up to the next multiple of 4, which is 80.
  QCOMPARE(pitch, 80);
  QCOMPARE(sim.is_AllocImageMem(h, 78, 60, 24, &mem, &id), kIsInvalidParameter);
  QCOMPARE(sim.is_ExitCamera(h), kIsSuccess);
  // Closing makes the camera available again. The first one is still open, so only the second can
  // satisfy this call.
  QCOMPARE(sim.is_InitCamera(&again, nullptr), kIsSuccess);
}

void TestCameraSim::commandFileRunsEveryLineAndAnswers() {
  TempWorkDir wd(false);
  CameraSimulator sim;
  std::string error;
  QVERIFY(sim.loadConfig(R"({"cameras": [{"serial": "SIMCAM0001"}, {"serial": "SIMCAM0002"}]})",
                         ".", &error));
  QVERIFY(sim.startCommandFile());  // "camsim.cmd" by default, in the current folder
  QCOMPARE(QString::fromStdString(sim.commandFilePath()),
           wd.filePath(QStringLiteral("camsim.cmd")));
  QVERIFY(!sim.startCommandFile());  // already running
  // Written aside and renamed in, as every writer of the command file must:
  // the simulator may look at the folder at any moment.
  QFile cmd(QStringLiteral("camsim.cmd.new"));
  QVERIFY(cmd.open(QIODevice::WriteOnly));
  // Covers the line forms the reader must accept: a comment that gets no reply, a line ending in
  // CR LF, and a last line without an ending.
  cmd.write("# two cameras\nunplug 1\r\nserial 0 FROMFILE01\nfrobnicate 0");  // no final line feed
  cmd.close();
  QVERIFY(QFile::rename(QStringLiteral("camsim.cmd.new"), QStringLiteral("camsim.cmd")));
  // The command file disappearing is the signal that the work is done. The checks below read the
  // camera list and the replies at once, so both must be complete before the file goes.
  QVERIFY(QTest::qWaitFor([] { return !QFile::exists(QStringLiteral("camsim.cmd")); }, 5000));
  QCOMPARE(MvSerials(sim), QStringList{"FROMFILE01"});
  QFile out(QStringLiteral("camsim.cmd.out"));
  QVERIFY(out.open(QIODevice::ReadOnly));
  // Each reply repeats its command, followed by the result. Skipping empty parts drops the piece
  // after the last line feed.
  const QStringList replies = QString::fromUtf8(out.readAll()).split('\n', Qt::SkipEmptyParts);
  QCOMPARE(replies, (QStringList{"unplug 1 -> ok", "serial 0 FROMFILE01 -> ok",
                                 "frobnicate 0 -> error: unknown command \"frobnicate\""}));
  sim.stopCommandFile();
}

// Supplies a main function with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestCameraSim)
#include "tst_camerasim.moc"
