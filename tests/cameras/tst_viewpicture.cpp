#include <QTest>

#include <QPainter>

#include <cstring>
#include <vector>

#include "cameras/viewpicture.h"
#include "tests/support/guardedbytes.h"

// The view's picture at the view's size shows exactly the pixels Qt's
// painter draws when it scales the whole image over the view: down, up,
// mixed, unscaled and odd ratios, grey and 32-bit, drawn at the origin of
// an image of the view's size and at an offset inside a larger device (a
// view inside its window's backing store).
namespace {

// A picture whose neighbouring pixels all differ, so that a column or row
// taken one off shows.
std::vector<uchar> GreyPattern(QSize size) {
  std::vector<uchar> grey(std::size_t(size.width()) * std::size_t(size.height()));
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      grey[std::size_t(y) * std::size_t(size.width()) + std::size_t(x)] =
          uchar((x * 7 + y * 13 + (x * y) % 5) & 0xFF);
  return grey;
}

std::vector<quint32> ColourPattern(QSize size) {
  std::vector<quint32> rgb(std::size_t(size.width()) * std::size_t(size.height()));
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      rgb[std::size_t(y) * std::size_t(size.width()) + std::size_t(x)] =
          0xFF000000u | quint32(x & 0xFF) << 16 | quint32(y & 0xFF) << 8 | quint32((x ^ y) & 0xFF);
  return rgb;
}

// What the painter draws of `image` scaled over target, placed at `at`
// inside a device of deviceSize, cut back to the target.
QImage PainterDraws(const QImage& image, QSize target, QPoint at, QSize deviceSize) {
  QImage device(deviceSize, QImage::Format_RGB32);
  device.fill(Qt::magenta);
  {
    QPainter painter(&device);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.translate(at);
    painter.drawImage(QRect(QPoint(0, 0), target), image);
  }
  return device.copy(QRect(at, target));
}

// The first differing pixel, or an empty text.
QString FirstDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return QStringLiteral("sizes differ");
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if ((a.pixel(x, y) & 0xFFFFFFu) != (b.pixel(x, y) & 0xFFFFFFu))
        return QStringLiteral("(%1, %2): %3 against %4")
            .arg(x)
            .arg(y)
            .arg(a.pixel(x, y), 8, 16)
            .arg(b.pixel(x, y), 8, 16);
  return QString();
}

}  // namespace

class TestViewPicture : public QObject {
  Q_OBJECT
 private slots:
  void sameAsThePainter_data() {
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("two views of 1920 x 1080") << QSize(1120, 840) << QSize(960, 1080) << QPoint();
    QTest::newRow("the right view, inside its window")
        << QSize(1120, 840) << QSize(960, 1080) << QPoint(960, 0);
    QTest::newRow("one view full screen") << QSize(1120, 840) << QSize(1920, 1080) << QPoint();
    QTest::newRow("eight views, lower row")
        << QSize(1120, 840) << QSize(480, 540) << QPoint(1440, 540);
    QTest::newRow("three columns of 1024 x 768")
        << QSize(2592, 1944) << QSize(342, 384) << QPoint(341, 384);
    QTest::newRow("unscaled") << QSize(160, 120) << QSize(160, 120) << QPoint(3, 5);
    QTest::newRow("odd ratio up") << QSize(97, 61) << QSize(331, 203) << QPoint(1, 1);
    QTest::newRow("odd ratio down") << QSize(331, 203) << QSize(97, 61) << QPoint(7, 2);
    QTest::newRow("one pixel") << QSize(1, 1) << QSize(40, 30) << QPoint();
    QTest::newRow("narrow and tall") << QSize(3, 9) << QSize(50, 20) << QPoint();
  }
  void sameAsThePainter() {
    QFETCH(QSize, source);
    QFETCH(QSize, target);
    QFETCH(QPoint, at);
    const QSize device(at.x() + target.width() + 11, at.y() + target.height() + 9);
    ViewPicture picture;
    picture.Layout(source, target);
    QCOMPARE(picture.image().size(), target);
    QCOMPARE(picture.source(), source);

    // Grey: the painter draws the 32-bit expansion of the grey image. The
    // grey frame ends at an unreadable page: nothing is read past it.
    const std::vector<uchar> grey = GreyPattern(source);
    const GuardedBytes guarded(grey.size());
    QVERIFY(guarded.data());
    std::memcpy(guarded.data(), grey.data(), grey.size());
    QImage expanded(source, QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y)
      for (int x = 0; x < source.width(); ++x) {
        const uint g = grey[std::size_t(y) * std::size_t(source.width()) + std::size_t(x)];
        expanded.setPixel(x, y, 0xFF000000u | g * 0x010101u);
      }
    picture.FromGrey(guarded.data());
    QString diff = FirstDifference(picture.image(), PainterDraws(expanded, target, at, device));
    QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("grey ") + diff));

    std::vector<quint32> rgb = ColourPattern(source);
    const QImage colour(reinterpret_cast<const uchar*>(rgb.data()), source.width(), source.height(),
                        4 * source.width(), QImage::Format_RGB32);
    picture.FromRgb32(reinterpret_cast<const uchar*>(rgb.data()));
    diff = FirstDifference(picture.image(), PainterDraws(colour, target, at, device));
    QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("colour ") + diff));
  }

  // A new layout replaces the old one; the same layout again keeps the
  // picture; an empty size leaves none.
  void layoutFollowsTheSizes() {
    ViewPicture picture;
    QVERIFY(picture.image().isNull());
    picture.Layout(QSize(100, 80), QSize(50, 40));
    const std::vector<uchar> grey = GreyPattern(QSize(100, 80));
    picture.FromGrey(grey.data());
    const QImage before = picture.image();
    picture.Layout(QSize(100, 80), QSize(50, 40));
    QCOMPARE(picture.image(), before);
    for (int x = 0; x < 50; ++x) QCOMPARE(picture.sourceColumn(x), 2 * x);
    picture.Layout(QSize(100, 80), QSize(200, 160));
    QCOMPARE(picture.image().size(), QSize(200, 160));
    for (int y = 0; y < 160; ++y) QCOMPARE(picture.sourceRow(y), y / 2);
    picture.Layout(QSize(100, 80), QSize(0, 40));
    QVERIFY(picture.image().isNull());
    picture.FromGrey(grey.data());  // nothing to fill
    QVERIFY(picture.image().isNull());
  }
};

QTEST_MAIN(TestViewPicture)
#include "tst_viewpicture.moc"
