// What the processor's drawing of the lyric lines and the backdrop costs,
// without a window: milliseconds per picture, so the pieces can be compared
// apart from the renderer.
//   1. A far line blurred on the processor (laid out, drawn, blurred) at
//      each blur radius.
//   2. A frame of the backdrop at 350x843: the three discs flattened at
//      1/4, 1/6 and 1/8 of the size and stretched over the box, against the
//      three discs turned and drawn at full size with the veil over them
//      (what QPainter does for the scene graph without the flattening).
// Run: bench_softwarelines [repeats=200]
#include "blurredtext.h"
#include "discposes.h"
#include "gaussianblur.h"
#include "textlayout.h"
#include "flatteneddiscs.h"
#include "textureimage.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <functional>

namespace
{

QImage cover()
{
    QImage image(600, 600, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 600, 600);
    g.setColorAt(0, QColor(200, 60, 90));
    g.setColorAt(1, QColor(40, 120, 220));
    p.fillRect(image.rect(), g);
    return image;
}

double msPer(int repeats, const std::function<void(int)> &work)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < repeats; ++i)
        work(i);
    return timer.nsecsElapsed() / 1e6 / repeats;
}

} // namespace

int main(int argc, char **argv)
{
    // No window: fonts and images need only the offscreen platform.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    QFont font = QGuiApplication::font();
    font.setPixelSize(23);
    font.setBold(true);
    const QString text = QStringLiteral("Down the long road where the river bends and the night");

    std::printf("far line blurred on the processor, 306 px wide, two lines of text:\n");
    for (double sigma : {0.8, 1.6, 2.4}) {
        const double ms = msPer(repeats, [&](int) {
            const int margin = BlurredText::spread(sigma);
            QImage image =
                renderText(text, font, Qt::white, 306, Qt::AlignLeft, margin, 1);
            gaussianBlur(image, sigma, margin);
        });
        std::printf("  blur %.1f: %6.2f ms per line\n", sigma, ms);
    }

    const QSizeF box(350, 843);
    const QImage masked = TextureImage::withRadialMask(cover());
    QImage frame(box.toSize(), QImage::Format_ARGB32_Premultiplied);
    std::printf("backdrop frame at 350x843 (discs, veil, drawn into the window's image):\n");
    for (int factor : {4, 6, 8}) {
        const QSize size(int(std::ceil(box.width() / factor)),
                         int(std::ceil(box.height() / factor)));
        const int side = int(std::ceil(1.8 * 843 / factor));
        const QImage small =
            masked.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double ms = msPer(repeats, [&](int i) {
            const QImage picture =
                FlattenedDiscs::flatten(small, discPoses(i * 0.13, box), box, size, 0.7, 0.3);
            QPainter p(&frame);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(QPointF(0, 0), box), picture);
        });
        std::printf("  flattened at 1/%d (%dx%d): %6.2f ms per frame\n", factor, size.width(),
                    size.height(), ms);
    }
    const double full = msPer(std::max(10, repeats / 10), [&](int i) {
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (const DiscPose &pose : discPoses(i * 0.13, box)) {
            p.save();
            p.translate(pose.rect.center());
            p.rotate(pose.rotation);
            p.setOpacity(pose.opacity);
            p.drawImage(QRectF(-pose.rect.width() / 2, -pose.rect.height() / 2, pose.rect.width(),
                               pose.rect.height()),
                        masked);
            p.restore();
        }
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(frame.rect(), QColor::fromRgbF(0, 0, 0, 0.3f));
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        p.fillRect(frame.rect(), QColor::fromRgbF(0, 0, 0, 0.7f));
    });
    std::printf("  three discs at full size and the veil: %6.2f ms per frame\n", full);
    return 0;
}
