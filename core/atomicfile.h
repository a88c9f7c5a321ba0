#pragma once

#include <QByteArray>
#include <QString>

class QImage;

// The one way the monitor writes a file over. Every file that is read while
// the monitor runs or after a restart is replaced whole through
// WriteFileAtomically (text and other bytes) or WriteImageAtomically
// (images, encoded in memory first): templates, ignore bitmaps, test images,
// result images, "count.txt", "time.txt", and every file the screens add
// ("name.txt", parameter groups, staged system files, platform records).
// No code opens such a file for writing in place.
//
// How: the bytes go to a temporary file beside the target (TemporaryFileFor:
// a hidden name that IsWriteLeftover recognises and that never ends in the
// target's suffix, so it is never taken for a template or a result image),
// are flushed to the disk, and the temporary file is renamed over the
// target; then the folder is flushed, so the rename is on the disk too. A
// reader, or a power cut at any moment, finds the old content or the new
// one, never a torn or empty file. A target that is a symbolic link has the
// file it points to replaced; an existing target's permission bits are kept.
//
// Failure: false, and a log line naming the file and the step that failed;
// the old file stays byte-identical and the temporary file is removed. A
// caller announces a file (platform link) only after a true return.
//
// Exempt, because nobody reads them while they are written: the SQLite
// databases (SQLite journals its own writes), the append-only logs (glog's
// file log, "host-actions.log"), the whole-file copies and moves of the
// host-actions layer (they land under a temporary name and are renamed in),
// the factory data made at build time, and the stand-ins' own files under
// platform/ (the camera simulator's reply file).
//
// Cost: the call waits for the disk flush (a few ms on the panel's flash);
// the GUI thread's writers (templates, ignore bitmaps, counters) accept that.
// Thread: any. Two writers of one file at once leave the one renamed last.

bool WriteFileAtomically(const QString& path, const QByteArray& data);

// Encodes image into memory in format (by the suffix of path when null,
// e.g. "bmp", "jpg") and writes it with WriteFileAtomically. False (logged)
// when the image is null, cannot be encoded or the write fails.
bool WriteImageAtomically(const QString& path, const QImage& image, const char* format = nullptr);

// A fresh temporary name for a write of path: in the same folder, "." +
// the file name + ".partial-" + 8 random hexadecimal digits.
QString TemporaryFileFor(const QString& path);
// True for a file name that TemporaryFileFor makes.
bool IsWriteLeftover(const QString& fileName);
// Removes the temporary files of writes into folder (not below it) that a
// crash or power cut interrupted before their rename; each removal is
// logged. Start-up only: before anything writes into folder. Returns the
// number removed; 0 for a missing folder, -1 when the folder cannot be
// listed (logged).
int RemoveWriteLeftovers(const QString& folder);

// Test seam: while an object lives, every write of more than `bytes` bytes
// fails after its first `bytes` bytes are in the temporary file (a disk with
// `bytes` bytes free). One at a time; made and destroyed on one thread,
// seen by writers on any.
class ScopedWriteFault {
 public:
  explicit ScopedWriteFault(qint64 bytes);
  ~ScopedWriteFault();
  ScopedWriteFault(const ScopedWriteFault&) = delete;
  ScopedWriteFault& operator=(const ScopedWriteFault&) = delete;
};
