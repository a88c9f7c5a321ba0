#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <vector>

#include <opencv2/core.hpp>

#include "core/globals.h"
#include "tests/cameras/camerafixture.h"
#include "tests/support/scopeddatabase.h"

namespace {

// The default area of a detection, inclusive, in working-image pixels.
constexpr int kRoiLeft = 50, kRoiTop = 50, kRoiRight = 100, kRoiBottom = 100;
constexpr int kSensitivity = 25;  // grey difference the default area reacts to
constexpr int kAlarmArea = 100;   // pixels of difference that make it NG

QString DemoCameras() {
  QFile f(QStringLiteral(MM_SOURCE_DIR "/demo/cameras.json"));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Runs `machinesim --prepare` on the folder; its exit code (-1 when it did
// not run), its output in *out.
int Prepare(const QString& dir, const QStringList& more = {}, QString* out = nullptr) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral(MM_MACHINESIM_EXE), QStringList{QStringLiteral("--prepare"), dir} + more);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) return -1;
  if (out) *out = QString::fromLocal8Bit(p.readAll());
  return p.exitCode();
}

// The pixels of an 8-bit grey picture as the monitor reads a template.
std::vector<unsigned char> GreyPixels(const QImage& img) {
  std::vector<unsigned char> px;
  for (int y = 0; y < img.height(); ++y) {
    const uchar* row = img.constScanLine(y);
    px.insert(px.end(), row, row + img.width());
  }
  return px;
}

bool IsGreyTable(const QImage& img) {
  if (img.format() == QImage::Format_Grayscale8) return true;
  if (img.format() != QImage::Format_Indexed8 || img.colorCount() != 256) return false;
  for (int i = 0; i < 256; ++i)
    if (img.color(i) != qRgb(i, i, i)) return false;
  return true;
}

// Runs fn on a query of a connection of its own to the working directory's
// PARAM.db.
template <typename Fn>
void WithParamDb(const CameraFixture& f, Fn fn) {
  WithDatabaseFile(f.wd.filePath(QStringLiteral("PARAM.db")), [&](QSqlDatabase& db) {
    QSqlQuery q(db);
    fn(q);
  });
}

// Value of row name of table "cammer<camera>" ("<missing>" when there is
// none), and setting it.
QString ParamRow(const CameraFixture& f, int camera, const QString& name) {
  QString value = QStringLiteral("<missing>");
  WithParamDb(f, [&](QSqlQuery& q) {
    q.prepare(QStringLiteral("SELECT value FROM cammer%1 WHERE name = ?").arg(camera));
    q.addBindValue(name);
    if (q.exec() && q.next()) value = q.value(0).toString();
  });
  return value;
}

void SetParamRow(const CameraFixture& f, int camera, const QString& name, const QString& value) {
  WithParamDb(f, [&](QSqlQuery& q) {
    q.prepare(QStringLiteral("UPDATE cammer%1 SET value = ? WHERE name = ?").arg(camera));
    q.addBindValue(value);
    q.addBindValue(name);
    q.exec();
  });
}

}  // namespace

// The demo data made by `machinesim --prepare` from the demo's own camera
// configuration, checked through the camera simulator and the camera driver:
// a good frame equals the template, a defective frame differs from it only
// inside the default area, by more than its alarm area.
class TestMachineSimPrepare : public QObject {
  Q_OBJECT

  // The demo's camera configuration, and its two pictures made up: noise at
  // sizes other than the sensor's, so the fitting is exercised. False when
  // the configuration could not be written.
  static bool WriteDemoCameras(CameraFixture& f) {
    QFile cfg(f.wd.filePath(QStringLiteral("cameras.json")));
    if (!cfg.open(QIODevice::WriteOnly) || cfg.write(DemoCameras().toUtf8()) <= 0) return false;
    cfg.close();
    QDir().mkpath(f.wd.filePath(QStringLiteral("camsim")));
    f.writeImage(QStringLiteral("camsim/camera.png"), NoiseImage(512, 512, false, 1));
    f.writeImage(QStringLiteral("camsim/coins.png"), NoiseImage(384, 303, false, 2));
    return true;
  }

 private slots:
  void goodFramePassesDefectiveFrameFails() {
    CameraFixture f;
    const QString json = DemoCameras();
    QVERIFY(!json.isEmpty());
    QVERIFY(WriteDemoCameras(f));
    QString out;
    QCOMPARE(Prepare(f.wd.path(), {}, &out), 0);

    QVERIFY(f.load(json));
    f.discover();
    QCOMPARE(gImageW, 1120);
    QCOMPARE(gImageH, 840);
    const QString pictures[] = {QStringLiteral("camsim/camera-defect.png"),
                                QStringLiteral("camsim/coins-defect.png")};
    for (int cam = 0; cam < 2; ++cam) {
      QVERIFY(f.openAndStart(cam));
      const QImage defectFile(f.wd.filePath(pictures[cam]));
      QCOMPARE(defectFile.size(), QSize(1280, 960));  // the sensor's: taken unscaled

      QImage templates[2];
      for (int d = 0; d < 2; ++d) {
        templates[d] = QImage(
            f.wd.filePath(QStringLiteral("cammer%1%2/template0.bmp").arg(cam + 1).arg(d + 1)));
        QCOMPARE(templates[d].size(), QSize(gImageW, gImageH));
        QCOMPARE(templates[d].depth(), 8);
        QVERIFY(IsGreyTable(templates[d]));
      }
      QVERIFY(templates[0] == templates[1]);
      const std::vector<unsigned char> tpl = GreyPixels(templates[0]);

      std::vector<unsigned char> frame;
      QVERIFY(f.takeFrame(cam, &frame));
      QVERIFY2(frame == tpl,
               qPrintable(
                   QStringLiteral("camera %1: the good frame differs from its template").arg(cam)));

      QCOMPARE(
          f.sim.command(QStringLiteral("frame %1 %2").arg(cam).arg(pictures[cam]).toStdString()),
          std::string("ok"));
      QVERIFY(f.takeFrame(cam, &frame));  // may still be the good one
      QVERIFY(f.takeFrame(cam, &frame));
      int strong = 0, outside = 0;
      for (int y = 0; y < gImageH; ++y) {
        for (int x = 0; x < gImageW; ++x) {
          const int i = y * gImageW + x;
          if (frame[i] == tpl[i]) continue;
          const bool inside = x >= kRoiLeft && x <= kRoiRight && y >= kRoiTop && y <= kRoiBottom;
          if (!inside) ++outside;
          else if (std::abs(frame[i] - tpl[i]) >= kSensitivity) ++strong;
        }
      }
      QCOMPARE(outside, 0);
      QVERIFY2(strong > kAlarmArea, qPrintable(QString::number(strong)));
    }
  }

  // A template already there is the demo's own (resampled or added by the
  // operator): a rebuild keeps it; --force replaces it. A camera whose
  // picture is missing is skipped without failing the build.
  void existingTemplatesAndMissingPictures() {
    CameraFixture f;
    QVERIFY(WriteDemoCameras(f));
    QVERIFY(QFile::remove(f.wd.filePath(QStringLiteral("camsim/coins.png"))));
    const QString own = f.wd.filePath(QStringLiteral("cammer11/template0.bmp"));
    QVERIFY(QDir().mkpath(f.wd.filePath(QStringLiteral("cammer11"))));
    QImage mark(16, 8, QImage::Format_Grayscale8);
    mark.fill(7);
    QVERIFY(mark.save(own));

    QString out;
    QCOMPARE(Prepare(f.wd.path(), {}, &out), 0);
    QCOMPARE(QImage(own).size(), QSize(16, 8));
    QCOMPARE(QImage(f.wd.filePath(QStringLiteral("cammer12/template0.bmp"))).size(),
             QSize(1120, 840));
    QVERIFY(QFile::exists(f.wd.filePath(QStringLiteral("camsim/camera-defect.png"))));
    QVERIFY(!QFile::exists(f.wd.filePath(QStringLiteral("camsim/coins-defect.png"))));
    QVERIFY(!QFile::exists(f.wd.filePath(QStringLiteral("cammer21/template0.bmp"))));
    QVERIFY2(out.contains(QLatin1String("camera 1:")) && out.contains(QLatin1String("skipped")),
             qPrintable(out));

    QCOMPARE(Prepare(f.wd.path(), {QStringLiteral("--force")}), 0);
    QCOMPARE(QImage(own).size(), QSize(1120, 840));
    // Nothing is left beside the files written.
    QVERIFY(QDir(f.wd.filePath(QStringLiteral("cammer11"))).entryList(QDir::Files) ==
            QStringList{QStringLiteral("template0.bmp")});
  }

  // Each camera's table of the demo's PARAM.db gets the detection row and
  // one default area of detections 1 and 2; areas already there are kept.
  void defaultAreasInTheDemosDatabase() {
    CameraFixture f;
    QVERIFY(WriteDemoCameras(f));
    QString out;
    QCOMPARE(Prepare(f.wd.path(), {}, &out), 0);
    const QString area =
        QStringLiteral("3 25 4 0 1 0 0 50 50 100 100");  // defect, rectangle (50, 50)-(100, 100)
    for (int cam = 0; cam < 2; ++cam) {
      for (int d = 0; d < 2; ++d) {
        QCOMPARE(ParamRow(f, cam, QStringLiteral("detect%1").arg(d)),
                 QStringLiteral("1 0 0 0 0 0 0 0 0"));
        QCOMPARE(ParamRow(f, cam, QStringLiteral("ROI%1-0").arg(d)), area);
      }
      QCOMPARE(ParamRow(f, cam, QStringLiteral("detect2")), QStringLiteral("0 0 0 0 0 0 0 0 0"));
    }
    // The demo's own area survives the next build.
    const QString own = QStringLiteral("3 25 4 0 1 0 0 200 200 300 300");
    SetParamRow(f, 1, QStringLiteral("ROI1-0"), own);
    QCOMPARE(Prepare(f.wd.path(), {}, &out), 0);
    QCOMPARE(ParamRow(f, 1, QStringLiteral("ROI1-0")), own);
    QCOMPARE(ParamRow(f, 1, QStringLiteral("ROI0-0")), area);
    QVERIFY2(out.contains(QLatin1String("keeps")), qPrintable(out));
  }

  void unreadableConfigurationFails() {
    TempWorkDir wd(false);
    QString out;
    QCOMPARE(Prepare(wd.path(), {}, &out), 1);
    QVERIFY2(out.contains(QLatin1String("cameras.json")), qPrintable(out));
  }
};

QTEST_GUILESS_MAIN(TestMachineSimPrepare)
#include "tst_machinesimprepare.moc"
