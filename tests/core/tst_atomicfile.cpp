/*
 * Exercises the atomic file writer and its image variant by reading results back from disk with
 * plain Qt and POSIX calls. Tests that touch the disk open their own temporary working directory
 * first and use relative paths inside it, so they share no state. Most then compare both the
 * content of the target and the full folder listing, so a write that succeeds but leaves a stray
 * file still fails. The temporary-name functions are checked on strings alone, and again in the
 * clean-up test with real files.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTest>

#include <sys/stat.h>

#include "core/atomicfile.h"
#include "core/savefailimage.h"
#include "tests/support/logcapture.h"
#include "tests/support/tempworkdir.h"

// The atomic file writer on its own, in an empty working directory.
namespace {

// Gives an empty array both for an empty file and for one that cannot be opened, so a comparison
// with empty content does not prove that the file exists.
QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes in place without the writer under test, so the setup of a test does not depend on the
// code it checks.
bool Put(const QString& path, const QByteArray& data) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Every entry of a folder, hidden ones included.
QStringList Entries(const QString& folder) {
  // Temporary names start with a dot, so without the Hidden flag a leftover would go unseen and
  // the listings would pass wrongly. Sorting by name makes the lists comparable.
  return QDir(folder).entryList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray Pattern(int bytes, char seed) {
  QByteArray out(bytes, '\0');
  // The step 7 is odd, so the bytes run through all 256 values before repeating. Seeds 'a' and 'b'
  // differ by one at each offset, so a single byte of the new content in the old file shows: byte
  // 0 is 97 against 98, byte 1 is 104 against 105.
  for (int i = 0; i < bytes; ++i) out[i] = char(seed + i * 7);
  return out;
}

}  // namespace

class TestAtomicFile : public QObject {
  Q_OBJECT
 private slots:
  void replacesTheFileWholeAndKeepsItsPermissions();
  void failedWriteLeavesTheOldFileByteIdentical_data();
  void failedWriteLeavesTheOldFileByteIdentical();
  void unwritablePlacesFailAndLeaveNothing_data();
  void unwritablePlacesFailAndLeaveNothing();
  void symbolicLinkKeepsPointingAtTheNewContent();
  void imagesAreEncodedByTheirSuffix_data();
  void imagesAreEncodedByTheirSuffix();
  void temporaryNamesAreRecognisedAndNeverImages_data();
  void temporaryNamesAreRecognisedAndNeverImages();
  void onlyLeftoversAreRemoved();
};

void TestAtomicFile::replacesTheFileWholeAndKeepsItsPermissions() {
  TempWorkDir wd(false);
  QVERIFY(wd.isValid());
  QVERIFY(WriteFileAtomically(QStringLiteral("count.txt"), "12 3"));
  QCOMPARE(Read(QStringLiteral("count.txt")), QByteArray("12 3"));
  // The mode is set by hand between two writes, so the second write has to carry it over to the
  // new content.
  QVERIFY(::chmod("count.txt", 0640) == 0);
  QVERIFY(WriteFileAtomically(QStringLiteral("count.txt"), "13 3"));
  QCOMPARE(Read(QStringLiteral("count.txt")), QByteArray("13 3"));
  struct stat st {};
  QCOMPARE(::stat("count.txt", &st), 0);
  // The mask drops the file type bits and keeps the permission bits, including set-id and sticky.
  QCOMPARE(int(st.st_mode & 07777), 0640);
  // An empty content is a valid content.
  QVERIFY(WriteFileAtomically(QStringLiteral("count.txt"), QByteArray()));
  // QFileInfo also reports size 0 for a missing file; the listing that follows proves the file is
  // there.
  QCOMPARE(QFileInfo(QStringLiteral("count.txt")).size(), 0);
  QCOMPARE(Entries(QStringLiteral(".")), QStringList{QStringLiteral("count.txt")});
}

void TestAtomicFile::failedWriteLeavesTheOldFileByteIdentical_data() {
  // Counts are bytes let through before the fault, out of the 100000 the test writes; 99999 is the
  // last point at which the write can still fail.
  QTest::addColumn<qint64>("faultAfter");
  QTest::newRow("nothing written") << qint64(0);
  QTest::newRow("one byte") << qint64(1);
  QTest::newRow("half") << qint64(50000);
  QTest::newRow("all but the last byte") << qint64(99999);
}

void TestAtomicFile::failedWriteLeavesTheOldFileByteIdentical() {
  QFETCH(qint64, faultAfter);
  TempWorkDir wd(false);
  QVERIFY(wd.isValid());
  QVERIFY(QDir().mkpath(QStringLiteral("cammer11")));
  const QString path = QStringLiteral("cammer11/template0.bmp");
  // Old and new content differ in length as well as in bytes (80000 against 100000), so
  // truncation, extension and mixing all show.
  const QByteArray old = Pattern(80000, 'a');
  QVERIFY(Put(path, old));
  LogCapture log;
  {
    // The fault lasts only for this block; the write at the end of the test relies on it being
    // lifted here.
    ScopedWriteFault fault(faultAfter);
    QVERIFY(!WriteFileAtomically(path, Pattern(100000, 'b')));
  }
  QCOMPARE(Read(path), old);
  QCOMPARE(Entries(QStringLiteral("cammer11")), QStringList{QStringLiteral("template0.bmp")});
  QVERIFY(log.logged({path, QStringLiteral("not written")}));
  // The fault gone, the same write goes through.
  QVERIFY(WriteFileAtomically(path, Pattern(100000, 'b')));
  QCOMPARE(Read(path), Pattern(100000, 'b'));
}

void TestAtomicFile::unwritablePlacesFailAndLeaveNothing_data() {
  QTest::addColumn<QString>("path");
  QTest::newRow("missing folder") << QStringLiteral("cammer12/template0.bmp");
  QTest::newRow("target is a folder") << QStringLiteral("cammer11");
}

void TestAtomicFile::unwritablePlacesFailAndLeaveNothing() {
  QFETCH(QString, path);
  TempWorkDir wd(false);
  QVERIFY(wd.isValid());
  QVERIFY(QDir().mkpath(QStringLiteral("cammer11")));
  LogCapture log;
  QVERIFY(!WriteFileAtomically(path, "data"));
  QVERIFY(log.logged({path, QStringLiteral("not written")}));
  // The listing shows that the missing folder was not created on the way and that nothing was left
  // beside the folder used as a target.
  QCOMPARE(Entries(QStringLiteral(".")), QStringList{QStringLiteral("cammer11")});
  QCOMPARE(Entries(QStringLiteral("cammer11")), QStringList());
}

void TestAtomicFile::symbolicLinkKeepsPointingAtTheNewContent() {
  TempWorkDir wd(false);
  QVERIFY(wd.isValid());
  QVERIFY(QDir().mkpath(QStringLiteral("store")));
  QVERIFY(Put(QStringLiteral("store/name.txt"), "old"));
  // The relative link target resolves from the folder of the link, here the working directory.
  QVERIFY(QFile::link(QStringLiteral("store/name.txt"), QStringLiteral("name.txt")));
  QVERIFY(WriteFileAtomically(QStringLiteral("name.txt"), "new"));
  // Renaming a new file over the link itself would turn it into a regular file and leave the
  // stored one old.
  QVERIFY(QFileInfo(QStringLiteral("name.txt")).isSymLink());
  QCOMPARE(Read(QStringLiteral("store/name.txt")), QByteArray("new"));
  QCOMPARE(Entries(QStringLiteral("store")), QStringList{QStringLiteral("name.txt")});
}

void TestAtomicFile::imagesAreEncodedByTheirSuffix_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QByteArray>("format");
  QTest::newRow("bitmap") << QStringLiteral("template0.bmp") << QByteArray("bmp");
  QTest::newRow("JPEG") << QStringLiteral("2024-03-01_08.15.59.jpg") << QByteArray("jpeg");
}

void TestAtomicFile::imagesAreEncodedByTheirSuffix() {
  QFETCH(QString, path);
  QFETCH(QByteArray, format);
  TempWorkDir wd(false);
  QVERIFY(wd.isValid());
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(qRgb(200, 10, 10));
  QVERIFY(WriteImageAtomically(path, image));
  QImageReader reader(path);
  QCOMPARE(reader.format(), format);
  const QImage back = reader.read();
  QCOMPARE(back.size(), image.size());
  // JPEG is lossy, so the red of 200 is checked against a threshold instead of for equality.
  QVERIFY(qRed(back.pixel(30, 20)) > 180);
  // A null image is not written and the file stays.
  const QByteArray before = Read(path);
  LogCapture log;
  QVERIFY(!WriteImageAtomically(path, QImage()));
  QVERIFY(log.logged({path, QStringLiteral("not written")}));
  QCOMPARE(Read(path), before);
}

void TestAtomicFile::temporaryNamesAreRecognisedAndNeverImages_data() {
  QTest::addColumn<QString>("path");
  QTest::newRow("template") << QStringLiteral("./cammer11/template0.bmp");
  QTest::newRow("ignore bitmap") << QStringLiteral("./cammer18/ignorepoint.bmp");
  QTest::newRow("result image") << QStringLiteral(
      "./alarmimage//camera1//detect1//NG/2024-03-01_08.15.59.jpg");
  QTest::newRow("counters") << QStringLiteral("count.txt");
}

void TestAtomicFile::temporaryNamesAreRecognisedAndNeverImages() {
  QFETCH(QString, path);
  const QString temp = TemporaryFileFor(path);
  const QFileInfo tempInfo(temp), target(path);
  // The temporary file has to share the target's folder, since a rename is atomic only within one
  // file system. Cleaning both paths evens out the doubled slashes of the result image row.
  QCOMPARE(QDir::cleanPath(tempInfo.path()), QDir::cleanPath(target.path()));
  const QString name = tempInfo.fileName();
  QVERIFY(name.startsWith(QLatin1Char('.')));
  QVERIFY(IsWriteLeftover(name));
  // A name filter such as *.bmp must not pick up a half-written file.
  QVERIFY(!name.endsWith(QLatin1Char('.') + target.suffix()));
  QVERIFY(!IsResultImageName(name));
  QVERIFY(TemporaryFileFor(path) != temp);  // fresh each time
  // Names the writer does not make.
  QVERIFY(!IsWriteLeftover(target.fileName()));
  QVERIFY(!IsWriteLeftover(QLatin1Char('.') + target.fileName()));
  QVERIFY(!IsWriteLeftover(name.mid(1)));                 // not hidden
  QVERIFY(!IsWriteLeftover(name.left(name.size() - 1)));  // digits missing
  QVERIFY(!IsWriteLeftover(name + QLatin1Char('0')));
  // The letter g lies just past the hexadecimal digits, so the length is right and only the
  // character is wrong.
  QVERIFY(!IsWriteLeftover(name.left(name.size() - 1) + QLatin1Char('g')));
}

void TestAtomicFile::onlyLeftoversAreRemoved() {
  TempWorkDir wd(false);
  QVERIFY(wd.isValid());
  QVERIFY(QDir().mkpath(QStringLiteral("cammer11/inner")));
  const QString templ = QStringLiteral("cammer11/template0.bmp");
  // These calls only make up names; the files come into being in the loop below.
  const QString leftover1 = TemporaryFileFor(templ),
                leftover2 = TemporaryFileFor(QStringLiteral("cammer11/x"));
  const QString inner = TemporaryFileFor(QStringLiteral("cammer11/inner/template0.bmp"));
  // The last two names are near misses that must survive: one is hidden but has no temporary
  // ending, the other has the ending but no leading dot.
  for (const QString& p : {templ, leftover1, leftover2, inner, QStringLiteral("cammer11/.keep"),
                           QStringLiteral("cammer11/template0.bmp.partial-0123abcd")})
    QVERIFY(Put(p, "x"));
  LogCapture log;
  // Counts leftover1 and leftover2; the second goes although its target x never existed.
  QCOMPARE(RemoveWriteLeftovers(QStringLiteral("cammer11")), 2);
  QVERIFY(log.logged({QFileInfo(leftover1).fileName()}));
  QCOMPARE(Entries(QStringLiteral("cammer11")),
           (QStringList{QStringLiteral(".keep"), QStringLiteral("inner"),
                        QStringLiteral("template0.bmp"),
                        QStringLiteral("template0.bmp.partial-0123abcd")}));
  QVERIFY(QFileInfo::exists(inner));  // below the folder: not looked at
  QCOMPARE(RemoveWriteLeftovers(QStringLiteral("cammer11")), 0);
  // A missing folder counts as nothing to remove.
  QCOMPARE(RemoveWriteLeftovers(QStringLiteral("cammer99")), 0);
}

// QImage works without a GUI application, so the image tests need no display.
QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
