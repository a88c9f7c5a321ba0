/*
 * Checks how command frames are built, how report frames are validated and decoded, and how a
 * receive buffer is scanned for reports. Each slot with a _data partner runs once per row,
 * fetching its columns by name, so names and types must agree on both sides. The scan tests feed
 * in raw bytes and look at the decoded words and at the unconsumed bytes, which end up at the
 * front of the buffer for the next read. The tests share no state.
 */
#include <QByteArray>
#include <QTest>

#include <cstring>

#include "core/controlport.h"
#include "core/ioframes.h"

namespace {

// fromHex skips characters that are not hex digits, so the space in the report rows merely sets
// the sum and end byte apart.
QByteArray Hex(const char* text) { return QByteArray::fromHex(text); }

// Runs one scan over bytes, as the IO thread does with its buffer.
IoScanResult Scan(const QByteArray& bytes, QByteArray* left = nullptr) {
  // The input may be at most kIoReceiveBufferLen bytes long, as the copy below does not check.
  unsigned char buf[kIoReceiveBufferLen];
  std::memcpy(buf, bytes.constData(), static_cast<size_t>(bytes.size()));
  const IoScanResult r = ScanIoReports(buf, bytes.size());
  // Must follow the scan: the front of buf now holds the unconsumed bytes, no longer the start of
  // the input.
  if (left) *left = QByteArray(reinterpret_cast<const char*>(buf), r.remaining);
  return r;
}

}  // namespace

// The IO board's wire formats, from the protocol's own examples.
class TestIoFrames : public QObject {
  Q_OBJECT
 private slots:
  void commandFrame_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("bytes");
    // The value goes low byte first, so 0x105 is sent as 05 01, and 5F + 01 + 05 + 01 gives the
    // sum 66.
    QTest::newRow("set outputs 0x105") << 1 << 0x105 << Hex("5F01050166F5");
    QTest::newRow("poll") << 2 << 0 << Hex("5F02000061F5");
    QTest::newRow("set outputs 0x1FF") << 1 << 0x1FF << Hex("5F01FF0160F5");
    // 5F + 01 + FF + FF is 0x25E, of which the low byte 5E is sent.
    QTest::newRow("sum wraps") << 1 << 0xFFFF << Hex("5F01FFFF5EF5");
  }
  void commandFrame() {
    QFETCH(int, command);
    QFETCH(int, value);
    QFETCH(QByteArray, bytes);
    unsigned char frame[kIoCommandFrameLen];
    BuildIoCommandFrame(command, value, frame);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(frame), kIoCommandFrameLen), bytes);
  }

  void checksum() {
    // The first four bytes sum to 0x66; the two FF bytes raise that to 0x264, whose low byte is
    // 0x64. A length of 0 gives 0.
    const unsigned char data[] = {0x5F, 0x01, 0x05, 0x01, 0xFF, 0xFF};
    QCOMPARE(calcLRC(data, 0), static_cast<unsigned char>(0));
    QCOMPARE(calcLRC(data, 4), static_cast<unsigned char>(0x66));
    QCOMPARE(calcLRC(data, 6), static_cast<unsigned char>(0x64));  // carries dropped
  }

  void reportFrame_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("inputs");
    QTest::addColumn<int>("outputs");
    // Bytes 2 and 3 are the inputs and bytes 4 and 5 the outputs, low byte first: 03 01 reads as
    // 0x103.
    QTest::newRow("inputs 0, 1 and 8") << Hex("5F0003010000 63F5") << true << 0x103 << 0;
    // Byte 1 may hold anything but still counts in the sum: 5F + A7 + 03 + 01 is 0x10A, hence 0A.
    QTest::newRow("byte 1 not examined") << Hex("5FA703010000 0AF5") << true << 0x103 << 0;
    // Both words are cut to bits 0 to 9: FFFF becomes 0x3FF and FE05 becomes 0x205.
    QTest::newRow("high bits beyond 9 ignored")
        << Hex("5F00FFFF05FE 60F5") << true << 0x3FF << 0x205;
    // Each rejected row has one thing wrong, so that each check is tested alone; the 62 in the
    // last row does match its start byte 5E. The zeros are not compared.
    QTest::newRow("wrong end byte") << Hex("5F0003010000 63F4") << false << 0 << 0;
    QTest::newRow("wrong sum") << Hex("5F0003010000 64F5") << false << 0 << 0;
    QTest::newRow("wrong start byte") << Hex("5E0003010000 62F5") << false << 0 << 0;
  }
  void reportFrame() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    // The parser gets a pointer without a length, so a mistyped row has to stop here.
    QCOMPARE(bytes.size(), kIoReportFrameLen);
    IoReport report;
    QCOMPARE(ParseIoReportFrame(reinterpret_cast<const unsigned char*>(bytes.constData()), &report),
             valid);
    if (!valid) return;
    QTEST(report.inputs, "inputs");
    QTEST(report.outputs, "outputs");
  }

  // The receive scan: resynchronisation, split frames, several frames.
  void scan_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("lastInputs");
    QTest::addColumn<int>("lastEcho");
    QTest::addColumn<QByteArray>("left");
    const QByteArray a = Hex("5F0003010000 63F5");  // inputs 0x103, outputs 0
    const QByteArray b = Hex("5F0004000300 66F5");  // inputs 0x004, outputs 3
    QTest::newRow("one frame") << a << 1 << 0x103 << 0 << QByteArray();
    QTest::newRow("last of two wins") << a + b << 2 << 0x004 << 3 << QByteArray();
    // The 5F bytes in the garbage open no valid frame. The scan has to move on by single bytes:
    // skipping eight from a false start would miss the frame at offset 6.
    QTest::newRow("garbage before") << Hex("005F5F0102F5") + a << 1 << 0x103 << 0 << QByteArray();
    QTest::newRow("bad frame, then a good one")
        << Hex("5F0003010000 63F4") + b << 1 << 0x004 << 3 << QByteArray();
    QTest::newRow("first part of a split frame") << a + b.left(5) << 1 << 0x103 << 0 << b.left(5);
    // Seven bytes may still be the start of a frame, so none is dropped; an eighth lets the scan
    // rule out the first position and drop that byte.
    QTest::newRow("seven bytes stay") << b.left(7) << 0 << 0 << 0 << b.left(7);
    QTest::newRow("eight bytes of garbage leave seven")
        << Hex("0102030405060708") << 0 << 0 << 0 << Hex("02030405060708");
    QTest::newRow("nothing") << QByteArray() << 0 << 0 << 0 << QByteArray();
  }
  void scan() {
    QFETCH(QByteArray, bytes);
    QByteArray left;
    const IoScanResult r = Scan(bytes, &left);
    QTEST(r.frames, "frames");
    // Without a frame there is no last echo, and the index would be -1.
    if (r.frames > 0) {
      QTEST(r.lastInputs, "lastInputs");
      QTEST(r.echoes[r.frames - 1], "lastEcho");
    }
    QTEST(left, "left");
  }

  // Each valid frame's echoed output word is kept, in order; garbage and a
  // torn tail add none.
  void scanKeepsEachEcho() {
    const QByteArray a = Hex("5F0003010000 63F5");  // inputs 0x103, outputs 0
    const QByteArray b = Hex("5F0004000300 66F5");  // inputs 0x004, outputs 3
    const QByteArray c = Hex("5F000000FF03 61F5");  // inputs 0, outputs 0x3FF
    QByteArray left;
    const IoScanResult r = Scan(b + Hex("5F5F01") + c + a + b.left(5), &left);
    QCOMPARE(r.frames, 3);
    QCOMPARE((QList<int>{r.echoes[0], r.echoes[1], r.echoes[2]}), (QList<int>{3, 0x3FF, 0}));
    QCOMPARE(left, b.left(5));
  }

  // A full buffer of frames: every echo has its place.
  void scanKeepsTheEchoesOfAFullBuffer() {
    QByteArray bytes;
    for (int i = 0; i < kIoMaxReportsPerScan; ++i) {
      unsigned char f[kIoReportFrameLen] = {kIoFrameStart, 0, 0, 0, 0, 0, 0, kIoFrameEnd};
      // The index as low output byte gives each frame its own echo, so a lost or misplaced one
      // shows. It has to be set before the sum, which covers bytes 0 to 5.
      f[4] = static_cast<unsigned char>(i);
      f[6] = calcLRC(f, 6);
      bytes += QByteArray(reinterpret_cast<const char*>(f), kIoReportFrameLen);
    }
    QCOMPARE(bytes.size(), kIoReceiveBufferLen);
    const IoScanResult r = Scan(bytes);
    QCOMPARE(r.frames, kIoMaxReportsPerScan);
    for (int i = 0; i < kIoMaxReportsPerScan; ++i) QCOMPARE(r.echoes[i], i);
  }

  // A frame split across two reads is completed from the carried bytes.
  void splitFrameCompletes() {
    const QByteArray frame = Hex("5F0003010000 63F5");
    unsigned char buf[kIoReceiveBufferLen];
    std::memcpy(buf, frame.constData(), 3);
    IoScanResult r = ScanIoReports(buf, 3);
    QCOMPARE(r.frames, 0);
    QCOMPARE(r.remaining, 3);
    // New bytes go behind the carried ones, and the next scan is given the total length, not just
    // the five that arrived.
    std::memcpy(buf + r.remaining, frame.constData() + 3, 5);
    r = ScanIoReports(buf, 3 + 5);
    QCOMPARE(r.frames, 1);
    QCOMPARE(r.lastInputs, 0x103);
    QCOMPARE(r.remaining, 0);
  }

  void devicePath_data() {
    QTest::addColumn<int>("com");
    QTest::addColumn<QString>("path");
    QTest::newRow("0") << 0 << QStringLiteral("/dev/ttyS0");
    // Port 1 maps to ttyS2 and port 6 to ttyS7, one above the port number, while 0 stays ttyS0.
    QTest::newRow("1 skips ttyS1") << 1 << QStringLiteral("/dev/ttyS2");
    QTest::newRow("6") << 6 << QStringLiteral("/dev/ttyS7");
  }
  void devicePath() {
    QFETCH(int, com);
    QTEST(IoDevicePath(com), "path");
  }
};

QTEST_APPLESS_MAIN(TestIoFrames)
#include "tst_ioframes.moc"
