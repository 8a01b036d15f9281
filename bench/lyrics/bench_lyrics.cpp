// Lyrics service figures: text rules over a large LRC corpus, the result
// choice over a typical search answer, lookups answered by the caches, and
// what one costly answer (many stamps in front of one long line) costs.
// Run: build/bench/bench_lyrics [--costly-only]

#include "../procstat.h"
#include "lyricsservice.h"
#include "lyricstext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <QJsonDocument>

#include <cstdio>
#include <cstring>
#include <new>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

QString stamp(double t)
{
    const int whole = int(t);
    return QStringLiteral("[%1:%2.%3]")
        .arg(whole / 60, 2, 10, QChar(u'0'))
        .arg(whole % 60, 2, 10, QChar(u'0'))
        .arg(int((t - whole) * 100), 2, 10, QChar(u'0'));
}

// One song of synced lyrics as uploads look: tags, ~`lines` lines of a few
// words, blank stamps in the breaks, some chorus lines with two stamps, and a
// few songs in Cyrillic, Japanese and with lookalike capitals.
QString song(QRandomGenerator &rng, int lines, double start = 12.0)
{
    static const QStringList latin{"love",    "night", "baby",    "never", "going", "down", "heart",
                                   "tonight", "fire",  "dancing", "world", "away",  "yeah"};
    static const QStringList cyrillic{QString::fromUtf8("\u043B\u044E\u0431\u043E\u0432\u044C"),
                                      QString::fromUtf8("\u043D\u043E\u0447\u044C"),
                                      QString::fromUtf8("\u0441\u0435\u0440\u0434\u0446\u0435")};
    static const QStringList japanese{QString::fromUtf8("\u611B\u3057\u3066\u308B"),
                                      QString::fromUtf8("\u591C\u7A7A"),
                                      QString::fromUtf8("\u304D\u307F\u3068")};
    static const QStringList lookalike{QString::fromUtf8("\u157C\u15F4\u14AA\u14AA"),
                                       QString::fromUtf8("\u15EF\u15E9\u1587")};
    const int script = rng.bounded(10);
    const QStringList &words = script == 0   ? cyrillic
                               : script == 1 ? japanese
                               : script == 2 ? lookalike
                                             : latin;
    QString out = QStringLiteral("[ar:Artist]\n[ti:Title]\n[length: 03:45]\n");
    double t = start;
    for (int i = 0; i < lines; ++i) {
        if (i % 16 == 15) {
            out += stamp(t) + u'\n';
            t += 12.0;
            continue;
        }
        QString text;
        const int n = 3 + rng.bounded(6);
        for (int w = 0; w < n; ++w)
            text += (w ? QStringLiteral(" ") : QString()) + words[rng.bounded(words.size())];
        out += stamp(t);
        if (i % 10 == 3)
            out += stamp(t + 60);
        out += u' ' + text + u'\n';
        t += 2.0 + rng.bounded(30) / 10.0;
    }
    out.chop(1);
    return out;
}

template <typename F> double nanosecondsPerCall(int calls, F f)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < calls; ++i)
        f(i);
    return double(timer.nsecsElapsed()) / calls;
}

// A search answer of one upload whose `stamps` stamps stand in front of one
// line of `lineLength` characters (opening with a full-width letter, so the
// clean-up changes it), before one sound upload that starts as early.
QByteArray costlyAnswer(int stamps, int lineLength)
{
    QString lrc;
    for (int i = 0; i < stamps; ++i)
        lrc += stamp(i * 0.5);
    lrc += QChar(0xFF21) + QStringLiteral("la ").repeated(lineLength / 3);
    const QJsonArray results{
        QJsonObject{{"duration", 200.0}, {"syncedLyrics", lrc}},
        QJsonObject{{"duration", 200.0}, {"syncedLyrics", "[00:00.00] sound words"}},
    };
    return QJsonDocument(results).toJson(QJsonDocument::Compact);
}

// CPU time of this process so far (user and system), in milliseconds.
double cpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Decodes the answer, chooses among it and writes the cache file, in a child
// process with at most 3 GB of address space (so a runaway answer fails with
// bad_alloc instead of pressing the machine): CPU ms, peak MB over the
// child's start, cache file size.
void measureCostlyAnswer(const char *name, const QByteArray &answer)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit{3ul << 30, 3ul << 30};
        setrlimit(RLIMIT_AS, &limit);
        const double before = rssMB();
        const double cpuBefore = cpuMilliseconds();
        try {
            const QJsonArray results = QJsonDocument::fromJson(answer).array();
            const LyricsResult result = LyricsService::bestResult(results, 200);
            QTemporaryDir dir;
            LyricsService service(dir.filePath("cache"), QUrl());
            service.writeDiskCache(QStringLiteral("artist::title"), result);
            const qint64 fileSize = QFileInfo(dir.filePath("cache/artist::title.json")).size();
            std::printf(
                "costly answer %s (%.0f KB): %8.1f ms of CPU, peak %7.1f MB over the start, "
                "%lld lines chosen, cache file %.2f MB\n",
                name, answer.size() / 1024.0, cpuMilliseconds() - cpuBefore, peakRssMB() - before,
                static_cast<long long>(result.lines.size()), fileSize / 1e6);
        } catch (const std::bad_alloc &) {
            std::printf(
                "costly answer %s (%.0f KB): bad_alloc after %.1f ms of CPU, peak %.1f MB\n", name,
                answer.size() / 1024.0, cpuMilliseconds() - cpuBefore, peakRssMB() - before);
        }
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status))
        std::printf("costly answer %s: the child died (signal %d)\n", name,
                    WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QRandomGenerator rng(42);

    // About the 51 KB and 170 KB answers met in the wild.
    measureCostlyAnswer("51 KB", costlyAnswer(2500, 26000));
    measureCostlyAnswer("170 KB", costlyAnswer(8000, 90000));
    if (app.arguments().contains(QStringLiteral("--costly-only")))
        return 0;

    // Text rules over ~2000 songs.
    QStringList corpus;
    qint64 utf8Bytes = 0;
    qint64 lineCount = 0;
    for (int i = 0; i < 2000; ++i) {
        corpus << song(rng, 60 + rng.bounded(40));
        utf8Bytes += corpus.constLast().toUtf8().size();
    }
    const double mb = utf8Bytes / 1e6;
    QElapsedTimer timer;
    for (int round = 0; round < 3; ++round) {
        lineCount = 0;
        qint64 parseNs = 0, markerNs = 0, cleanNs = 0;
        for (const QString &text : corpus) {
            timer.start();
            const LyricLines lines = LyricsText::parseLRC(text);
            parseNs += timer.nsecsElapsed();
            timer.start();
            const LyricLines marked = LyricsText::addingInstrumentalMarkers(lines);
            markerNs += timer.nsecsElapsed();
            timer.start();
            for (const LyricLine &l : marked)
                lineCount += LyricsText::replacingLookalikeLetters(l.text).size() >= 0;
            cleanNs += timer.nsecsElapsed();
        }
        const double total = double(parseNs + markerNs + cleanNs);
        std::printf("text rules, round %d: %.1f MB of LRC (%lld lines)\n"
                    "  parseLRC                   %8.1f MB/s\n"
                    "  addingInstrumentalMarkers  %8.1f MB/s\n"
                    "  replacingLookalikeLetters  %8.1f MB/s (every line)\n"
                    "  all three                  %8.1f MB/s\n",
                    round + 1, mb, static_cast<long long>(lineCount), mb / (parseNs / 1e9),
                    mb / (markerNs / 1e9), mb / (cleanNs / 1e9), mb / (total / 1e9));
    }

    // One big upload: 5 MB in one text.
    QString huge;
    while (huge.size() < 5'000'000)
        huge += song(rng, 90) + u'\n';
    timer.start();
    const qsizetype hugeLines = LyricsText::parseLRC(huge).size();
    std::printf("parseLRC of one %.1f MB text: %.1f ms (%lld lines)\n", huge.toUtf8().size() / 1e6,
                timer.nsecsElapsed() / 1e6, static_cast<long long>(hugeLines));

    // Result choice: 20 uploads of ~80 lines each, as one search answer.
    QJsonArray results;
    for (int i = 0; i < 20; ++i)
        results.append(QJsonObject{{"id", i},
                                   {"duration", 200.0 + rng.bounded(10)},
                                   {"plainLyrics", "words"},
                                   {"syncedLyrics", song(rng, 80, 10.0 + rng.bounded(40) / 10.0)}});
    const int choiceCalls = 300;
    const double choiceCpu = cpuMilliseconds();
    const double choiceNs = nanosecondsPerCall(
        choiceCalls, [&](int) { (void)LyricsService::bestResult(results, 203); });
    std::printf("bestResult, 20 candidates of ~80 lines: %.0f us/call (%.0f us of CPU)\n",
                choiceNs / 1e3, (cpuMilliseconds() - choiceCpu) * 1e3 / choiceCalls);

    // Cache lookups.
    QTemporaryDir dir;
    LyricsService service(dir.filePath("Velloran-v3"), QUrl());
    const LyricsResult typical = LyricsService::bestResult(results, 203);
    const int songs = 2000;
    for (int i = 0; i < songs; ++i)
        service.writeDiskCache(LyricsService::lyricsKey("Artist", QString::number(i)), typical);
    int answered = 0;
    const auto count = [&answered](const LyricsResult &) { ++answered; };
    // A fresh service has an empty memory cache: every song comes from disk.
    LyricsService fromDisk(service.cacheDirectory(), QUrl());
    const double diskNs = nanosecondsPerCall(
        songs, [&](int i) { fromDisk.fetchLyrics("Artist", QString::number(i), 200, count); });
    const double memoryNs = nanosecondsPerCall(songs * 10, [&](int i) {
        fromDisk.fetchLyrics("ARTIST", QString::number(i % songs), 200, count);
    });
    std::printf(
        "lookup from disk cache (%lld lines, %lld bytes a file): %.1f us\n"
        "lookup from memory cache: %.2f us\n",
        static_cast<long long>(typical.lines.size()),
        static_cast<long long>(QFileInfo(service.cacheDirectory() + "/artist::0.json").size()),
        diskNs / 1e3, memoryNs / 1e3);
    return answered == songs * 11 ? 0 : 1;
}
