// The alarm sound player: playback on its thread ends cleanly with the flags
// back at idle, whatever the sound device does; looping stops on request;
// bad files play nothing; off the panel the mixer is the simulated one. On
// ALSA's file device the bytes played are checked: samples, silence to the
// period's end, the silent period between repetitions, the switch to a new
// file on the open device.
#include <QtTest>

#include <QFile>
#include <QMutexLocker>

#include <memory>

#include "core/alsatools.h"
#include "core/globals.h"
#include "core/simulatedmixer.h"
#include "core/wizardpara.h"
#include "platform/hostactions/hostactions.h"
#include "tests/support/alsafiledevice.h"
#include "tests/support/tempworkdir.h"

namespace {

constexpr int kWaitMs = 10000;  // generous: the end is asserted, never its speed

using AlsaFileDevice::AllZero;
using AlsaFileDevice::Format;
using AlsaFileDevice::Played;
using AlsaFileDevice::Repetitions;
using AlsaFileDevice::ToPeriodEnd;

// A canonical 16-bit mono WAV of silence (played on the host's "default"
// device too, where it must not be heard).
void WriteWav(const QString& path, int frames, int rate = 8000) {
  QVERIFY(AlsaFileDevice::WriteWav(path, Format(1, rate, 16), QByteArray(frames * 2, '\0')));
}

// The player's file is open (read under the lock that guards it: the player
// thread may be closing it).
bool FileOpen(const ALSATools& a) {
  QMutexLocker lock(a.pLock);
  return a.pWavFile != nullptr;
}

bool Idle(const ALSATools& a) { return !a.isLoop && !a.isStop && a.isStopAtEnd && !FileOpen(a); }

QStringList MixerSets() {
  QStringList sets;
  for (const QString& action : HostActions::recorded())
    if (action.startsWith(QLatin1String("mixer "))) sets << action;
  return sets;
}

}  // namespace

class TestAlsaTools : public QObject {
  Q_OBJECT

  std::unique_ptr<TempWorkDir> wd_;

 private slots:
  void init() {
    wd_ = std::make_unique<TempWorkDir>(false);
    QVERIFY(wd_->isValid());
    qunsetenv("MOULD_ALSA_PCM");
    qunsetenv("MOULD_MIXER_CHANNELS");
    HostActions::clearRecorded();
  }

  // The raw file of ALSA's file device, made the player's device.
  QString useFileDevice() {
    const QString raw = wd_->filePath(QStringLiteral("played.raw"));
    qputenv("MOULD_ALSA_PCM", AlsaFileDevice::Name(raw).toUtf8());
    return raw;
  }
  void cleanup() {
    delete gpWPara;
    gpWPara = nullptr;
    wd_.reset();
  }

  // With the alarm sound enabled the constructor sets the mixer levels with
  // amixer (as argument lists) and opens the mixer, which outside live mode
  // is the simulated one.
  void constructionSetsLevelsAndOpensTheSimulatedMixer() {
    gpWPara = new WizardPara;
    gpWPara->enableScreenAlert = 1;
    ALSATools player;
    const QStringList actions = HostActions::recorded();
    QVERIFY(actions.contains(QStringLiteral("amixer -c 0 sset Master,0 100%,100% unmute")));
    QVERIFY(actions.contains(QStringLiteral("amixer -c 0 sset PCM,0 100% unmute")));
    QVERIFY(player.isMixerReady);
    QVERIFY(dynamic_cast<SimulatedMixer*>(player.pMixer.get()));
    QVERIFY(player.isPlayOnVolume);
    QVERIFY(Idle(player));
  }

  // Without the alarm sound the mixer is opened at the first volume change
  // only: until then a volume change sets nothing and plays nothing.
  void withoutAMixerVolumeChangesAreIgnored() {
    useFileDevice();
    WriteWav(QStringLiteral("volume.wav"), 800);
    ALSATools player;
    QVERIFY(!player.isMixerReady);
    player.setVolume(70);
    QVERIFY(!player.isRunning());
    QVERIFY(player.isStopAtEnd);
    QVERIFY(MixerSets().isEmpty());
  }

  // A volume change sets the raw value on every channel of "Master" (50 and
  // below are silence), plays "volume.wav" once, then silence until a stop.
  void volumeChangeSetsTheMixerAndPlaysTheSampleOnce_data() {
    QTest::addColumn<int>("volume");
    QTest::addColumn<QByteArray>("channels");
    QTest::addColumn<QStringList>("sets");
    QTest::newRow("50 is silence")
        << 50 << QByteArray("stereo")
        << QStringList{"mixer Master front-left 0", "mixer Master front-right 0"};
    QTest::newRow("51") << 51 << QByteArray("stereo")
                        << QStringList{"mixer Master front-left 51", "mixer Master front-right 51"};
    QTest::newRow("85 mono") << 85 << QByteArray("mono") << QStringList{"mixer Master mono 85"};
  }
  void volumeChangeSetsTheMixerAndPlaysTheSampleOnce() {
    QFETCH(int, volume);
    QFETCH(QByteArray, channels);
    QFETCH(QStringList, sets);
    qputenv("MOULD_MIXER_CHANNELS", channels);
    const QString raw = useFileDevice();
    const WavHeader::Format format = Format(1, 8000, 16);
    const int periodBytes = AlsaFileDevice::PeriodFrames(format) * int(format.blockAlign);
    QVERIFY(periodBytes > 0);
    const QByteArray sample = AlsaFileDevice::Samples(format, 400, 3);
    QVERIFY(AlsaFileDevice::WriteWav(QStringLiteral("volume.wav"), format, sample));
    ALSATools player;
    player.InitVolume();
    QVERIFY(player.isMixerReady);
    player.setVolume(volume);
    QCOMPARE(MixerSets(), sets);
    QVERIFY(player.isPlayOnVolume);
    // Silence goes on after the sample.
    QTRY_VERIFY_WITH_TIMEOUT(
        Played(raw).size() >= ToPeriodEnd(sample.size(), periodBytes) + 3 * periodBytes, kWaitMs);
    QVERIFY(player.isRunning());
    player.isStop = true;
    QVERIFY(player.wait(kWaitMs));
    QVERIFY(Idle(player));
    const QByteArray played = Played(raw);
    QCOMPARE(played.left(sample.size()), sample);
    QVERIFY(AllZero(played.mid(sample.size())));
  }

  // The settings dialog applies the stored volume silently.
  void storedVolumeIsAppliedWithoutTheSample() {
    const QString raw = useFileDevice();
    WriteWav(QStringLiteral("volume.wav"), 400);
    ALSATools player;
    player.InitVolume();
    player.isPlayOnVolume = false;
    player.setVolume(60);
    QCOMPARE(MixerSets(),
             (QStringList{"mixer Master front-left 60", "mixer Master front-right 60"}));
    QVERIFY(!player.isRunning());
    QVERIFY(!QFileInfo::exists(raw));
    QVERIFY(player.isPlayOnVolume);  // the next change plays it
  }

  // Played once: the samples, then silence to the end of the last period,
  // for every sample size the player sets a format for.
  void oneShotPlaysTheSamplesThenSilenceToThePeriodEnd_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("bits");
    QTest::newRow("8-bit mono") << 1 << 8000 << 8;
    QTest::newRow("16-bit mono") << 1 << 16000 << 16;
    QTest::newRow("16-bit stereo") << 2 << 22050 << 16;
    QTest::newRow("24-bit stereo") << 2 << 8000 << 24;
  }
  void oneShotPlaysTheSamplesThenSilenceToThePeriodEnd() {
    QFETCH(int, channels);
    QFETCH(int, rate);
    QFETCH(int, bits);
    const QString raw = useFileDevice();
    const WavHeader::Format format = Format(channels, rate, bits);
    const int period = AlsaFileDevice::PeriodFrames(format);
    QVERIFY(period > 1);
    const int periodBytes = period * int(format.blockAlign);
    const QByteArray samples = AlsaFileDevice::Samples(format, 3 * period + period / 2, 1);
    QVERIFY(AlsaFileDevice::WriteWav(QStringLiteral("sound.wav"), format, samples));
    ALSATools player;
    player.RunAudio(QStringLiteral("sound.wav"));
    QVERIFY(player.wait(kWaitMs));
    QVERIFY(Idle(player));
    const QByteArray played = Played(raw);
    QCOMPARE(played.size(), ToPeriodEnd(samples.size(), periodBytes));
    QCOMPARE(played.left(samples.size()), samples);
    QVERIFY(AllZero(played.mid(samples.size())));
  }

  // Looped: the samples again and again with one silent period between,
  // until a stop ends the thread with the flags idle.
  void loopRepeatsTheSamplesWithOneSilentPeriodBetween() {
    const QString raw = useFileDevice();
    const WavHeader::Format format = Format(1, 8000, 16);
    const int periodBytes = AlsaFileDevice::PeriodFrames(format) * int(format.blockAlign);
    QVERIFY(periodBytes > 0);
    const QByteArray samples = AlsaFileDevice::Samples(format, 250, 2);
    QVERIFY(AlsaFileDevice::WriteWav(QStringLiteral("alarm.wav"), format, samples));
    const int repetition = ToPeriodEnd(samples.size(), periodBytes) + periodBytes;
    ALSATools player;
    player.isLoop = true;
    player.RunAudio(QStringLiteral("alarm.wav"));
    QTRY_VERIFY_WITH_TIMEOUT(Played(raw).size() >= 3 * repetition, kWaitMs);
    player.isStop = true;
    QVERIFY(player.wait(kWaitMs));
    QVERIFY(Idle(player));
    QVERIFY(Repetitions(Played(raw), samples, periodBytes) >= 3);
  }

  // A second file while one plays: the running loop goes on with the new
  // file's samples from the next period, on the device it opened (the file
  // device empties its file at every open, so the first sound's bytes still
  // being there shows it was not reopened).
  void secondRunAudioSwitchesAtTheNewSamplesOnTheOpenDevice() {
    const QString raw = useFileDevice();
    const WavHeader::Format format = Format(1, 8000, 16);
    const int periodBytes = AlsaFileDevice::PeriodFrames(format) * int(format.blockAlign);
    QVERIFY(periodBytes > 0);
    const QByteArray first = AlsaFileDevice::Samples(format, 16000, 4);  // 2 s
    const QByteArray second = AlsaFileDevice::Samples(format, 300, 5);
    QVERIFY(AlsaFileDevice::WriteWav(QStringLiteral("first.wav"), format, first));
    QVERIFY(AlsaFileDevice::WriteWav(QStringLiteral("second.wav"), format, second));
    ALSATools player;
    player.RunAudio(QStringLiteral("first.wav"));
    QTRY_VERIFY_WITH_TIMEOUT(Played(raw).size() >= 2 * periodBytes, kWaitMs);
    player.RunAudio(QStringLiteral("second.wav"));
    QVERIFY(player.wait(kWaitMs));
    QVERIFY(Idle(player));
    const QByteArray played = Played(raw);
    int switchAt = -1;
    for (int at = periodBytes; at < first.size() && switchAt < 0; at += periodBytes)
      if (played.left(at) == first.left(at) && played.mid(at, second.size()) == second)
        switchAt = at;
    QVERIFY2(switchAt > 0, "the second sound does not follow a whole period of the first");
    QCOMPARE(played.size(), switchAt + ToPeriodEnd(second.size(), periodBytes));
    QVERIFY(AllZero(played.mid(switchAt + second.size())));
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
