// The lock scene full screen at 1920x1080 (run under an X server, e.g.
// through run_bench_lockscene.sh): a song playing with synced lyrics and a
// cover, the default lock-screen look. For each scene named on the command
// line: processor time of this process as % of one core, the frames drawn
// a second, the X server's processor time beside it (XSERVER_PID names the
// server), and the PSS at the end.
// Run: bench_lockscene [seconds=60] [scene...]   (default scenes: classic vinyl)
// To see what costs what: BENCH_SPEED=0 holds the backdrop still,
// BENCH_NOSING=1 turns sing-along off, BENCH_NOCOVER=1 plays without a cover
// (the plain gradient instead of the drifting backdrop).
#include "../procstat.h"
#include "viewfixture.h"

#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Velloran_ModelsPlugin)
Q_IMPORT_QML_PLUGIN(Velloran_ViewsPlugin)

namespace
{

LyricLines lines()
{
    LyricLines out;
    for (int i = 0; i < 200; ++i)
        out.append({2.0 + i * 3.5,
                    QStringLiteral("Line %1: we keep on singing through the night").arg(i)});
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    QStringList scenes;
    for (int i = 2; i < argc; ++i)
        scenes << QString::fromLocal8Bit(argv[i]);
    if (scenes.isEmpty())
        scenes = {QStringLiteral("classic"), QStringLiteral("vinyl")};
    const QString xserver = qEnvironmentVariable("XSERVER_PID");
    const QString self = QString::number(QCoreApplication::applicationPid());

    ViewFixture f;
    f.answers.insert(QStringLiteral("Bench::Song"), LyricsResult::synced(lines()));
    auto view = std::make_unique<QQuickView>();
    view->setFlags(Qt::FramelessWindowHint | Qt::Window);
    view->setColor(Qt::black);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&f.model)},
                                {QStringLiteral("settings"), QVariant::fromValue(&f.settings)}});
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Velloran/Views/LyricsSceneView.qml")));
    if (!view->rootObject()) {
        std::fprintf(stderr, "the scene did not load\n");
        return 1;
    }
    view->setGeometry(0, 0, 1920, 1080);
    view->showFullScreen();
    if (!QTest::qWaitForWindowExposed(view.get(), 10000)) {
        std::fprintf(stderr, "the scene did not show\n");
        return 1;
    }
    f.model.startTicking();
    f.play(ViewFixture::song(QStringLiteral("Bench"), QStringLiteral("Song"), 30, 800, 1, gradientCover()));

    std::printf("lock scene %dx%d, synced lyrics playing, default look, %d s each\n", view->width(),
                view->height(), seconds);
    for (const QString &scene : scenes) {
        f.setLook([&](AppSettings &s) {
            s.setLockSceneName(scene);
            if (qEnvironmentVariableIsSet("BENCH_SPEED"))
                s.lockScreen.backgroundSpeed = qEnvironmentVariable("BENCH_SPEED").toDouble();
            if (qEnvironmentVariableIsSet("BENCH_NOSING"))
                s.lockScreen.setSingAlong(false);
        });
        QTest::qWait(4000); // warm-up: the scene, heights, textures
        int frames = 0;
        const auto counter = QObject::connect(view.get(), &QQuickWindow::frameSwapped, view.get(),
                                              [&frames] { ++frames; });
        const double cpu0 = cpuSeconds(self);
        const double x0 = xserver.isEmpty() ? -1 : cpuSeconds(xserver);
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(seconds * 1000);
        const double elapsed = wall.nsecsElapsed() / 1e9;
        const double cpu = 100 * (cpuSeconds(self) - cpu0) / elapsed;
        const double x = x0 < 0 ? -1 : 100 * (cpuSeconds(xserver) - x0) / elapsed;
        QObject::disconnect(counter);
        std::printf("  %-9s  CPU %6.2f %% of one core   PSS %6.1f MB   %5.1f frames/s",
                    qPrintable(scene), cpu, pssMB(), frames / elapsed);
        if (x >= 0)
            std::printf("   X server %5.2f %%", x);
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
