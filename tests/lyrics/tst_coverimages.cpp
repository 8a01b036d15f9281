#include "coverimages.h"

#include <QPainter>
#include <QTest>

#include <cmath>

using namespace CoverImages;

namespace
{

// A cover with strong detail: quadrants of saturated colours and a white cross.
QImage patternCover(int w, int h, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            QRgb c = (x < w / 2) == (y < h / 2) ? qRgb(200, 30, 30) : qRgb(20, 60, 220);
            if (x == w / 2 || y == h / 2)
                c = qRgb(255, 255, 255);
            image.setPixel(x, y, c);
        }
    return image.convertToFormat(format);
}

int minimumAlpha(const QImage &image)
{
    int lowest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            lowest = std::min(lowest, qAlpha(image.pixel(x, y)));
    return lowest;
}

} // namespace

class TestCoverImages : public QObject
{
    Q_OBJECT

private slots:
    void sizes_data();
    void sizes();
    void formats_data();
    void formats();
    void nullCoverGivesNothing();
    void backdropEdgesStayOpaque();
    void glowFadesIntoTransparency();
    void coverIsNotTouched();
    void blurMatchesSigma_data();
    void blurMatchesSigma();
    void clampedBlurKeepsFlatColour();
    void colorControls_data();
    void colorControls();
};

void TestCoverImages::sizes_data()
{
    QTest::addColumn<QSize>("cover");
    QTest::addColumn<QSize>("backdrop");
    QTest::addColumn<QSize>("glow");
    QTest::newRow("landscape 600x300") << QSize(600, 300) << QSize(240, 120) << QSize(320, 160);
    QTest::newRow("portrait 300x600") << QSize(300, 600) << QSize(120, 240) << QSize(160, 320);
    QTest::newRow("square 640") << QSize(640, 640) << QSize(240, 240) << QSize(320, 320);
    QTest::newRow("1x1 is enlarged") << QSize(1, 1) << QSize(240, 240) << QSize(320, 320);
    QTest::newRow("small 50x40 is enlarged") << QSize(50, 40) << QSize(240, 192) << QSize(320, 256);
    QTest::newRow("banner 10000x100") << QSize(10000, 100) << QSize(240, 2) << QSize(320, 4);
    QTest::newRow("sliver 3x5000") << QSize(3, 5000) << QSize(1, 240) << QSize(2, 320);
}

void TestCoverImages::sizes()
{
    QFETCH(QSize, cover);
    QFETCH(QSize, backdrop);
    QFETCH(QSize, glow);
    const QImage image = patternCover(cover.width(), cover.height());
    const QImage b = makeBackdrop(image);
    const QImage g = makeGlow(image);
    QCOMPARE(b.size(), backdrop);
    QCOMPARE(g.size(), glow);
    QCOMPARE(b.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(g.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(b.devicePixelRatio(), 1.0);
}

void TestCoverImages::formats_data()
{
    QTest::addColumn<QImage>("cover");
    QTest::newRow("greyscale") << patternCover(300, 300, QImage::Format_Grayscale8);
    QTest::newRow("indexed") << patternCover(300, 300, QImage::Format_Indexed8);
    QTest::newRow("24-bit") << patternCover(300, 300, QImage::Format_RGB888);
    QTest::newRow("16-bit per channel") << patternCover(300, 300, QImage::Format_RGBA64);
    QTest::newRow("mono") << patternCover(300, 300, QImage::Format_Mono);
    QImage hiDpi = patternCover(300, 300);
    hiDpi.setDevicePixelRatio(2);
    QTest::newRow("device pixel ratio 2") << hiDpi;
}

void TestCoverImages::formats()
{
    QFETCH(QImage, cover);
    const QImage b = makeBackdrop(cover);
    const QImage g = makeGlow(cover);
    QCOMPARE(b.size(), QSize(240, 240));
    QCOMPARE(g.size(), QSize(320, 320));
    QCOMPARE(minimumAlpha(b), 255);
    QCOMPARE(g.devicePixelRatio(), 1.0);
}

void TestCoverImages::nullCoverGivesNothing()
{
    QVERIFY(makeBackdrop(QImage()).isNull());
    QVERIFY(makeGlow(QImage()).isNull());
    QVERIFY(scaledToLongerSide(QImage(), 240).isNull());
}

// The backdrop's blur extends the edge pixels outward, so a cover without
// transparency gives a backdrop opaque to its very edges.
void TestCoverImages::backdropEdgesStayOpaque()
{
    const QImage b = makeBackdrop(patternCover(600, 300));
    QCOMPARE(minimumAlpha(b), 255);
    // The corner keeps the corner quadrant's hue (no bleed from beyond the edge).
    const QColor corner = b.pixelColor(0, 0);
    QVERIFY2(corner.red() > corner.blue(), qPrintable(corner.name()));
}

// The glow blurs into transparency: corners of the doubled canvas are clear,
// the centre is nearly opaque, and the surround is partly transparent.
void TestCoverImages::glowFadesIntoTransparency()
{
    const QImage g = makeGlow(patternCover(600, 300));
    for (const QPoint corner : {QPoint(0, 0), QPoint(319, 0), QPoint(0, 159), QPoint(319, 159)})
        QCOMPARE(qAlpha(g.pixel(corner)), 0);
    // The cover is 80 pixels high, four sigmas: its centre keeps about 95 %.
    QVERIFY(qAlpha(g.pixel(160, 80)) > 235);
    const int edge = qAlpha(g.pixel(80, 80)); // the cover's left edge, halfway down
    QVERIFY2(edge > 64 && edge < 192, qPrintable(QString::number(edge)));
    // Brightness lifts every colour: even the darkest channel is raised.
    const QColor centre = g.pixelColor(100, 60);
    QVERIFY(centre.green() >= 0.18 * 255 - 1);
}

void TestCoverImages::coverIsNotTouched()
{
    const QImage cover =
        patternCover(240, 240).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage before = cover.copy();
    const QImage b = makeBackdrop(cover); // same size and format: the scale step is a copy
    QCOMPARE(cover, before);
    QVERIFY(b.cacheKey() != cover.cacheKey());
}

void TestCoverImages::blurMatchesSigma_data()
{
    QTest::addColumn<double>("sigma");
    QTest::newRow("backdrop") << backdropSigma;
    QTest::newRow("glow") << glowSigma;
    QTest::newRow("medium") << 7.0;
}

// An opaque point on a transparent field spreads with the requested standard
// deviation and keeps its weight.
void TestCoverImages::blurMatchesSigma()
{
    QFETCH(double, sigma);
    const int size = int(sigma * 10) | 1;
    QImage image(size, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A strip one pixel high with clamped edges blurs in x only; its far ends
    // are transparent, so clamping there adds nothing.
    const int centre = size / 2;
    for (int i = 0; i < 7; ++i) // seven stacked points: enough weight to survive rounding
        image.setPixel(centre + i - 3, 0, qRgba(255, 255, 255, 255));
    gaussianBlur(image, sigma, Edges::Clamp);
    double weight = 0, mean = 0, variance = 0;
    for (int x = 0; x < size; ++x)
        weight += qAlpha(image.pixel(x, 0));
    for (int x = 0; x < size; ++x)
        mean += x * qAlpha(image.pixel(x, 0)) / weight;
    for (int x = 0; x < size; ++x)
        variance += (x - mean) * (x - mean) * qAlpha(image.pixel(x, 0)) / weight;
    QVERIFY2(std::abs(weight - 7 * 255) < 7 * 255 * 0.03, qPrintable(QString::number(weight)));
    QVERIFY(std::abs(mean - centre) < 0.5);
    // The seven points themselves add a variance of 4.
    const double measured = std::sqrt(variance - 4);
    QVERIFY2(std::abs(measured - sigma) < sigma * 0.05,
             qPrintable(QStringLiteral("sigma %1 measured %2").arg(sigma).arg(measured)));
}

void TestCoverImages::clampedBlurKeepsFlatColour()
{
    QImage image(30, 3, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(10, 120, 250, 255));
    gaussianBlur(image, 14, Edges::Clamp);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 30; ++x)
            QCOMPARE(image.pixel(x, y), qRgba(10, 120, 250, 255));
}

void TestCoverImages::colorControls_data()
{
    QTest::addColumn<QRgb>("pixel"); // premultiplied
    QTest::addColumn<double>("saturation");
    QTest::addColumn<double>("brightness");
    QTest::addColumn<QRgb>("expected"); // premultiplied
    QTest::newRow("grey keeps under saturation")
        << qRgba(128, 128, 128, 255) << 2.0 << 0.0 << qRgba(128, 128, 128, 255);
    // Red: luma 0.2125; 0.2125 + 2 (1 - 0.2125) clamps to 1, 0.2125 - 2 * 0.2125 to 0.
    QTest::newRow("red saturated") << qRgba(255, 0, 0, 255) << 2.0 << 0.0 << qRgba(255, 0, 0, 255);
    // (0.4, 0.2, 0.2): luma 0.2425; at 1.5: r 0.4 + 0.5 * 0.1575 = 0.47875 -> 122,
    // g 0.2 - 0.5 * 0.0425 = 0.17875 -> 46.
    QTest::newRow("muted red at 1.5")
        << qRgba(102, 51, 51, 255) << 1.5 << 0.0 << qRgba(122, 46, 46, 255);
    QTest::newRow("saturation 0 is luma")
        << qRgba(255, 0, 0, 255) << 0.0 << 0.0 << qRgba(54, 54, 54, 255);
    QTest::newRow("brightness adds")
        << qRgba(0, 0, 0, 255) << 1.0 << 0.18 << qRgba(46, 46, 46, 255);
    // Half-transparent black: straight colour 0 + 0.18, premultiplied by 0.5.
    QTest::newRow("brightness on straight colour")
        << qRgba(0, 0, 0, 128) << 1.0 << 0.18 << qRgba(23, 23, 23, 128);
    QTest::newRow("transparent stays clear")
        << qRgba(0, 0, 0, 0) << 2.0 << 0.18 << qRgba(0, 0, 0, 0);
    QTest::newRow("white stays white")
        << qRgba(255, 255, 255, 255) << 2.0 << 0.18 << qRgba(255, 255, 255, 255);
}

void TestCoverImages::colorControls()
{
    QFETCH(QRgb, pixel);
    QFETCH(double, saturation);
    QFETCH(double, brightness);
    QFETCH(QRgb, expected);
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    reinterpret_cast<QRgb *>(image.scanLine(0))[0] = pixel;
    CoverImages::colorControls(image, saturation, brightness);
    const QRgb got = reinterpret_cast<const QRgb *>(image.constScanLine(0))[0];
    QCOMPARE(QColor::fromRgba(got).name(QColor::HexArgb),
             QColor::fromRgba(expected).name(QColor::HexArgb));
}

QTEST_GUILESS_MAIN(TestCoverImages)
#include "tst_coverimages.moc"
