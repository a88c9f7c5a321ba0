#pragma once

#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>

#include "core/soundmixer.h"

// The alarm sound player (MoJuWizard::pALSATools): plays one WAV file at a
// time through ALSA PCM playback on its own thread, and sets the playback
// volume of the mixer element "Master". Sounds are "alarm.wav" and
// "volume.wav" in the working directory. Diagnostics go to standard output
// and standard error, not to the file log; nothing here fails loudly: without
// a sound card nothing plays, and without a mixer volume changes are ignored.
//
// Devices: PCM "default" on the panel; MOULD_ALSA_PCM names another PCM
// device (tests use "null", or ALSA's file device
// "file:FILE=<path>,FORMAT=raw", which keeps the bytes played). The mixer is
// the side of SoundMixer for this host: ALSA's "default" in live host mode,
// the simulated one otherwise (the host's volume is never changed), so that
// volume changes run whole off the panel too.
//
// Pace: the device's buffer is asked for kLeadMs (what a stop leaves to
// drain), and the player keeps at most kLeadMs of sound written ahead of
// real time. A sound card's blocking write keeps it there anyway; a device
// that takes samples as fast as they come (ALSA's null and file devices) is
// fed at the sound's own rate instead of as fast as the machine can.
//
// Threads: the GUI thread constructs it, calls InitVolume, setVolume and
// RunAudio and sets the flags; the player thread runs run(). pLock guards
// pWavFile and every read and seek on it; the three flags are atomic.
class ALSATools : public QThread {
  Q_OBJECT
 public:
  explicit ALSATools(QObject* parent = nullptr);
  ~ALSATools() override;

  // Opens the mixer "default" and finds "Master"; sets isMixerReady.
  void InitVolume();
  // Sets the raw playback volume from the stored setting (50 and below mean
  // silence) and plays "volume.wav" when isPlayOnVolume is set; the player
  // then writes silence after the sample until a stop request. Ignored while
  // the mixer is not ready.
  void setVolume(int volume);
  // Starts playing the WAV file at path (a running playback switches to it
  // at its sample data). A file that cannot be read plays nothing.
  void RunAudio(const QString& path);
  // Ends the player thread and waits for it (the process is ending); a
  // later RunAudio starts it again.
  void StopPlayer();

  // Raw mixer value written for a stored volume setting.
  static long RawVolume(int volume) { return volume > 50 ? volume : 0; }
  // PCM device used for playback.
  static QString PcmDeviceName();
  // Sound written ahead of real time at most, ms.
  static constexpr int kLeadMs = 250;

  bool isPlayOnVolume = true;           // play "volume.wav" at the next setVolume
  bool isMixerReady = false;            // the mixer is open and "Master" found
  std::atomic<bool> isStop{false};      // stop request to the player thread
  std::atomic<bool> isLoop{false};      // restart the file at its end
  std::atomic<bool> isStopAtEnd{true};  // end at the end of the file when not looping
  QMutex* pLock;                        // guards pWavFile
  std::FILE* pWavFile = nullptr;        // the open WAV file, or none
  unsigned char wavHeader[44] = {};     // first 44 bytes of the file
  std::unique_ptr<SoundMixer> pMixer;   // the open mixer with its "Master" element, or none

 protected:
  void run() override;

 private:
  void closeMixer();
  // Player thread: one playback from the header and file in place.
  void playOnce();
  // Player thread, holding pLock: closes the file and puts the flags back to
  // idle; a RunAudio from here on is played after the device is closed.
  void finishPlayback();

  // Under pLock:
  bool threadActive_ = false;  // the player thread was started and has not returned
  bool ending_ = false;        // the player has left its loop and is closing
  bool restart_ = false;       // a file came in while the player was closing
};
