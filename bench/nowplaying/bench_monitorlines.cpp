// Line handling of the now-playing monitor: short lines per second, and a
// 2 MB cover line (fed in 64 KiB pipe-sized chunks) from its first byte to the
// report, with the time the main thread spent on it.
// Run: build/bench/bench_monitorlines
#include "artworkservice.h"
#include "scriptnowplayingmonitor.h"
#include "testimages.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    ArtworkService artwork(dir.filePath("Artwork"), dir.filePath("Coverpipe.so"),
                           dir.filePath("no-perl"));
    ScriptNowPlayingMonitor monitor(dir.filePath("no-helper"), &artwork);
    int reports = 0;
    monitor.onChange = [&](const std::optional<NowPlayingInfo> &) { ++reports; };

    // Short lines, as the helper prints them every second. The cover of the
    // song is stored first, so no cover run is asked for.
    artwork.store(QImage(4, 4, QImage::Format_RGB32), "Band", "Song");
    const QByteArray shortLine =
        R"({"app":"com.spotify.client","title":"Song","artist":"Band","album":"Record",)"
        R"("duration":215.3,"elapsed":12.5,"rate":1,"ts":1718000000.123,"art":""})"
        "\n";
    const int count = 200000;
    QByteArray many;
    for (int i = 0; i < 1000; ++i)
        many += shortLine;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count / 1000; ++i)
        monitor.feed(many);
    const double shortSeconds = clock.nsecsElapsed() / 1e9;
    std::printf("short lines (%lld bytes): %.0f lines/s, %.2f us per line\n",
                qlonglong(shortLine.size()), count / shortSeconds, shortSeconds / count * 1e6);

    // A 2 MB cover line; each run uses a new song so the cover is decoded
    // and stored every time.
    const QByteArray art = noisyPngBase64(2 * 1024 * 1024);
    std::vector<double> total, mainThread, longestFeed;
    for (int run = 0; run < 10; ++run) {
        const QByteArray line = R"({"app":"com.spotify.client","title":"Big )" +
                                QByteArray::number(run) + R"(","artist":"Band","art":")" + art +
                                "\"}\n";
        reports = 0;
        QElapsedTimer all;
        all.start();
        qint64 inFeed = 0, longest = 0;
        for (qsizetype at = 0; at < line.size(); at += 65536) {
            QElapsedTimer one;
            one.start();
            monitor.feed(line.mid(at, 65536));
            inFeed += one.nsecsElapsed();
            longest = std::max(longest, one.nsecsElapsed());
            QCoreApplication::processEvents();
        }
        while (reports == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        total.push_back(all.nsecsElapsed() / 1e6);
        mainThread.push_back(inFeed / 1e6);
        longestFeed.push_back(longest / 1e6);
    }
    const double mb = (art.size() + 80) / 1e6;
    std::printf("cover line (%.2f MB): first byte to report %.1f ms (%.0f MB/s), "
                "main thread busy %.2f ms in all, longest single chunk %.2f ms (medians of 10)\n",
                mb, median(total), mb / (median(total) / 1e3), median(mainThread),
                median(longestFeed));
    // Cover files are written on worker threads; let them finish.
    QThreadPool::globalInstance()->waitForDone();
    return 0;
}
