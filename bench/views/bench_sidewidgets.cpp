// The recently-played or the system widget added to a running widget
// program (run under an X server, e.g. through run_bench_sidewidgets.sh):
// first the lyrics widget alone (350x843) is measured, then the chosen
// widget is shown beside it at 350x413 and everything is measured again.
// Prints the processor time (% of one core) and PSS the widget adds, with
// the default settings, either with a song playing (its cover drifting on
// every card) or with nothing playing.
// Run: bench_sidewidgets history|system [seconds=60] [playing=1] [glass=1]
#include "../procstat.h"
#include "recentlyplayed.h"
#include "systemmonitor.h"
#include "viewfixture.h"

#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Velloran_ModelsPlugin)
Q_IMPORT_QML_PLUGIN(Velloran_ViewsPlugin)

namespace
{

QImage cover(int hue)
{
    QImage image(600, 600, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 600, 600);
    g.setColorAt(0, QColor::fromHsv(hue % 360, 180, 220));
    g.setColorAt(1, QColor::fromHsv((hue + 140) % 360, 200, 120));
    p.fillRect(image.rect(), g);
    return image;
}

// Processor time over `seconds` as % of one core.
double cpuOver(int seconds)
{
    const double cpu0 = cpuSeconds(QStringLiteral("self"));
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(seconds * 1000);
    return 100 * (cpuSeconds(QStringLiteral("self")) - cpu0) / (wall.nsecsElapsed() / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString which = argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("system");
    const int seconds = argc > 2 ? std::max(5, std::atoi(argv[2])) : 60;
    const bool playing = argc > 3 ? std::atoi(argv[3]) != 0 : true;
    const bool glass = argc > 4 ? std::atoi(argv[4]) != 0 : true;
    if (which != QLatin1String("history") && which != QLatin1String("system")) {
        std::fprintf(stderr,
                     "usage: bench_sidewidgets history|system [seconds] [playing] [glass]\n");
        return 2;
    }

    ViewFixture f;
    if (!f.show(350, 843)) {
        std::fprintf(stderr, "the lyrics widget did not show\n");
        return 1;
    }
    f.setLook([glass](AppSettings &s) { s.setLiquidGlass(glass); });
    f.model.startTicking();
    if (playing)
        f.play(ViewFixture::song(QStringLiteral("Bench"), QStringLiteral("Now"), 30, 700, 1,
                                 cover(20)));

    // A full history whose covers have all arrived; the real sampler.
    QTemporaryDir dir;
    QByteArray json = "[";
    for (int i = 0; i < 30; ++i)
        json +=
            QByteArray(i ? "," : "") + "{\"title\":\"Song " + QByteArray::number(i) +
            "\",\"artist\":\"Artist\",\"playedAt\":" + QByteArray::number(800'000'000 - i * 400) +
            "}";
    QFile file(dir.filePath(QStringLiteral("recently_played.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(json + "]") <= 0)
        return 1;
    file.close();
    RecentlyPlayed history(file.fileName(), [](const QString &, const QString &title,
                                               RecentlyPlayed::ArtworkCompletion done) {
        done(cover(title.mid(5).toInt() * 37));
    });
    SystemMonitor system;
    system.start();
    QQmlEngine::setObjectOwnership(&history, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(&system, QQmlEngine::CppOwnership);

    QTest::qWait(3000);
    const double baseCpu = cpuOver(seconds);
    const double basePss = pssMB();

    QQuickView view;
    QSurfaceFormat format = view.format();
    format.setAlphaBufferSize(8);
    view.setFormat(format);
    view.setColor(Qt::transparent);
    view.setFlags(Qt::FramelessWindowHint | Qt::Window);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    const bool isHistory = which == QLatin1String("history");
    view.setInitialProperties(
        {{QStringLiteral("model"), QVariant::fromValue(&f.model)},
         {QStringLiteral("settings"), QVariant::fromValue(&f.settings)},
         {isHistory ? QStringLiteral("history") : QStringLiteral("system"),
          isHistory ? QVariant::fromValue(&history) : QVariant::fromValue(&system)}});
    view.setSource(QUrl(isHistory
                            ? QStringLiteral("qrc:/qt/qml/Velloran/Views/RecentlyPlayedView.qml")
                            : QStringLiteral("qrc:/qt/qml/Velloran/Views/SystemMonitorView.qml")));
    view.setGeometry(420, 40, 350, 413);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view, 10000)) {
        std::fprintf(stderr, "the widget did not show\n");
        return 1;
    }
    QTest::qWait(3000);
    int frames = 0;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&frames] { ++frames; });
    const double cpu = cpuOver(seconds);
    const double pss = pssMB();

    std::printf("%s widget 350x413, default settings, %s, %d s each\n",
                isHistory ? "recently-played" : "system",
                playing ? "a song playing" : "nothing playing", seconds);
    std::printf("  lyrics widget alone      CPU %6.2f %% of one core   PSS %6.1f MB\n", baseCpu,
                basePss);
    std::printf("  with this widget beside  CPU %6.2f %% of one core   PSS %6.1f MB\n", cpu, pss);
    std::printf("  added by this widget     CPU %6.2f %% of one core   PSS %6.1f MB\n",
                cpu - baseCpu, pss - basePss);
    std::printf("  frames drawn by this widget: %.1f a second\n", frames / double(seconds));
    return 0;
}
