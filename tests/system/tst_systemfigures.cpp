/*
 * Checks the texts and fractions that SystemFigures makes of a SystemMonitor's values, with a fake
 * proc tree, clock, disk and uptime beneath the monitor. A test writes proc files, builds the
 * monitor over them and hands it to setSystem(). Cpu and network figures need two readings, so the
 * running test takes the first with start() and changes the counters before it calls sample().
 */
#include "systemfigures.h"

#include "fakeproctree.h"
#include "systemmonitor.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace
{


struct Fakes {
    double now = 100;
    std::optional<DiskSpace> disk = DiskSpace{500'000'000'000, 200'000'000'000};
    std::optional<double> uptime = 3 * 3600 + 12 * 60 + 5.5;

    // The lambdas hold `this` and read the fields at each call, so a changed field shows at the
    // next sample. The Fakes must outlive the monitor, which is why the tests declare it first.
    SystemSources sources(const QString &root)
    {
        SystemSources s;
        s.root = root;
        s.disk = [this] { return disk; };
        s.uptime = [this] { return uptime; };
        s.monotonicSeconds = [this] { return now; };
        return s;
    }
};

} // namespace

class TestSystemFigures : public QObject
{
    Q_OBJECT

private slots:
    void beforeTheFirstSample()
    {
        FakeProcTree proc;
        proc.meminfo(16 * 1024 * 1024, 8 * 1024 * 1024);
        Fakes fakes;
        SystemMonitor system(fakes.sources(proc.root()));
        SystemFigures figures;
        figures.setSystem(&system);
        QCOMPARE(figures.cpu(), "0%");
        QCOMPARE(figures.download(), "\u2193 0 KB/s");
        QCOMPARE(figures.upload(), "\u2191 0 KB/s");
        QCOMPARE(figures.uptime(), "up 0m");
        QCOMPARE(figures.memory(), "0%");
        // The total is read when the monitor is built, so it shows before any sample; used memory
        // does not.
        QCOMPARE(figures.memoryDetail(), "0 B of 16.00 GB");
        // No disk figures yet: the bar reads full, as for a disk of size 0.
        QCOMPARE(figures.disk(), "0 GB free");
        QCOMPARE(figures.diskDetail(), "of 0 GB");
        QCOMPARE(figures.diskFraction(), 1.0);
        QCOMPARE(figures.networkMaximum(), 100'000.0);
    }

    void figuresOfARunningSampler()
    {
        FakeProcTree proc;
        proc.stat(100, 900);
        proc.meminfo(16 * 1024 * 1024, 12 * 1024 * 1024);
        proc.netDev(1'000'000, 2'000'000);
        Fakes fakes;
        SystemMonitor system(fakes.sources(proc.root()));
        SystemFigures figures;
        figures.setSystem(&system);
        system.start();

        QSignalSpy changed(&figures, &SystemFigures::figuresChanged);
        // Busy +426 out of +1000 in all is 42.6 %, shown as 43%.
        proc.stat(100 + 426, 900 + 574);
        // Over one second: 2.5 MB down, and 512 bytes up, which round to 1 KB/s rather than 0.
        proc.netDev(1'000'000 + 2'500'000, 2'000'000 + 512);
        fakes.now += 1;
        system.sample();
        QVERIFY(changed.size() >= 1);
        QCOMPARE(figures.cpu(), "43%");
        QCOMPARE(figures.memory(), "25%");
        QCOMPARE(figures.memoryDetail(), "4.00 GB of 16.00 GB");
        QCOMPARE(figures.memoryFraction(), 0.25);
        QCOMPARE(figures.disk(), "200 GB free");
        QCOMPARE(figures.diskDetail(), "of 500 GB");
        // The used share: (500 - 200) / 500.
        QCOMPARE(figures.diskFraction(), 0.6);
        QCOMPARE(figures.download(), "\u2193 2.5 MB/s");
        QCOMPARE(figures.upload(), "\u2191 1 KB/s");
        QCOMPARE(figures.networkMaximum(), 2'500'000.0);
        QCOMPARE(figures.uptime(), "up 3h 12m");

        // A tick that changes nothing on screen publishes nothing.
        changed.clear();
        proc.stat(100 + 426 + 426, 900 + 574 + 574);
        proc.netDev(1'000'000 + 2'500'000 + 2'500'000, 2'000'000 + 512 + 512);
        fakes.now += 1;
        // 11526.5 s is still 3 h 12 min; the text would change at 11580.
        fakes.uptime = *fakes.uptime + 1;
        system.sample();
        QCOMPARE(changed.size(), 0);
    }

    void noMemoryFigureDividesByOne()
    {
        FakeProcTree proc;
        // Without a MemTotal line the total is 0, and the fraction must come out as 0 instead of
        // NaN.
        proc.write("proc/meminfo", "MemFree: 1 kB\n");
        Fakes fakes;
        SystemMonitor system(fakes.sources(proc.root()));
        QCOMPARE(system.memoryTotal(), 0u);
        const SystemFigures::Figures figures = SystemFigures::of(system);
        QCOMPARE(figures.memoryFraction, 0.0);
        QCOMPARE(figures.memory, "0%");
    }

    void samplerGoingAwayLeavesTheDefaults()
    {
        FakeProcTree proc;
        proc.meminfo(1024, 512);
        Fakes fakes;
        auto system = std::make_unique<SystemMonitor>(fakes.sources(proc.root()));
        SystemFigures figures;
        figures.setSystem(system.get());
        // The figures outlive their monitor here and must not keep a dangling pointer to it.
        system.reset();
        QCOMPARE(figures.system(), nullptr);
    }
};

QTEST_GUILESS_MAIN(TestSystemFigures)
#include "tst_systemfigures.moc"
