// Start-up of the widget program with a full play history (30 songs) whose
// covers are large files in the artwork folder (2000-3000 px, JPEG and PNG):
// how long until it settles, the processor time that took, and its memory
// (proportional set size once settled, peak resident size).
//
// "Ready" is when cantorel has started its now-playing helper, the last step
// of its start-up on the main thread; "settled" is the start of the first
// second in which cantorel (all its threads) used less than 30 ms of
// processor time.
//
// Run: build/bench/bench_cantorel_startup [runs=3] [path of another cantorel]
#include "../procstat.h"
#include "cantorelsandbox.h"
#include "localhttpserver.h"
#include "privatebus.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int kSongs = 30;
constexpr qint64 kQuietWindowMs = 1000;
constexpr double kQuietCpuSeconds = 0.030;
constexpr qint64 kGiveUpMs = 60000;

// The cover file name of a song in the artwork folder (the stored format).
QString coverName(const QString &artist, const QString &title)
{
    QString name = QString::fromLatin1((artist + "::" + title).toUtf8().toBase64());
    name.replace('/', '_');
    name.truncate(200);
    return name + ".jpg";
}

// A cover with enough detail that it does not compress to nothing.
QImage makeCover(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x * 255 / width + seed * 7) & 255, (y * 255 / height) & 255,
                           ((x / 16) ^ (y / 16) ^ seed) & 255);
    }
    return image;
}

// Fills a data folder with the history and the 30 cover files; returns the
// total size of the covers in bytes.
qint64 prepare(const QString &dataDir, const QString &coverStore)
{
    const QString folder = dataDir + "/Velloran";
    QDir().mkpath(folder + "/Artwork");
    QByteArray json = "[";
    for (int i = 0; i < kSongs; ++i) {
        const QString title = QString("Song %1").arg(i);
        const QString artist = QString("Artist %1").arg(i % 7);
        if (i > 0)
            json += ',';
        json += "{\"title\":\"" + title.toUtf8() + "\",\"artist\":\"" + artist.toUtf8() +
                "\",\"playedAt\":" + QByteArray::number(787000000 - i * 300) + "}";
        QFile::copy(coverStore + QString("/%1").arg(i),
                    folder + "/Artwork/" + coverName(artist, title));
    }
    json += "]";
    QFile history(folder + "/recently_played.json");
    if (!history.open(QIODevice::WriteOnly) || history.write(json) != json.size())
        return -1;
    qint64 total = 0;
    for (const QFileInfo &info : QDir(folder + "/Artwork").entryInfoList(QDir::Files))
        total += info.size();
    return total;
}

// Whether a child of `pid` runs the now-playing helper.
bool helperRunning(qint64 pid)
{
    for (const QString &entry : processIds()) {
        const QList<QByteArray> fields = statFields(entry);
        if (fields.size() > 1 && fields[1].toLongLong() == pid &&
            commandName(entry).startsWith("cantorel-nowpla"))
            return true;
    }
    return false;
}

struct Result {
    double readyMs = -1;
    double settleMs = -1;
    double cpuSeconds = 0;
    double pssMB = 0;
    double peakRssMB = 0;
};

Result runOnce(const QString &coverStore, const QUrl &lyrics, const QString &program,
               qint64 *coverBytes)
{
    CantorelSandbox cantorel;
    *coverBytes = prepare(cantorel.dataDir(), coverStore);
    QElapsedTimer clock;
    clock.start();
    if (!cantorel.start(lyrics, program))
        return {};
    const qint64 pid = cantorel.processId();
    // (time ms, cpu s) samples every 10 ms.
    std::vector<std::pair<qint64, double>> samples;
    Result result;
    while (clock.elapsed() < kGiveUpMs && cantorel.isRunning()) {
        samples.emplace_back(clock.elapsed(), cpuSeconds(QString::number(pid)));
        if (result.readyMs < 0 && helperRunning(pid))
            result.readyMs = double(samples.back().first);
        // The first sample at least a window older than the newest.
        const auto &[now, cpuNow] = samples.back();
        auto start = std::find_if(samples.rbegin(), samples.rend(),
                                  [&](const auto &s) { return now - s.first >= kQuietWindowMs; });
        if (result.readyMs >= 0 && start != samples.rend() &&
            cpuNow - start->second < kQuietCpuSeconds) {
            result.settleMs = double(start->first);
            result.cpuSeconds = start->second;
            break;
        }
        QTest::qWait(10);
    }
    result.pssMB = pssMB(QString::number(pid));
    result.peakRssMB = peakRssMB(QString::number(pid));
    if (!cantorel.isRunning())
        result.settleMs = -1;
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const QString program = argc > 2 ? QString::fromLocal8Bit(argv[2]) : CantorelSandbox::program();
    if (!QFile::exists(program)) {
        std::fprintf(stderr, "build cantorel first\n");
        return 1;
    }
    PrivateBus bus; // no player on it: the covers come from the history alone
    LocalHttpServer lrclib;
    lrclib.setDefaultResponse(LocalHttpServer::json(200, "[]"));

    QTemporaryDir covers;
    for (int i = 0; i < kSongs; ++i) {
        const int longSide = 2000 + i * 1000 / (kSongs - 1);
        const int shortSide = i % 3 == 0 ? longSide * 3 / 4 : longSide;
        const QImage image = makeCover(i % 2 ? longSide : shortSide, longSide, i);
        // The artwork folder's names end in .jpg whatever the file holds.
        if (!image.save(covers.filePath(QString::number(i)), i % 2 ? "PNG" : "JPG", 90)) {
            std::fprintf(stderr, "cannot write the covers\n");
            return 1;
        }
    }

    std::vector<Result> results;
    qint64 coverBytes = 0;
    for (int run = 0; run < runs; ++run) {
        const Result r = runOnce(covers.path(), lrclib.baseUrl(), program, &coverBytes);
        if (r.settleMs < 0) {
            std::fprintf(stderr, "cantorel did not settle within %lld s\n", kGiveUpMs / 1000);
            return 1;
        }
        results.push_back(r);
    }
    std::printf("cantorel start-up, %d history songs, covers 2000-3000 px (%.1f MB of "
                "JPEG/PNG files), offscreen, no player\n  %s\n",
                kSongs, coverBytes / 1048576.0, qPrintable(program));
    std::printf("  %-6s %10s %12s %8s %10s %13s\n", "run", "ready ms", "settled ms", "CPU s",
                "PSS MB", "peak RSS MB");
    for (std::size_t i = 0; i < results.size(); ++i) {
        const Result &r = results[i];
        std::printf("  %-6zu %10.0f %12.0f %8.2f %10.1f %13.1f\n", i + 1, r.readyMs, r.settleMs,
                    r.cpuSeconds, r.pssMB, r.peakRssMB);
    }
    auto median = [&](auto field) {
        std::vector<double> v;
        for (const Result &r : results)
            v.push_back(r.*field);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("  %-6s %10.0f %12.0f %8.2f %10.1f %13.1f\n", "median", median(&Result::readyMs),
                median(&Result::settleMs), median(&Result::cpuSeconds), median(&Result::pssMB),
                median(&Result::peakRssMB));
    return 0;
}
