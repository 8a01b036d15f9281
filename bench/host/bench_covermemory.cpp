// The widget program's memory over a day of songs with covers of their own:
// a player on a private bus plays 300 songs one after another, each with a
// distinct 640 x 640 cover file, and the resident size of cantorel is printed
// after 30, 100 and 300 songs. A song counts as played once cantorel has
// recorded it and written its cover file.
//
// With --huge, six songs in 3 s each have the same progressive JPEG cover of
// 16384 x 16384 (about 1.5 MB of file): cantorel's peak resident size is
// printed before and after.
//
// Run: build/bench/bench_covermemory [songs=300 | --huge] [path of another cantorel]
#include "../procstat.h"
#include "cantorelsandbox.h"
#include "fakeplayerprocess.h"
#include "localhttpserver.h"
#include "privatebus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace
{

// Decoded at four bytes a pixel, one such cover takes 640 x 640 x 4 bytes, about 1.6 MB.
constexpr int kSide = 640;

// Has to give the same name as cantorel does, or main() waits for a file that never comes. Base64
// can contain a slash, which would split the path, so it becomes an underscore. The cut at 200
// characters keeps the name within the usual limit of 255; "Bench Band::Song 0" is 18 bytes and
// gives 24 characters.
QString coverName(const QString &key)
{
    QString name = QString::fromLatin1(key.toUtf8().toBase64());
    name.replace('/', '_');
    name.truncate(200);
    return name + ".jpg";
}

// A cover with enough detail that it does not compress to nothing.
QImage makeCover(int seed)
{
    QImage image(kSide, kSide, QImage::Format_RGB32);
    // Unsigned arithmetic wraps by definition, so a seed gives the same picture on each run, and
    // different seeds give different ones.
    quint32 noise = quint32(seed) * 2654435761u + 1;
    for (int y = 0; y < kSide; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < kSide; ++x) {
            noise = noise * 1664525u + 1013904223u;
            // The masks wrap the sums into 0 to 255: x = 600 with seed 10 gives 970, stored as
            // 202. The noise uses its top eight bits, as the low bits of such a generator repeat
            // quickly.
            line[x] = qRgb((x + seed * 37) & 255, (y * 3 + seed) & 255, (noise >> 24) & 255);
        }
    }
    return image;
}

// Titles in file order. A file that is absent or does not parse gives an empty list, and value(0)
// on that is an empty string, so callers can poll while cantorel is still writing.
QStringList historyTitles(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList titles;
    for (const QJsonValue &entry : QJsonDocument::fromJson(f.readAll()).array())
        titles << entry.toObject().value("title").toString();
    return titles;
}

// A grey progressive JPEG of side x side with a little detail.
bool writeHugeProgressiveJpeg(const QString &path, int side)
{
    // One byte a pixel, which is still 256 MB at a side of 16384.
    QImage image(side, side, QImage::Format_Grayscale8);
    for (int y = 0; y < side; ++y) {
        uchar *line = image.scanLine(y);
        // Squares of 64 pixels alternate between flat 200 and a slow gradient. At a side of 16384
        // the gradient ends at (16383 + 16383) >> 7 = 255, the most a byte holds; a larger side
        // would wrap.
        for (int x = 0; x < side; ++x)
            line[x] = uchar(((x >> 6) ^ (y >> 6)) & 1 ? 200 : (x + y) >> 7);
    }
    QImageWriter writer(path, "jpeg");
    writer.setQuality(60);
    // Progressive scans each refine the whole picture, so a decoder has to keep data for all of it
    // and cannot work row by row.
    writer.setProgressiveScanWrite(true);
    return writer.write(image);
}

// Measures three times: after a warm-up song with a small cover, after one huge cover, and after
// six more in quick succession. The small cover comes first so that the cost of handling a cover
// at all is already in the first figures.
int hugeCovers(const QString &program)
{
    PrivateBus bus;
    LocalHttpServer lrclib;
    lrclib.setDefaultResponse(LocalHttpServer::json(200, "[]"));
    QTemporaryDir media;
    const QString huge = media.filePath("huge.jpg");
    const QString small = media.filePath("small.jpg");
    if (!writeHugeProgressiveJpeg(huge, 16384) || !makeCover(0).save(small, "JPG", 90))
        return 1;
    FakePlayerProcess player({"--name", "spotify", "--title", "Warm-up", "--artist", "Bench Band",
                              "--length", "200000000", "--art-file", small});
    if (!player.isReady())
        return 1;
    CantorelSandbox cantorel;
    if (!cantorel.start(lrclib.baseUrl(), program))
        return 1;
    const QString history = cantorel.dataDir() + "/Velloran/recently_played.json";
    const QString cantorelId = QString::number(cantorel.processId());
    QDeadlineTimer ready(20000);
    while (historyTitles(history).value(0) != "Warm-up" && !ready.hasExpired())
        QTest::qWait(50);
    QTest::qWait(2000);
    std::printf("cantorel, progressive JPEG cover 16384x16384 (%.1f MB of file)\n  %s\n",
                QFileInfo(huge).size() / 1048576.0, qPrintable(program));
    // The peak never falls, so its growth from row to row shows what the covers needed for a
    // moment, while the plain RSS shows what was kept.
    std::printf("  before:              RSS %.1f MB, peak RSS %.1f MB\n", rssMB(cantorelId),
                peakRssMB(cantorelId));
    // Only the title changes and the file stays the same, so each call is a new song with the same
    // cover. The JSON is compact to keep the command on one line.
    const auto play = [&](const QString &title) {
        const QJsonObject meta{{"title", title},
                               {"artist", QJsonArray{"Bench Band"}},
                               {"length", qint64(200000000)},
                               {"art-file", huge}};
        return player.command(
            "meta " + QString::fromUtf8(QJsonDocument(meta).toJson(QJsonDocument::Compact)));
    };
    if (!play("Huge 0"))
        return 1;
    QTest::qWait(8000);
    std::printf("  one song, 8 s later: RSS %.1f MB, peak RSS %.1f MB\n", rssMB(cantorelId),
                peakRssMB(cantorelId));
    // Starts at 1 because "Huge 0" has been played. The pause of 500 ms does not wait for a cover
    // to be finished, so their decoding may overlap.
    for (int i = 1; i <= 6; ++i) {
        if (!play(QString("Huge %1").arg(i)))
            return 1;
        QTest::qWait(500);
    }
    QTest::qWait(8000);
    // An ended cantorel is a result here, noted on the row, and not a failure of the run.
    std::printf("  six more in 3 s:     RSS %.1f MB, peak RSS %.1f MB%s\n", rssMB(cantorelId),
                peakRssMB(cantorelId), cantorel.isRunning() ? "" : " (cantorel ended)");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The first argument is either the flag or the song count, so the path of another cantorel is
    // second in both modes.
    const bool huge = argc > 1 && QByteArray(argv[1]) == "--huge";
    const int songs = argc > 1 && !huge ? std::max(1, std::atoi(argv[1])) : 300;
    const QString program = argc > 2 ? QString::fromLocal8Bit(argv[2]) : CantorelSandbox::program();
    if (!QFile::exists(program)) {
        std::fprintf(stderr, "build cantorel first\n");
        return 1;
    }
    if (huge)
        return hugeCovers(program);
    PrivateBus bus;
    LocalHttpServer lrclib;
    lrclib.setDefaultResponse(LocalHttpServer::json(200, "[]"));
    QTemporaryDir media;

    const auto coverFile = [&](int i) { return media.filePath(QString("cover%1.jpg").arg(i)); };
    // Song 0 is already playing when cantorel starts, so its cover is written here and the loop
    // below sends no command for it.
    if (!makeCover(0).save(coverFile(0), "JPG", 90))
        return 1;
    FakePlayerProcess player({"--name", "spotify", "--title", "Song 0", "--artist", "Bench Band",
                              "--length", "200000000", "--art-file", coverFile(0)});
    if (!player.isReady()) {
        std::fprintf(stderr, "the player did not start\n");
        return 1;
    }
    CantorelSandbox cantorel;
    if (!cantorel.start(lrclib.baseUrl(), program))
        return 1;
    const QString history = cantorel.dataDir() + "/Velloran/recently_played.json";
    const QString artwork = cantorel.dataDir() + "/Velloran/Artwork/";
    const QString cantorelId = QString::number(cantorel.processId());

    std::printf("cantorel, %d songs one after another, each with its own %dx%d cover file\n  %s\n",
                songs, kSide, kSide, qPrintable(program));
    std::printf("  %6s %10s %13s %8s\n", "songs", "RSS MB", "peak RSS MB", "s");
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < songs; ++i) {
        const QString title = QString("Song %1").arg(i);
        if (i > 0) {
            // The file has to be on disk before the player announces it, as cantorel may read it
            // at once.
            if (!makeCover(i).save(coverFile(i), "JPG", 90))
                return 1;
            const QJsonObject meta{{"title", title},
                                   {"artist", QJsonArray{"Bench Band"}},
                                   {"length", qint64(200000000)},
                                   {"art-file", coverFile(i)}};
            if (!player.command("meta " + QString::fromUtf8(QJsonDocument(meta).toJson(
                                              QJsonDocument::Compact)))) {
                std::fprintf(stderr, "the player stopped\n");
                return 1;
            }
        }
        const QString stored = artwork + coverName("Bench Band::" + title);
        QDeadlineTimer deadline(20000);
        // Both signs are needed, the cover file and the title at the head of the history. Waiting
        // for them keeps the songs strictly one at a time, so none is skipped by a faster change.
        while (!(QFile::exists(stored) && historyTitles(history).value(0) == title)) {
            if (deadline.hasExpired() || !cantorel.isRunning()) {
                std::fprintf(stderr, "song %d was not recorded with its cover\n", i);
                return 1;
            }
            QTest::qWait(20);
        }
        // Safe only after the wait above, once the cover is stored; it keeps the media folder at
        // one cover instead of hundreds.
        QFile::remove(coverFile(i));
        const int played = i + 1;
        // 300 songs print rows at 30, 50, 100, 150, 200, 250 and 300; a run of 10 prints only its
        // last.
        if (played == 30 || played == 100 || played == songs || played % 50 == 0) {
            QTest::qWait(500); // the writes and decodes of the last song settle
            std::printf("  %6d %10.1f %13.1f %8.0f\n", played, rssMB(cantorelId),
                        peakRssMB(cantorelId), clock.elapsed() / 1000.0);
            // Output to a pipe or file is buffered in blocks, so without this the rows would show
            // up only at the end of a long run.
            std::fflush(stdout);
        }
    }
    return 0;
}
