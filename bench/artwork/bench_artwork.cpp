// The artwork service: one cover run (perl loading Coverpipe.so, which asks a
// fake player on a private bus and reads its cover file) from requestCover to
// the stored image; cached() from memory and from a cover file on disk.
// Run: build/bench/bench_artwork [runs=10]
#include "artworkservice.h"
#include "fakeplayerprocess.h"
#include "privatebus.h"

#include <QElapsedTimer>
#include <QFile>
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

QImage photoLike(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, qRgb(x * 255 / side, y * 255 / side, (x ^ y) & 0xff));
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    PrivateBus bus;
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    QTemporaryDir dir;

    // 640 x 640, the size players commonly hand out.
    const QString coverPath = dir.filePath("cover.jpg");
    photoLike(640).save(coverPath, "JPG", 90);
    FakePlayerProcess player(
        {"--name", "spotify", "--title", "Song", "--artist", "Band", "--art-file", coverPath});
    if (!bus.isValid() || !player.isReady()) {
        std::fprintf(stderr, "no private bus or fake player\n");
        return 1;
    }

    std::vector<double> runMs;
    for (int i = 0; i < runs; ++i) {
        ArtworkService service(dir.filePath(QStringLiteral("Run%1").arg(i)),
                               VELLORAN_BIN_DIR "/Coverpipe.so");
        bool done = false, ok = false;
        QObject::connect(&service, &ArtworkService::coverRunFinished,
                         [&](const QString &, bool success) {
                             done = true;
                             ok = success;
                         });
        QElapsedTimer clock;
        clock.start();
        service.requestCover("Band", "Song");
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        runMs.push_back(clock.nsecsElapsed() / 1e6);
        if (!ok) {
            std::fprintf(stderr, "cover run failed\n");
            return 1;
        }
    }
    std::printf("cover run through perl to the stored image (%lld byte JPEG): median %.1f ms, "
                "min %.1f ms, max %.1f ms over %d runs\n",
                qlonglong(QFile(coverPath).size()), median(runMs),
                *std::min_element(runMs.begin(), runMs.end()),
                *std::max_element(runMs.begin(), runMs.end()), runs);

    // cached(): from memory, and from disk (a new service each time, so the
    // file is read and decoded on a worker: the main thread's share, and the
    // time until the cover is there).
    const QString folder = dir.filePath("Cached");
    {
        ArtworkService writer(folder, QString());
        writer.store(photoLike(640), "Band", "Song");
        QThreadPool::globalInstance()->waitForDone();
    }
    ArtworkService service(folder, QString());
    service.cached("Band", "Song");
    while (service.cached("Band", "Song").isNull())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const int lookups = 100000;
    QElapsedTimer clock;
    clock.start();
    qint64 sink = 0;
    for (int i = 0; i < lookups; ++i)
        sink += service.cached("Band", "Song").width();
    const double memoryUs = clock.nsecsElapsed() / 1e3 / lookups;

    std::vector<double> diskUs;
    std::vector<double> diskMainUs;
    for (int i = 0; i < 50; ++i) {
        ArtworkService fresh(folder, QString());
        QElapsedTimer one;
        one.start();
        bool arrived = false;
        fresh.fetch("Band", "Song", [&](const QImage &image) {
            sink += image.width();
            arrived = true;
        });
        diskMainUs.push_back(one.nsecsElapsed() / 1e3);
        while (!arrived)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        diskUs.push_back(one.nsecsElapsed() / 1e3);
    }
    std::vector<double> missUs;
    for (int i = 0; i < 1000; ++i) {
        QElapsedTimer one;
        one.start();
        sink += service.cached("Nobody", QString::number(i)).width();
        missUs.push_back(one.nsecsElapsed() / 1e3);
    }
    std::printf("cached(): from memory %.2f us, from disk (640 x 640 JPEG of %lld bytes) "
                "median %.0f us until there (%.0f us of it on the main thread), miss (no "
                "file) median %.1f us\n",
                memoryUs,
                qlonglong(QFile(service.file(songKey<QString>("Band", "Song"))).size()),
                median(diskUs), median(diskMainUs), median(missUs));

    // store(): the main thread's share, then the JPEG write on a worker.
    std::vector<double> storeUs, writeMs;
    const QImage cover = photoLike(640);
    for (int i = 0; i < 20; ++i) {
        const QImage copy = cover.copy(); // a new image each time, as decoded covers are
        QElapsedTimer one;
        one.start();
        service.store(copy, "Band", QString::number(i));
        storeUs.push_back(one.nsecsElapsed() / 1e3);
        QThreadPool::globalInstance()->waitForDone();
        writeMs.push_back(one.nsecsElapsed() / 1e6);
    }
    std::printf("store() of a 640 x 640 cover: main thread median %.0f us; written to disk "
                "(JPEG quality 85, atomic) after median %.1f ms\n",
                median(storeUs), median(writeMs));
    return sink == 42 ? 1 : 0;
}
