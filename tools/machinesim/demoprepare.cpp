/*
 * Makes a defective picture, one template per detection and the default detection areas for each
 * grey camera whose picture can be loaded. PrepareDemo reads the camera setup, checks the sizes,
 * fits the picture to the sensor, draws the blob on a copy, and cuts the templates from the
 * unmarked picture. A problem with one camera is reported and the loop goes on to the next.
 * Failures make the final result false, while skipped cameras do not affect it.
 */
#include "tools/machinesim/demoprepare.h"

#include <QDir>
#include <QFileInfo>

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "core/atomicfile.h"
#include "platform/camsdk/camerasimframes.h"
#include "tools/machinesim/camerapictures.h"
#include "tools/machinesim/demoareas.h"

namespace {

constexpr int kDetections = 2;  // product and mould detection of the Standard machine
constexpr int kDarkBelow = 96;  // a blob on a darker area is drawn bright
constexpr unsigned char kDark = 10;
constexpr unsigned char kBright = 245;

// Writes image to path, encoded as its extension says, through the atomic
// file writer (the old file, if any, stays whole until the new one is in).
bool WriteImageInPlace(const QString& path, const cv::Mat& image, QString* error) {
  std::vector<unsigned char> encoded;
  // imencode throws when it has no encoder for the extension and can also return false, so both
  // ways end in an error text instead of an exception leaving this function.
  try {
    if (!cv::imencode("." + QFileInfo(path).suffix().toStdString(), image, encoded)) {
      *error = QStringLiteral("cannot encode %1").arg(path);
      return false;
    }
  } catch (const cv::Exception& e) {
    *error = QStringLiteral("cannot encode %1: %2").arg(path, QString::fromUtf8(e.what()));
    return false;
  }
  const QByteArray bytes(reinterpret_cast<const char*>(encoded.data()), int(encoded.size()));
  if (!WriteFileAtomically(path, bytes)) {
    *error = QStringLiteral("cannot write %1").arg(path);
    return false;
  }
  return true;
}

// A disc of size x size pixels (exactly size across) with its bounding box
// at (left, top), dark or bright against what lies beneath it.
void DrawBlob(cv::Mat* grey, int left, int top, int size) {
  // The box must lie inside the image, or OpenCV throws when the mean is taken; PrepareDemo checks
  // this before it calls.
  const cv::Rect box(left, top, size, size);
  // The mean covers the whole square and is taken before a pixel changes, so the blob has a single
  // value: a mean of 95 gives 245, a mean of 96 gives 10.
  const bool darkArea = cv::mean((*grey)(box))[0] < kDarkBelow;
  const unsigned char value = darkArea ? kBright : kDark;
  const double r = size / 2.0;
  for (int y = 0; y < size; ++y) {
    // Pixels are addressed as single bytes, so the image has to be 8-bit with one channel.
    unsigned char* row = grey->ptr<unsigned char>(top + y) + left;
    for (int x = 0; x < size; ++x) {
      // Distances are measured from pixel centres. With size 30, r is 15: pixel (15, 0) gives 0.25
      // + 210.25 = 210.5, within 225, so the disc reaches the top row, while the corner (0, 0)
      // gives 420.5 and keeps its value.
      const double dx = x + 0.5 - r, dy = y + 0.5 - r;
      if (dx * dx + dy * dy <= r * r) row[x] = value;
    }
  }
}

}  // namespace

bool PrepareDemo(const PrepareOptions& o, QStringList* report) {
  const QDir dir(o.dir);
  const QString configPath = QDir::isAbsolutePath(o.config) ? o.config : dir.filePath(o.config);
  CameraSetup setup;
  QString error;
  if (!LoadCameraSetup(configPath, &setup, &error)) {
    *report << error;
    return false;
  }
  bool ok = true;
  for (int i = 0; i < int(setup.cameras.size()); ++i) {
    const CameraPart& cam = setup.cameras[i];
    const QString name = QStringLiteral("camera %1").arg(i);
    if (cam.color) {
      *report << name + QStringLiteral(
                            ": colour sensor, skipped (templates are made for grey cameras)");
      continue;
    }
    if (!cam.hasPicture) {
      *report << name + QStringLiteral(": no picture in the configuration, skipped");
      continue;
    }
    // This also keeps the window offsets x0 and y0 below from going negative.
    if (o.workW > cam.width || o.workH > cam.height) {
      *report << name +
                     QStringLiteral(": the working image %1 x %2 is larger than the sensor %3 x %4")
                         .arg(o.workW)
                         .arg(o.workH)
                         .arg(cam.width)
                         .arg(cam.height);
      ok = false;
      continue;
    }
    // The blob starts half a size before its centre, rounded down: size 30 at 75 covers pixels 60
    // to 89, size 5 at 75 covers 73 to 77. In a width of 1120, size 30 fits for centres 15 to
    // 1105.
    const int half = o.defectSize / 2;
    if (o.defectSize < 1 || o.defectX - half < 0 || o.defectY - half < 0 ||
        o.defectX - half + o.defectSize > o.workW || o.defectY - half + o.defectSize > o.workH) {
      *report << name + QStringLiteral(": the defect does not fit into the working image");
      ok = false;
      continue;
    }
    const std::string base = setup.baseDir.toStdString();
    std::string why;
    const cv::Mat sensor = LoadSensorFrame(ResolveSimPath(cam.good.toStdString(), base), cam.width,
                                           cam.height, false, &why);
    if (sensor.empty()) {
      *report << name + QStringLiteral(": %1; skipped (the simulator shows a test pattern)")
                            .arg(QString::fromStdString(why));
      continue;
    }
    // A 1280 x 960 sensor with a 1120 x 840 window gives (80, 60), so the default blob's box
    // starts at (140, 120) of the sensor frame.
    const int x0 = (cam.width - o.workW) / 2, y0 = (cam.height - o.workH) / 2;

    // Assigning a cv::Mat shares its pixels; without the clone the blob would also appear in the
    // templates cut from sensor below.
    cv::Mat defect = sensor.clone();
    DrawBlob(&defect, x0 + o.defectX - half, y0 + o.defectY - half, o.defectSize);
    const QString defectPath =
        QString::fromStdString(ResolveSimPath(cam.defective.toStdString(), base));
    if (WriteImageInPlace(defectPath, defect, &error)) {
      *report << name + QStringLiteral(": defective part %1").arg(cam.defective);
    } else {
      *report << name + QStringLiteral(": ") + error;
      ok = false;
    }

    const cv::Mat work = sensor(cv::Rect(x0, y0, o.workW, o.workH)).clone();
    for (int d = 1; d <= kDetections; ++d) {
      // Folders count cameras from 1 while the report counts from 0: "camera 0", detection 2, goes
      // to "cammer12/template0.bmp".
      const QString rel = QStringLiteral("cammer%1%2/template0.bmp").arg(i + 1).arg(d);
      const QString path = dir.filePath(rel);
      // A kept template counts as success, so a repeated run without force can still return true.
      if (QFileInfo::exists(path) && !o.force) {
        *report << name + QStringLiteral(": %1 kept").arg(rel);
        continue;
      }
      if (!QDir().mkpath(QFileInfo(path).absolutePath()) ||
          !WriteImageInPlace(path, work, &error)) {
        *report << name + QStringLiteral(": ") +
                       (error.isEmpty() ? QStringLiteral("cannot create ") + rel : error);
        ok = false;
        continue;
      }
      *report << name + QStringLiteral(": template %1").arg(rel);
    }
    // The areas are attempted even when a picture or template of this camera could not be written.
    if (!PrepareDemoAreas(dir.filePath(QStringLiteral("PARAM.db")), i, o.workW, o.workH, report))
      ok = false;
  }
  return ok;
}
