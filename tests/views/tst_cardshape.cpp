// The card's drawing items (Eraser, EdgeFade, Veil, DiagonalGradient,
// CardBorder) and the image item (TextureImage) over a known picture, each
// pixel checked against what the item computes at the pixel's centre. The
// test runs once under OpenGL and once under the software renderer
// (QT_QUICK_BACKEND=software): both must draw the same picture.
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QScreen>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(Velloran_ModelsPlugin)
Q_IMPORT_QML_PLUGIN(Velloran_ViewsPlugin)

namespace
{

// What a pixel should be (premultiplied), and how far each channel may be
// off: rounding differs between the renderers by a level or two, and a
// stroke's antialiased edge by more.
struct Probe {
    QPoint at;
    QRgb expected;
    int tolerance = 3;
};
using Probes = QList<Probe>;

QRgb premultiplied(double r, double g, double b, double a)
{
    auto level = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return qRgba(level(r * a), level(g * a), level(b * a), level(a));
}

// The corner eraser's coverage at (x, y) of a w x h box: how far the point
// lies outside the circle of its corner, plus half a pixel.
double cornerCoverage(double x, double y, double w, double h, double r)
{
    const double ox = x < r ? r - x : x > w - r ? x - (w - r) : -1;
    const double oy = y < r ? r - y : y > h - r ? y - (h - r) : -1;
    if (ox < 0 || oy < 0)
        return 0;
    return std::clamp(std::hypot(ox, oy) - r + 0.5, 0.0, 1.0);
}

QString channels(QRgb c)
{
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(qRed(c))
        .arg(qGreen(c))
        .arg(qBlue(c))
        .arg(qAlpha(c));
}

// Every pixel of `rect`, expected to be what `colour` gives at its centre.
Probes everyPixel(const QRect &rect, const std::function<QRgb(double, double)> &colour,
                  int tolerance = 3)
{
    Probes out;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            out.append({{x, y}, colour(x + 0.5, y + 0.5), tolerance});
    return out;
}

} // namespace

Q_DECLARE_METATYPE(Probes)

class TestCardShape : public QObject
{
    Q_OBJECT

    // `qml` is the body of an Item of the given size, with Velloran.Views
    // imported; the picture it draws on a transparent window.
    QImage render(const QByteArray &qml, QSize size)
    {
        QQuickView view;
        QSurfaceFormat format = view.format();
        format.setAlphaBufferSize(8);
        view.setFormat(format);
        view.setColor(Qt::transparent);
        view.setFlags(Qt::FramelessWindowHint | Qt::Window);
        QQmlComponent component(view.engine());
        component.setData("import QtQuick\nimport Velloran.Views\nItem {\n" + qml + "\n}",
                          QUrl(QStringLiteral("scene.qml")));
        auto *root = qobject_cast<QQuickItem *>(component.create());
        if (!root) {
            qWarning() << component.errors();
            return {};
        }
        root->setParentItem(view.contentItem());
        root->setSize(size);
        view.resize(size);
        view.setPosition(40, 40);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view, 10000))
            return {};
        QTest::qWait(50);
        const QImage shot = view.grabWindow().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        delete root;
        return shot;
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (tools/test.sh starts one)");
        qInfo("renderer: %s", qgetenv("QT_QUICK_BACKEND") == "software" ? "software" : "default");
    }

    void pixels_data()
    {
        QTest::addColumn<QByteArray>("qml");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<Probes>("probes");

        const auto white = [](double coverage) { return premultiplied(1, 1, 1, 1 - coverage); };

        // Four corners erased from a white card: every pixel of two corner
        // squares, the middle and an edge untouched.
        {
            Probes probes;
            for (const QRect &corner : {QRect(0, 0, 20, 20), QRect(80, 60, 20, 20)})
                probes += everyPixel(corner, [&](double x, double y) {
                    return white(cornerCoverage(x, y, 100, 80, 20));
                });
            probes += {{{99, 0}, 0}, {{0, 79}, 0}, {{50, 40}, 0xffffffff}, {{50, 0}, 0xffffffff}};
            QTest::newRow("Eraser")
                << QByteArray("Rectangle { anchors.fill: parent; color: 'white' }\n"
                              "Eraser { anchors.fill: parent; radius: 20 }")
                << QSize(100, 80) << probes;
        }
        // At half opacity it erases half of what it would.
        QTest::newRow("Eraser at half opacity")
            << QByteArray("Rectangle { anchors.fill: parent; color: 'white' }\n"
                          "Eraser { anchors.fill: parent; radius: 20; opacity: 0.5 }")
            << QSize(100, 80) << everyPixel(QRect(0, 0, 20, 20), [&](double x, double y) {
                   return white(0.5 * cornerCoverage(x, y, 100, 80, 20));
               });
        // A radius larger than half the side is held at half the side.
        QTest::newRow("Eraser radius above half the side")
            << QByteArray("Rectangle { anchors.fill: parent; color: 'white' }\n"
                          "Eraser { anchors.fill: parent; radius: 500 }")
            << QSize(60, 40) << everyPixel(QRect(0, 0, 60, 40), [&](double x, double y) {
                   return white(cornerCoverage(x, y, 60, 40, 20));
               });

        // Erased linearly over the top 20 % and from 60 % down: nothing is
        // left at the top and bottom edges.
        QTest::newRow("EdgeFade")
            << QByteArray("Rectangle { anchors.fill: parent; color: 'white' }\n"
                          "EdgeFade { anchors.fill: parent; opaqueFrom: 0.2; opaqueTo: 0.6 }")
            << QSize(40, 100) << everyPixel(QRect(10, 0, 1, 100), [&](double, double y) {
                   const double erased = y < 20 ? 1 - y / 20 : y > 60 ? (y - 60) / 40 : 0;
                   return white(erased);
               });

        // What lies below scaled by `keep`, black of opacity `alpha` added.
        const QByteArray orange("Rectangle { anchors.fill: parent; color: Qt.rgba(0.8, 0.4, "
                                "0.2, 1) }\n");
        QTest::newRow("Veil over an opaque colour")
            << orange + "Veil { anchors.fill: parent; alpha: 0.3; keep: 0.5 }" << QSize(40, 40)
            << Probes{{{20, 20}, premultiplied(0.4 / 0.8, 0.2 / 0.8, 0.1 / 0.8, 0.8)}};
        QTest::newRow("Veil as plain black over")
            << orange + "Veil { anchors.fill: parent; alpha: 0.6; keep: 0.4 }" << QSize(40, 40)
            << Probes{{{20, 20}, premultiplied(0.32, 0.16, 0.08, 1)}};
        QTest::newRow("Veil over nothing")
            << QByteArray("Veil { anchors.fill: parent; alpha: 0.4; keep: 0.2 }") << QSize(40, 40)
            << Probes{{{5, 5}, premultiplied(0, 0, 0, 0.4)}};
        QTest::newRow("Veil at darkness 1 is black")
            << orange + "Veil { anchors.fill: parent; alpha: 1; keep: 0 }" << QSize(40, 40)
            << Probes{{{0, 0}, qRgba(0, 0, 0, 255), 0}, {{39, 39}, qRgba(0, 0, 0, 255), 0}};

        // The card's dark gradient, bottom-left to top-right of the unit square.
        QTest::newRow("DiagonalGradient") << QByteArray("DiagonalGradient { anchors.fill: parent;"
                                                        " startColor: Qt.rgba(0.12, 0.16, 0.19, 1);"
                                                        " endColor: Qt.rgba(0.03, 0.04, 0.05, 1) }")
                                          << QSize(200, 100) <<
            [] {
                Probes probes;
                for (const QPoint p : {QPoint(0, 99), QPoint(199, 0), QPoint(0, 0), QPoint(100, 50),
                                       QPoint(150, 80), QPoint(20, 10)}) {
                    const double t = ((p.x() + 0.5) / 200 + 1 - (p.y() + 0.5) / 100) / 2;
                    probes.append({p,
                                   premultiplied(0.12 + (0.03 - 0.12) * t, 0.16 + (0.04 - 0.16) * t,
                                                 0.19 + (0.05 - 0.19) * t, 1),
                                   2});
                }
                return probes;
            }();

        // A 2-wide border just inside the shape: the two outer rows and
        // columns, nothing inside them or in the rounded-off corner.
        const QRgb halfWhite = premultiplied(1, 1, 1, 0.5);
        QTest::newRow("CardBorder plain")
            << QByteArray("CardBorder { anchors.fill: parent; radius: 12; lineWidth: 2;"
                          " color: Qt.rgba(1, 1, 1, 0.5) }")
            << QSize(100, 60)
            << Probes{{{50, 0}, halfWhite, 8}, {{50, 1}, halfWhite, 8},  {{50, 3}, 0, 0},
                      {{0, 30}, halfWhite, 8}, {{99, 30}, halfWhite, 8}, {{50, 59}, halfWhite, 8},
                      {{50, 30}, 0, 0},        {{0, 0}, 0, 0},           {{99, 59}, 0, 0}};
        // Through opaque white at the top-left corner to clear at the
        // bottom-right one, evenly along the diagonal of the unit square.
        QTest::newRow("CardBorder gradient")
            << QByteArray("CardBorder { anchors.fill: parent; radius: 12; lineWidth: 2;"
                          " gradient: [Qt.rgba(1, 1, 1, 1), Qt.rgba(1, 1, 1, 0)] }")
            << QSize(100, 60) << [] {
                   Probes probes;
                   for (const QPoint p : {QPoint(50, 0), QPoint(0, 30), QPoint(99, 30),
                                          QPoint(20, 59), QPoint(80, 1)}) {
                       const double t = ((p.x() + 0.5) / 100 + (p.y() + 0.5) / 60) / 2;
                       probes.append({p, premultiplied(1, 1, 1, 1 - t), 8});
                   }
                   return probes;
               }();

        // The card as the widgets stack it, glass off and nothing playing:
        // the gradient, the faint border and the erased corners.
        QTest::newRow("card stack") << QByteArray("DiagonalGradient { anchors.fill: parent;"
                                                  " startColor: 'black'; endColor: 'black' }\n"
                                                  "CardBorder { anchors.fill: parent; radius: 20;"
                                                  " color: Qt.rgba(1, 1, 1, 0.08) }\n"
                                                  "Eraser { anchors.fill: parent; radius: 20 }")
                                    << QSize(100, 80)
                                    << Probes{{{0, 0}, 0, 0},
                                              {{99, 79}, 0, 0},
                                              {{50, 40}, qRgba(0, 0, 0, 255), 0},
                                              {{50, 0}, premultiplied(0.08, 0.08, 0.08, 1), 3},
                                              {{50, 1}, qRgba(0, 0, 0, 255), 2}};
    }

    void pixels()
    {
        QFETCH(QByteArray, qml);
        QFETCH(QSize, size);
        QFETCH(Probes, probes);
        const QImage shot = render(qml, size);
        QCOMPARE(shot.size(), size);
        int wrong = 0;
        QStringList report;
        for (const Probe &probe : probes) {
            const QRgb got = shot.pixel(probe.at);
            const QRgb want = probe.expected;
            const bool close = std::abs(qRed(got) - qRed(want)) <= probe.tolerance &&
                               std::abs(qGreen(got) - qGreen(want)) <= probe.tolerance &&
                               std::abs(qBlue(got) - qBlue(want)) <= probe.tolerance &&
                               std::abs(qAlpha(got) - qAlpha(want)) <= probe.tolerance;
            if (!close && ++wrong <= 8)
                report.append(QStringLiteral("(%1, %2): %3, expected %4")
                                  .arg(probe.at.x())
                                  .arg(probe.at.y())
                                  .arg(channels(got), channels(want)));
        }
        QVERIFY2(wrong == 0, qPrintable(QString::number(wrong) + QStringLiteral(" pixels off: ") +
                                        report.join(QStringLiteral("; "))));
    }

    // The software renderer repaints only what changed, each item clipped to
    // that region: a small thing moving over the card's corners and edges must
    // leave the window (what the X server holds) as a full frame draws it,
    // with nothing erased or veiled twice and nothing left stale.
    void partialUpdatesLeaveTheFullPicture()
    {
        QQuickView view;
        QSurfaceFormat format = view.format();
        format.setAlphaBufferSize(8);
        view.setFormat(format);
        view.setColor(Qt::transparent);
        view.setFlags(Qt::FramelessWindowHint | Qt::Window);
        QQmlComponent component(view.engine());
        component.setData("import QtQuick\nimport Velloran.Views\nItem {\n"
                          "DiagonalGradient { anchors.fill: parent;"
                          " startColor: Qt.rgba(0.12, 0.16, 0.19, 1);"
                          " endColor: Qt.rgba(0.03, 0.04, 0.05, 1) }\n"
                          "Rectangle { objectName: 'mover'; width: 30; height: 30;"
                          " color: Qt.rgba(1, 0.8, 0.2, 0.7) }\n"
                          "Item { anchors.fill: parent; layer.enabled: true\n"
                          " Rectangle { anchors.fill: parent; color: Qt.rgba(0.2, 0.5, 1, 0.5) }\n"
                          " EdgeFade { anchors.fill: parent; opaqueFrom: 0.2; opaqueTo: 0.7 } }\n"
                          "Veil { anchors.fill: parent; alpha: 0.3; keep: 0.5 }\n"
                          "CardBorder { anchors.fill: parent; radius: 24; lineWidth: 1.2;"
                          " gradient: [Qt.rgba(1, 1, 1, 0.55), Qt.rgba(1, 1, 1, 0.08),"
                          " Qt.rgba(1, 1, 1, 0.25)] }\n"
                          "Eraser { anchors.fill: parent; radius: 24 }\n}",
                          QUrl(QStringLiteral("partial.qml")));
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(root, qPrintable(component.errorString()));
        root->setParentItem(view.contentItem());
        root->setSize(QSizeF(160, 120));
        view.resize(160, 120);
        view.setPosition(40, 40);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, 10000));
        QQuickItem *mover = root->findChild<QQuickItem *>(QStringLiteral("mover"));
        // Along the top edge, down the right one, into the bottom-left corner.
        const QList<QPointF> path{{-10, -10}, {20, -12}, {60, 5},    {110, -8},
                                  {140, -5},  {145, 30}, {138, 70},  {142, 100},
                                  {90, 105},  {40, 98},  {-12, 102}, {-5, 60}};
        for (const QPointF &at : path) {
            int frames = 0;
            const auto counter =
                connect(&view, &QQuickWindow::frameSwapped, this, [&frames] { ++frames; });
            mover->setPosition(at);
            QTRY_VERIFY(frames > 0);
            disconnect(counter);
        }
        QTest::qWait(200);
        const QImage screen = view.screen()
                                  ->grabWindow(view.winId())
                                  .toImage()
                                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage full = view.grabWindow().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(screen.size(), full.size());
        int wrong = 0;
        QString first;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x) {
                const QRgb a = screen.pixel(x, y);
                const QRgb b = full.pixel(x, y);
                if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))}) >
                    2) {
                    if (wrong++ == 0)
                        first = QStringLiteral("(%1, %2): %3 on screen, %4 in a full frame")
                                    .arg(x)
                                    .arg(y)
                                    .arg(channels(a), channels(b));
                }
            }
        QVERIFY2(wrong == 0,
                 qPrintable(QString::number(wrong) + QStringLiteral(" pixels, first ") + first));
    }

    // The image item's baked shapes: rounded corners cut out of the cover,
    // the centred square for an aspect crop, and the soft round edge of a
    // backdrop disc.
    void textureImage()
    {
        QImage halves(200, 100, QImage::Format_RGB32);
        {
            QPainter p(&halves);
            p.fillRect(0, 0, 100, 100, QColor(255, 0, 0));
            p.fillRect(100, 0, 100, 100, QColor(0, 0, 255));
        }
        const QImage plain = [] {
            QImage image(64, 64, QImage::Format_RGB32);
            image.fill(QColor(0, 200, 0));
            return image;
        }();
        QQuickView view;
        QSurfaceFormat format = view.format();
        format.setAlphaBufferSize(8);
        view.setFormat(format);
        view.setColor(Qt::transparent);
        view.setFlags(Qt::FramelessWindowHint | Qt::Window);
        QQmlComponent component(view.engine());
        component.setData("import QtQuick\nimport Velloran.Views\nItem {\n"
                          "TextureImage { objectName: 'rounded'; width: 100; height: 100;"
                          " roundedCorners: 0.2 }\n"
                          "TextureImage { objectName: 'crop'; x: 100; width: 100; height: 100;"
                          " fillMode: TextureImage.PreserveAspectCrop }\n"
                          "TextureImage { objectName: 'disc'; y: 100; width: 100; height: 100;"
                          " radialMask: true }\n}",
                          QUrl(QStringLiteral("images.qml")));
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(root, qPrintable(component.errorString()));
        root->findChild<QQuickItem *>(QStringLiteral("rounded"))
            ->setProperty("image", QVariant::fromValue(plain));
        root->findChild<QQuickItem *>(QStringLiteral("crop"))
            ->setProperty("image", QVariant::fromValue(halves));
        root->findChild<QQuickItem *>(QStringLiteral("disc"))
            ->setProperty("image", QVariant::fromValue(plain));
        root->setParentItem(view.contentItem());
        view.resize(200, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, 10000));
        QTest::qWait(50);
        const QImage shot = view.grabWindow().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QRgb green = qRgba(0, 200, 0, 255);
        // Rounded: the corner is cut, the middle and the edge's middle are not.
        QCOMPARE(shot.pixel(0, 0), 0u);
        QCOMPARE(shot.pixel(50, 50), green);
        QCOMPARE(shot.pixel(0, 50), green);
        QCOMPARE(shot.pixel(99, 99), 0u);
        // Crop: the middle of a 2:1 image, half red, half blue.
        QCOMPARE(shot.pixel(110, 50), qRgba(255, 0, 0, 255));
        QCOMPARE(shot.pixel(190, 50), qRgba(0, 0, 255, 255));
        // Disc: opaque to a quarter of the side, clear at half of it.
        QCOMPARE(shot.pixel(50, 150), green);
        QCOMPARE(qAlpha(shot.pixel(50, 170)), 255);
        QVERIFY(qAlpha(shot.pixel(50, 188)) < 160 && qAlpha(shot.pixel(50, 188)) > 90);
        QCOMPARE(qAlpha(shot.pixel(0, 100)), 0);
    }
};

QTEST_MAIN(TestCardShape)
#include "tst_cardshape.moc"
