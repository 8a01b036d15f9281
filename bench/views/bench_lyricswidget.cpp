// The lyrics widget on screen (run under an X server, e.g. through
// run_bench_lyricswidget.sh): a song playing with synced lyrics and the
// default settings at 350x843.
//   1. Processor time of this process as % of one core and its PSS over a
//      measured stretch, and the X server's processor time beside it
//      (XSERVER_PID names the server).
//   2. Song changes: milliseconds from the model's update to the first frame
//      swapped after it (the frame that shows the new title), and a check
//      that no frame shows the new title over the old song's lines.
// Run: bench_lyricswidget [seconds=60] [changes=40] [look=default]
// where look is one of: default; still (backdrop speed 0); nosweep (sing-
// along off); noglass (glass off); bare (speed 0 and sing-along off).
#include "../procstat.h"
#include "renderdefaults.h"
#include "viewfixture.h"

#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Velloran_ModelsPlugin)
Q_IMPORT_QML_PLUGIN(Velloran_ViewsPlugin)

namespace
{

// Each song's lines name the song, so a frame can tell whose lines it shows.
LyricLines lines(int song)
{
    LyricLines out;
    for (int i = 0; i < 200; ++i)
        out.append(
            {2.0 + i * 3.5, QStringLiteral("Song %1 line %2: we keep on singing through the night")
                                .arg(song)
                                .arg(i)});
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    RenderDefaults::apply();
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    const int changes = argc > 2 ? std::max(5, std::atoi(argv[2])) : 40;
    const QString xserver = qEnvironmentVariable("XSERVER_PID");

    const QString look = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("default");

    ViewFixture f;
    f.setLook([&look](AppSettings &s) {
        if (look == QLatin1String("still") || look == QLatin1String("bare"))
            s.widgets.backgroundSpeed = 0;
        if (look == QLatin1String("nosweep") || look == QLatin1String("bare"))
            s.widgets.setSingAlong(false);
        if (look == QLatin1String("noglass"))
            s.setLiquidGlass(false);
    });
    for (int i = 0; i < changes + 1; ++i)
        f.answers.insert(QStringLiteral("Bench::Song %1").arg(i), LyricsResult::synced(lines(i)));
    if (!f.show(350, 843)) {
        std::fprintf(stderr, "the widget did not show\n");
        return 1;
    }
    f.model.startTicking();
    const QImage art = gradientCover();
    f.play(ViewFixture::song(QStringLiteral("Bench"), QStringLiteral("Song 0"), 30, 700, 1, art));
    QTest::qWait(5000); // warm-up: heights, textures, first glides

    const QString self = QString::number(QCoreApplication::applicationPid());
    const double cpu0 = cpuSeconds(self);
    const double x0 = xserver.isEmpty() ? -1 : cpuSeconds(xserver);
    int frames = 0;
    const auto counter = QObject::connect(f.view.get(), &QQuickWindow::frameSwapped,
                                          f.view.get(), [&frames] { ++frames; });
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(seconds * 1000);
    QObject::disconnect(counter);
    const double elapsed = wall.nsecsElapsed() / 1e9;
    const double cpu = 100 * (cpuSeconds(self) - cpu0) / elapsed;
    const double x = x0 < 0 ? -1 : 100 * (cpuSeconds(xserver) - x0) / elapsed;
    std::printf("lyrics widget 350x843, synced lyrics playing, %s settings, %.0f s\n",
                qPrintable(look), elapsed);
    std::printf("  widget process CPU   %6.2f %% of one core\n", cpu);
    std::printf("  widget process PSS   %6.1f MB\n", pssMB());
    std::printf("  frames drawn         %6.1f per second\n", frames / elapsed);
    if (x >= 0)
        std::printf("  X server CPU         %6.2f %% of one core\n", x);

    // Song changes.
    QList<double> latencies;
    int mixedFrames = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 changedAt = -1;
    QString expected;
    QObject::connect(f.view.get(), &QQuickWindow::afterAnimating, f.view.get(), [&] {
        // The state the coming frame is drawn from: a line of another song
        // than the title's would be a mixed frame.
        if (expected.isEmpty())
            return;
        for (const QString &text : f.shownLyrics())
            if (text != QStringLiteral("\u266A") && !text.startsWith(expected + QLatin1Char(' '))) {
                ++mixedFrames;
                break;
            }
    });
    QObject::connect(f.view.get(), &QQuickWindow::frameSwapped, f.view.get(), [&] {
        if (changedAt < 0)
            return;
        latencies.append((clock.nsecsElapsed() - changedAt) / 1e6);
        changedAt = -1;
    });
    for (int i = 1; i <= changes; ++i) {
        const QString title = QStringLiteral("Song %1").arg(i);
        expected = title;
        changedAt = clock.nsecsElapsed();
        f.model.update(ViewFixture::song(QStringLiteral("Bench"), title, 10, 700, 1, art));
        QTest::qWait(1500);
    }
    std::sort(latencies.begin(), latencies.end());
    if (latencies.isEmpty()) {
        std::fprintf(stderr, "no frame after a song change\n");
        return 1;
    }
    const auto at = [&](double q) {
        return latencies[std::min<qsizetype>(latencies.size() - 1,
                                             qsizetype(q * (latencies.size() - 1) + 0.5))];
    };
    std::printf("song change to first frame, %lld changes: median %.1f ms, p95 %.1f ms, "
                "max %.1f ms; frames with the new title over old lyrics: %d\n",
                static_cast<long long>(latencies.size()), at(0.5), at(0.95), latencies.last(),
                mixedFrames);
    return 0;
}
