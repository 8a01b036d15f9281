// How much the drifting backdrop changes from one frame to the next at
// lower frame rates (run under an X server, e.g. through
// run_bench_backdropmotion.sh). The backdrop at 350x843, default speed,
// drawn from a typical cover through the scene model's backdrop blur, is
// posed at the times a timeline of 30, 15, 10, 6 and 4 frames a second
// would draw it over the same stretch of the wall clock; for each rate it
// prints, over every pixel of every pair of consecutive frames, the largest
// change of any colour channel (0-255), its 99th and 99.9th percentiles and
// the mean.
// Run: bench_backdropmotion [seconds=12] [darkness...=0.7 0]
#include "coverimages.h"
#include "look.h"
#include "renderdefaults.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRadialGradient>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Velloran_ModelsPlugin)
Q_IMPORT_QML_PLUGIN(Velloran_ViewsPlugin)

namespace
{

// A cover with what covers have: broad colour fields, a bright subject,
// hard edges and some fine detail, which the backdrop blur mostly removes.
QImage typicalCover()
{
    QImage image(600, 600, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 600);
    sky.setColorAt(0, QColor(24, 40, 92));
    sky.setColorAt(0.55, QColor(190, 92, 70));
    sky.setColorAt(1, QColor(30, 24, 30));
    p.fillRect(image.rect(), sky);
    QRadialGradient sun(QPointF(380, 250), 110);
    sun.setColorAt(0, QColor(255, 236, 170));
    sun.setColorAt(1, QColor(255, 140, 60, 0));
    p.setBrush(sun);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(380, 250), 110, 110);
    p.setBrush(QColor(12, 14, 20));
    p.drawPolygon(QPolygonF(
        {{0, 430}, {140, 330}, {260, 420}, {420, 300}, {600, 440}, {600, 600}, {0, 600}}));
    p.setPen(QPen(QColor(240, 240, 240), 3));
    for (int i = 0; i < 12; ++i)
        p.drawLine(40 + i * 14, 60, 40 + i * 14, 60 + (i % 3 + 1) * 12);
    p.setFont(QFont(QStringLiteral("Sans"), 36, QFont::Bold));
    p.drawText(QRect(0, 480, 600, 80), Qt::AlignCenter, QStringLiteral("NIGHT DRIVE"));
    return image;
}

struct Rate {
    int fps = 30;
    int every = 2; // frames of the 60-a-second base
    std::array<quint64, 256> histogram{};
    QImage previous;
};

// Per pixel, the largest change of a colour channel between two frames.
void addChanges(const QImage &a, const QImage &b, std::array<quint64, 256> &histogram)
{
    for (int y = 0; y < a.height(); ++y) {
        const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int change = std::max({std::abs(qRed(pa[x]) - qRed(pb[x])),
                                         std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                                         std::abs(qBlue(pa[x]) - qBlue(pb[x]))});
            ++histogram[change];
        }
    }
}

int percentile(const std::array<quint64, 256> &histogram, double q)
{
    quint64 total = 0;
    for (quint64 n : histogram)
        total += n;
    const double wanted = q * double(total);
    quint64 seen = 0;
    for (int v = 0; v < 256; ++v) {
        seen += histogram[v];
        if (double(seen) >= wanted)
            return v;
    }
    return 255;
}

} // namespace

int main(int argc, char **argv)
{
    RenderDefaults::apply();
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 12;
    QList<double> darknesses;
    for (int i = 2; i < argc; ++i)
        darknesses.append(std::atof(argv[i]));
    if (darknesses.isEmpty())
        darknesses = {Look().backgroundDarkness, 0.0};

    const QImage backdrop = CoverImages::makeBackdrop(typicalCover());
    QQmlEngine engine;
    QQmlComponent component(
        &engine, QUrl(QStringLiteral("qrc:/qt/qml/Velloran/Views/DriftingBackground.qml")));
    if (component.isError()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(350, 843);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 10000)) {
        std::fprintf(stderr, "the window did not show\n");
        return 1;
    }

    // Seconds since 2001-01-01 UTC now: the stretch a user would see.
    const double start = QDateTime::currentMSecsSinceEpoch() / 1000.0 - 978307200;
    for (double darkness : std::as_const(darknesses)) {
        Look look;
        look.backgroundDarkness = darkness;
        std::unique_ptr<QObject> root(component.createWithInitialProperties(
            {{QStringLiteral("image"), QVariant::fromValue(backdrop)},
             {QStringLiteral("look"), QVariant::fromValue(look)},
             // Stopped: the bench sets the pose itself.
             {QStringLiteral("running"), false}}));
        auto *item = qobject_cast<QQuickItem *>(root.get());
        if (!item) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return 1;
        }
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(350, 843));

        std::vector<Rate> rates(5);
        for (int i = 0; i < 5; ++i) {
            rates[i].fps = std::array{30, 15, 10, 6, 4}[i];
            rates[i].every = 60 / rates[i].fps;
        }
        QElapsedTimer wall;
        wall.start();
        int drawn = 0;
        for (int k = 0; k <= seconds * 60; ++k) {
            const bool wanted = std::any_of(rates.begin(), rates.end(),
                                            [k](const Rate &r) { return k % r.every == 0; });
            if (!wanted)
                continue;
            item->setProperty("t", (start + k / 60.0) * look.backgroundSpeed);
            const QImage frame =
                window.grabWindow().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            ++drawn;
            for (Rate &r : rates) {
                if (k % r.every != 0)
                    continue;
                if (!r.previous.isNull())
                    addChanges(r.previous, frame, r.histogram);
                r.previous = frame;
            }
        }
        std::printf("drifting backdrop 350x843, speed %.0f, darkness %.2f, %d s of motion "
                    "(%d frames drawn in %.1f s)\n",
                    look.backgroundSpeed, darkness, seconds, drawn, wall.elapsed() / 1000.0);
        std::printf("  frames/s   largest   p99.9     p99    mean   (change of a colour channel "
                    "between consecutive frames, 0-255)\n");
        for (const Rate &r : rates) {
            quint64 total = 0;
            double sum = 0;
            for (int v = 0; v < 256; ++v) {
                total += r.histogram[v];
                sum += double(v) * double(r.histogram[v]);
            }
            int largest = 0;
            for (int v = 0; v < 256; ++v)
                if (r.histogram[v])
                    largest = v;
            std::printf("  %8d  %8d  %6d  %6d  %6.2f\n", r.fps, largest,
                        percentile(r.histogram, 0.999), percentile(r.histogram, 0.99),
                        total ? sum / double(total) : 0.0);
        }
        item->setParentItem(nullptr);
    }
    return 0;
}
