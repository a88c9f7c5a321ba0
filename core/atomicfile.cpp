#include "core/atomicfile.h"

#include <QSaveFile>

#include <unistd.h>

bool WriteFileAtomically(const QString& path, const QByteArray& data) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(data) != data.size() || !file.flush() || ::fsync(file.handle()) != 0) {
    file.cancelWriting();  // the temporary file is removed, the old file stays
    return false;
  }
  return file.commit();
}
