// Cost of one sampling step of the system monitor on this machine's /proc.
// Run: build/bench/bench_systemmonitor [ticks]
#include "systemmonitor.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // At least 1, because both averages divide by it.
    const int ticks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    SystemMonitor monitor;
    monitor.sample(); // warm the buffers

    timespec cpuStart{}, cpuEnd{};
    // This clock adds up the processor time of all threads of the process and stands still while
    // they sleep. It starts before the wall timer and is read after it, so its span encloses the
    // sampling loop.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuStart);
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < ticks; ++i)
        monitor.sample();
    const double wallUs = wall.nsecsElapsed() / 1e3 / ticks;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuEnd);
    // The nanosecond part may be negative; the seconds make up for it. From 1.9 s to 3.1 s gives
    // 2e9 - 0.8e9 = 1.2e9 ns, which over 20000 ticks is 60 us each.
    const double cpuUs =
        ((cpuEnd.tv_sec - cpuStart.tv_sec) * 1e9 + (cpuEnd.tv_nsec - cpuStart.tv_nsec)) / 1e3 /
        ticks;

    std::printf("system monitor sample, %d ticks\n", ticks);
    std::printf("  wall per tick      %8.1f us\n", wallUs);
    std::printf("  CPU per tick       %8.1f us\n", cpuUs);
    // Share of one second spent on one sample: 60 us gives 0.0060 %.
    std::printf("  at one tick a second: %.4f %% of one core\n", cpuUs / 1e6 * 100);
    std::printf("  last values: cpu %.3f, memory %.0f MB of %.0f MB, uptime %.0f s\n",
                monitor.cpu(), monitor.memoryUsed() / 1048576.0, monitor.memoryTotal() / 1048576.0,
                monitor.uptime());
    return 0;
}
