/*
 * Builds and tears down the world a camera test runs in. The constructor resets the process
 * globals, opens the record and serial number databases and installs the simulator as the SDK
 * side; the destructor takes the cameras, the simulator and the databases away again. A test loads
 * a configuration, then calls discover() or useSdk(), and only then creates positions, because
 * their buffers are sized from the globals set there. Frames come back through isImageFill and the
 * grab buffer, both read under pMutex. The functions at the end run a test again in a child
 * process and cap its address space.
 */
#include "tests/cameras/camerafixture.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QProcess>
#include <QSqlQuery>
#include <QTest>

#include <unistd.h>

#include <cstring>
#include <fstream>

#include <opencv2/imgcodecs.hpp>

#include "cameras/cameradiscovery.h"
#include "cameras/camerasettings.h"
#include "core/globals.h"
#include "core/wizardpara.h"
#include "platform/camsdk/camsdk.h"

namespace {
const char* const kSnConnection = "dbT";
const char* const kMemoryLimitedChild = "MM_CAMERA_TEST_MEMORY_LIMITED";
}  // namespace

CameraFixture::CameraFixture() {
  // Created only when absent: the destructor leaves the mutexes alone, so later fixtures of the
  // same process use them again.
  if (!pMutex) CreateProcessMutexes();
  for (bool& f : isImageFill) f = false;
  // The destructor does not free these records; the next fixture does it here. Deleting a null
  // pointer is harmless, so the first fixture needs no check.
  delete gpWPara;
  delete gpWParaBak;
  gpWPara = new WizardPara;
  gpWParaBak = new WizardPara;
  SetSettingsDialogShownProbe(nullptr);
  gCameraID = 0;
  gFindCamera = 0;
  numCamera = 0;
  gisColor = 0;
  gisCut = 1;
  for (int i = 0; i < kMaxCameras; ++i) {
    // Identity order, and "0" in each serial slot, which stands for a position bound to no camera.
    gCamNO[i] = i;
    std::strcpy(gSerialNB[i], "0");
  }
  record.OpenDatabase();
  OperationRecord::Install(&record);
  // Connection names are shared by the whole process, so the destructor has to remove this one
  // before the next fixture adds it again.
  QSqlDatabase sn =
      QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(kSnConnection));
  sn.setDatabaseName(wd.filePath(QStringLiteral("SN.db")));
  sn.open();
  CameraSdks::Install(&sim, &sim);
}

CameraFixture::~CameraFixture() {
  // This has to come first: closing a device calls the SDK, so the simulator must still be
  // installed.
  cameras.clear();  // stops and closes every open camera
  CameraSdks::Reset();
  OperationRecord::Install(nullptr);
  // The argument false keeps Qt from opening a closed connection here. The temporary handle dies
  // with the statement, so it no longer uses the connection when removeDatabase() drops it.
  QSqlDatabase::database(QLatin1String(kSnConnection), false).close();
  QSqlDatabase::removeDatabase(QLatin1String(kSnConnection));
}

bool CameraFixture::load(const QString& json) {
  std::string error;
  const bool ok = sim.loadConfig(json.toStdString(), wd.path().toStdString(), &error);
  if (!ok) qWarning("simulator configuration: %s", error.c_str());
  return ok;
}

void CameraFixture::deriveGeometry() {
  gImageLen = gImageW * gImageH;
  // Four bytes a pixel in colour, one in grey: 640 x 480 gives 1228800 or 307200 bytes.
  gColorLen = gisColor ? 4 * gImageLen : gImageLen;
}

void CameraFixture::discover() {
  CheckCameraID();
  deriveGeometry();
}

// Nothing is enumerated here, so the caller must pass values that agree with the loaded
// configuration.
void CameraFixture::useSdk(int sdk, int found, int width, int height) {
  gCameraID = sdk;
  gFindCamera = found;
  gImageW = width;
  gImageH = height;
  deriveGeometry();
}

TestCamera* CameraFixture::camera(int index) {
  auto cam = std::make_unique<TestCamera>(index);
  QString error;
  if (!cam->buffers.Allocate(gImageW, gImageH, gisColor != 0, &error))
    qWarning("%s", qPrintable(error));
  cam->device.target = cam->buffers.Target();
  // The device keeps pointers into the TestCamera, which therefore must not move; the unique_ptr
  // keeps its address while the vector grows.
  cam->device.target.openFlag = &cam->openFlag;
  cam->device.target.disconnected = &cam->disconnected;
  cameras.push_back(std::move(cam));
  return cameras.back().get();
}

bool CameraFixture::openAndStart(int index) {
  TestCamera* cam = camera(index);
  cam->device.CameraOpen();
  if (!cam->device.isOpen()) return false;
  // Counted as soon as the camera is open, even when the start below then fails and the result is
  // false.
  ++numCamera;
  return cam->device.CameraStart() == 1;
}

bool CameraFixture::frameWaiting(int index) {
  QMutexLocker lock(pMutex);
  return isImageFill[index];
}

bool CameraFixture::takeFrame(int index, std::vector<unsigned char>* frame, int timeoutMs) {
  // The mutex is taken only briefly inside each check, so the grab thread can deliver while this
  // waits.
  if (!QTest::qWaitFor([&] { return frameWaiting(index); }, timeoutMs)) return false;
  TestCamera* cam = nullptr;
  // Searched by the device's own index, since positions may have been created in another order
  // than their numbers.
  for (auto& c : cameras)
    if (c->device.cameraIndex() == index) cam = c.get();
  if (!cam) return false;
  QMutexLocker lock(pMutex);
  // Copy and clear happen under one lock; a frame arriving between the two would otherwise lose
  // its flag.
  frame->assign(cam->buffers.grab(), cam->buffers.grab() + gColorLen);
  isImageFill[index] = false;
  return true;
}

QStringList CameraFixture::callsOf(int camera) const {
  QStringList out;
  for (const std::string& c : sim.callsFor(camera)) out << QString::fromStdString(c);
  return out;
}

QStringList CameraFixture::records() const {
  QStringList out;
  QSqlQuery q(const_cast<OperationRecord&>(record).database());
  q.exec(QStringLiteral("SELECT remarks FROM RECORD ORDER BY rowid"));
  while (q.next()) out << q.value(0).toString();
  return out;
}

QString CameraFixture::snRow(int k) const {
  QSqlQuery q(QSqlDatabase::database(QLatin1String(kSnConnection), false));
  q.prepare(QStringLiteral("SELECT value FROM sysparam WHERE name = ?"));
  q.addBindValue(QStringLiteral("serialNB%1").arg(k));
  // A failed query and an absent row both give a text that cannot be mistaken for the "0" of an
  // unbound position.
  if (!q.exec() || !q.next()) return QStringLiteral("<missing>");
  return q.value(0).toString();
}

QString CameraFixture::writeImage(const QString& name, const cv::Mat& image) const {
  const QString path = wd.filePath(name);
  cv::imwrite(path.toStdString(), image);
  return path;
}

cv::Mat NoiseImage(int width, int height, bool colour, int seed) {
  cv::Mat m(height, width, colour ? CV_8UC3 : CV_8UC1);
  cv::RNG rng(static_cast<uint64_t>(seed) * 7919 + 1);
  // The upper bound is exclusive, so bytes range from 0 to 255. The same size and seed give the
  // same picture, which lets a test make its expected image anew.
  rng.fill(m, cv::RNG::UNIFORM, 0, 256);
  return m;
}

bool InMemoryLimitedChild() { return qEnvironmentVariableIsSet(kMemoryLimitedChild); }

void RunInMemoryLimitedChild(const QObject* test, int timeoutMs) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer keeps its shadow memory in the address space: a limit
  // near what the process uses leaves it none. The normal build runs these.
  Q_UNUSED(test);
  Q_UNUSED(timeoutMs);
  QSKIP("address-space limits do not work under ThreadSanitizer");
#endif
  // The test macros below leave only this function, so the caller has to return right after the
  // call.
  const QString function = QString::fromLatin1(QTest::currentTestFunction());
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // With this variable set, InMemoryLimitedChild() is true in the child, which then runs the test
  // body instead of starting a further child.
  env.insert(QLatin1String(kMemoryLimitedChild), QStringLiteral("1"));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {function});
  QVERIFY(child.waitForFinished(timeoutMs));
  const QByteArray out = child.readAll();
  QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, out.constData());
  // Exit code 0 also comes from a skipped function, so the output must hold the PASS line of this
  // very function.
  const QByteArray passed = QStringLiteral("PASS   : %1::%2()")
                                .arg(QLatin1String(test->metaObject()->className()), function)
                                .toLatin1();
  QVERIFY2(out.contains(passed), out.constData());
}

bool LimitAddressSpace(std::uint64_t extraBytes, rlimit* previous) {
  std::uint64_t pages = 0;
  {
    std::ifstream statm("/proc/self/statm");
    // The first field is the total size of the process in pages.
    statm >> pages;
  }
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0) return false;
  if (previous) *previous = limit;
  // Only the soft limit changes, so the caller can put the previous one back. With 50000 pages of
  // 4096 bytes and 8388608 extra bytes the limit is 213188608 bytes.
  limit.rlim_cur = rlim_t(pages * std::uint64_t(sysconf(_SC_PAGESIZE)) + extraBytes);
  return setrlimit(RLIMIT_AS, &limit) == 0;
}
