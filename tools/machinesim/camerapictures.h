#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The demo's simulated cameras as the machine simulator sees them, and the
// camera simulator's command file through which it tells them which part
// they show.
//
// Every camera of the camera simulator's configuration shows a good part in
// its first frame file; the defective part is the same file name with
// "-defect" before the extension ("camsim/camera.png" ->
// "camsim/camera-defect.png"), made by `machinesim --prepare`. Names are kept
// as the configuration writes them: relative to the configuration's folder,
// as the simulator's "frame" command takes them.

struct CameraPart {
  QString good;       // first frame file of the camera
  QString defective;  // DefectPictureName(good)
  int width = 0;      // sensor size, pixels
  int height = 0;
  bool color = false;
  bool hasPicture = false;  // the configuration names a frame file
};

struct CameraSetup {
  QString baseDir;      // folder of the configuration file
  QString commandFile;  // the simulator's command file ("" none), relative to the current folder
  std::vector<CameraPart> cameras;  // in configuration order (the commands' camera numbers)
};

QString DefectPictureName(const QString& good);

// Reads the camera simulator's configuration file. False with the reason in
// *error when it cannot be read or parsed.
bool LoadCameraSetup(const QString& configPath, CameraSetup* setup, QString* error);

// The command lines that make every camera with a picture show a good or a
// defective part; the first line is a comment naming the cycle.
QStringList PartCommands(const CameraSetup& setup, bool defective, const QString& comment);

// The command file of the camera simulator. write() puts the text into a file
// beside it and renames it into place, so the simulator never reads half a
// command; the simulator removes the file once it has run it and appends each
// line with its reply to the file's name + ".out".
// Thread: one thread (the owner's).
class CameraCommandFile {
 public:
  explicit CameraCommandFile(const QString& path);

  bool write(const QStringList& lines, QString* error);
  // The file written last has been taken (it is gone).
  bool taken() const;
  // Complete lines appended to the reply file since the last call (or since
  // construction), in order.
  QStringList newReplies();
  QString path() const { return path_; }

 private:
  QString path_;
  qint64 replyOffset_ = 0;
};
