/*
 * Replaces files so that a reader finds either the old content or the new, not a half-written
 * mixture. The data goes to a temporary file beside the target, is flushed, and is then renamed
 * over it; a failure before the rename removes the temporary file. Images are encoded in memory
 * first and take the same path. Temporary files left by a process that died midway are recognised
 * by their name pattern and removed folder by folder.
 */
#include "core/atomicfile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>

#include <glog/logging.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

constexpr char kMarker[] = ".partial-";
constexpr int kMarkerLength = int(sizeof(kMarker)) - 1;
constexpr int kUniqueDigits = 8;
constexpr int kCreateAttempts = 16;

// Bytes after which every write fails (ScopedWriteFault); -1: none.
std::atomic<qint64> gFaultAfter{-1};

// Returns false so that callers can log and fail in one statement. The error comes in as a value
// because later calls may change errno.
bool Failed(const QString& path, const char* step, int error) {
  LOG(INFO) << "file not written: " << path.toStdString() << " (" << step << ": "
            << std::strerror(error) << "); the old file stays as it was";
  return false;
}

// Writes n bytes to fd, stopping where the test fault says; false with
// errno set when not all were written.
bool WriteAll(int fd, const char* p, qint64 n) {
  const qint64 fault = gFaultAfter.load();
  // With a fault at 10, a write of 100 bytes puts 10 in the file and then fails as if the disk
  // were full, while one of 5 succeeds. The limit counts anew for each call.
  const qint64 allowed = fault >= 0 ? std::min(n, fault) : n;
  qint64 done = 0;
  while (done < allowed) {
    const ssize_t w = ::write(fd, p + done, std::size_t(allowed - done));
    if (w < 0) {
      // A signal came before any byte was written; the same piece is tried again.
      if (errno == EINTR) continue;
      return false;
    }
    done += w;
  }
  if (done < n) {
    errno = ENOSPC;
    return false;
  }
  return true;
}

// Flushes a folder's entries (a rename into it) to the disk; a failure is
// logged only: the file is whole, old or new, either way.
void SyncFolder(const QByteArray& folder, const QString& path) {
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0)
    LOG(INFO) << "file written, its folder not flushed: " << path.toStdString() << " ("
              << std::strerror(errno) << ")";
  if (fd >= 0) ::close(fd);
}

}  // namespace

QString TemporaryFileFor(const QString& path) {
  const QFileInfo info(path);
  // For "a.cfg" and the number 0xbeef the name is ".a.cfg.partial-0000beef". It lies in the
  // target's own folder because a rename cannot cross file systems.
  const QString unique = QString::number(QRandomGenerator::global()->generate(), 16)
                             .rightJustified(kUniqueDigits, QLatin1Char('0'));
  return QDir(info.path())
      .filePath(QLatin1Char('.') + info.fileName() + QLatin1String(kMarker) + unique);
}

bool IsWriteLeftover(const QString& fileName) {
  const int marker = fileName.lastIndexOf(QLatin1String(kMarker));
  // At least one character must stand between the dot and the marker: ".a.partial-0000beef" has it
  // at 2 and passes, ".partial-0000beef" at 0 does not. A name without the marker gives -1 and
  // fails here too.
  if (!fileName.startsWith(QLatin1Char('.')) || marker < 2) return false;
  const QString unique = fileName.mid(marker + kMarkerLength);
  if (unique.size() != kUniqueDigits) return false;
  return std::all_of(unique.begin(), unique.end(), [](QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
  });
}

bool WriteFileAtomically(const QString& path, const QByteArray& data) {
  const QFileInfo info(path);
  // The file behind a symbolic link is the one replaced; a rename onto the link's own path would
  // put a plain file in its place.
  const QString target = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
  const QByteArray targetName = QFile::encodeName(target);
  struct stat old {};
  const bool hasOld = ::stat(targetName.constData(), &old) == 0;

  QByteArray tempName;
  int fd = -1;
  for (int attempt = 0; attempt < kCreateAttempts && fd < 0; ++attempt) {
    tempName = QFile::encodeName(TemporaryFileFor(target));
    // O_EXCL refuses a name that exists, so no other file is overwritten. Just that case is tried
    // again with a new name, up to kCreateAttempts times.
    fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Failed(path, "create", errno);

  // Any later failure: the temporary file goes, the target is untouched.
  const auto abandon = [&](const char* step) {
    // Kept first, since close and unlink may change errno.
    const int error = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(tempName.constData());
    return Failed(path, step, error);
  };
  // The new file was created with 0666 less the umask, and the rename would pass those permissions
  // on to the target.
  if (hasOld) (void)::fchmod(fd, old.st_mode & 07777);  // kept where the file system can
  if (!WriteAll(fd, data.constData(), data.size())) return abandon("write");
  // The data must be on the disk before the rename, or a power cut could leave the target's name
  // on an incomplete file.
  if (::fsync(fd) != 0) return abandon("flush");
  const int closed = ::close(fd);
  // Keeps abandon from closing the descriptor a second time.
  fd = -1;
  if (closed != 0) return abandon("close");
  if (::rename(tempName.constData(), targetName.constData()) != 0) return abandon("rename");
  SyncFolder(QFile::encodeName(QFileInfo(target).absolutePath()), path);
  return true;
}

bool WriteImageAtomically(const QString& path, const QImage& image, const char* format) {
  // Without a format the file name decides: "photo.PNG" is encoded as "png". suffix owns the
  // characters encoding points to.
  const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
  const char* encoding = format ? format : suffix.constData();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (image.isNull()) {
    LOG(INFO) << "file not written: " << path.toStdString()
              << " (no image); the old file stays as it was";
    return false;
  }
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, encoding)) {
    LOG(INFO) << "file not written: " << path.toStdString() << " (the image cannot be encoded as "
              << encoding << "); the old file stays as it was";
    return false;
  }
  return WriteFileAtomically(path, bytes);
}

int RemoveWriteLeftovers(const QString& folder) {
  const QDir dir(folder);
  if (!dir.exists()) return 0;
  // -1 tells a folder that cannot be listed from one that is absent or holds no leftovers, which
  // give 0.
  if (!QFileInfo(dir.absolutePath()).isReadable()) {
    LOG(INFO) << "cannot list " << dir.absolutePath().toStdString() << " for unfinished writes";
    return -1;
  }
  int removed = 0;
  // The names begin with a dot, so they are listed just with QDir::Hidden. Subfolders are not
  // entered.
  for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (!IsWriteLeftover(info.fileName())) continue;
    const std::string name = info.absoluteFilePath().toStdString();
    if (QFile::remove(info.absoluteFilePath())) {
      ++removed;
      LOG(INFO) << "removed the temporary file of an unfinished write: " << name;
    } else {
      LOG(INFO) << "cannot remove the temporary file of an unfinished write: " << name;
    }
  }
  return removed;
}

// Negative counts become 0, as -1 stands for no fault; at 0 a write fails before its first byte.
ScopedWriteFault::ScopedWriteFault(qint64 bytes) { gFaultAfter.store(std::max<qint64>(bytes, 0)); }

ScopedWriteFault::~ScopedWriteFault() { gFaultAfter.store(-1); }
