// The canonical WAV header: the fields the player reads come back as
// written, the sizes are those of the file, and the factory's sounds carry
// such a header over non-silent samples.
#include <QDir>
#include <QFile>
#include <QTest>
#include <QtEndian>

#include <cstdlib>

#include "core/wavheader.h"
#include "tests/support/tempworkdir.h"

namespace {

// The pointer form of qFromLittleEndian reads unaligned bytes correctly on a host of either byte
// order. The caller must make sure that four bytes exist from the offset on.
quint32 Le32At(const QByteArray& bytes, int at) {
  return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(bytes.constData()) + at);
}

}  // namespace

class TestWavHeader : public QObject {
  Q_OBJECT
 private slots:
  // The block alignment is written out by hand, as channels times bits over 8: two channels of 24
  // bits give 6 bytes.
  void builtHeaderReadsBack_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("blockAlign");
    QTest::newRow("8-bit mono") << 1 << 8000 << 8 << 1;
    QTest::newRow("16-bit stereo") << 2 << 44100 << 16 << 4;
    QTest::newRow("24-bit stereo") << 2 << 48000 << 24 << 6;
  }
  void builtHeaderReadsBack() {
    QFETCH(int, channels);
    QFETCH(int, rate);
    QFETCH(int, bits);
    QFETCH(int, blockAlign);
    const QByteArray h = WavHeader::Build(channels, rate, bits, 1000);
    QCOMPARE(h.size(), WavHeader::kSize);
    QCOMPARE(h.left(4), QByteArray("RIFF"));
    QCOMPARE(h.mid(8, 8), QByteArray("WAVEfmt "));
    QCOMPARE(h.mid(36, 4), QByteArray("data"));
    // The RIFF size leaves out its own 8-byte chunk head: 44 header bytes plus 1000 data bytes
    // minus 8 is 1036.
    QCOMPARE(Le32At(h, 4), 1036u);
    // For 16-bit stereo this is 44100 * 4 = 176400 bytes per second.
    QCOMPARE(Le32At(h, 28), quint32(rate * blockAlign));  // byte rate
    QCOMPARE(Le32At(h, 40), 1000u);
    const WavHeader::Format f =
        WavHeader::Parse(reinterpret_cast<const unsigned char*>(h.constData()));
    QCOMPARE(int(f.channels), channels);
    QCOMPARE(int(f.rate), rate);
    QCOMPARE(int(f.bitsPerSample), bits);
    QCOMPARE(int(f.blockAlign), blockAlign);
  }

  void factorySoundsAreShortTones_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("alarm") << "alarm.wav";
    QTest::newRow("volume") << "volume.wav";
  }
  void factorySoundsAreShortTones() {
    QFETCH(QString, file);
    QFile f(QDir(TempWorkDir::factoryDir()).filePath(file));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    // This comes before any read at a fixed offset, since Le32At does no bounds check.
    QVERIFY(all.size() > WavHeader::kSize);
    QCOMPARE(all.left(4), QByteArray("RIFF"));
    QCOMPARE(Le32At(all, 4), quint32(all.size() - 8));
    QCOMPARE(Le32At(all, 40), quint32(all.size() - WavHeader::kSize));
    const WavHeader::Format fmt =
        WavHeader::Parse(reinterpret_cast<const unsigned char*>(all.constData()));
    QCOMPARE(fmt.channels, 1u);
    QCOMPARE(fmt.bitsPerSample, 16u);
    QCOMPARE(fmt.blockAlign, 2u);
    QVERIFY(fmt.rate >= 8000);
    // Data bytes over bytes per second: at 8000 Hz in 16-bit mono, 8000 data bytes last 0.5
    // seconds.
    const double seconds = double(all.size() - WavHeader::kSize) / (fmt.rate * fmt.blockAlign);
    QVERIFY2(seconds >= 0.1 && seconds <= 1.0, qPrintable(QString::number(seconds)));
    // A tone: most samples are far from silence.
    const QByteArray samples = all.mid(WavHeader::kSize);
    int loud = 0;
    // Each step takes one 16-bit sample, and i + 1 keeps the read inside the array if the size is
    // odd. The comparison adds 1 for a sample beyond 3000 in either direction.
    for (int i = 0; i + 1 < samples.size(); i += 2)
      loud += std::abs(qFromLittleEndian<qint16>(
                  reinterpret_cast<const uchar*>(samples.constData()) + i)) > 3000;
    // The first division turns bytes into samples, the second takes half of them.
    QVERIFY(loud > samples.size() / 2 / 2);
  }
};

QTEST_GUILESS_MAIN(TestWavHeader)
#include "tst_wavheader.moc"
