// The alarm sound player: playback on its thread ends cleanly with the flags
// back at idle, whatever the sound device does; looping stops on request;
// bad files play nothing; the mixer stays untouched outside live mode.
#include <QtTest>

#include <QDataStream>
#include <QFile>
#include <QMutexLocker>

#include <memory>

#include "core/alsatools.h"
#include "core/globals.h"
#include "core/wizardpara.h"
#include "platform/hostactions/hostactions.h"
#include "tests/support/tempworkdir.h"

namespace {

constexpr int kWaitMs = 10000;  // generous: the end is asserted, never its speed

// A canonical 16-bit mono WAV of silence.
void WriteWav(const QString& path, int frames, int rate = 8000) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  QDataStream s(&f);
  s.setByteOrder(QDataStream::LittleEndian);
  const quint32 data = frames * 2;
  f.write("RIFF");
  s << quint32(36 + data);
  f.write("WAVEfmt ");
  s << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2)
    << quint16(16);
  f.write("data");
  s << data;
  f.write(QByteArray(data, '\0'));
}

// The player's file is open (read under the lock that guards it: the player
// thread may be closing it).
bool FileOpen(const ALSATools& a) {
  QMutexLocker lock(a.pLock);
  return a.pWavFile != nullptr;
}

bool Idle(const ALSATools& a) { return !a.isLoop && !a.isStop && a.isStopAtEnd && !FileOpen(a); }

}  // namespace

class TestAlsaTools : public QObject {
  Q_OBJECT

  std::unique_ptr<TempWorkDir> wd_;

 private slots:
  void init() {
    wd_ = std::make_unique<TempWorkDir>(false);
    QVERIFY(wd_->isValid());
    qunsetenv("MOULD_ALSA_PCM");
    HostActions::clearRecorded();
  }
  void cleanup() {
    delete gpWPara;
    gpWPara = nullptr;
    wd_.reset();
  }

  // With the alarm sound enabled the constructor sets the mixer levels with
  // amixer (as argument lists) and tries the mixer, which outside live mode
  // is never opened.
  void constructionSetsLevelsAndLeavesTheHostMixer() {
    gpWPara = new WizardPara;
    gpWPara->enableScreenAlert = 1;
    ALSATools player;
    const QStringList actions = HostActions::recorded();
    QVERIFY(actions.contains(QStringLiteral("amixer -c 0 sset Master,0 100%,100% unmute")));
    QVERIFY(actions.contains(QStringLiteral("amixer -c 0 sset PCM,0 100% unmute")));
    QVERIFY(!player.isMixerReady);
    QVERIFY(player.isPlayOnVolume);
    QVERIFY(Idle(player));
    player.setVolume(70);  // ignored without a mixer: nothing plays
    QVERIFY(!player.isRunning());
    QVERIFY(player.isStopAtEnd);
  }

  void rawVolume() {
    QCOMPARE(ALSATools::RawVolume(50), 0L);
    QCOMPARE(ALSATools::RawVolume(51), 51L);
    QCOMPARE(ALSATools::RawVolume(85), 85L);
  }

  // A sample played once ends by itself, on the panel's device (which this
  // host may not have) and on the null device alike.
  void oneShotEndsAndIdles_data() {
    QTest::addColumn<QString>("device");
    QTest::newRow("default") << QString();
    QTest::newRow("null") << "null";
  }
  void oneShotEndsAndIdles() {
    QFETCH(QString, device);
    if (!device.isEmpty()) qputenv("MOULD_ALSA_PCM", device.toLatin1());
    WriteWav(QStringLiteral("volume.wav"), 800);
    ALSATools player;
    player.RunAudio(QStringLiteral("volume.wav"));
    QVERIFY(player.wait(kWaitMs));
    QVERIFY(Idle(player));
    // Played again, it ends again.
    player.isLoop = false;
    player.RunAudio(QStringLiteral("volume.wav"));
    QVERIFY(player.wait(kWaitMs));
    QVERIFY(Idle(player));
  }

  // A looping alarm plays until it is asked to stop; a missing file then
  // ends a running playback; a file too short for a header plays nothing.
  void loopStopsOnRequestAndBadFilesPlayNothing() {
    qputenv("MOULD_ALSA_PCM", "null");
    WriteWav(QStringLiteral("alarm.wav"), 400);
    ALSATools player;
    player.isStop = false;
    player.isLoop = true;
    player.RunAudio(QStringLiteral("alarm.wav"));
    QVERIFY(player.isRunning());
    QVERIFY(!player.wait(200));  // still looping
    player.isStop = true;
    QVERIFY(player.wait(kWaitMs));
    QVERIFY(Idle(player));

    player.isLoop = true;
    player.RunAudio(QStringLiteral("alarm.wav"));
    QVERIFY(player.isRunning());
    player.RunAudio(QStringLiteral("missing.wav"));
    QVERIFY(player.wait(kWaitMs));
    QVERIFY(Idle(player));

    QFile shortFile(QStringLiteral("short.wav"));
    QVERIFY(shortFile.open(QIODevice::WriteOnly));
    shortFile.write("RIFF");
    shortFile.close();
    player.RunAudio(QStringLiteral("short.wav"));
    QVERIFY(!player.isRunning());
    QVERIFY(!FileOpen(player));
  }

  // After a volume change the player writes silence until stopped; a new
  // file then plays on the running thread.
  void silenceAfterTheSampleUntilStopped() {
    qputenv("MOULD_ALSA_PCM", "null");
    WriteWav(QStringLiteral("volume.wav"), 400);
    WriteWav(QStringLiteral("alarm.wav"), 400);
    ALSATools player;
    player.isLoop = false;
    player.isStopAtEnd = false;
    player.RunAudio(QStringLiteral("volume.wav"));
    QVERIFY(!player.wait(200));
    player.isLoop = true;
    player.RunAudio(QStringLiteral("alarm.wav"));
    QVERIFY(player.isRunning());
    QVERIFY(FileOpen(player));
    player.isStop = true;
    QVERIFY(player.wait(kWaitMs));
    QVERIFY(Idle(player));
  }
};

QTEST_MAIN(TestAlsaTools)
#include "tst_alsatools.moc"
