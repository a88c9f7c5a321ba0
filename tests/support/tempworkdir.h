#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary working directory made from the factory data, made current for
// the life of the object (the monitor finds everything by relative paths).
// The previous current directory is restored on destruction.
class TempWorkDir {
 public:
  // withFactoryData false gives an empty directory.
  explicit TempWorkDir(bool withFactoryData = true);
  ~TempWorkDir();
  TempWorkDir(const TempWorkDir&) = delete;
  TempWorkDir& operator=(const TempWorkDir&) = delete;

  bool isValid() const { return ok_; }
  QString path() const { return dir_.path(); }
  QString filePath(const QString& name) const { return dir_.filePath(name); }
  // Folder the factory data is taken from.
  static QString factoryDir();

 private:
  QTemporaryDir dir_;
  QString previous_;
  bool ok_ = false;
};

// Copies the tree below from into to (to is created); true when all copied.
bool CopyTree(const QString& from, const QString& to);

// The bytes of the file at path (empty when it cannot be read).
QByteArray FileContents(const QString& path);
