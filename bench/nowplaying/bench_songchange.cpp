// A song change in a player to the record reaching onChange: the real
// cantorel-nowplaying against a fake Spotify player on a private bus.
// Times from the player's PropertiesChanged being sent to the monitor's
// report of the new title; median and 95th percentile over 20 changes.
// Run: build/bench/bench_songchange [changes=20]
#include "artworkservice.h"
#include "fakeplayerprocess.h"
#include "privatebus.h"
#include "scriptnowplayingmonitor.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    PrivateBus bus;
    QGuiApplication app(argc, argv);
    const int changes = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    if (!bus.isValid()) {
        std::fprintf(stderr, "no private bus\n");
        return 1;
    }
    QTemporaryDir dir;
    FakePlayerProcess player({"--name", "spotify", "--title", "Song 0", "--artist", "Band"});
    if (!player.isReady()) {
        std::fprintf(stderr, "fake player did not start\n");
        return 1;
    }
    ArtworkService artwork(dir.filePath("Artwork"), VELLORAN_BIN_DIR "/Coverpipe.so");
    ScriptNowPlayingMonitor monitor(VELLORAN_BIN_DIR "/cantorel-nowplaying", &artwork);
    QString lastTitle;
    monitor.onChange = [&](const std::optional<NowPlayingInfo> &info) {
        lastTitle = info ? info->title : QString();
    };
    monitor.start();
    QElapsedTimer wait;
    wait.start();
    while (lastTitle != QLatin1String("Song 0") && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);

    std::vector<double> ms;
    for (int i = 1; i <= changes; ++i) {
        // Changes land at varied points of the helper's one-second cycle.
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 230 + 37 * (i % 7))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        const QString title = QStringLiteral("Song %1").arg(i);
        QElapsedTimer clock;
        clock.start();
        // Returns once the player has sent its PropertiesChanged.
        if (!player.command("set title " + title))
            return 1;
        while (lastTitle != title && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * ms.size()))]; };
    std::printf("song change to onChange over %d changes: median %.1f ms, p95 %.1f ms, "
                "min %.1f ms, max %.1f ms\n",
                changes, at(0.5), at(0.95), ms.front(), ms.back());
    return 0;
}
