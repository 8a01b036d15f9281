// The widget program left running offscreen while a song plays: processor
// time as a percentage of one core, and resident memory, for cantorel alone
// and with the now-playing helper it runs.
// Run: build/bench/bench_cantorel_idle [seconds=60]
#include "cantorelsandbox.h"
#include "fakeplayerprocess.h"
#include "localhttpserver.h"
#include "privatebus.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <unistd.h>

namespace
{

// cpuSeconds counts from the start of the process, so only the difference of two readings is a
// load; rssMB is the value at the moment of reading.
struct Usage {
    double cpuSeconds = 0;
    double rssMB = 0;
};

// utime + stime (fields 14 and 15 of /proc/<pid>/stat) and VmRSS.
std::optional<Usage> usageOf(const QString &pid)
{
    QFile stat("/proc/" + pid + "/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // The command name stands in parentheses and may itself hold spaces or ")", so splitting
    // starts after the last ")" and the space behind it. Index 0 is then field 3, which puts
    // fields 14 and 15 at indexes 11 and 12.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    const double tick = double(sysconf(_SC_CLK_TCK));
    Usage usage;
    usage.cpuSeconds = (fields[11].toDouble() + fields[12].toDouble()) / tick;
    // If this file can't be read, the processor time is still returned, with rssMB left at 0.
    QFile status("/proc/" + pid + "/status");
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &l : status.readAll().split('\n'))
            if (l.startsWith("VmRSS:"))
                usage.rssMB = l.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return usage;
}

// Process group id, field 5 of stat and so index 2 after the cut behind the name. The -1 for a
// process that is gone matches no real pid.
qint64 groupOf(const QString &pid)
{
    QFile stat("/proc/" + pid + "/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 2 ? fields[2].toLongLong() : -1;
}

// cantorel alone, and every process of its group (it and the helper).
std::pair<Usage, Usage> measure(qint64 pid)
{
    // A process that has already ended counts as zero usage here.
    Usage self = usageOf(QString::number(pid)).value_or(Usage{});
    Usage group;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        // /proc also holds directories that are not processes. Comparing the group with the pid
        // relies on cantorel leading its own process group, which the helper inherits.
        if (!numeric || groupOf(entry) != pid)
            continue;
        // A process can end between the group check and this read; it is then left out of the sum.
        if (const auto u = usageOf(entry)) {
            group.cpuSeconds += u->cpuSeconds;
            // Resident pages shared by two processes are counted once for each of them.
            group.rssMB += u->rssMB;
        }
    }
    return {self, group};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    if (!QFile::exists(CantorelSandbox::program())) {
        std::fprintf(stderr, "build cantorel first\n");
        return 1;
    }
    PrivateBus bus;
    QTemporaryDir media;
    QImage cover(600, 600, QImage::Format_RGB32);
    cover.fill(Qt::darkMagenta);
    cover.save(media.filePath("cover.png"));

    LocalHttpServer lrclib;
    lrclib.setDefaultResponse(LocalHttpServer::json(
        200, R"([{"id":1,"trackName":"Song","artistName":"Bench","duration":600,
        "instrumental":false,"syncedLyrics":"[00:01.00]one\n[00:05.00]two\n[00:09.00]three"}])"));
    // The length is 600 s in microseconds, the unit MPRIS uses, and matches the duration of 600 in
    // the lyrics answer. It outlasts the warm-up plus the default 60 s.
    FakePlayerProcess player({"--name", "spotify", "--title", "Long Song", "--artist", "Bench",
                              "--album", "Album", "--length", "600000000", "--art-file",
                              media.filePath("cover.png")});
    if (!player.isReady()) {
        std::fprintf(stderr, "the fake player did not start\n");
        return 1;
    }
    CantorelSandbox cantorel;
    if (!cantorel.start(lrclib.baseUrl())) {
        std::fprintf(stderr, "cantorel did not start\n");
        return 1;
    }
    // qWait keeps this process's event loop running while it waits, which a plain sleep would not.
    QTest::qWait(10000); // start-up, first song, lyrics and cover
    const auto [selfStart, groupStart] = measure(cantorel.processId());
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(seconds * 1000);
    const auto [selfEnd, groupEnd] = measure(cantorel.processId());
    // The load is divided by the time really passed, not by the requested seconds: 0.3 s of
    // processor time over 60 s prints as 0.5 %.
    const double elapsed = wall.nsecsElapsed() / 1e9;
    // Checked before printing, since an ended process reads as zero and would give a negative
    // load.
    if (!cantorel.isRunning()) {
        std::fprintf(stderr, "cantorel ended early\n");
        return 1;
    }
    std::printf("cantorel offscreen, one song playing, %.0f s measured after 10 s warm-up\n",
                elapsed);
    std::printf("  %-28s %10s %12s\n", "", "CPU %", "resident MB");
    std::printf("  %-28s %10.3f %12.1f\n", "cantorel",
                100 * (selfEnd.cpuSeconds - selfStart.cpuSeconds) / elapsed, selfEnd.rssMB);
    std::printf("  %-28s %10.3f %12.1f\n", "cantorel + now-playing helper",
                100 * (groupEnd.cpuSeconds - groupStart.cpuSeconds) / elapsed, groupEnd.rssMB);
    return 0;
}
