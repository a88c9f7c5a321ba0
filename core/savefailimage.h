#pragma once

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QString>
#include <QThread>

#include <functional>

#include "core/globals.h"

// The result-image queue between the inspection cycle and the image saver:
// one slot per camera, detection and kind (0 NG, 1 OK), each gImageLen x 4
// bytes holding one 32-bit RGB image (QImage::Format_RGB32) of the working
// size, rows packed, and its flag (an image waits in the slot). The slots of
// the cameras in use are allocated once at start-up by AllocateFailImageSlots
// (the others stay null and are never flagged); the camera views render into
// them, the inspection cycle raises the flags (QueueFailImage), and only the
// saver clears them. Both arrays are guarded by pMutexSaveFail.
extern unsigned char* gpFailImage[kMaxCameras][kMaxDetections][2];
extern bool gisSaveFail[kMaxCameras][kMaxDetections][2];
// The platform link was up (PlatformLink::MaySend(true)) when the GUI thread last
// queued an image; the saver announces the images it takes while it is set.
// Guarded by pMutexSaveFail: the saver never reads the settings or the
// link's state itself.
extern bool gisAnnounceSaved;

// Hands slot (camera, detection, kind) over to the saver: raises its flag
// and takes the link's state for the announcement, both under
// pMutexSaveFail. Indexes out of range do nothing. GUI thread (the link's
// state is read from the settings in force).
void QueueFailImage(int camera, int detection, int kind);

// Start-up (main window, after the image geometry is derived and before the
// saver starts): allocates both slots of detections 0..7 for every camera
// below cameras (gImageLen x 4 bytes each, zeroed; pages are committed when
// first written) and clears their flags; the slots of the other cameras are
// null. Slots allocated by an earlier call are released first. False when a
// slot could not be had: that is logged, the slot stays null and its images
// are not saved (the monitor carries on). GUI thread; not while the saver runs.
bool AllocateFailImageSlots(int cameras);
// Releases every slot (tests and tools; the monitor keeps them for its life).
void ReleaseFailImageSlots();

// Result folder of camera c and detection d (both from 0) for kind 0 (NG)
// or 1 (OK), relative to the working directory:
// "./alarmimage//camera%2//detect%3//NG" or "...//OK", %2 = c + 1, %3 = d + 1.
// MoJuWizard::alarmDir holds the same folders; the saver uses this function.
QString AlarmFolderPath(int camera, int detection, int kind);

// Full path of a new result image written into folder at time when: the
// folder's absolute path, "/", when as "yyyy-MM-dd_hh.mm.ss" and ".jpg". When
// that file exists already (a second image in the same second), the first
// free name with a suffix "_2", "_3", ... before ".jpg".
QString ResultImagePath(const QDir& folder, const QDateTime& when);
// True for a name the saver writes ("yyyy-MM-dd_hh.mm.ss.jpg", optionally
// with a numeric suffix "_N" before ".jpg").
bool IsResultImageName(const QString& fileName);

// Before a new image is written into folder: keeps the limit - 1 newest
// result images (by modification time) and removes the older ones, so that
// the folder holds limit images after the save. Only files named as
// IsResultImageName says are counted or removed; anything else in the
// folder is left alone. Returns the number removed, or -1 when the folder
// cannot be listed (logged; nothing is removed). A file that cannot be
// removed is logged and stays.
int PruneResultFolder(const QDir& folder, int limit);

// Writes image as the next result image of camera c, detection d into the
// folder of folderKind (0 NG, 1 OK), pruned to limit first, and announces
// the file to the platform (PlatformLink::CNT_SendAlarmPic) when announce is set
// (the link was up when the image was queued, gisAnnounceSaved) and only
// after the file was written completely. The file appears under its name
// only when it is complete (the JPEG is encoded in memory, then written by
// WriteImageAtomically). A limit below 1
// keeps no images: nothing is pruned or written. Returns the path written,
// or empty when nothing was written (logged: missing folder, encoding or
// write failure).
// Thread: the saver's; touches no queue data.
QString WriteResultImage(const QImage& image, int camera, int detection, int folderKind, int limit,
                         bool announce);

// The image-saving thread (gpSaveFialImageThread): polls the flags, copies a
// waiting slot into its private work image, writes it as a JPEG file into the
// result folders (WriteResultImage) and paces itself, so that JPEG encoding
// and pruning never hold up the inspection cycle. Created and started once by
// the main window after AllocateFailImageSlots; runs until requestInterruption()
// (MoJuWizard::StopThreads when the process ends; tests and tools), then
// writes what is still queued and ends.
// Thread: its own; holds pMutexSaveFail only for flag reads and writes and
// the slot copies, never across encoding, pruning or the platform call.
class SaveFialImageThread : public QThread {
 public:
  SaveFialImageThread() = default;

  // One sweep over every camera's slots (only the cameras in use are ever
  // flagged; the camera count is not read, so a change of it while the
  // saver runs races with nothing) and every detection below gDNum (read at
  // each step): for kind 0 then 1, a flagged
  // slot is copied into work under the mutex and its flag cleared; then the
  // image is written, into the NG folder for kind 0 and for the OK image of
  // an NG-and-OK pair (both flags were set when the detection was first
  // looked at), else into the OK folder. After each image taken, pause(ms)
  // is called: 1000 after the NG image of a pair (its OK image then gets the
  // next second's name), 200 otherwise. work must be gImageW x gImageH,
  // Format_RGB32; a null work image only drains the flags (logged).
  // Thread: the saver's (tests call it on their own thread).
  static void Sweep(QImage* work, const std::function<void(int ms)>& pause);

 protected:
  // Creates the work image, then Sweep and 100 ms of sleep, over and over;
  // after requestInterruption() one last Sweep without pauses.
  void run() override;
};

extern SaveFialImageThread* gpSaveFialImageThread;
