/*
 * Runs the camera devices and their grab threads against the simulator and checks both sides: the
 * SDK calls with their arguments and order, and the bytes that reach the grab buffer. Tests
 * describe cameras as JSON made by CameraJson() and Config(), get the geometry from discover() or
 * useSdk(), and then open positions through the fixture. With a rate of 0 a frame comes only on a
 * "step" command, so the test decides when, and the settle helpers wait until the grab thread has
 * had time to see it. Mode globals such as gisColor are set before the geometry is derived,
 * because buffer sizes and calls depend on them.
 */
#include <QFile>
#include <QProcess>
#include <QTest>

#include <malloc.h>

#include <cstring>
#include <fstream>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "cameras/cameradiscovery.h"
#include "cameras/camerasdk.h"
#include "cameras/camerasettings.h"
#include "cameras/camerathread.h"
#include "cameras/framecopy.h"
#include "core/globals.h"
#include "core/wizardpara.h"
#include "tests/cameras/camerafixture.h"

namespace {

constexpr int kUEye = static_cast<int>(CameraSdk::UEye);

// One camera: family, serial, sensor, colour sensor, frames; fps 0 (frames
// only on "step").
QString CameraJson(const QString& family, const QString& serial, int w, int h, bool colour,
                   const QString& frames = QString(), const QString& extra = QString()) {
  // The arg() call with two strings fills %1 and %2 in one pass; each later call takes the lowest
  // marker left, so width, height and colour must follow in this order.
  QString s = QStringLiteral(R"({"family": "%1", "serial": "%2", "width": %3, "height": %4, )"
                             R"("color": %5)")
                  .arg(family, serial)
                  .arg(w)
                  .arg(h)
                  .arg(colour ? QStringLiteral("true") : QStringLiteral("false"));
  // Both optional parts are inserted as ready JSON: frames needs its file names in quotes, and
  // extra is a whole key with its value.
  if (!frames.isEmpty()) s += QStringLiteral(R"(, "frames": [%1])").arg(frames);
  if (!extra.isEmpty()) s += QStringLiteral(", ") + extra;
  // Added only when extra names no rate itself; a second "fps" key would make the object
  // ambiguous.
  if (!extra.contains(QLatin1String("\"fps\""))) s += QStringLiteral(R"(, "fps": 0)");
  return s + QStringLiteral("}");
}

QString Config(const QStringList& cameras) {
  return QStringLiteral(R"({"commandFile": "", "cameras": [%1]})")
      .arg(cameras.join(QStringLiteral(", ")));
}

std::vector<unsigned char> Bytes(const cv::Mat& m) {
  // A matrix with gaps between its rows, such as a crop of a larger picture, is cloned first,
  // because the copy below reads one unbroken run of bytes.
  cv::Mat c = m.isContinuous() ? m : m.clone();
  return std::vector<unsigned char>(c.data, c.data + c.total() * c.elemSize());
}

// The 32-bit frame layout of an 8-bit or 24-bit picture (fourth byte 255).
cv::Mat Frame32(const cv::Mat& m) {
  cv::Mat out;
  // A grey value is repeated in the three colour bytes, so a grey picture stays grey in the 32-bit
  // layout.
  cv::cvtColor(m, out, m.channels() == 1 ? cv::COLOR_GRAY2BGRA : cv::COLOR_BGR2BGRA);
  return out;
}

void SetSettings(WizardPara* p, int cam, int exposeMs, int gain, int contrast, int sharp,
                 int gamma) {
  // Milliseconds: 12 is expected at the MV SDK as 12000 and at the uEye SDK as 12.
  p->exposeTime[cam] = exposeMs;
  p->adjustPlus[cam] = gain;
  p->contrast[cam] = contrast;
  p->sharp[cam] = sharp;
  p->gamma[cam] = gamma;
}

// Waits until camera cam has delivered n frames in all and the grab thread
// has looked at least twice since.
bool SettleAfterFrames(CameraFixture& f, TestCamera* tc, int simCamera, std::uint64_t n) {
  if (!QTest::qWaitFor([&] { return f.sim.framesDelivered(simCamera) >= n; }, 5000)) return false;
  // One more pass would not be enough, since the pass under way may have looked before the frame
  // came. With the counter at 7 this waits for 9, and the pass between 8 and 9 lies wholly after
  // the frame.
  const std::uint64_t passes = tc->device.pCamThread->passes;
  return QTest::qWaitFor([&] { return tc->device.pCamThread->passes >= passes + 2; }, 5000);
}

// Takes the uEye frame once the simulated camera has written its n-th frame
// whole and the grab thread has copied it. The camera writes its image
// memory while the grab thread may be reading it, so the first frame
// reported after a write can be a torn one; the grab thread reports the whole
// frame on its next pass, because the memory then differs from that copy.
bool TakeWholeUEyeFrame(CameraFixture& f, TestCamera* tc, int simCamera, std::uint64_t n,
                        std::vector<unsigned char>* frame) {
  // Waiting for the settled state first means that the buffer already holds the later, whole copy
  // when the flag is taken and cleared.
  return SettleAfterFrames(f, tc, simCamera, n) && f.takeFrame(tc->device.cameraIndex(), frame);
}

}  // namespace

// The camera drivers and grab thread against the camera simulator.
class TestCameraDrivers : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void openAppliesEverySettingInOrder_data();
  void openAppliesEverySettingInOrder();
  void outputFormatAndMirrorFollowSensorAndMode_data();
  void outputFormatAndMirrorFollowSensorAndMode();
  void workingResolutionAndCrop_data();
  void workingResolutionAndCrop();
  void frameReachesGrabBuffer_data();
  void frameReachesGrabBuffer();
  void ueyeReportsOnlyChangedFrames();
  void ueyePaddedRowsAndColourStayInsideMemory_data();
  void ueyePaddedRowsAndColourStayInsideMemory();
  void frameOfAnotherSizeIsDropped();
  void positionsBeyondFoundCamerasStayClosed();
  void noSdkCountsPositionsOpenWithIdleThread();
  void settersReadTheDialogCopyWhileItIsShown();
  void frameSpeedRestartsGrabbing();
  void closeReleasesTheCamera_data();
  void closeReleasesTheCamera();
  void connectionCallbackFlagsOnlyDisconnects();
  void commandFileFromOutsideReplacesTheFrame();
  void largeColourSettingFailsWithAMessage();
  void frameToImageKeepsRowsOfAnyWidth();
};

// Qt Test runs this before the first test function, in the child run too. Setting the threshold by
// hand also stops glibc from raising it by itself when a large block is freed.
void TestCameraDrivers::initTestCase() {
  // Large buffers come straight from the system and go back when freed, so
  // that the address-space limit of largeColourSettingFailsWithAMessage
  // meets every allocation it asks for.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

void TestCameraDrivers::openAppliesEverySettingInOrder_data() {
  QTest::addColumn<QString>("family");
  QTest::addColumn<int>("autoExposure");
  QTest::addColumn<int>("autoWDR");
  QTest::addColumn<QStringList>("expected");
  // The calls that both MV rows begin with. Whole lists are compared, so an added, missing or
  // moved call fails the test.
  const QStringList mvHead = {"CameraInit(\"MVSERIAL01\", -1, -1)",
                              "CameraSetImageResolution(index=255 fov=(0,0,640,480) out=640x480)",
                              "CameraSetIspOutFormat(0x01080001)",
                              "CameraSetMonochrome(0)",
                              "CameraSetMirror(0, 0)",
                              "CameraSetMirror(1, 1)",
                              "CameraSetFrameSpeed(0)",
                              "CameraSetConnectionStatusCallback(callback)",
                              "CameraCommonCall(\"set_online_detect_interval(500)\")",
                              "CameraSetTriggerMode(0)",
                              "CameraSetAnalogGain(3)"};
  const QStringList mvTail = {"CameraSetContrast(110)", "CameraSetSharpness(7)",
                              "CameraSetGamma(95)"};
  // With both automatic settings off, the state is switched off first and the 12 ms of the
  // settings follow as 12000.
  const QStringList manual = mvHead +
                             QStringList{"CameraSetAeState(0)", "CameraSetExposureTime(12000)",
                                         "CameraCommonCall(\"set_awdr_enable(false)\")"} +
                             mvTail;
  const QStringList automatic =
      mvHead + QStringList{"CameraSetAeState(1)", "CameraCommonCall(\"set_awdr_enable(true)\")"} +
      mvTail;
  QTest::newRow("MV, fixed exposure") << "mv" << 0 << 0 << manual;
  // Automatic exposure leaves the exposure time untouched.
  QTest::newRow("MV, automatic exposure and shading") << "mv" << 1 << 1 << automatic;
  // The gain of 3 goes into all four gain arguments and the exposure stays 12. Contrast, sharpness
  // and gamma lead to no call for this family.
  QTest::newRow("uEye") << "ueye" << 0 << 0
                        << QStringList{
                               "is_InitCamera(0x00008001)", "is_GetColorDepth()",
                               "is_SetColorMode(6)",        "is_AllocImageMem(640, 480, 8)",
                               "is_GetImageMemPitch(1)",    "is_SetImageMem(1)",
                               "is_AOI(5, 640, 480)",       "is_SetAutoParameter(0x00008024)",
                               "is_PixelClock(6, 15)",      "is_SetHardwareGain(3, 3, 3, 3)",
                               "is_Exposure(12, 12)"};
}

void TestCameraDrivers::openAppliesEverySettingInOrder() {
  QFETCH(QString, family);
  QFETCH(int, autoExposure);
  QFETCH(int, autoWDR);
  QFETCH(QStringList, expected);
  CameraFixture f;
  QVERIFY(f.load(Config({CameraJson(family, QStringLiteral("MVSERIAL01"), 640, 480, false)})));
  // Five different values, so that a setting sent through the wrong call shows in the lists.
  SetSettings(gpWPara, 0, 12, 3, 110, 7, 95);
  gpWPara->autoExposure = autoExposure;
  gpWPara->autoWDR = autoWDR;
  if (family == QLatin1String("mv")) f.discover();
  else f.useSdk(kUEye, 1, 640, 480);
  // Discovery has already opened this camera once to measure it; those calls are dropped so that
  // only the opening is compared.
  f.sim.clearCalls();
  TestCamera* cam = f.camera(0);
  cam->device.CameraOpen();
  QVERIFY(cam->device.isOpen());
  QVERIFY(cam->openFlag);
  QVERIFY(cam->device.pCamThread);
  QVERIFY(!cam->device.pCamThread->isRunning());  // created, not started
  QCOMPARE(f.callsOf(0), expected);
}

void TestCameraDrivers::outputFormatAndMirrorFollowSensorAndMode_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<bool>("colourSensor");
  QTest::addColumn<bool>("colourMode");
  QTest::addColumn<QStringList>("expected");
  using V = QStringList;
  // The mirror calls come in pairs. The first switches direction 0 off in each row; the second
  // switches direction 1 on only in the grey rows at 640 pixels width.
  QTest::newRow("mono sensor, grey")
      << 640 << 480 << false << false
      << V{"CameraSetIspOutFormat(0x01080001)", "CameraSetMonochrome(0)", "CameraSetMirror(0, 0)",
           "CameraSetMirror(1, 1)"};
  // The SDK is asked for the same output format as in grey mode. Only the mirror differs, and the
  // 32-bit frame is made from the grey one later.
  QTest::newRow("mono sensor, colour mode")
      << 640 << 480 << false << true
      << V{"CameraSetIspOutFormat(0x01080001)", "CameraSetMonochrome(0)", "CameraSetMirror(0, 0)",
           "CameraSetMirror(1, 0)"};
  // At this width a colour sensor is turned to grey by the media type, with no call to
  // CameraSetMonochrome.
  QTest::newRow("colour sensor, grey")
      << 640 << 480 << true << false
      << V{"CameraSetWbMode(0)", "CameraSetMediaType(1)", "CameraSetIspOutFormat(0x01080001)",
           "CameraSetMirror(0, 0)", "CameraSetMirror(1, 1)"};
  QTest::newRow("colour sensor, colour mode")
      << 640 << 480 << true << true
      << V{"CameraSetWbMode(0)", "CameraSetMediaType(0)", "CameraSetIspOutFormat(0x02180014)",
           "CameraSetMirror(0, 0)", "CameraSetMirror(1, 0)"};
  // At 2048 pixels width grey comes from CameraSetMonochrome(1) instead of the media type, and the
  // picture is not mirrored.
  QTest::newRow("2048 colour sensor, grey")
      << 2048 << 1536 << true << false
      << V{"CameraSetWbMode(0)", "CameraSetIspOutFormat(0x01080001)", "CameraSetMonochrome(1)",
           "CameraSetMirror(0, 0)", "CameraSetMirror(1, 0)"};
  QTest::newRow("2048 colour sensor, colour mode")
      << 2048 << 1536 << true << true
      << V{"CameraSetWbMode(0)", "CameraSetIspOutFormat(0x02180014)", "CameraSetMonochrome(0)",
           "CameraSetMirror(0, 0)", "CameraSetMirror(1, 0)"};
}

void TestCameraDrivers::outputFormatAndMirrorFollowSensorAndMode() {
  QFETCH(int, width);
  QFETCH(int, height);
  QFETCH(bool, colourSensor);
  QFETCH(bool, colourMode);
  QFETCH(QStringList, expected);
  CameraFixture f;
  QVERIFY(f.load(Config({CameraJson(QStringLiteral("mv"), QStringLiteral("MVSERIAL01"), width,
                                    height, colourSensor)})));
  gisColor = colourMode;
  f.discover();
  f.sim.clearCalls();
  TestCamera* cam = f.camera(0);
  cam->device.CameraOpen();
  QVERIFY(cam->device.isOpen());
  const QStringList calls = f.callsOf(0);
  QStringList format;
  // Keeps only the calls between the resolution and the frame speed. The loop ends at the frame
  // speed, so the exposure and picture settings that follow cannot disturb the comparison.
  for (const QString& c : calls) {
    if (c.startsWith(QLatin1String("CameraSetFrameSpeed"))) break;
    if (!c.startsWith(QLatin1String("CameraInit")) &&
        !c.startsWith(QLatin1String("CameraSetImageResolution")))
      format << c;
  }
  QCOMPARE(format, expected);
  // One-shot white balance follows gain and exposure in colour mode only.
  QCOMPARE(int(calls.count(QStringLiteral("CameraSetOnceWB()"))), colourMode ? 2 : 0);
}

void TestCameraDrivers::workingResolutionAndCrop_data() {
  QTest::addColumn<int>("sensorW");
  QTest::addColumn<int>("sensorH");
  QTest::addColumn<int>("cut");
  // With 0 the configuration names no presets at all, so the simulator falls back on its own.
  QTest::addColumn<int>("presets");  // number of presets offered (0: whole sensor only)
  QTest::addColumn<int>("workW");
  QTest::addColumn<int>("workH");
  QTest::addColumn<QString>("resolution");
  // The window is centred: (1280 - 1120) / 2 = 80 and (960 - 840) / 2 = 60 give its offset.
  QTest::newRow("1280, cut") << 1280 << 960 << 1 << 0 << 1120 << 840
                             << "index=255 fov=(80,60,1120,840) out=1120x840";
  QTest::newRow("1280, not cut") << 1280 << 960 << 0 << 0 << 1280 << 960
                                 << "index=255 fov=(0,0,1280,960) out=1280x960";
  // The same rule gives (2048 - 1600) / 2 = 224 and (1536 - 1200) / 2 = 168.
  QTest::newRow("2048, cut") << 2048 << 1536 << 1 << 0 << 1600 << 1200
                             << "index=255 fov=(224,168,1600,1200) out=1600x1200";
  // This size is chosen through preset 10 and not as a free window; the offset is still central,
  // (2592 - 1920) / 2 = 336 and (1944 - 1080) / 2 = 432.
  QTest::newRow("2592, cut, eleven presets") << 2592 << 1944 << 1 << 11 << 1920 << 1080
                                             << "index=10 fov=(336,432,1920,1080) out=1920x1080";
  // Two presets are numbered 0 and 1, so preset 10 does not exist. The cut is then given up and
  // the whole sensor is used, for the working size as well as for the camera.
  QTest::newRow("2592, cut, two presets")
      << 2592 << 1944 << 1 << 2 << 2592 << 1944 << "index=255 fov=(0,0,2592,1944) out=2592x1944";
  // Preset 10 is on offer here, but with gisCut at 0 it is not used.
  QTest::newRow("2592, not cut") << 2592 << 1944 << 0 << 11 << 2592 << 1944
                                 << "index=255 fov=(0,0,2592,1944) out=2592x1944";
  // Centred again: (3088 - 2592) / 2 = 248 and (2064 - 1944) / 2 = 60.
  QTest::newRow("3088, cut") << 3088 << 2064 << 1 << 0 << 2592 << 1944
                             << "index=255 fov=(248,60,2592,1944) out=2592x1944";
  // A width without a cut of its own keeps the whole sensor, even with gisCut at 1.
  QTest::newRow("other width, cut")
      << 640 << 480 << 1 << 0 << 640 << 480 << "index=255 fov=(0,0,640,480) out=640x480";
}

void TestCameraDrivers::workingResolutionAndCrop() {
  QFETCH(int, sensorW);
  QFETCH(int, sensorH);
  QFETCH(int, cut);
  QFETCH(int, presets);
  QFETCH(int, workW);
  QFETCH(int, workH);
  QFETCH(QString, resolution);
  QStringList list;
  for (int i = 0; i < presets; ++i) {
    // Preset 10 is 1920 x 1080; the others are smaller windows.
    const int w = i == 10 ? 1920 : 640 + 32 * i;
    // The smaller windows grow from 640 x 480 at index 0 to 928 x 696 at index 9, so none of them
    // can pass for the wanted 1920 x 1080.
    const int h = i == 10 ? 1080 : 480 + 24 * i;
    list << QStringLiteral(R"({"width": %1, "height": %2})").arg(w).arg(h);
  }
  const QString extra =
      presets ? QStringLiteral(R"("presets": [%1])").arg(list.join(QStringLiteral(", ")))
              : QString();
  CameraFixture f;
  QVERIFY(f.load(Config({CameraJson(QStringLiteral("mv"), QStringLiteral("MVSERIAL01"), sensorW,
                                    sensorH, false, QString(), extra)})));
  // Set before discovery, which chooses the working size by it.
  gisCut = cut;
  f.discover();
  QCOMPARE(gImageW, workW);
  QCOMPARE(gImageH, workH);
  QCOMPARE(gOW, sensorW);
  QCOMPARE(gOH, sensorH);
  f.sim.clearCalls();
  TestCamera* cam = f.camera(0);
  cam->device.CameraOpen();
  QVERIFY(cam->device.isOpen());
  const QStringList calls = f.callsOf(0);
  // Checked before calls[1] is read, since a list with one entry would make that access invalid.
  // The first entry is CameraInit, the second the resolution.
  QVERIFY(calls.size() > 1);
  QCOMPARE(calls[1], QStringLiteral("CameraSetImageResolution(%1)").arg(resolution));
}

void TestCameraDrivers::frameReachesGrabBuffer_data() {
  QTest::addColumn<int>("sensorW");
  QTest::addColumn<int>("sensorH");
  QTest::addColumn<bool>("colourSensor");
  QTest::addColumn<bool>("colourMode");
  QTest::addColumn<QRect>("crop");  // window of the sensor the working image shows
  QTest::addColumn<bool>("mirrored");
  QTest::addColumn<bool>("upsideDown");  // the simulated camera sees its picture upside down
  QTest::newRow("mono sensor, grey: mirrored")
      << 640 << 480 << false << false << QRect(0, 0, 640, 480) << true << false;
  // The crop is the window that opening asks for: 1120 x 840 at offset 80, 60.
  QTest::newRow("1280 mono sensor, grey: centred crop, mirrored")
      << 1280 << 960 << false << false << QRect(80, 60, 1120, 840) << true << false;
  QTest::newRow("upside-down camera, grey: shown upright")
      << 640 << 480 << false << false << QRect(0, 0, 640, 480) << true << true;
  QTest::newRow("colour sensor, colour mode")
      << 640 << 480 << true << true << QRect(0, 0, 640, 480) << false << false;
  QTest::newRow("colour sensor, grey: mirrored")
      << 640 << 480 << true << false << QRect(0, 0, 640, 480) << true << false;
  // Mended: a mono sensor in colour mode gives 32-bit grey frames, not three
  // grey pixels read as one colour pixel.
  QTest::newRow("mono sensor, colour mode")
      << 640 << 480 << false << true << QRect(0, 0, 640, 480) << false << false;
}

void TestCameraDrivers::frameReachesGrabBuffer() {
  QFETCH(int, sensorW);
  QFETCH(int, sensorH);
  QFETCH(bool, colourSensor);
  QFETCH(bool, colourMode);
  QFETCH(QRect, crop);
  QFETCH(bool, mirrored);
  QFETCH(bool, upsideDown);
  CameraFixture f;
  // Noise makes a shift, a flip or a wrong crop visible in almost every byte. PNG is lossless, so
  // the simulator reads back exactly these pixels.
  const cv::Mat picture = NoiseImage(sensorW, sensorH, colourSensor, 1);
  f.writeImage(QStringLiteral("frame.png"), picture);
  QVERIFY(f.load(
      Config({CameraJson(QStringLiteral("mv"), QStringLiteral("MVSERIAL01"), sensorW, sensorH,
                         colourSensor, QStringLiteral("\"frame.png\""),
                         upsideDown ? QStringLiteral(R"("upsideDown": true)") : QString())})));
  gisColor = colourMode;
  f.discover();
  QVERIFY(f.openAndStart(0));
  // The rate is 0, so no frame may be waiting before the step; the one taken below is then surely
  // the frame asked for.
  QVERIFY(!CameraFixture::frameWaiting(0));
  QCOMPARE(f.sim.command("step 0"), std::string("ok"));
  std::vector<unsigned char> frame;
  QVERIFY(f.takeFrame(0, &frame));
  // In colour mode this is four bytes for each pixel of the working image, also for a mono sensor.
  QCOMPARE(int(frame.size()), gColorLen);

  // The clone gives the crop memory of its own without gaps, so the steps below leave the full
  // picture alone.
  cv::Mat expected = picture(cv::Rect(crop.x(), crop.y(), crop.width(), crop.height())).clone();
  // The frames are compared byte for byte, so the grey values must come out with the same rounding
  // as OpenCV's conversion.
  if (colourSensor && !colourMode) cv::cvtColor(expected, expected, cv::COLOR_BGR2GRAY);
  // Two flips cancel out: for the upside-down camera both values are true and the picture stays as
  // it was written. With only one of them true the rows are reversed.
  if (mirrored != upsideDown) cv::flip(expected, expected, 0);
  // Done last, because Frame32() expects one or three channels and a mono picture still has one
  // here.
  if (colourMode) expected = Frame32(expected);
  QVERIFY(frame == Bytes(expected));
}

void TestCameraDrivers::ueyeReportsOnlyChangedFrames() {
  CameraFixture f;
  f.writeImage(QStringLiteral("a.png"), NoiseImage(640, 480, false, 2));
  f.writeImage(QStringLiteral("b.png"), NoiseImage(640, 480, false, 3));
  // The first camera has its stamp switched off, so its frames can repeat byte for byte; the
  // second keeps the default, where each frame differs from the one before.
  QVERIFY(f.load(
      Config({CameraJson(QStringLiteral("ueye"), QStringLiteral("UEYESERIAL1"), 640, 480, false,
                         QStringLiteral("\"a.png\""), QStringLiteral(R"("stamp": false)")),
              CameraJson(QStringLiteral("ueye"), QStringLiteral("UEYESERIAL2"), 640, 480, false,
                         QStringLiteral("\"a.png\""))})));
  f.useSdk(kUEye, 2, 640, 480);
  QVERIFY(f.openAndStart(0));
  QVERIFY(f.openAndStart(1));
  TestCamera* held = f.cameras[0].get();
  std::vector<unsigned char> frame;
  f.sim.command("step 0");
  // This also clears the waiting flag, so a flag seen later belongs to a later frame.
  QVERIFY(TakeWholeUEyeFrame(f, held, 0, 1, &frame));
  QVERIFY(frame == Bytes(NoiseImage(640, 480, false, 2)));

  // The same bytes again: not a new frame.
  f.sim.command("step 0 2");
  // One frame from the first step and two from this one make 3. Without the wait, the check below
  // could pass just because the grab thread had not looked yet.
  QVERIFY(SettleAfterFrames(f, held, 0, 3));
  QVERIFY(!CameraFixture::frameWaiting(0));

  // Other bytes: a new frame.
  QCOMPARE(f.sim.command("frame 0 b.png"), std::string("ok"));
  f.sim.command("step 0");
  // The fourth frame in all, counting the two that were not reported.
  QVERIFY(TakeWholeUEyeFrame(f, held, 0, 4, &frame));
  QVERIFY(frame == Bytes(NoiseImage(640, 480, false, 3)));

  // A camera whose frames carry a counter reports every frame.
  for (int n = 1; n <= 3; ++n) {
    f.sim.command("step 1");
    QVERIFY2(f.takeFrame(1, &frame), qPrintable(QStringLiteral("frame %1").arg(n)));
    // The counter is in the first byte, so the three frames begin with 1, 2 and 3, which also
    // shows that none was skipped or taken twice.
    QCOMPARE(int(frame[0]), n);
  }
}

void TestCameraDrivers::ueyePaddedRowsAndColourStayInsideMemory_data() {
  QTest::addColumn<bool>("colourMode");
  QTest::newRow("grey") << false;
  QTest::newRow("colour mode") << true;
}

// Mended: rows of an image memory whose row length is not a multiple of 4
// are copied with the memory's own pitch, and colour mode reads only the
// 8-bit memory (gImageLen bytes), expanding it to the 32-bit frame.
void TestCameraDrivers::ueyePaddedRowsAndColourStayInsideMemory() {
  QFETCH(bool, colourMode);
  // Each row has 2 bytes of padding. A copy that took the rows as 642 bytes long would shift row 1
  // by 2 bytes, row 2 by 4 and so on.
  const int w = 642, h = 482;  // pitch 644
  CameraFixture f;
  const cv::Mat picture = NoiseImage(w, h, false, 4);
  f.writeImage(QStringLiteral("odd.png"), picture);
  QVERIFY(f.load(
      Config({CameraJson(QStringLiteral("ueye"), QStringLiteral("UEYESERIAL1"), w, h, false,
                         QStringLiteral("\"odd.png\""), QStringLiteral(R"("stamp": false)"))})));
  // This must precede useSdk(), which derives gColorLen from it: 309444 bytes in grey, 1237776 in
  // colour mode.
  gisColor = colourMode;
  f.useSdk(kUEye, 1, w, h);
  QVERIFY(f.openAndStart(0));
  // Makes sure that the configured size really leads to padded rows; with a pitch of 642 the rest
  // would test nothing.
  QCOMPARE(f.cameras[0]->device.ueyePitch, 644);
  f.sim.command("step 0");
  std::vector<unsigned char> frame;
  QVERIFY(TakeWholeUEyeFrame(f, f.cameras[0].get(), 0, 1, &frame));
  QVERIFY(frame == Bytes(colourMode ? Frame32(picture) : picture));
}

void TestCameraDrivers::frameOfAnotherSizeIsDropped() {
  CameraFixture f;
  QVERIFY(f.load(
      Config({CameraJson(QStringLiteral("mv"), QStringLiteral("MVSERIAL01"), 640, 480, false),
              CameraJson(QStringLiteral("mv"), QStringLiteral("MVSERIAL02"), 320, 240, false)})));
  // Discovery measures the first camera, so the working size and the buffers of both positions are
  // 640 x 480.
  f.discover();
  QCOMPARE(gFindCamera, 2);
  QVERIFY(f.openAndStart(0));
  QVERIFY(f.openAndStart(1));  // the camera opens, but refuses the 640 x 480 window
  f.sim.command("step 1 3");
  // The grab thread must have had its chance at the three frames, or the check that none is
  // waiting would pass too early.
  QVERIFY(SettleAfterFrames(f, f.cameras[1].get(), 1, 3));
  QVERIFY(!CameraFixture::frameWaiting(1));
  // The dropped frames of camera 1 must not hold up camera 0, which still delivers.
  f.sim.command("step 0");
  std::vector<unsigned char> frame;
  QVERIFY(f.takeFrame(0, &frame));
}

void TestCameraDrivers::positionsBeyondFoundCamerasStayClosed() {
  CameraFixture f;
  QVERIFY(f.load(
      Config({CameraJson(QStringLiteral("mv"), QStringLiteral("MVSERIAL01"), 640, 480, false)})));
  f.discover();
  QCOMPARE(gFindCamera, 1);
  f.sim.clearCalls();
  TestCamera* cam = f.camera(1);
  // Set beforehand to show that a refused open clears the flag and does not merely leave it alone.
  cam->openFlag = true;
  cam->device.CameraOpen();
  QVERIFY(!cam->device.isOpen());
  QVERIFY(!cam->openFlag);
  QVERIFY(!cam->device.pCamThread);
  QCOMPARE(cam->device.CameraStart(), 0);
  // The position is refused by its number alone, before anything is asked of the SDK.
  QVERIFY(f.sim.calls().empty());
}

void TestCameraDrivers::noSdkCountsPositionsOpenWithIdleThread() {
  CameraFixture f;
  f.discover();  // no configuration: no camera
  QCOMPARE(gCameraID, 0);
  f.sim.clearCalls();
  // Without a camera gFindCamera is 2, so positions 0 and 1 count as open and position 2 is
  // refused.
  for (int i = 0; i < 3; ++i) {
    TestCamera* cam = f.camera(i);
    cam->device.CameraOpen();
    QCOMPARE(cam->device.isOpen(), i < 2);
    QCOMPARE(cam->device.pCamThread != nullptr, i < 2);
  }
  CameraDevice& d = f.cameras[0]->device;
  QCOMPARE(d.CameraStart(), 1);
  // The thread does run its loop, though it has no camera to read from.
  QVERIFY(QTest::qWaitFor([&] { return d.pCamThread->passes >= 2; }, 5000));
  // These return without effect when there is no SDK; the empty call list below proves it.
  d.SetExposeTime();
  d.SetAdjustPlus();
  d.SetWB();
  d.CameraStop();
  // wait() returns false, and so fails the test, when the thread has not ended within five seconds
  // of the stop.
  QVERIFY(d.pCamThread->wait(5000));
  QVERIFY(f.sim.calls().empty());
  QVERIFY(!CameraFixture::frameWaiting(0));
}

void TestCameraDrivers::settersReadTheDialogCopyWhileItIsShown() {
  CameraFixture f;
  QVERIFY(f.load(
      Config({CameraJson(QStringLiteral("mv"), QStringLiteral("MVSERIAL01"), 640, 480, false)})));
  f.discover();
  // Different values in the two records show which one was read: 10 arrives as 10000, 33 as 33000.
  gpWPara->exposeTime[0] = 10;
  gpWParaBak->exposeTime[0] = 33;
  TestCamera* cam = f.camera(0);
  cam->device.CameraOpen();
  bool shown = false;
  // The probe holds a reference to a local variable, so it has to be taken out again before this
  // function ends.
  SetSettingsDialogShownProbe([&] { return shown; });
  // Opening has already sent the exposure time once; that call must not be counted.
  f.sim.clearCalls();
  cam->device.SetExposeTime();
  shown = true;
  cam->device.SetExposeTime();
  QCOMPARE(f.callsOf(0).filter(QStringLiteral("CameraSetExposureTime")),
           (QStringList{"CameraSetExposureTime(10000)", "CameraSetExposureTime(33000)"}));
  SetSettingsDialogShownProbe(nullptr);
}

// Mended: a grab thread told to stop is waited for before it is started
// again, so the stop and start of the frame speed change cannot leave a
// camera without its thread.
void TestCameraDrivers::frameSpeedRestartsGrabbing() {
  CameraFixture f;
  QVERIFY(f.load(
      Config({CameraJson(QStringLiteral("mv"), QStringLiteral("MVSERIAL01"), 640, 480, true),
              CameraJson(QStringLiteral("mv"), QStringLiteral("MVSERIAL02"), 640, 480, true)})));
  gisColor = 1;
  f.discover();
  QVERIFY(f.openAndStart(0));
  QVERIFY(f.openAndStart(1));
  // A setting of 2 is expected at the SDK as speed 3.
  gpWPara->captureSpeed = 2;
  f.sim.clearCalls();
  // One call serves every open camera, each of which is stopped, changed and started again in that
  // order.
  CameraSetSpeed();
  for (int cam = 0; cam < 2; ++cam)
    QCOMPARE(f.callsOf(cam),
             (QStringList{"CameraStop()", "CameraSetFrameSpeed(3)", "CameraPlay()"}));
  // Repeated without a pause, so that each start follows closely on a stop that the grab thread
  // may not have acted on yet.
  for (int round = 0; round < 5; ++round) CameraSetSpeed();
  std::vector<unsigned char> frame;
  for (int cam = 0; cam < 2; ++cam) {
    QVERIFY(f.cameras[cam]->device.pCamThread->isRunning());
    // A running thread is not proof enough: each camera must also deliver a frame after the
    // restarts.
    f.sim.command("step " + std::to_string(cam));
    QVERIFY(f.takeFrame(cam, &frame));
  }
}

void TestCameraDrivers::closeReleasesTheCamera_data() {
  QTest::addColumn<QString>("family");
  QTest::addColumn<QStringList>("expected");
  QTest::newRow("MV") << "mv" << QStringList{"CameraStop()", "CameraUnInit()"};
  // The image memory is freed between the stop and the exit, under the number 1 that opening had
  // set as the active memory.
  QTest::newRow("uEye") << "ueye"
                        << QStringList{"is_StopLiveVideo(0x00004000)", "is_FreeImageMem(1)",
                                       "is_ExitCamera()"};
}

void TestCameraDrivers::closeReleasesTheCamera() {
  QFETCH(QString, family);
  QFETCH(QStringList, expected);
  CameraFixture f;
  QVERIFY(f.load(Config({CameraJson(family, QStringLiteral("SERIAL0001"), 640, 480, false)})));
  if (family == QLatin1String("mv")) f.discover();
  else f.useSdk(kUEye, 1, 640, 480);
  QVERIFY(f.openAndStart(0));
  TestCamera* cam = f.cameras[0].get();
  f.sim.clearCalls();
  // The stop appears only once in the expected calls, so closing a camera that is already stopped
  // must not stop it again.
  cam->device.CameraStop();
  cam->device.CameraClose();
  QCOMPARE(f.callsOf(0), expected);
  QVERIFY(!cam->device.isOpen());
  QVERIFY(!cam->openFlag);
  QVERIFY(!cam->device.pCamThread);
  QVERIFY(!cam->device.ueyeImageMem);
  // Closed: every operation does nothing.
  f.sim.clearCalls();
  cam->device.SetAdjustPlus();
  cam->device.CameraStop();
  // Starting a closed device reports 0 and touches neither the SDK nor a thread.
  QCOMPARE(cam->device.CameraStart(), 0);
  QVERIFY(f.sim.calls().empty());
}

void TestCameraDrivers::connectionCallbackFlagsOnlyDisconnects() {
  CameraFixture f;
  QVERIFY(f.load(
      Config({CameraJson(QStringLiteral("mv"), QStringLiteral("MVSERIAL01"), 640, 480, false)})));
  f.discover();
  QVERIFY(f.openAndStart(0));
  TestCamera* cam = f.cameras[0].get();
  // Status 1 must leave the flag alone; status 0 in the next command sets it.
  f.sim.command("callback 0 1");
  QVERIFY(!cam->disconnected);
  f.sim.command("callback 0 0");
  QVERIFY(cam->disconnected);
  // Cleared by hand, because otherwise the flag left by the previous command would satisfy the
  // check after the unplugging.
  cam->disconnected = false;
  QCOMPARE(f.sim.command("unplug 0"), std::string("ok"));
  // Read without waiting, so the simulator has to run the callback before command() returns.
  QVERIFY(cam->disconnected);
  QVERIFY(cam->device.isOpen());  // the flag alone changes nothing
}

void TestCameraDrivers::commandFileFromOutsideReplacesTheFrame() {
  CameraFixture f;
  f.writeImage(QStringLiteral("first.png"), NoiseImage(640, 480, false, 5));
  const QString second = f.writeImage(QStringLiteral("second.png"), NoiseImage(640, 480, false, 6));
  QVERIFY(f.load(
      Config({CameraJson(QStringLiteral("mv"), QStringLiteral("MVSERIAL01"), 640, 480, false,
                         QStringLiteral("\"first.png\""), QStringLiteral(R"("fps": 20)"))})));
  QVERIFY(f.sim.startCommandFile("camsim.cmd"));
  f.discover();
  QVERIFY(f.openAndStart(0));
  std::vector<unsigned char> frame;
  // Taking one frame first shows that grabbing works before the picture is replaced.
  QVERIFY(f.takeFrame(0, &frame));

  // Another program writes the command file (written aside, then renamed in).
  {
    // The braces around this stream close it, and so write out its content, before the file is
    // renamed below.
    std::ofstream out(f.wd.filePath(QStringLiteral("cmd.tmp")).toStdString());
    out << "# from outside\nframe 0 " << second.toStdString() << "\n";
  }
  // Source and target are in the same directory, so mv only renames and the simulator never sees a
  // half-written file.
  QCOMPARE(QProcess::execute(QStringLiteral("mv"), {f.wd.filePath(QStringLiteral("cmd.tmp")),
                                                    f.wd.filePath(QStringLiteral("camsim.cmd"))}),
           0);
  // The simulator removes the command file once it has taken it, so its absence is the first sign
  // of progress.
  QVERIFY(QTest::qWaitFor(
      [&] { return !QFile::exists(f.wd.filePath(QStringLiteral("camsim.cmd"))); }, 5000));
  QFile reply(f.wd.filePath(QStringLiteral("camsim.cmd.out")));
  // The reply file can exist before its text is in it, hence the wait for a size above 0.
  QVERIFY(QTest::qWaitFor([&] { return reply.exists() && reply.size() > 0; }, 5000));
  QVERIFY(reply.open(QIODevice::ReadOnly));
  QVERIFY2(reply.readAll().contains("-> ok"), "the command was not accepted");

  cv::Mat expected;
  cv::flip(NoiseImage(640, 480, false, 6), expected, 0);  // a grey narrow sensor is mirrored
  const std::vector<unsigned char> want = Bytes(expected);
  // Frames of the first picture may still arrive for a moment. Each check takes one frame, waiting
  // up to 200 ms for it, until the new picture comes or five seconds have passed.
  QVERIFY(QTest::qWaitFor([&] { return f.takeFrame(0, &frame, 200) && frame == want; }, 5000));
  f.sim.stopCommandFile();
}

// Mended: where the camera code allocates, a resolution too large for the
// memory left fails with a message; the camera stays closed. The memory is
// limited in a child run of this test alone, so that the limit measures a
// fresh process.
void TestCameraDrivers::largeColourSettingFailsWithAMessage() {
  // The parent only starts the child and judges its result; the body below runs in the child
  // alone.
  if (!InMemoryLimitedChild()) {
    RunInMemoryLimitedChild(this, 60000);
    return;
  }
  CameraFixture f;
  QVERIFY(f.load(Config(
      {CameraJson(QStringLiteral("ueye"), QStringLiteral("UEYESERIAL1"), 2592, 1944, true)})));
  gisColor = 1;
  f.useSdk(kUEye, 1, 2592, 1944);
  TestCamera* cam = f.camera(0);  // the buffers fit while memory is free
  QVERIFY(cam->buffers.grab());
  // That is 20155392 bytes, more than twice what the limit below leaves free.
  QCOMPARE(cam->buffers.frameBytes(), std::size_t(4) * 2592 * 1944);

  // Leave the process 8 MB of address space more than it uses now.
  rlimit old{};
  // The shift gives 8388608 bytes. The previous limit is kept in old, because it has to be
  // restored before the results are examined.
  QVERIFY(LimitAddressSpace(8u << 20, &old));
  CameraFrameBuffers tooLarge;
  QString error;
  // The result is only stored here: a failing check would need memory for its message while the
  // limit is in force.
  const bool allocated = tooLarge.Allocate(2592, 1944, true, &error);
  // The SDK's image memory: ask it for a 10 MB one.
  gImageW = 2 * 2592;
  cam->device.CameraOpen();
  // Lifted before the first check, so that the test framework can allocate again and a failed
  // check cannot leave the limit in place.
  setrlimit(RLIMIT_AS, &old);
  QVERIFY(!allocated);
  QVERIFY2(error.contains(QLatin1String("2592 x 1944")) && error.contains(QLatin1String("memory")),
           qPrintable(error));
  // After a failure none of the three buffers may remain, not even one that was allocated before
  // the failing one.
  QVERIFY(!tooLarge.grab() && !tooLarge.isp() && !tooLarge.rgba());
  QVERIFY(!cam->device.isOpen());
  QVERIFY(!cam->device.pCamThread);
  // Shows that opening got as far as asking for the memory and asked only once, so the failure is
  // not an earlier one.
  QCOMPARE(f.callsOf(0).filter(QStringLiteral("is_AllocImageMem")),
           QStringList{"is_AllocImageMem(5184, 1944, 8)"});
  // The camera had already been initialised when the memory failed, so it must be released again
  // as the last step.
  QCOMPARE(f.callsOf(0).last(), QStringLiteral("is_ExitCamera()"));
}

// Mended: a frame whose row length is not a multiple of 4 keeps its rows
// when it becomes an image.
void TestCameraDrivers::frameToImageKeepsRowsOfAnyWidth() {
  const cv::Mat grey = NoiseImage(642, 5, false, 7);
  // QImage pads each row to a multiple of 4 bytes, so a row of 642 pixels takes 644 bytes in the
  // image but 642 in the frame.
  const QImage g = FrameToImage(grey.data, 642, 5, false);
  QCOMPARE(g.format(), QImage::Format_Indexed8);
  // An indexed image looks its colours up in a table, so grey needs entry 200 to be the grey value
  // 200.
  QCOMPARE(g.color(200), qRgb(200, 200, 200));
  const cv::Mat colour = Frame32(NoiseImage(643, 5, true, 8));
  const QImage c = FrameToImage(colour.data, 643, 5, true);
  for (int y = 0; y < 5; ++y) {
    // Compared row by row and only over the 642 pixels, because the two padding bytes have no
    // defined content.
    QVERIFY(std::memcmp(g.constScanLine(y), grey.ptr(y), 642) == 0);
    // A colour row has 643 * 4 = 2572 bytes, already a multiple of 4, so an odd width needs no
    // padding here.
    QVERIFY(std::memcmp(c.constScanLine(y), colour.ptr(y), 643 * 4) == 0);
  }
}

// An application object without a user interface is enough: the waits need its event handling, and
// the child run asks it for the path of this program.
QTEST_GUILESS_MAIN(TestCameraDrivers)
#include "tst_cameradrivers.moc"
