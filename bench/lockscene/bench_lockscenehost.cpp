// cantorel-lockscene on its own at 1920x1080 while a song with a cover and
// synced lyrics plays: processor time as a percentage of one core and PSS of
// the host, and the X server's processor time, for each scene asked for.
// A lock screen runs while nobody works; it should stay well below 10 % of
// a core on software rendering.
//
// Run through run_bench_lockscenehost.sh: [seconds=60] [scenes=classic vinyl]
#include "../procstat.h"
#include "appsettings.h"
#include "fakeplayerprocess.h"
#include "localhttpserver.h"
#include "privatebus.h"
#include "x11tools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <unistd.h>

namespace
{

// A cover with detail, so the backdrop and the glow have something to blur.
QImage makeCover()
{
    QImage cover(600, 600, QImage::Format_RGB32);
    QPainter p(&cover);
    QLinearGradient gradient(0, 0, 600, 600);
    gradient.setColorAt(0, QColor(40, 90, 160));
    gradient.setColorAt(1, QColor(220, 120, 60));
    p.fillRect(cover.rect(), gradient);
    p.setBrush(QColor(250, 230, 120));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(380, 220), 120, 120);
    return cover;
}

// Builds 150 stamped lines, four seconds apart from 00:01 to 09:57, so they cover nearly all of
// the 600 s song. For second 65 the text is "[01:05.00]Line number 17 of the song", since 65 / 4 +
// 1 is 17. The doubled backslash leaves a backslash and an n in the output: the text is pasted
// into a JSON string below, where a real line break would be invalid.
QByteArray syncedLyrics()
{
    QByteArray lines;
    for (int second = 1; second < 600; second += 4)
        lines += QStringLiteral("[%1:%2.00]Line number %3 of the song\\n")
                     .arg(second / 60, 2, 10, QLatin1Char('0'))
                     .arg(second % 60, 2, 10, QLatin1Char('0'))
                     .arg(second / 4 + 1)
                     .toUtf8();
    return lines;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Text that is not a number converts to 0 and so runs for the minimum of 5 s. Scene names are
    // read from the second argument on, so naming a scene means giving the seconds first.
    const int seconds = args.isEmpty() ? 60 : std::max(5, args.first().toInt());
    QStringList scenes = args.mid(1);
    if (scenes.isEmpty())
        scenes = {QStringLiteral("classic"), QStringLiteral("vinyl")};
    const QString program = QStringLiteral(VELLORAN_BIN_DIR "/cantorel-lockscene");
    if (!QFile::exists(program)) {
        std::fprintf(stderr, "build cantorel-lockscene first\n");
        return 1;
    }
    // Unset or not a number gives 0, which switches the X server readings off; that column then
    // prints 0.00.
    const qint64 xserver = qEnvironmentVariableIntValue("XSERVER_PID");

    PrivateBus bus;
    // Settings, data and caches of the host all live under this directory, which is removed when
    // main returns, so a run neither reads nor changes the user's own.
    QTemporaryDir home;
    for (const char *sub : {"config/brannoway/GlobalPreferences", "data", "cache", "media"})
        QDir(home.path()).mkpath(QString::fromLatin1(sub));
    const QString coverPath = home.filePath(QStringLiteral("media/cover.png"));
    makeCover().save(coverPath);

    LocalHttpServer lrclib;
    // Title, artist and duration agree with what the player below announces: its length of
    // 600000000 is the same 600 s in microseconds. That outlasts a default run of two scenes, 2 x
    // (10 + 60) = 140 s.
    lrclib.setDefaultResponse(LocalHttpServer::json(
        200, R"([{"id":1,"trackName":"Long Song","artistName":"Bench","duration":600,)"
             R"("instrumental":false,"syncedLyrics":")" +
                 syncedLyrics() + R"("}])"));
    FakePlayerProcess player({"--name", "spotify", "--title", "Long Song", "--artist", "Bench",
                              "--album", "Album", "--length", "600000000", "--art-file",
                              coverPath});
    if (!player.isReady()) {
        std::fprintf(stderr, "the fake player did not start\n");
        return 1;
    }

    std::printf("cantorel-lockscene on its own, 1920x1080, one song playing, %d s per scene "
                "after 10 s warm-up\n",
                seconds);
    std::printf("load average before: %s\n", loadAverage().constData());
    std::printf("  %-10s %14s %10s %14s\n", "scene", "CPU % of core", "PSS MB", "X server CPU %");
    for (const QString &scene : scenes) {
        AppSettings settings;
        settings.setLockSceneName(scene);
        // Opening for writing empties the file, so each scene replaces the settings of the one
        // before. The path has to stay under the directory passed as XDG_CONFIG_HOME below.
        QFile stored(home.filePath(QStringLiteral("config/brannoway/GlobalPreferences/")) +
                     AppSettings::key);
        if (!stored.open(QIODevice::WriteOnly) || stored.write(*settings.storedForm()) < 0) {
            std::fprintf(stderr, "cannot write the settings\n");
            return 1;
        }
        // Closing flushes the buffered bytes, so the whole file is on disk before the host starts.
        stored.close();

        X11Tools::movePointer(QPoint(960, 540)); // and left there: a move would end the host
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("VELLORAN_LRCLIB_URL"), lrclib.baseUrl().toString());
        QProcess host;
        host.setProcessEnvironment(env);
        host.setStandardOutputFile(QProcess::nullDevice());
        host.setStandardErrorFile(QProcess::nullDevice());
        host.start(program, QStringList());
        if (!host.waitForStarted(10000)) {
            std::fprintf(stderr, "cantorel-lockscene did not start\n");
            return 1;
        }
        // Waiting with qWait keeps this process's own events running, which a plain sleep would
        // hold up.
        QTest::qWait(10000); // start-up, song, lyrics, cover images
        // Counters run from the start of each process, so only the difference between two readings
        // counts; the warm-up drops out.
        const double hostStart = cpuSeconds(QString::number(host.processId()));
        const double xStart = xserver ? cpuSeconds(QString::number(xserver)) : 0;
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(seconds * 1000);
        const double elapsed = wall.nsecsElapsed() / 1e9;
        // Divides by the time that really passed, not the time asked for. A host going from 1.5 to
        // 4.5 CPU seconds over 60 s gives 100 * 3 / 60 = 5 %.
        const double hostCpu =
            100 * (cpuSeconds(QString::number(host.processId())) - hostStart) / elapsed;
        const double xCpu =
            xserver ? 100 * (cpuSeconds(QString::number(xserver)) - xStart) / elapsed : 0;
        // One reading at the end of the interval, neither an average nor a peak.
        const double pss = pssMB(QString::number(host.processId()));
        // Checked before printing: once the host is gone the readings above come back as -1 and
        // the figures mean nothing.
        if (host.state() != QProcess::Running) {
            std::fprintf(stderr, "cantorel-lockscene ended early (%s)\n", qPrintable(scene));
            return 1;
        }
        std::printf("  %-10s %14.2f %10.1f %14.2f\n", qPrintable(scene), hostCpu, pss, xCpu);
        std::fflush(stdout);
        host.terminate();
        // Lets the old host go before the next scene is measured; one still running after 10 s is
        // killed when the QProcess is destroyed.
        host.waitForFinished(10000);
    }
    std::printf("load average after:  %s\n", loadAverage().constData());
    return 0;
}
