// The shortcut agent's costs, on an X display with an EWMH window manager
// (run it through run_bench_hotlatch.sh, which starts Xvfb with openbox):
//   - hotlatch left idle: processor time as a percentage of one core, and
//     proportional set size (PSS) and resident memory in MB;
//   - one fit and one restore of five windows: the time of the reframer's
//     toggle(), and the time until the window manager has put all five
//     windows in place, in milliseconds (median and worst of the runs).
// Run: build/bench/bench_hotlatch [idle seconds=60] [runs=20]
#include "../procstat.h"
#include "agentlog.h"
#include "privatebus.h"
#include "reframer.h"
#include "reframerules.h"
#include "x11desktop.h"
#include "x11testclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace
{

// Runs the agent as a child process and works out its load from two readings of its processor
// time, taking its memory while it still runs. Returns 1 if the agent does not start or ends
// before the figures are printed.
int idle(int seconds)
{
    // Declared before the process and so destroyed after it: the folder outlasts the agent on
    // every way out.
    QTemporaryDir home;
    QProcess agent;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    agent.setProcessEnvironment(env);
    agent.setStandardOutputFile(QProcess::nullDevice());
    agent.start(QStringLiteral(VELLORAN_BIN_DIR "/hotlatch"), QStringList());
    if (!agent.waitForStarted(10000)) {
        std::fprintf(stderr, "hotlatch did not start\n");
        return 1;
    }
    QTest::qWait(3000); // start-up
    // Read after the start-up wait, so that work drops out of the difference: 0.40 s here and 0.52
    // s after 60 s make 0.12 s, or 0.2 % of one core.
    const double start = cpuSeconds(QString::number(agent.processId()));
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(seconds * 1000);
    const double end = cpuSeconds(QString::number(agent.processId()));
    // The time really waited, as qWait can overrun the seconds asked for.
    const double elapsed = wall.nsecsElapsed() / 1e9;
    const QString agentId = QString::number(agent.processId());
    const double pss = pssMB(agentId);
    const double rss = kBLineMB(agentId, QStringLiteral("smaps_rollup"), "Rss");
    // Checked after the readings and before printing, so that figures of an agent that died during
    // the wait are not reported.
    if (agent.state() != QProcess::Running) {
        std::fprintf(stderr, "hotlatch ended early\n");
        return 1;
    }
    std::printf("hotlatch idle, %.0f s measured after 3 s start-up\n", elapsed);
    std::printf("  CPU            %8.3f %% of one core (%.2f s of processor time)\n",
                100 * (end - start) / elapsed, end - start);
    std::printf("  PSS            %8.1f MB\n", pss);
    std::printf("  resident       %8.1f MB\n", rss);
    agent.terminate();
    agent.waitForFinished(5000);
    return 0;
}

// Sorts its own copy, so the caller's list keeps its order. An even count gives the upper of the
// two middle values: 20 runs use index 10, the 11th smallest.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int fitAndRestore(int runs)
{
    X11TestClient x;
    X11Desktop desktop;
    if (!x.isValid() || !desktop.isAvailable()) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const xcb_atom_t utility = x.ewmh()._NET_WM_WINDOW_TYPE_UTILITY;
    // The left pair spans 16 to 532 and 548 to 1064, the right widget 16 to 1064, which leaves the
    // middle of the screen free.
    for (const WindowFrame frame :
         {WindowFrame{1554, 16, 350, 1048}, {16, 16, 350, 516}, {16, 548, 350, 516}})
        x.create({.frame = frame, .type = utility, .windowClass = "Cantorel", .decorated = false});
    std::vector<xcb_window_t> windows;
    std::vector<WindowFrame> original;
    for (int i = 0; i < 5; ++i) {
        const WindowFrame frame{60 + 40 * i, 60 + 30 * i, 500 + 20 * i, 400};
        windows.push_back(x.create({.frame = frame}));
    }
    for (xcb_window_t w : windows)
        QTest::qWaitFor([&] { return x.isManaged(w); }, 20000);
    QTest::qWait(500);
    // Read back from the display, not taken from the frames asked for: the window manager may
    // place or decorate a window differently, and a restore is compared with these.
    for (xcb_window_t w : windows)
        original.push_back(*x.outerFrame(w));
    x.activate(windows.front());
    QTest::qWaitFor([&] { return x.activeWindow() == windows.front(); }, 20000);

    Reframer reframer(desktop, [](const QString &) {});
    // One frame for all five windows, which lie on top of each other after a fit. Computed once,
    // as the widgets stay put during the runs.
    const WindowFrame target = targetFrame(visibleFrame(desktop.screen(), desktop.workArea()),
                                           desktop.viewableFramesOfClass(Reframer::widgetClass));
    const auto allAt = [&](auto frameOf) {
        for (size_t i = 0; i < windows.size(); ++i) {
            if (x.outerFrame(windows[i]) != frameOf(i))
                return false;
        }
        return true;
    };

    std::vector<double> fitCall, fitDone, restoreCall, restoreDone;
    for (int run = 0; run < runs; ++run) {
        // toggle() takes no direction, so this order has to match the state it flips: the first
        // call fits, the second restores.
        for (bool fit : {true, false}) {
            QElapsedTimer timer;
            timer.start();
            reframer.toggle();
            const double call = timer.nsecsElapsed() / 1e6;
            // Polls the display, so the placed time is rounded up to the next check. It counts
            // from before toggle() and includes the call.
            const bool placed = QTest::qWaitFor(
                [&] { return allAt([&](size_t i) { return fit ? target : original[i]; }); }, 10000);
            const double done = timer.nsecsElapsed() / 1e6;
            if (!placed) {
                std::fprintf(stderr, "the windows did not reach their frames\n");
                return 1;
            }
            (fit ? fitCall : restoreCall).push_back(call);
            (fit ? fitDone : restoreDone).push_back(done);
        }
    }
    std::printf("five windows between three widgets, %d fits and %d restores\n", runs, runs);
    std::printf("  %-10s %16s %16s %22s %16s\n", "", "toggle() median", "toggle() worst",
                "windows placed median", "placed worst");
    // max_element needs a filled list; main() asks for at least one run, so each list has an
    // entry.
    const auto row = [](const char *name, const std::vector<double> &call,
                        const std::vector<double> &done) {
        std::printf("  %-10s %13.2f ms %13.2f ms %19.2f ms %13.2f ms\n", name, median(call),
                    *std::max_element(call.begin(), call.end()), median(done),
                    *std::max_element(done.begin(), done.end()));
    };
    row("fit", fitCall, fitDone);
    row("restore", restoreCall, restoreDone);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to the minimum of 5 s.
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "needs an X display: run bench/agent/run_bench_hotlatch.sh\n");
        return 1;
    }
    PrivateBus bus;
    if (const int failed = fitAndRestore(runs))
        return failed;
    return idle(seconds);
}
