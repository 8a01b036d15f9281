// Screenshots of the three widgets at the host's default sizes (lyrics
// 350x843, recently played and system 350x413), glass off and on, a song
// with a cover and synced lyrics playing, under whichever renderer runs
// (QT_QUICK_BACKEND=software or the default). The backdrop is held at its
// t = 0 pose so that pictures from two runs can be compared pixel by pixel.
//
// For each widget it saves what the renderer draws in a full frame
// (NAME.png) and what the X server holds in the window after a few seconds
// of partial updates (NAME-screen.png, without alpha), and prints how far
// the two differ: a region that a partial update left stale shows there.
// With REFDIR (the PNGs of another run) it also prints how far each picture
// is from the one of the same name there.
//
// Run under an X server, e.g. through shot_widgets.sh: shot_widgets OUTDIR [REFDIR]
#include "renderdefaults.h"
#include "viewfixture.h"
#include "widgetfixture.h"

#include <QDir>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Velloran_ModelsPlugin)
Q_IMPORT_QML_PLUGIN(Velloran_ViewsPlugin)

namespace
{

QImage cover(int hue)
{
    QImage image(600, 600, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 600, 600);
    g.setColorAt(0, QColor::fromHsv(hue % 360, 190, 230));
    g.setColorAt(0.5, QColor::fromHsv((hue + 60) % 360, 160, 250));
    g.setColorAt(1, QColor::fromHsv((hue + 200) % 360, 200, 140));
    p.fillRect(image.rect(), g);
    p.setBrush(QColor::fromHsv((hue + 120) % 360, 170, 170));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(180, 420), 120, 120);
    return image;
}

struct Difference {
    int largest = 0;  // the largest difference of one channel
    double share = 0; // the part of the pixels that differ by more than 8
};

// Compares colour (premultiplied, so a transparent pixel is black) and, when
// both have it, alpha.
Difference compare(const QImage &a, const QImage &b)
{
    Difference d;
    if (a.size() != b.size())
        return {255, 1};
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const bool alpha = a.hasAlphaChannel() && b.hasAlphaChannel();
    qint64 off = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            int m = std::max({std::abs(qRed(p[col]) - qRed(q[col])),
                              std::abs(qGreen(p[col]) - qGreen(q[col])),
                              std::abs(qBlue(p[col]) - qBlue(q[col]))});
            if (alpha)
                m = std::max(m, std::abs(qAlpha(p[col]) - qAlpha(q[col])));
            d.largest = std::max(d.largest, m);
            off += m > 8;
        }
    }
    d.share = double(off) / (double(x.width()) * x.height());
    return d;
}

QString outDir;
QString refDir;

void save(QQuickWindow *window, const QString &name)
{
    // Let the last changes (progress glide, sweep) reach the screen, still.
    QTest::qWait(1500);
    const QImage own = window->grabWindow();
    const QImage screen = window->screen()->grabWindow(window->winId()).toImage();
    own.save(outDir + QLatin1Char('/') + name + QStringLiteral(".png"));
    screen.save(outDir + QLatin1Char('/') + name + QStringLiteral("-screen.png"));
    const Difference onScreen = compare(own, screen);
    std::printf("%-16s screen vs frame: largest %3d, %5.2f %% of pixels off by more than 8",
                qPrintable(name), onScreen.largest, 100 * onScreen.share);
    if (!refDir.isEmpty()) {
        const QImage ref(refDir + QLatin1Char('/') + name + QStringLiteral(".png"));
        const Difference toRef = compare(own, ref);
        std::printf("   vs %s: largest %3d, %5.2f %%", qPrintable(QDir(refDir).dirName()),
                    toRef.largest, 100 * toRef.share);
    }
    std::printf("\n");
    std::fflush(stdout);
}

// Glass on or off, the backdrop still at its t = 0 pose.
void setLook(SettingsStore &settings, bool glass)
{
    AppSettings s = settings.settings();
    s.setLiquidGlass(glass);
    s.widgets.backgroundSpeed = 0;
    settings.setSettings(s);
}

// A song playing for a few seconds, then paused where it is: what moved
// (sweep, progress, the lyrics column) was redrawn in parts.
void playThenPause(LyricsSceneModel &model)
{
    const auto song = [](double elapsed, double rate) {
        return ViewFixture::song(QStringLiteral("Some Artist"), QStringLiteral("Lyrics"), elapsed,
                                 200, rate, cover(20));
    };
    model.update(song(12.5, 1));
    model.tick();
    QTest::qWait(3000);
    model.update(song(15.5, 0));
    model.tick();
}

} // namespace

int main(int argc, char **argv)
{
    RenderDefaults::apply();
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: shot_widgets OUTDIR [REFDIR]\n");
        return 2;
    }
    outDir = QString::fromLocal8Bit(argv[1]);
    refDir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(outDir);

    for (const bool glass : {false, true}) {
        const QString look = glass ? QStringLiteral("glass") : QStringLiteral("plain");
        {
            ViewFixture f;
            LyricLines lines;
            const QStringList texts{
                "Down the long road where the river bends", "I hear the echo of your name",
                "And every light along the water",          "Is burning softly all the same",
                "Hold on, hold on to the morning",          "We were never meant to stay",
                "Carry me home over the mountains",         "Till the night gives way to day"};
            for (int i = 0; i < texts.size(); ++i)
                lines.append({5.0 + 4 * i, texts[i]});
            f.answers.insert(QStringLiteral("Some Artist::Lyrics"), LyricsResult::synced(lines));
            setLook(f.settings, glass);
            if (!f.show(350, 843))
                return 1;
            if (look == QLatin1String("plain"))
                std::printf("renderer: %s\n", f.view->rendererInterface()->graphicsApi() ==
                                                      QSGRendererInterface::Software
                                                  ? "software"
                                                  : "OpenGL");
            f.model.startTicking();
            playThenPause(f.model);
            save(f.view.get(), QStringLiteral("lyrics-") + look);
        }
        {
            WidgetFixture f;
            f.makeHistory({{"Band A", "First"},
                           {"Band B", "Second"},
                           {"Band C", "Third"},
                           {"Band D", "Fourth"},
                           {"Band E", "Fifth"},
                           {"Band F", "Sixth"}});
            setLook(f.settings, glass);
            if (!f.show(QStringLiteral("RecentlyPlayedView.qml"), "history", f.history.get(), 350,
                        413))
                return 1;
            for (int i = 0; i < 6; ++i)
                if (i != 2) // one still without its cover
                    f.deliverCover(QStringLiteral("Band %1::%2")
                                       .arg(QChar(u'A' + i))
                                       .arg(QStringList{"First", "Second", "Third", "Fourth",
                                                        "Fifth", "Sixth"}[i]),
                                   cover(40 * i + 100));
            playThenPause(f.model);
            save(f.view.get(), QStringLiteral("history-") + look);
        }
        {
            WidgetFixture f;
            f.proc.stat(100, 900);
            f.proc.meminfo(16 * 1024 * 1024, 9 * 1024 * 1024);
            f.proc.netDev(1'000'000, 2'000'000);
            f.makeSystem();
            f.system->sample();
            quint64 busy = 100, idle = 900, received = 1'000'000;
            for (int i = 1; i <= 61; ++i) {
                busy += 300 + (i * 37) % 300;
                idle += 700 - (i * 37) % 300;
                received += quint64((i * 7919) % 900) * 1000;
                f.proc.stat(busy, idle);
                f.proc.netDev(received, 2'000'000 + quint64(i) * 512);
                f.monotonic += 1;
                f.system->sample();
            }
            setLook(f.settings, glass);
            if (!f.show(QStringLiteral("SystemMonitorView.qml"), "system", f.system.get(), 350,
                        413))
                return 1;
            playThenPause(f.model);
            save(f.view.get(), QStringLiteral("system-") + look);
        }
    }
    return 0;
}
