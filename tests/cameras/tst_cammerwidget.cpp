#include <QFileInfo>
#include <QImage>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <memory>

#include <opencv2/core.hpp>

#include "cameras/camerasdk.h"
#include "cameras/camerathread.h"
#include "cameras/cammerwidget.h"
#include "cameras/viewmemory.h"
#include "core/globals.h"
#include "core/wizardpara.h"
#include "detection/cammersingleton.h"
#include "detection/roitypes.h"
#include "network/network.h"
#include "tests/cameras/camerafixture.h"

namespace {

constexpr int kNone = static_cast<int>(CameraSdk::None);
constexpr int kMv = static_cast<int>(CameraSdk::Mv);

// A camera view's world: the camera fixture (working directory, SN.db,
// record, simulator) and the settings database the ROI blocks load from.
struct ViewWorld {
  ViewWorld() {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dbIn"));
    db.setDatabaseName(f.wd.filePath(QStringLiteral("PARAM.db")));
    db.open();
    gTempNum = 1;
    gDNum = 2;
  }
  ~ViewWorld() {
    views.clear();
    QSqlDatabase::database(QStringLiteral("dbIn"), false).close();
    QSqlDatabase::removeDatabase(QStringLiteral("dbIn"));
  }
  // No camera SDK, two positions found, working size w x h.
  void noCamera(int w, int h, bool colour) {
    gisColor = colour ? 1 : 0;
    f.useSdk(kNone, 2, w, h);
  }
  CammerWidget* view(int index) {
    views.push_back(std::make_unique<CammerWidget>(nullptr, index));
    return views.back().get();
  }

  CameraFixture f;
  std::vector<std::unique_ptr<CammerWidget>> views;
};

// Every pixel of shot shows the pixel of picture at the same place (RGB).
bool ShowsPicture(const QImage& shot, const QImage& picture) {
  if (shot.size() != picture.size()) return false;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if ((shot.pixel(x, y) & 0xFFFFFFu) != (picture.pixel(x, y) & 0xFFFFFFu)) return false;
  return true;
}

// A picture of the working size whose pixels all differ from their neighbours.
QImage Picture(int w, int h, bool colour, int seed) {
  QImage image(w, h, colour ? QImage::Format_RGB32 : QImage::Format_Indexed8);
  if (!colour) {
    QVector<QRgb> grey(256);
    for (int k = 0; k < 256; ++k) grey[k] = qRgb(k, k, k);
    image.setColorTable(grey);
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int v = (x * 7 + y * 13 + seed * 31) & 255;
      if (colour) image.setPixel(x, y, qRgb(v, 255 - v, (v * 3) & 255));
      else image.setPixel(x, y, uint(v));
    }
  return image;
}

// The frame layout of an image: rows without gaps.
QByteArray FrameBytes(const QImage& image) {
  const int rowBytes = image.width() * (image.depth() / 8);
  QByteArray out;
  for (int y = 0; y < image.height(); ++y)
    out.append(reinterpret_cast<const char*>(image.constScanLine(y)), rowBytes);
  return out;
}

QByteArray Bytes(const uchar* p, int n) { return QByteArray(reinterpret_cast<const char*>(p), n); }

void SaveIn(const QString& path, const QImage& image) {
  QDir().mkpath(QFileInfo(path).path());
  QVERIFY(image.save(path));
}

}  // namespace

class TestCammerWidget : public QObject {
  Q_OBJECT
 private slots:
  void templateFilesAreCheckedAgainstTheGeometry_data();
  void templateFilesAreCheckedAgainstTheGeometry();
  void missingTemplateZeroIsTheWhiteCentre();
  void ignoreBitmapsLoadAndSave();
  void retrainImageBecomesTemplateZero();
  void onlyWrittenBitmapsAreAnnounced();
  void simulatedFrameReachesTheGrabBuffer();
  void viewWithoutCameraIsPartialUntilCompleted();
  void copyParaFollowsTheMachineMode_data();
  void copyParaFollowsTheMachineMode();
  void deleteRoiChecksItsIndexAndStaysInTheImage();
  void spotSliderChangesOnlyItsByte();
  void masksAndAlarmBlink();
  void templateCountFitsTheMemory_data();
  void templateCountFitsTheMemory();
  void largeColourSettingFallsBack();
  void detectionDataComesOnFirstUse();
  void clearedIgnoreBitmapIsSavedEmpty();
  void paintsEachNewFrameOnce_data();
  void paintsEachNewFrameOnce();
};

void TestCammerWidget::templateFilesAreCheckedAgainstTheGeometry_data() {
  QTest::addColumn<bool>("colour");
  QTest::newRow("grey: 8-bit accepted, 32-bit and one pixel wider rejected") << false;
  QTest::newRow("colour: 32-bit accepted, 8-bit and one pixel wider rejected") << true;
}

void TestCammerWidget::templateFilesAreCheckedAgainstTheGeometry() {
  QFETCH(bool, colour);
  ViewWorld w;
  const int W = 160, H = 120;
  w.noCamera(W, H, colour);
  gTempNum = 4;
  const QImage good0 = Picture(W, H, colour, 1);
  const QImage good3 = Picture(W, H, colour, 3);
  SaveIn(CammerWidget::TemplateFile(0, 0, 0), good0);
  SaveIn(CammerWidget::TemplateFile(0, 0, 1), Picture(W + 1, H, colour, 2));
  SaveIn(CammerWidget::TemplateFile(0, 0, 2), Picture(W, H, !colour, 2));
  SaveIn(CammerWidget::TemplateFile(0, 0, 3), good3);

  CammerWidget* v = w.view(0);
  QVERIFY(v->isComplete());
  QVERIFY(v->isHidden());
  QCOMPARE(v->templateCount[0], 2);
  QCOMPARE(v->pTemplateValid[0][0], 1);
  QCOMPARE(v->pTemplateValid[0][1], 0);
  QCOMPARE(v->pTemplateValid[0][2], 0);
  QCOMPARE(v->pTemplateValid[0][3], 1);
  QCOMPARE(Bytes(v->ppTemplate[0][0], gColorLen),
           FrameBytes(QImage(CammerWidget::TemplateFile(0, 0, 0))));
  QCOMPARE(Bytes(v->ppTemplate[0][3], gColorLen),
           FrameBytes(QImage(CammerWidget::TemplateFile(0, 0, 3))));
  // A rejected file leaves its slot without a frame; read, the slot is zero.
  QVERIFY(!v->ppTemplate[0][1] && !v->ppTemplate[0][2]);
  QCOMPARE(Bytes(v->TemplateSlot(0, 1), gColorLen), QByteArray(gColorLen, '\0'));
  QCOMPARE(Bytes(v->TemplateSlot(0, 2), gColorLen), QByteArray(gColorLen, '\0'));
  // A detection without files: template 0 made up, not written.
  QCOMPARE(v->templateCount[1], 1);
  QCOMPARE(v->pTemplateValid[1][0], 1);
  QVERIFY(!QFileInfo::exists(CammerWidget::TemplateFile(0, 1, 0)));
  // The engine and both blocks exist; the live block is camera 0's.
  QVERIFY(v->pRecong && v->pLiveData && v->pEditData);
  QCOMPARE(v->pLiveData->camIndex, 0);
  QVERIFY(v->pAlarmTimer && !v->pAlarmTimer->isActive());
}

void TestCammerWidget::missingTemplateZeroIsTheWhiteCentre() {
  ViewWorld w;
  w.noCamera(1600, 1200, false);
  CammerWidget* v = w.view(0);
  QVERIFY(v->isComplete());
  for (int d = 0; d < kMaxDetections; ++d) QCOMPARE(v->templateCount[d], 1);
  const uchar* t = v->TemplateSlot(3, 0);
  auto at = [&](int x, int y) { return int(t[y * 1600 + x]); };
  // x 400..1200 and y 300..900, both bounds included.
  QCOMPARE(at(400, 300), 255);
  QCOMPARE(at(1200, 900), 255);
  QCOMPARE(at(800, 600), 255);
  QCOMPARE(at(399, 600), 0);
  QCOMPARE(at(1201, 600), 0);
  QCOMPARE(at(800, 299), 0);
  QCOMPARE(at(800, 901), 0);
  qint64 white = 0;
  for (int i = 0; i < gImageLen; ++i) white += t[i] == 255;
  QCOMPARE(white, qint64(801) * 601);
}

void TestCammerWidget::ignoreBitmapsLoadAndSave() {
  ViewWorld w;
  const int W = 160, H = 120;
  w.noCamera(W, H, false);
  QImage mask(W, H, QImage::Format_Indexed8);
  QVector<QRgb> grey(256);
  for (int k = 0; k < 256; ++k) grey[k] = qRgb(k, k, k);
  mask.setColorTable(grey);
  mask.fill(0);
  for (int x = 10; x < 30; ++x) mask.setPixel(x, 20, 255);
  SaveIn(CammerWidget::IgnorePointFile(1, 0), mask);
  QImage wrong = mask.copy(0, 0, W - 1, H);  // one pixel narrower: no ignored points
  SaveIn(CammerWidget::IgnorePointFile(1, 1), wrong);
  QImage deep = Picture(W, H, true, 5);  // right size, 32 bits: its first bytes are taken
  SaveIn(CammerWidget::IgnorePointFile(1, 2), deep);

  CammerWidget* v0 = w.view(0);
  CammerWidget* v1 = w.view(1);
  QVERIFY(v0->isComplete() && v1->isComplete());
  QCOMPARE(Bytes(v1->pIgnoreMask[0], gImageLen), FrameBytes(mask));
  QCOMPARE(Bytes(v1->IgnoreBitmap(1), gImageLen), QByteArray(gImageLen, '\0'));
  const QImage deepRead(CammerWidget::IgnorePointFile(1, 2));
  QCOMPARE(Bytes(v1->pIgnoreMask[2], gImageLen), Bytes(deepRead.constBits(), gImageLen));

  // Saving writes an 8-bit grey bitmap that loads back as the same mask.
  std::memset(v1->IgnoreBitmap(4), 0, std::size_t(gImageLen));
  v1->pIgnoreMask[4][5 * W + 7] = 255;
  QDir().mkpath(QStringLiteral("cammer25"));
  v1->SaveIgnorePoint(4);
  const QImage saved(CammerWidget::IgnorePointFile(1, 4));
  QCOMPARE(saved.depth(), 8);
  QCOMPARE(saved.size(), QSize(W, H));
  QCOMPARE(FrameBytes(saved), Bytes(v1->pIgnoreMask[4], gImageLen));
  QCOMPARE(qGray(saved.pixel(7, 5)), 255);
}

void TestCammerWidget::retrainImageBecomesTemplateZero() {
  ViewWorld w;
  const int W = 160, H = 120;
  w.noCamera(W, H, false);
  CammerWidget* v = w.view(0);
  QVERIFY(v->isComplete());
  const QByteArray frame = FrameBytes(Picture(W, H, false, 9));
  std::memcpy(v->pCurFrame, frame.constData(), std::size_t(gColorLen));
  QDir().mkpath(QStringLiteral("cammer12"));
  v->SaveReTrainImage(1);
  QCOMPARE(Bytes(v->pDetectFrame, gColorLen), frame);
  QCOMPARE(Bytes(v->pViewFrame, gColorLen), frame);
  QCOMPARE(Bytes(v->ppTemplate[1][0], gColorLen), frame);
  QCOMPARE(v->pTemplateValid[1][0], 1);
  QCOMPARE(v->templateCount[1], 1);
  const QImage saved(CammerWidget::TemplateFile(0, 1, 0));
  QCOMPARE(saved.depth(), 8);
  QCOMPARE(FrameBytes(saved), frame);
}

// The platform is told of a template or ignore bitmap only once it is on
// disk; a folder that is missing leaves the file unwritten and unannounced.
void TestCammerWidget::onlyWrittenBitmapsAreAnnounced() {
  ViewWorld w;
  w.noCamera(160, 120, false);
  CammerWidget* v = w.view(0);
  QVERIFY(v->isComplete());
  struct LinkUp {  // the platform link connected, for this test only
    std::unique_ptr<CNT_Net> own;
    LinkUp() {
      if (!gpNet) {
        own = std::make_unique<CNT_Net>(nullptr);
        gpNet = own.get();
      }
      gpWPara->cntNetEnable = 1;
      gpNet->isOpen = gpNet->isHeartOk = true;
    }
    ~LinkUp() {
      gpNet->isOpen = gpNet->isHeartOk = false;
      if (own) gpNet = nullptr;
    }
  } link;
  const auto announced = [] {
    QStringList paths;
    for (const CNT_Net::UnbuiltCall& call : gpNet->unbuiltCalls())
      if (call.kind == QLatin1String("CNT_SendTempPic")) paths << call.args.value(0).toString();
    return paths;
  };

  gpNet->clearUnbuiltCalls();
  v->SaveIgnorePoint(1);  // "cammer12" does not exist
  QVERIFY(!QFileInfo::exists(CammerWidget::IgnorePointFile(0, 1)));
  QCOMPARE(announced(), QStringList());
  v->SaveReTrainImage(1);
  QVERIFY(!QFileInfo::exists(CammerWidget::TemplateFile(0, 1, 0)));
  QCOMPARE(announced(), QStringList());

  QDir().mkpath(QStringLiteral("cammer12"));
  v->SaveIgnorePoint(1);
  v->SaveReTrainImage(1);
  QCOMPARE(announced(),
           (QStringList{QFileInfo(CammerWidget::IgnorePointFile(0, 1)).absoluteFilePath(),
                        QFileInfo(CammerWidget::TemplateFile(0, 1, 0)).absoluteFilePath()}));
  QVERIFY(QFileInfo::exists(CammerWidget::TemplateFile(0, 1, 0)));
}

void TestCammerWidget::simulatedFrameReachesTheGrabBuffer() {
  ViewWorld w;
  const cv::Mat picture = NoiseImage(320, 240, false, 4);
  w.f.writeImage(QStringLiteral("frame.png"), picture);
  QVERIFY(w.f.load(QStringLiteral(
      R"({"commandFile": "", "cameras": [{"family": "mv", "serial": "MVSERIAL01", "width": 320,
          "height": 240, "color": false, "fps": 0, "frames": ["frame.png"], "upsideDown": true}]})")));
  gisColor = 0;
  w.f.discover();
  QCOMPARE(gCameraID, kMv);
  CammerWidget* v = w.view(0);
  QCOMPARE(numCamera, 1);
  QVERIFY(v->isOpen() && v->isComplete());
  QVERIFY(v->pCamThread && v->pCamThread->isRunning());
  // One grab buffer: the holder's, the one the driver fills.
  QCOMPARE(v->target.grabBuffer, v->pGrabBuf);
  QCOMPARE(v->target.ispBuffer, v->pIspBuf);
  QCOMPARE(w.f.sim.command("step 0"), std::string("ok"));
  QVERIFY(QTest::qWaitFor([] { return CameraFixture::frameWaiting(0); }, 5000));
  QMutexLocker lock(pMutex);
  QCOMPARE(Bytes(v->pGrabBuf, gColorLen), Bytes(picture.data, int(picture.total())));
}

void TestCammerWidget::viewWithoutCameraIsPartialUntilCompleted() {
  ViewWorld w;
  QVERIFY(w.f.load(QStringLiteral(
      R"({"commandFile": "", "cameras": [{"family": "mv", "serial": "MVSERIAL01", "width": 320,
          "height": 240, "fps": 0}]})")));
  gisColor = 0;
  w.f.discover();
  CammerWidget* v0 = w.view(0);
  CammerWidget* v3 = w.view(3);
  QCOMPARE(numCamera, 1);
  QVERIFY(v0->isOpen() && v0->isComplete());
  // Index 3 did not open: only its display buffers.
  QVERIFY(!v3->isOpen());
  QVERIFY(!v3->isComplete());
  QVERIFY(v3->isHidden());
  QVERIFY(v3->pGrabBuf && v3->pViewFrame && v3->pDisplayRGBA && v3->pIspBuf);
  QVERIFY(!v3->pCurFrame && !v3->pDetectFrame && !v3->pRecong && !v3->pLiveData);
  QVERIFY(!v3->ppTemplate[0] && !v3->pAlarmTimer && !v3->pCamThread);
  // Operations of a complete view leave a partial one alone.
  v3->SaveReTrainImage(0);
  v3->SlotMinWH(5);
  // Completed for use without a camera.
  QVERIFY(v3->CompleteView());
  QVERIFY(v3->isComplete());
  QVERIFY(v3->pCurFrame && v3->pDetectFrame && v3->pRecong && v3->pLiveData && v3->pEditData);
  QCOMPARE(v3->pLiveData->camIndex, 3);
  QCOMPARE(v3->templateCount[0], 1);
  QVERIFY(!v3->isOpen() && !v3->pCamThread);
  QCOMPARE(numCamera, 1);
}

void TestCammerWidget::copyParaFollowsTheMachineMode_data() {
  QTest::addColumn<int>("mode");
  QTest::addColumn<QList<int>>("copies");  // pairs from, to
  QTest::newRow("standard: 0 to 1") << int(Standard) << QList<int>{0, 1};
  QTest::newRow("auto parts: 0 to 1") << int(AutoParts) << QList<int>{0, 1};
  QTest::newRow("two colour: 1 to 3, 0 to 2") << int(TwoColor) << QList<int>{1, 3, 0, 2};
  QTest::newRow("turntable: 1 to 3, 0 to 2") << int(Turntable) << QList<int>{1, 3, 0, 2};
  QTest::newRow("multi-detection: nothing") << int(MultiDetect) << QList<int>{};
}

void TestCammerWidget::copyParaFollowsTheMachineMode() {
  QFETCH(int, mode);
  QFETCH(QList<int>, copies);
  ViewWorld w;
  w.noCamera(160, 120, false);
  CammerWidget* v = w.view(0);
  QVERIFY(v->isComplete());
  CammerSingleton& live = *v->pLiveData;
  for (int d = 0; d < 4; ++d) {
    live.roiCount[d] = d + 1;
    for (int r = 0; r <= d; ++r) {
      live.minWH[d][r] = 10 * d + r;
      live.func[d][r] = RoiFunction::Spot;
      live.rect[d][r].x1 = d;
      live.rect[d][r].SetSelected(true);
      v->liveMask[d][r] = cv::Mat(3, 3, CV_8U, cv::Scalar(d));
    }
  }
  for (int r = 0; r < kMaxRois; ++r) live.outN[r] = r % 4;
  for (int d = 0; d < kMaxDetections; ++d)
    for (int i = 0; i < 8; ++i) live.cavity[d][i] = (d + i) % 3 == 0 ? 2 : 0;
  gpWPara->machineMode = mode;
  const auto saved = std::make_unique<CammerSingleton>(live);  // 26 MB: not on the stack
  const CammerSingleton& before = *saved;
  v->CopyPara();
  QList<int> changed;
  for (int i = 0; i + 1 < copies.size(); i += 2) {
    const int a = copies[i], b = copies[i + 1];
    changed << b;
    QCOMPARE(live.roiCount[b], before.roiCount[a]);
    for (int r = 0; r < live.roiCount[b]; ++r) {
      QCOMPARE(live.minWH[b][r], before.minWH[a][r]);
      QCOMPARE(live.rect[b][r].x1, before.rect[a][r].x1);
      QVERIFY(!live.rect[b][r].IsSelected());
      QCOMPARE(v->liveMask[b][r].data, v->liveMask[a][r].data);  // shared, not copied
    }
  }
  for (int d = 0; d < 4; ++d)
    if (!changed.contains(d)) QCOMPARE(live.roiCount[d], before.roiCount[d]);
  // Area groups and cavity states are not copied, not even into the copies.
  QCOMPARE(std::memcmp(live.outN, before.outN, sizeof live.outN), 0);
  QCOMPARE(std::memcmp(live.cavity, before.cavity, sizeof live.cavity), 0);
}

// DeleteROI checks its index before it touches anything, and clears the
// ignored points of the ROI's rectangle only where it lies in the image,
// whatever a damaged rectangle holds.
void TestCammerWidget::deleteRoiChecksItsIndexAndStaysInTheImage() {
  ViewWorld w;
  const int W = 160, H = 120;
  w.noCamera(W, H, false);
  CammerWidget* v = w.view(0);
  QVERIFY(v->isComplete());
  CammerSingleton& edit = *v->pEditData;
  edit.roiCount[0] = 2;
  v->editMask[0][0] = edit.SetDefaultRoi(0, 0);
  edit.rect[0][1].SetCornerRect(QRect(QPoint(150, 10), QPoint(159, 10)));
  edit.rect[0][1].setImageRect();
  edit.kind[0][1] = RoiKind::Rect;
  edit.rect[0][1].right = W + 100;  // damaged: beyond the image
  uchar* ignore = v->IgnoreBitmap(0);
  std::memset(ignore, 255, std::size_t(gImageLen));
  QDir().mkpath(QStringLiteral("cammer11"));
  const QString file = CammerWidget::IgnorePointFile(0, 0);
  for (int r : {2, -1, 50}) {
    v->DeleteROI(r);
    QCOMPARE(edit.roiCount[0], 2);
    QVERIFY2(!QFileInfo::exists(file), "an index beyond the ROIs saved the bitmap");
  }
  v->DeleteROI(1);
  QCOMPARE(edit.roiCount[0], 1);
  const QImage saved(file);
  QCOMPARE(saved.size(), QSize(W, H));
  for (int x = 150; x < W; ++x) QCOMPARE(qGray(saved.pixel(x, 10)), 0);
  QCOMPARE(qGray(saved.pixel(149, 10)), 255);
  QCOMPARE(qGray(saved.pixel(5, 11)),
           255);  // the next row's start, where a wrapped row would write
  QCOMPARE(int(ignore[11 * W + 5]), 255);
}

void TestCammerWidget::spotSliderChangesOnlyItsByte() {
  ViewWorld w;
  w.noCamera(160, 120, false);
  gpWPara->detectEnabled[0] = 1;  // trained, so that the preview runs on detection 0
  CammerWidget* v = w.view(0);
  QVERIFY(v->isComplete());
  CammerSingleton& edit = *v->pEditData;
  edit = *v->pLiveData;
  edit.roiCount[0] = 2;
  edit.SetDefaultRoi(0, 0);
  edit.SetDefaultRoi(0, 1);
  v->editMask[0][0] = v->liveMask[0][0] = edit.SetDefaultRoi(0, 0);
  v->editMask[0][1] = edit.SetDefaultRoi(0, 1);
  edit.func[0][0] = RoiFunction::Spot;
  edit.minWH[0][0] = 0x3200;  // grayMax 50, grayMin 0
  v->SlotMinWH(7);            // nothing selected: nothing changes
  QCOMPARE(edit.minWH[0][0], 0x3200);
  v->selROI = 0;
  v->SlotMinWH(0x1FF);  // grayMin takes the low byte only
  QCOMPARE(edit.minWH[0][0], 0x32FF);
  v->isParaShow = true;
  v->SlotMinWH(0x40);
  QCOMPARE(edit.minWH[0][0], 0x40FF);
  QVERIFY(v->isShowTest);  // the preview ran
  v->selROI = 1;
  v->SlotMinWH(9);  // another function: the whole value
  QCOMPARE(edit.minWH[0][1], 9);
  v->SlotSensitivity(33);
  v->SlotArea(44);
  QCOMPARE(edit.sensitivity[0][1], 33);
  QCOMPARE(edit.area[0][1], 44);
  v->SlotOutN(2);
  QCOMPARE(edit.outN[1], 2);
}

void TestCammerWidget::masksAndAlarmBlink() {
  ViewWorld w;
  w.noCamera(160, 120, false);
  CammerWidget* v = w.view(0);
  QVERIFY(v->isComplete());
  gDNum = 2;
  gpWPara->machineMode = Standard;
  gpWPara->sameParamsBothDetections = 1;
  gpWPara->detectEnabled[0] = 1;
  v->liveMask[0][0] = cv::Mat(2, 2, CV_8U, cv::Scalar(1));
  v->liveMask[1][0] = cv::Mat(2, 2, CV_8U, cv::Scalar(2));
  v->BackMask();  // edit masks share the live ones
  QCOMPARE(v->editMask[0][0].data, v->liveMask[0][0].data);
  QCOMPARE(v->editMask[1][0].data, v->liveMask[1][0].data);
  v->editMask[0][0] = cv::Mat(2, 2, CV_8U, cv::Scalar(3));
  v->editMask[1][0] = cv::Mat(2, 2, CV_8U, cv::Scalar(4));
  v->RestorMask();  // detection 1 is CopyPara's while both detections share areas
  QCOMPARE(v->liveMask[0][0].data, v->editMask[0][0].data);
  QVERIFY(v->liveMask[1][0].data != v->editMask[1][0].data);
  QCOMPARE(int(v->liveMask[1][0].at<uchar>(0, 0)), 2);

  // An NG camera blinks until its result turns OK, then stops at phase 0.
  v->isCamOK = false;
  v->pAlarmTimer->start();
  v->TimerShowAlarm();
  QCOMPARE(v->blinkState, 1);
  v->TimerShowAlarm();
  QCOMPARE(v->blinkState, 0);
  v->blinkState = 2;  // ignored points shown: left alone while NG
  v->TimerShowAlarm();
  QCOMPARE(v->blinkState, 2);
  v->isCamOK = true;
  v->TimerShowAlarm();
  QCOMPARE(v->blinkState, 0);
  QVERIFY(!v->pAlarmTimer->isActive());
}

void TestCammerWidget::templateCountFitsTheMemory_data() {
  QTest::addColumn<bool>("colour");
  QTest::addColumn<int>("views");
  QTest::addColumn<int>("spareTemplates");  // memory for this many templates beyond one
  QTest::newRow("grey, everything fits") << false << 2 << 60;
  QTest::newRow("grey, 12 templates fit") << false << 2 << 11;
  QTest::newRow("colour, 4 cameras, 3 templates fit") << true << 4 << 2;
  QTest::newRow("colour, not even one template") << true << 4 << -1;
}

void TestCammerWidget::templateCountFitsTheMemory() {
  QFETCH(bool, colour);
  QFETCH(int, views);
  QFETCH(int, spareTemplates);
  const int W = 2592, H = 1944;
  const std::uint64_t perTemplate = ViewMemory::CompleteViewBytes(W, H, colour, 2) -
                                    ViewMemory::CompleteViewBytes(W, H, colour, 1);
  const std::uint64_t base = std::uint64_t(views) * ViewMemory::CompleteViewBytes(W, H, colour, 1) +
                             std::uint64_t(8 - views) * ViewMemory::PartialViewBytes(W, H, colour);
  QCOMPARE(perTemplate, std::uint64_t(8) * W * H * (colour ? 4 : 1));
  const std::uint64_t available =
      spareTemplates < 0 ? base - 1 : base + std::uint64_t(views) * perTemplate * spareTemplates;
  const ViewMemory::Fit fit = ViewMemory::FitTemplates(W, H, colour, 50, views, available);
  const int expected = spareTemplates < 0 ? 1 : std::min(50, spareTemplates + 1);
  QCOMPARE(fit.templates, expected);
  QCOMPARE(fit.reduced, expected < 50 || spareTemplates < 0);
  if (fit.reduced) {
    QVERIFY2(fit.message.contains(QLatin1String("2592 x 1944")), qPrintable(fit.message));
    QVERIFY2(fit.message.contains(
                 spareTemplates < 0
                     ? QStringLiteral("out of use")
                     : QStringLiteral("%1 templates per detection are used").arg(expected)),
             qPrintable(fit.message));
  }
}

// Mended: a legal but large setting (50 templates of 2592 x 1944 colour
// frames, about 8 GB a view) starts with fewer templates and a message; a
// view that still cannot get its data stays incomplete instead of crashing.
// Run in a child process whose address space is limited.
void TestCammerWidget::largeColourSettingFallsBack() {
  if (!InMemoryLimitedChild()) {
    RunInMemoryLimitedChild(this, 110000);
    return;
  }
  ViewWorld w;
  w.noCamera(2592, 1944, true);
  gTempNum = 50;
  QVERIFY(LimitAddressSpace(std::uint64_t(4608) << 20));
  const ViewMemory::Fit fit =
      ViewMemory::FitTemplates(gImageW, gImageH, true, gTempNum, 2, ViewMemory::AvailableBytes());
  QVERIFY(fit.reduced);
  QVERIFY(fit.templates >= 1 && fit.templates < 50);
  QVERIFY2(fit.message.contains(QLatin1String("50 templates")) &&
               fit.message.contains(QLatin1String("2592 x 1944 colour")),
           qPrintable(fit.message));
  gTempNum = fit.templates;
  for (int k = 0; k < 8; ++k) w.view(k);
  QVERIFY(w.views[0]->isComplete());
  QVERIFY(w.views[1]->isComplete());
  QCOMPARE(w.views[1]->templateCount[0], 1);
  for (int k = 2; k < 8; ++k) QVERIFY(!w.views[k]->isComplete());

  // Without the fit: the view gets what it can, logs, and stays out of use.
  // (The view takes its templates as they come: 32 MB do not hold even its
  // current and detection frames, 2 x 19 MB.)
  gTempNum = 50;
  QVERIFY(LimitAddressSpace(std::uint64_t(32) << 20));
  QVERIFY(!w.views[2]->CompleteView());
  QVERIFY(!w.views[2]->isComplete());
  QVERIFY(!w.views[2]->pRecong && !w.views[2]->pLiveData);
}

// A view holds the template slots and ignore bitmaps whose files load; every
// other slot (a missing template 0 too), bitmap and recent-NG frame is
// made when first used: zero, the default template 0 the white centre.
void TestCammerWidget::detectionDataComesOnFirstUse() {
  ViewWorld w;
  const int W = 160, H = 120;
  w.noCamera(W, H, false);
  gTempNum = 3;
  const QImage slot1 = Picture(W, H, false, 1);
  SaveIn(CammerWidget::TemplateFile(0, 0, 1), slot1);
  QImage mask(W, H, QImage::Format_Grayscale8);
  mask.fill(0);
  mask.setPixel(3, 4, 255);
  SaveIn(CammerWidget::IgnorePointFile(0, 5), mask);  // detection 5 is not in use (gDNum 2)
  for (int& on : gpWPara->detectEnabled) on = 0;  // no training reads a template at construction

  CammerWidget* v = w.view(0);
  QVERIFY(v->isComplete());
  for (int d = 0; d < kMaxDetections; ++d) {
    QCOMPARE(v->templateCount[d], d == 0 ? 2 : 1);  // the default template 0 counts
    QCOMPARE(v->pTemplateValid[d][0], 1);
    for (int k = 0; k < gTempNum; ++k)
      QVERIFY2((v->ppTemplate[d][k] != nullptr) == (d == 0 && k == 1),
               qPrintable(QStringLiteral("%1 %2").arg(d).arg(k)));
    QCOMPARE(v->pIgnoreMask[d] != nullptr, d == 5);
    for (int k = 0; k < kRecentNgFrames; ++k) QVERIFY(!v->pRecentNg[d][k]);
  }
  QCOMPARE(Bytes(v->ppTemplate[0][1], gColorLen), FrameBytes(slot1));
  QCOMPARE(Bytes(v->pIgnoreMask[5], gImageLen), FrameBytes(mask));

  const uchar* t0 = v->TemplateSlot(6, 0);
  QVERIFY(t0);
  QCOMPARE(v->ppTemplate[6][0], t0);  // kept
  qint64 white = 0;
  for (int i = 0; i < gImageLen; ++i) white += t0[i] == 255 ? 1 : (t0[i] == 0 ? 0 : 1000000);
  QCOMPARE(white, qint64(3 * (W / 4) - W / 4 + 1) * (3 * (H / 4) - H / 4 + 1));
  QCOMPARE(int(t0[(H / 2) * W + W / 2]), 255);
  QCOMPARE(v->templateCount[6], 1);
  const QByteArray zeroFrame(gColorLen, '\0');
  QCOMPARE(Bytes(v->TemplateSlot(0, 2), gColorLen), zeroFrame);
  QCOMPARE(Bytes(v->IgnoreBitmap(3), gImageLen), QByteArray(gImageLen, '\0'));
  QCOMPARE(Bytes(v->RecentNgFrame(7, 4), gColorLen), zeroFrame);
  QCOMPARE(v->pRecentNg[7][4], v->RecentNgFrame(7, 4));
  // Outside the library: nothing.
  QVERIFY(!v->TemplateSlot(0, 3) && !v->TemplateSlot(8, 0) && !v->TemplateSlot(-1, 0));
  QVERIFY(!v->IgnoreBitmap(8) && !v->RecentNgFrame(0, kRecentNgFrames) && !v->RecentNgFrame(-1, 0));
}

// Resampling drops a detection's ignored points; the bitmap saved then is
// all zero, as is the one of a detection that never had a bitmap.
void TestCammerWidget::clearedIgnoreBitmapIsSavedEmpty() {
  ViewWorld w;
  const int W = 160, H = 120;
  w.noCamera(W, H, false);
  QImage mask(W, H, QImage::Format_Grayscale8);
  mask.fill(255);
  SaveIn(CammerWidget::IgnorePointFile(0, 0), mask);
  QDir().mkpath(QStringLiteral("cammer12"));
  CammerWidget* v = w.view(0);
  QVERIFY(v->isComplete());
  QCOMPARE(Bytes(v->pIgnoreMask[0], gImageLen), FrameBytes(mask));
  v->ClearIgnoreBitmap(0);
  QVERIFY(!v->pIgnoreMask[0]);
  v->SaveIgnorePoint(0);
  v->SaveIgnorePoint(1);
  for (int d : {0, 1}) {
    const QImage saved(CammerWidget::IgnorePointFile(0, d));
    QCOMPARE(saved.size(), QSize(W, H));
    QCOMPARE(FrameBytes(saved), QByteArray(gImageLen, '\0'));
  }
}

void TestCammerWidget::paintsEachNewFrameOnce_data() {
  QTest::addColumn<bool>("colour");
  QTest::newRow("grey") << false;
  QTest::newRow("colour") << true;
}

// The view converts a new view frame once, at the paint after it, and
// paints again from the kept picture; a result image drawn in the display
// buffer is not shown in its place. A repaint request paints a shown view.
void TestCammerWidget::paintsEachNewFrameOnce() {
  QFETCH(bool, colour);
  ViewWorld w;
  const int W = 160, H = 120;
  w.noCamera(W, H, colour);
  CammerWidget* v = w.view(0);
  QVERIFY(v->isComplete());
  v->resize(W, H);  // one view pixel per image pixel
  const auto show = [&](const QImage& picture) {
    std::memcpy(v->pViewFrame, FrameBytes(picture).constData(), std::size_t(gColorLen));
    v->ViewFrameChanged();
  };
  const QImage a = Picture(W, H, colour, 1);
  const QImage b = Picture(W, H, colour, 2);
  QCOMPARE(v->displayConversions(), 0);
  show(a);
  QVERIFY(ShowsPicture(v->grab().toImage(), a));
  QCOMPARE(v->displayConversions(), 1);
  QVERIFY(ShowsPicture(v->grab().toImage(), a));
  QCOMPARE(v->displayConversions(), 1);  // painted from the kept picture
  show(b);
  QVERIFY(ShowsPicture(v->grab().toImage(), b));
  QCOMPARE(v->displayConversions(), 2);

  v->SaveFailImage(0, 0);  // drawn over the display buffer (the NG image of a zero frame)
  QVERIFY(Bytes(v->pDisplayRGBA, 4 * gImageLen) !=
          FrameBytes(b.convertToFormat(QImage::Format_RGB32)));
  QVERIFY(ShowsPicture(v->grab().toImage(), b));
  QCOMPARE(v->displayConversions(), 3);

  v->show();
  QVERIFY(QTest::qWaitForWindowExposed(v));
  show(a);
  v->RequestRepaint();
  QTRY_COMPARE_WITH_TIMEOUT(v->displayConversions(), 4, 10000);
}

QTEST_MAIN(TestCammerWidget)
#include "tst_cammerwidget.moc"
