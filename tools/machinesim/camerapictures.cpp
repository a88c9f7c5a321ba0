/*
 * Turns the camera simulator's configuration into a good and a defective picture name per camera,
 * formats them as "frame" commands, and trades files with the simulator. LoadCameraSetup fills the
 * setup that PartCommands walks; CameraCommandFile writes the resulting lines and later picks the
 * answers out of the ".out" file. A camera's place in the list is its number in the commands, so
 * the order must survive from parsing to writing.
 */
#include "tools/machinesim/camerapictures.h"

#include <QFile>
#include <QFileInfo>

#include <string>

#include "core/atomicfile.h"
#include "platform/camsdk/camerasimconfig.h"

QString DefectPictureName(const QString& good) {
  const int slash = good.lastIndexOf(QLatin1Char('/'));
  const int dot = good.lastIndexOf(QLatin1Char('.'));
  // In "a.b/cam" the last dot (1) lies before the slash (3) and belongs to the folder, so the
  // suffix goes at the end. "cam.png" has slash -1 and dot 3 and becomes "cam-defect.png".
  if (dot <= slash + 1) return good + QStringLiteral("-defect");  // no extension (or a dot file)
  return good.left(dot) + QStringLiteral("-defect") + good.mid(dot);
}

bool LoadCameraSetup(const QString& configPath, CameraSetup* setup, QString* error) {
  QFile f(configPath);
  if (!f.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("cannot read %1: %2").arg(configPath, f.errorString());
    return false;
  }
  const QByteArray text = f.readAll();
  const QString baseDir = QFileInfo(configPath).absolutePath();
  SimConfig config;
  std::string why;
  if (!ParseSimConfig(text.toStdString(), baseDir.toStdString(), &config, &why)) {
    *error = QStringLiteral("%1: %2").arg(configPath, QString::fromStdString(why));
    return false;
  }
  // The caller's setup is touched only after a successful parse; a failed load leaves it as it
  // was.
  setup->baseDir = baseDir;
  setup->commandFile = QString::fromStdString(config.commandFile);
  setup->cameras.clear();
  for (const SimCameraConfig& c : config.cameras) {
    CameraPart part;
    part.width = c.width;
    part.height = c.height;
    part.color = c.color;
    part.hasPicture = !c.frames.empty();
    if (part.hasPicture) {
      part.good = QString::fromStdString(c.frames.front());
      part.defective = DefectPictureName(part.good);
    }
    // A camera without a picture is stored too; dropping it would shift the numbers of the cameras
    // after it.
    setup->cameras.push_back(part);
  }
  return true;
}

QStringList PartCommands(const CameraSetup& setup, bool defective, const QString& comment) {
  QStringList lines{QStringLiteral("# ") + comment};
  for (int i = 0; i < int(setup.cameras.size()); ++i) {
    const CameraPart& c = setup.cameras[i];
    if (!c.hasPicture) continue;
    lines << QStringLiteral("frame %1 %2").arg(i).arg(defective ? c.defective : c.good);
  }
  return lines;
}

CameraCommandFile::CameraCommandFile(const QString& path) : path_(path) {
  // Starting at the present size keeps replies to earlier runs from being reported; a file that
  // does not exist yet gives 0.
  replyOffset_ = QFileInfo(path_ + QStringLiteral(".out")).size();
}

bool CameraCommandFile::write(const QStringList& lines, QString* error) {
  if (WriteFileAtomically(path_, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()))
    return true;
  *error = QStringLiteral("cannot write %1").arg(path_);
  return false;
}

bool CameraCommandFile::taken() const { return !QFileInfo::exists(path_); }

QStringList CameraCommandFile::newReplies() {
  QFile f(path_ + QStringLiteral(".out"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  if (f.size() < replyOffset_) replyOffset_ = 0;  // replaced by a new file
  if (f.size() == replyOffset_ || !f.seek(replyOffset_)) return {};
  const QByteArray tail = f.readAll();
  const int end = tail.lastIndexOf('\n');
  if (end < 0) return {};  // a line still being written
  // For the tail "ok\nfra" end is 2, so the offset moves by 3 and the next call starts at "fra".
  // Cutting at end also drops the last newline, which would otherwise split into an empty line.
  replyOffset_ += end + 1;
  return QString::fromUtf8(tail.left(end)).split(QLatin1Char('\n'));
}
