/*
 * Checks how cameras are found and which physical camera each logical position gets. A test makes
 * a CameraFixture, loads a simulator configuration and lets discovery fill gCameraID, gFindCamera
 * and the working size, or sets these itself. Stored serials go into gSerialNB before any position
 * is opened, because opening reads them. OpenPositions() then shows the binding through the
 * serials the opened cameras report, while the operation records and the rows of SN.db show what
 * was logged and stored.
 */
#include <QSqlDatabase>
#include <QTest>

#include <cstring>

#include "cameras/cameradiscovery.h"
#include "cameras/cameraidentity.h"
#include "cameras/camerasdk.h"
#include "core/globals.h"
#include "tests/cameras/camerafixture.h"

namespace {

// The order list makes enumeration report CAMSER0002 first, although it is listed second; that is
// how a test tells binding by serial from binding by place.
const char* const kTwoMvSwapped = R"({"commandFile": "", "order": [1, 0], "cameras": [
  {"serial": "CAMSER0001", "width": 64, "height": 48},
  {"serial": "CAMSER0002", "width": 64, "height": 48}]})";

// Enumeration starts with the entry at index 2, the only colour camera and the only one of 1280 x
// 960, so the results show which camera was measured.
const char* const kThreeMvColourFirst =
    R"({"order": [2, 0, 1], "version": "SIM-MV 2.1", "cameras": [
      {"serial": "MVSERIAL00", "width": 640, "height": 480},
      {"serial": "MVSERIAL01", "width": 640, "height": 480},
      {"serial": "MVCOLOUR02", "width": 1280, "height": 960, "color": true}]})";

// The MV camera is listed first, so a uEye result cannot come from the order of the list.
const char* const kOneMvTwoUEye = R"({"cameras": [
      {"serial": "MVSERIAL00", "width": 640, "height": 480},
      {"family": "ueye", "serial": "UEYESER001", "width": 752, "height": 480},
      {"family": "ueye", "serial": "UEYESER002", "width": 752, "height": 480}]})";

const char* const kTwoUEyeSwapped = R"({"family": "ueye", "order": [1, 0], "cameras": [
      {"serial": "UEYESER001", "width": 64, "height": 48},
      {"serial": "UEYESER002", "width": 64, "height": 48}]})";

// A serial with a quote: it reaches SN.db as a bound value. (A plain literal:
// moc reads a quote inside a raw literal as the start of a character.)
const char* const kQuoteAndPlain =
    "{\"cameras\": [{\"serial\": \"CAM\'QUOTE1\", \"width\": 64, \"height\": 48},"
    " {\"serial\": \"CAMSER0002\", \"width\": 64, \"height\": 48}]}";

const char* const kTwoMv = R"({"cameras": [{"serial": "CAMSER0001", "width": 64, "height": 48},
                                  {"serial": "CAMSER0002", "width": 64, "height": 48}]})";

const char* const kTwoBoundOneUnbound =
    R"({"cameras": [{"serial": "CAMSER0001", "width": 64, "height": 48},
                                  {"serial": "CAMSER0002", "width": 64, "height": 48},
                                  {"serial": "SHORTSN", "width": 64, "height": 48}]})";

constexpr int kUEye = static_cast<int>(CameraSdk::UEye);

void SetSlots(const QStringList& values) {
  for (int k = 0; k < kMaxCameras; ++k) {
    // Positions beyond the given list get "0" and so are unbound.
    const QByteArray v = k < values.size() ? values[k].toLatin1() : QByteArray("0");
    // strncpy() fills the rest of the range with zeros, so nothing of a longer earlier serial
    // stays behind; the last byte of the slot is not written.
    std::strncpy(gSerialNB[k], v.constData(), sizeof gSerialNB[k] - 1);
  }
}

// Opens positions 0..n-1; the serial each one reports ("" when it stayed closed).
QStringList OpenPositions(CameraFixture& f, int n) {
  QStringList serials;
  for (int p = 0; p < n; ++p) {
    TestCamera* cam = f.camera(p);
    cam->device.CameraOpen();
    std::string serial;
    if (cam->device.isOpen()) {
      // CameraOpen() leaves this count to its caller.
      ++numCamera;
      cam->device.ReadSerial(&serial);
    }
    // A closed position adds its empty string too, so an index in the result is the position
    // number.
    serials << QString::fromStdString(serial);
  }
  return serials;
}

}  // namespace

// Camera discovery, the working resolution globals, and the binding of
// logical positions to physical cameras by serial number.
class TestCameraDiscovery : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test runs a slot once for each row that the slot of the same name with "_data" adds.
  void withoutCamerasTwoViewsOf1920x1080_data();
  void withoutCamerasTwoViewsOf1920x1080();
  void mvCamerasAreCountedAndListed();
  void uEyeCamerasComeFirst();
  void mvPositionsBindBySerial_data();
  void mvPositionsBindBySerial();
  void uEyePositionsBindBySerial_data();
  void uEyePositionsBindBySerial();
  void saveSnStoresTheBindings();
  void swappedCamerasKeepTheirPositions();
  void exchangedCameraIsFoundAfterRestart();
};

void TestCameraDiscovery::withoutCamerasTwoViewsOf1920x1080_data() {
  QTest::addColumn<QString>("json");
  QTest::newRow("no configuration") << QString();
  QTest::newRow("no camera listed") << R"({"cameras": []})";
  QTest::newRow("only unplugged cameras") << R"({"cameras": [{"serial": "A1", "plugged": false}]})";
  // A2 has no error set, yet the failure of the first camera is enough for discovery to end with
  // no camera.
  QTest::newRow("first MV camera does not open")
      << R"({"cameras": [{"serial": "A1", "openError": -13}, {"serial": "A2"}]})";
}

void TestCameraDiscovery::withoutCamerasTwoViewsOf1920x1080() {
  QFETCH(QString, json);
  CameraFixture f;
  // The empty string stands for a simulator that was never given a configuration.
  if (!json.isEmpty()) QVERIFY(f.load(json));
  // A leftover value that discovery must overwrite; with the 0 set by the fixture the check below
  // would pass even if nothing were written.
  gCameraID = 6;
  f.discover();
  QCOMPARE(gCameraID, static_cast<int>(CameraSdk::None));
  QCOMPARE(gFindCamera, 2);
  QCOMPARE(gImageW, 1920);
  QCOMPARE(gImageH, 1080);
  QVERIFY(CameraSdkVersionText().isEmpty());
}

void TestCameraDiscovery::mvCamerasAreCountedAndListed() {
  CameraFixture f;
  QVERIFY(f.load(kThreeMvColourFirst));
  f.discover();
  QCOMPARE(gCameraID, static_cast<int>(CameraSdk::Mv));
  QCOMPARE(gFindCamera, 3);
  // The first enumerated camera is measured.
  QCOMPARE(gOW, 1280);
  QCOMPARE(gOH, 960);
  QCOMPARE(gSensorColor, 1);
  // The fixture sets gisCut to 1, so the 1280 x 960 sensor works with a window of 1120 x 840.
  QCOMPARE(gImageW, 1120);
  QCOMPARE(gImageH, 840);
  QCOMPARE(QString::fromLatin1(gCList[0].serial), QStringLiteral("MVCOLOUR02"));
  QCOMPARE(QString::fromLatin1(gCList[1].serial), QStringLiteral("MVSERIAL00"));
  QCOMPARE(QString::fromLatin1(gCList[2].serial), QStringLiteral("MVSERIAL01"));
  // The simulator counts cameras by their place in the configuration: index 2 is MVCOLOUR02,
  // though enumeration lists it first.
  QCOMPARE(f.callsOf(2), (QStringList{"CameraInit(\"MVCOLOUR02\", -1, -1)", "CameraGetCapability()",
                                      "CameraUnInit()"}));
  QCOMPARE(CameraSdkVersionText(), QStringLiteral("SIM-MV 2.1"));
  // The probe camera was released: position 0 opens it.
  QCOMPARE(OpenPositions(f, 1), QStringList{"MVCOLOUR02"});
}

void TestCameraDiscovery::uEyeCamerasComeFirst() {
  CameraFixture f;
  QVERIFY(f.load(kOneMvTwoUEye));
  f.discover();
  QCOMPARE(gCameraID, kUEye);
  QCOMPARE(gFindCamera, 2);
  QCOMPARE(gImageW, 752);
  QCOMPARE(gImageH, 480);
  QStringList calls;
  for (const auto& c : f.sim.calls()) calls << QString::fromStdString(c.function);
  // These are the calls of the whole simulator, so the list also proves that the MV camera was
  // counted but not opened.
  QCOMPARE(calls, (QStringList{"CameraSdkInit", "CameraUSBDeviceInit", "is_GetNumberOfCameras",
                               "is_InitCamera", "is_GetSensorInfo", "is_GetNumberOfCameras",
                               "is_ExitCamera"}));
  QCOMPARE(OpenPositions(f, 2), (QStringList{"UEYESER001", "UEYESER002"}));
}

void TestCameraDiscovery::mvPositionsBindBySerial_data() {
  QTest::addColumn<QStringList>("stored");
  QTest::addColumn<QStringList>("serials");
  QTest::addColumn<QStringList>("records");
  // Enumeration lists CAMSER0002 first.
  QTest::newRow("unbound") << QStringList{"0", "0"} << QStringList{"CAMSER0002", "CAMSER0001"}
                           << QStringList{};
  QTest::newRow("empty slots") << QStringList{"", ""} << QStringList{"CAMSER0002", "CAMSER0001"}
                               << QStringList{};
  // CAMSER01 is too short to count as a binding, so the position behaves as if it held "0" and no
  // failure is recorded.
  QTest::newRow("eight characters bind nothing")
      << QStringList{"CAMSER01", "0"} << QStringList{"CAMSER0002", "CAMSER0001"} << QStringList{};
  QTest::newRow("bound") << QStringList{"CAMSER0001", "CAMSER0002"}
                         << QStringList{"CAMSER0001", "CAMSER0002"}
                         << QStringList{"Mind Open 1 = CAMSER0001", "Mind Open 2 = CAMSER0002"};
  // Position 0 stays closed rather than taking some other camera, and position 1 still gets the
  // second camera of the enumeration.
  QTest::newRow("bound serial not attached")
      << QStringList{"CAMSER9999", "0"} << QStringList{"", "CAMSER0001"}
      << QStringList{"Mind Fail = -1"};
}

void TestCameraDiscovery::mvPositionsBindBySerial() {
  QFETCH(QStringList, stored);
  QFETCH(QStringList, serials);
  QFETCH(QStringList, records);
  CameraFixture f;
  QVERIFY(f.load(kTwoMvSwapped));
  SetSlots(stored);
  f.discover();
  QCOMPARE(OpenPositions(f, 2), serials);
  QCOMPARE(f.records(), records);
  // A failed open must not leave a grab thread behind.
  if (serials[0].isEmpty()) QVERIFY(!f.cameras[0]->device.pCamThread);
}

void TestCameraDiscovery::uEyePositionsBindBySerial_data() {
  QTest::addColumn<QStringList>("stored");
  QTest::addColumn<QStringList>("serials");
  // Device id 1 is UEYESER002.
  QTest::newRow("unbound") << QStringList{"0", "0"} << QStringList{"UEYESER002", "UEYESER001"};
  QTest::newRow("bound") << QStringList{"UEYESER001", "UEYESER002"}
                         << QStringList{"UEYESER001", "UEYESER002"};
  // The stored text begins with the serial of an attached camera. A comparison of the first ten
  // characters would give position 0 UEYESER001 instead of UEYESER002.
  QTest::newRow("twenty characters bind nothing")
      << QStringList{"UEYESER001ABCDEFGHIJ", "0"} << QStringList{"UEYESER002", "UEYESER001"};
  QTest::newRow("bound serial not attached")
      << QStringList{"UEYESER999", "0"} << QStringList{"", "UEYESER001"};
}

void TestCameraDiscovery::uEyePositionsBindBySerial() {
  QFETCH(QStringList, stored);
  QFETCH(QStringList, serials);
  CameraFixture f;
  QVERIFY(f.load(kTwoUEyeSwapped));
  SetSlots(stored);
  f.useSdk(kUEye, 2, 64, 48);
  QCOMPARE(OpenPositions(f, 2), serials);
  QVERIFY(f.records().isEmpty());  // a uEye open failure is not recorded
}

void TestCameraDiscovery::saveSnStoresTheBindings() {
  CameraFixture f;
  QVERIFY(f.load(kQuoteAndPlain));
  f.discover();
  QCOMPARE(OpenPositions(f, 2), (QStringList{"CAM\'QUOTE1", "CAMSER0002"}));
  QCOMPARE(numCamera, 2);
  gCamNO[0] = 1;  // the camera order dialog swapped the two
  gCamNO[1] = 0;
  SaveSN(0);
  // Slot 0 now holds the serial of the camera opened at position 1, and slot 1 that of position 0.
  QCOMPARE(f.snRow(0), QStringLiteral("CAMSER0002"));
  QCOMPARE(f.snRow(1), QStringLiteral("CAM\'QUOTE1"));
  for (int k = 2; k < kMaxCameras; ++k) QCOMPARE(f.snRow(k), QStringLiteral("0"));
  QCOMPARE(QString::fromLatin1(gSerialNB[0]), QStringLiteral("CAMSER0002"));
  QCOMPARE(f.records(), (QStringList{"Save SN 1: CAMSER0002", "Save SN 2: CAM\'QUOTE1"}));

  // A nonzero argument clears the bindings. Every slot and row goes back to "0", but only the two
  // open positions are recorded.
  SaveSN(1);
  for (int k = 0; k < kMaxCameras; ++k) {
    QCOMPARE(f.snRow(k), QStringLiteral("0"));
    QCOMPARE(QString::fromLatin1(gSerialNB[k]), QStringLiteral("0"));
  }
  QCOMPARE(f.records().mid(2), (QStringList{"Save SN 1: 0", "Save SN 2: 0"}));

  // Without "SN.db" the bindings still change in memory and are recorded.
  QSqlDatabase::database(QStringLiteral("dbT"), false).close();
  SaveSN(0);
  QCOMPARE(QString::fromLatin1(gSerialNB[1]), QStringLiteral("CAM\'QUOTE1"));
  // Three saves with two entries each; the last one was made without the database.
  QCOMPARE(f.records().size(), 6);
}

void TestCameraDiscovery::swappedCamerasKeepTheirPositions() {
  CameraFixture f;
  QVERIFY(f.load(kTwoMv));
  f.discover();
  QCOMPARE(OpenPositions(f, 2), (QStringList{"CAMSER0001", "CAMSER0002"}));
  SaveSN(0);
  // Stands for the end of the program. The serial slots stay in memory, so the bindings used below
  // come from there and are not read back from SN.db.
  f.cameras.clear();
  numCamera = 0;
  // Next start: the two cameras come back in the other sockets.
  QVERIFY(f.load(kTwoMvSwapped));
  f.discover();
  // Enumeration really did change; otherwise the next check would prove nothing.
  QCOMPARE(QString::fromLatin1(gCList[0].serial), QStringLiteral("CAMSER0002"));
  QCOMPARE(OpenPositions(f, 2), (QStringList{"CAMSER0001", "CAMSER0002"}));
}

void TestCameraDiscovery::exchangedCameraIsFoundAfterRestart() {
  CameraFixture f;
  QVERIFY(f.load(kTwoBoundOneUnbound));
  SetSlots({"CAMSER0001", "CAMSER0002", "0"});
  f.discover();
  OpenPositions(f, 3);
  const int before = f.records().size();  // the two "Mind Open" entries
  // While the serials still match, the check finds no position and writes no record.
  QCOMPARE(FindExchangedCamera(), -1);
  QCOMPARE(f.records().size(), before);

  // The command changes the serial of the simulated camera while its position stays open.
  QCOMPARE(f.sim.command("serial 1 OTHERSER01"), std::string("ok"));
  QCOMPARE(f.sim.command("serial 2 NOTBOUND02"), std::string("ok"));  // position 2 is unbound
  // Cameras 1 and 2 both report new serials, but only position 1 has a stored one to compare with.
  QCOMPARE(FindExchangedCamera(), 1);
  QCOMPARE(f.records().mid(before), QStringList{"Mind = 0, Exchange CAMSER0002 - OTHERSER01"});

  f.sim.command("serial 1 CAMSER0002");
  // Camera 1 matches again, and now reading the serial of camera 0 fails. A failed read counts as
  // an exchange: the record carries the error code and an empty new serial.
  f.sim.command("serialfail 0 -9");
  QCOMPARE(FindExchangedCamera(), 0);
  QCOMPARE(f.records().last(), QStringLiteral("Mind = -9, Exchange CAMSER0001 - "));

  gCameraID = kUEye;  // the check belongs to the MV SDK
  QCOMPARE(FindExchangedCamera(), -1);
  // Put back before the fixture closes the cameras, which were opened as MV cameras.
  gCameraID = static_cast<int>(CameraSdk::Mv);
}

QTEST_GUILESS_MAIN(TestCameraDiscovery)
#include "tst_cameradiscovery.moc"
