/*
 * Builds a temporary folder, optionally fills it by CopyTree, and makes it current until
 * destruction. Each folder is also listed for removal at process exit, which covers objects that
 * are never destroyed.
 */
#include "tests/support/tempworkdir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

bool CopyTree(const QString& from, const QString& to) {
  QDir src(from);
  if (!src.exists() || !QDir().mkpath(to)) return false;
  QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                  QDirIterator::Subdirectories);
  bool ok = true;
  while (it.hasNext()) {
    const QString p = it.next();
    const QString rel = src.relativeFilePath(p);
    const QString target = QDir(to).filePath(rel);
    if (QFileInfo(p).isDir()) {
      // The work stands left of && so that one failure does not stop the remaining copies.
      ok = QDir().mkpath(target) && ok;
    } else {
      QDir().mkpath(QFileInfo(target).path());
      // QFile::copy refuses to overwrite, so an existing target goes first.
      QFile::remove(target);
      ok = QFile::copy(p, target) && ok;
      // The copy inherits the source's permissions; a read-only source must still give a writable
      // file.
      QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                   QFile::ReadOther);
    }
  }
  return ok;
}

QByteArray FileContents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

namespace {
// Folders of every TempWorkDir of the process. Fixtures that run a whole
// monitor are left alive on purpose (like the monitor's own objects), so
// their folders are removed when the process exits.
QStringList& madeFolders() {
  // Never deleted, so the list still exists when the exit handler reads it.
  static QStringList* folders = new QStringList;
  return *folders;
}

void RemoveMadeFolders() {
  for (const QString& f : madeFolders()) QDir(f).removeRecursively();
}
}  // namespace

QString TempWorkDir::factoryDir() { return QStringLiteral(MM_FACTORY_DIR); }

TempWorkDir::TempWorkDir(bool withFactoryData) : previous_(QDir::currentPath()) {
  if (!dir_.isValid()) return;
  // An empty list marks the first folder, so the handler is registered once.
  if (madeFolders().isEmpty()) std::atexit(RemoveMadeFolders);
  madeFolders().append(dir_.path());
  ok_ = !withFactoryData || CopyTree(factoryDir(), dir_.path());
  // The folder becomes current even when the copy failed.
  ok_ = QDir::setCurrent(dir_.path()) && ok_;
}

TempWorkDir::~TempWorkDir() { QDir::setCurrent(previous_); }
