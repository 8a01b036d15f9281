// The whole widget program on an X display: three widgets, default
// settings, a song playing with synced lyrics. Prints the CPU (% of one
// core) and PSS of cantorel and of cantorel with its now-playing helper,
// the X server's CPU beside them, and the time from start to the first
// drawn widget (with empty caches, then again in the same home).
// Run: build/bench/run_bench_cantorel_desktop.sh [seconds=60]
#include "../procstat.h"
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
#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace
{

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    const QString xserver = qEnvironmentVariable("VELLORAN_XSERVER_PID");
    if (!QFile::exists(CantorelSandbox::program()) || qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "build cantorel first; run through run_bench_cantorel_desktop.sh\n");
        return 1;
    }
    PrivateBus bus;
    QTemporaryDir media;
    QImage cover(600, 600, QImage::Format_RGB32);
    cover.fill(Qt::darkMagenta);
    cover.save(media.filePath("cover.png"));

    QByteArray lrc;
    for (int i = 0; i < 120; ++i)
        lrc += QStringLiteral("[%1:%2.00]line number %3 of the song\\n")
                   .arg(i * 5 / 60, 2, 10, QChar('0'))
                   .arg(i * 5 % 60, 2, 10, QChar('0'))
                   .arg(i)
                   .toUtf8();
    LocalHttpServer lrclib;
    lrclib.setDefaultResponse(LocalHttpServer::json(
        200, R"([{"id":1,"trackName":"Long Song","artistName":"Bench","duration":600,
        "instrumental":false,"syncedLyrics":")" +
                 lrc + R"("}])"));
    FakePlayerProcess player({"--name", "spotify", "--title", "Long Song", "--artist", "Bench",
                              "--album", "Album", "--length", "600000000", "--art-file",
                              media.filePath("cover.png")});
    if (!player.isReady()) {
        std::fprintf(stderr, "the fake player did not start\n");
        return 1;
    }

    qputenv("QT_LOGGING_RULES", "velloran.host.windows.debug=true");
    CantorelSandbox cantorel(QStringLiteral("xcb"));
    // Each window logs its first frame once, from the render thread at the
    // swap. The first start has empty caches (Qt's and Mesa's compiled
    // shaders); the second, in the same home, is what a user sees at login.
    struct StartUp {
        double firstMs = -1; // the first widget drawn
        double allMs = -1;   // all three drawn
        double cpuMs = -1;   // processor time of cantorel by the first
    };
    const auto startAndTime = [&]() -> std::optional<StartUp> {
        QElapsedTimer sinceStart;
        sinceStart.start();
        if (!cantorel.start(lrclib.baseUrl()))
            return std::nullopt;
        StartUp times;
        while (sinceStart.elapsed() < 20000 && times.allMs < 0) {
            const qsizetype drawn = cantorel.standardError().count("first frame drawn");
            if (drawn >= 1 && times.firstMs < 0) {
                times.firstMs = sinceStart.nsecsElapsed() / 1e6;
                times.cpuMs = 1000 * cpuSeconds(QString::number(cantorel.processId()));
            }
            if (drawn >= 3)
                times.allMs = sinceStart.nsecsElapsed() / 1e6;
            QTest::qWait(2);
        }
        return times;
    };
    const std::optional<StartUp> cold = startAndTime();
    cantorel.stop();
    const std::optional<StartUp> warm = cold ? startAndTime() : std::nullopt;
    if (!warm) {
        std::fprintf(stderr, "cantorel did not start\n");
        return 1;
    }

    QTest::qWait(10000); // first song, lyrics and cover
    const QString self = QString::number(cantorel.processId());
    const auto groupCpu = [&] {
        double total = 0;
        for (const QString &pid : processGroupMembers(cantorel.processId()))
            total += cpuSeconds(pid);
        return total;
    };
    const double selfStart = cpuSeconds(self), groupStart = groupCpu();
    const double xStart = xserver.isEmpty() ? 0 : cpuSeconds(xserver);
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(seconds * 1000);
    const double elapsed = wall.nsecsElapsed() / 1e9;
    const double selfCpu = 100 * (cpuSeconds(self) - selfStart) / elapsed;
    const double groupCpuPercent = 100 * (groupCpu() - groupStart) / elapsed;
    const double xCpu = xserver.isEmpty() ? -1 : 100 * (cpuSeconds(xserver) - xStart) / elapsed;
    double groupPss = 0;
    for (const QString &pid : processGroupMembers(cantorel.processId()))
        groupPss += pssMB(pid);
    if (!cantorel.isRunning()) {
        std::fprintf(stderr, "cantorel ended early\n");
        return 1;
    }
    std::printf("cantorel on Xvfb + openbox, three widgets, one song with synced lyrics,\n"
                "%.0f s measured after 10 s warm-up\n",
                elapsed);
    std::printf("  %-30s %8s %8s\n", "", "CPU %", "PSS MB");
    std::printf("  %-30s %8.2f %8.1f\n", "cantorel", selfCpu, pssMB(self));
    std::printf("  %-30s %8.2f %8.1f\n", "cantorel + now-playing helper", groupCpuPercent,
                groupPss);
    if (xCpu >= 0)
        std::printf("  %-30s %8.2f\n", "X server", xCpu);
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("  start to drawn widgets      %10s %10s %14s\n", "first ms", "all 3 ms",
                "CPU ms by 1st");
    std::printf("    empty caches              %10.0f %10.0f %14.0f\n", cold->firstMs, cold->allMs,
                cold->cpuMs);
    std::printf("    second start              %10.0f %10.0f %14.0f\n", warm->firstMs, warm->allMs,
                warm->cpuMs);
    std::printf("  load average at the end: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    return 0;
}
