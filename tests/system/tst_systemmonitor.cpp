/*
 * Drives SystemMonitor over fake proc files, a hand-moved clock and a fake disk and uptime, and
 * checks the values, histories and signals it publishes. The usual path is a first reading taken
 * by start(), then rewritten files, a moved clock and a second reading by sample(). Cpu load and
 * network rates are differences between two readings, so the first one only sets their base, while
 * memory, disk and uptime are published from a single reading. Just one test, the last, uses the
 * real machine and lets the monitor tick by itself.
 */
#include "systemmonitor.h"

#include "fakeproctree.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace
{


// Used memory is MemTotal - MemAvailable = 4000000 kB. MemFree is there to differ: taking it
// instead would give 15000000 kB.
const QByteArray meminfo = "MemTotal:       16000000 kB\n"
                           "MemFree:         1000000 kB\n"
                           "MemAvailable:   12000000 kB\n"
                           "Buffers:          100000 kB\n";

// Sources with a controllable monotonic clock and disk.
struct Fakes {
    // Only differences of this clock count, so its start value is arbitrary. It stands still
    // unless a test moves it.
    double now = 1000;
    // Resetting this or `uptime` plays a failed read.
    std::optional<DiskSpace> disk = DiskSpace{500'000'000'000, 200'000'000'000};
    std::optional<double> uptime = 3600.5;

    // The lambdas hold `this` and read the fields when called, so the object must stay in place
    // and outlive the monitor built from these sources.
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

class TestSystemMonitor : public QObject
{
    Q_OBJECT

private slots:
    void startsEmptyAndFirstTickPublishes();
    void cpuLoad_data();
    void cpuLoad();
    void historiesKeepSixty();
    void memory_data();
    void memory();
    void network_data();
    void network();
    void networkFloorsTheInterval();
    void malformedReadIsAFailedSample_data();
    void malformedReadIsAFailedSample();
    void diskAndUptimeFailuresKeepValues();
    void brokenFilesNeverCrash_data();
    void brokenFilesNeverCrash();
    void notifiesOnlyOnChange();
    void realSystem();
};

void TestSystemMonitor::startsEmptyAndFirstTickPublishes()
{
    FakeProcTree proc;
    proc.stat(100, 0, 100, 800);
    proc.write("proc/meminfo", meminfo);
    proc.netDev(1000, 500);
    Fakes fakes;
    SystemMonitor monitor(fakes.sources(proc.root()));
    // The total is known from construction, converted from kB to bytes; the used amount waits for
    // the first sample.
    QCOMPARE(monitor.memoryTotal(), quint64(16000000) * 1024);
    QCOMPARE(monitor.memoryUsed(), quint64(0));

    monitor.start();
    QVERIFY(monitor.isRunning());
    // One reading of the counters gives no difference yet, so load and rates stay 0 and the
    // histories get no entry.
    QCOMPARE(monitor.cpu(), 0.0);
    QCOMPARE(monitor.download(), 0.0);
    QCOMPARE(monitor.upload(), 0.0);
    QVERIFY(monitor.cpuHistory().isEmpty());
    QVERIFY(monitor.downloadHistory().isEmpty());
    QCOMPARE(monitor.memoryUsed(), quint64(4000000) * 1024);
    QCOMPARE(monitor.diskTotal(), qint64(500'000'000'000));
    QCOMPARE(monitor.diskFree(), qint64(200'000'000'000));
    QCOMPARE(monitor.uptime(), 3600.5);

    proc.stat(150, 0, 150, 900); // busy +100, idle +100
    proc.netDev(3000, 1500);
    // Two seconds, to show that rates are per second and not per tick: 2000 bytes down give 1000
    // B/s, 1000 up give 500.
    fakes.now += 2;
    monitor.sample();
    QCOMPARE(monitor.cpu(), 0.5);
    QCOMPARE(monitor.cpuHistory(), QList<double>{0.5});
    QCOMPARE(monitor.download(), 1000.0);
    QCOMPARE(monitor.upload(), 500.0);
    QCOMPARE(monitor.downloadHistory(), QList<double>{1000.0});
}

void TestSystemMonitor::cpuLoad_data()
{
    // Second sample's /proc/stat "cpu" fields: user nice system idle iowait.
    QTest::addColumn<QList<quint64>>("second");
    QTest::addColumn<double>("expected"); // NaN: no new value published
    // NaN marks the rows without a result because 0.0 is a valid load, as the first row shows.
    const double none = std::nan("");
    // The first sample is user 100, nice 0, system 100, idle 700, iowait 100.
    QTest::newRow("iowait counts as idle") << QList<quint64>{100, 0, 100, 700, 300} << 0.0;
    // Nice +100 and idle +100: 100 / 200.
    QTest::newRow("nice counts as busy") << QList<quint64>{100, 100, 100, 800, 100} << 0.5;
    QTest::newRow("fully busy") << QList<quint64>{200, 0, 200, 700, 100} << 1.0;
    // The total grew by 0, which would be the divisor.
    QTest::newRow("nothing advanced") << QList<quint64>{100, 0, 100, 700, 100} << none;
    // Busy falls from 200 to 150 while the total still grows from 1000 to 1150, so checking the
    // total alone would let a negative load through.
    QTest::newRow("busy went backwards") << QList<quint64>{50, 0, 100, 900, 100} << none;
    // Busy and total are both below the first sample's; unsigned differences would come out huge.
    QTest::newRow("counters wrapped") << QList<quint64>{1, 0, 1, 1, 0} << none;
    // iowait stepping back lets busy outgrow total: never above 1.
    QTest::newRow("iowait stepped back") << QList<quint64>{200, 0, 200, 700, 50} << 1.0;
}

void TestSystemMonitor::cpuLoad()
{
    QFETCH(QList<quint64>, second);
    QFETCH(double, expected);
    FakeProcTree proc;
    // Must match the first sample that the data rows are reckoned from.
    proc.stat(100, 0, 100, 700, 100);
    Fakes fakes;
    SystemMonitor monitor(fakes.sources(proc.root()));
    monitor.start();
    proc.stat(second[0], second[1], second[2], second[3], second[4]);
    // The clock has not moved: the load comes from the counters alone.
    monitor.sample();
    if (std::isnan(expected)) {
        QCOMPARE(monitor.cpu(), 0.0);
        QVERIFY(monitor.cpuHistory().isEmpty());
        // The counters were re-based: the next tick measures from them.
        proc.stat(second[0] + 10, second[1], second[2], second[3] + 30, second[4]);
        // Busy +10 and idle +30 since the second reading make 0.25. In the wrapped row the
        // counters are still far below the first reading, so a base left there would give no load
        // here.
        monitor.sample();
        QCOMPARE(monitor.cpu(), 0.25);
    } else {
        QCOMPARE(monitor.cpu(), expected);
        QCOMPARE(monitor.cpuHistory().size(), 1);
    }
}

void TestSystemMonitor::historiesKeepSixty()
{
    FakeProcTree proc;
    Fakes fakes;
    // All counters start at zero, so tick 1 is already measured from a known base.
    proc.stat(0, 0, 0, 0);
    proc.netDev(0, 0);
    SystemMonitor monitor(fakes.sources(proc.root()));
    monitor.start();
    // One tick more than the history holds, so exactly one entry has to go.
    for (int i = 1; i <= 61; ++i) {
        // Busy grows by 2i - 1 and idle by 100 per tick, which gives every entry its own value and
        // lets the checks below tell which one was dropped.
        proc.stat(i * i, 0, 0, quint64(i) * 100); // a load that differs each tick
        proc.netDev(quint64(i) * 1000, 0);
        fakes.now += 1;
        monitor.sample();
    }
    QCOMPARE(monitor.cpuHistory().size(), 60);
    QCOMPARE(monitor.downloadHistory().size(), 60);
    // Tick 1 was dropped: the oldest kept is tick 2's load, (4 - 1) / (3 + 100).
    QCOMPARE(monitor.cpuHistory().first(), 3.0 / 103.0);
    // New entries go to the end, so the last one is the current load.
    QCOMPARE(monitor.cpuHistory().last(), monitor.cpu());
}

void TestSystemMonitor::memory_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<quint64>("used"); // bytes; the start value 0 means "unchanged"
    QTest::newRow("total minus available") << meminfo << quint64(4000000) * 1024;
    // Lines are found by key, not by position, and unknown keys are passed over: (3 - 1) kB is
    // 2048 bytes.
    QTest::newRow("keys in another order")
        << QByteArray("MemAvailable: 1 kB\nFoo: 3 kB\nMemTotal: 3 kB\n") << quint64(2048);
    // MemFree does not stand in for the missing key; no used amount is published.
    QTest::newRow("no MemAvailable") << QByteArray("MemTotal: 3 kB\nMemFree: 1 kB\n") << quint64(0);
    // 3 - 9 in unsigned numbers would wrap to a huge amount.
    QTest::newRow("available above total")
        << QByteArray("MemTotal: 3 kB\nMemAvailable: 9 kB\n") << quint64(0);
    QTest::newRow("garbage numbers")
        << QByteArray("MemTotal: lots\nMemAvailable: -4 kB\n") << quint64(0);
    // About 1e20, above the quint64 limit of about 1.8e19, so the number cannot be read.
    QTest::newRow("overflowing kB") << QByteArray("MemTotal: 99999999999999999999 kB\n"
                                                  "MemAvailable: 1 kB\n")
                                    << quint64(0);
}

void TestSystemMonitor::memory()
{
    QFETCH(QByteArray, content);
    QFETCH(quint64, used);
    FakeProcTree proc;
    proc.write("proc/meminfo", content);
    Fakes fakes;
    SystemMonitor monitor(fakes.sources(proc.root()));
    // No start() is needed, as memory has no base to measure from.
    monitor.sample();
    QCOMPARE(monitor.memoryUsed(), used);
}

void TestSystemMonitor::network_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<double>("download");
    QTest::addColumn<double>("upload");
    // Tells a measured rate of 0, which adds an entry, from a failed or re-based reading, which
    // adds none.
    QTest::addColumn<int>("historySize");
    const QByteArray h = FakeProcTree::header();
    const QByteArray lo = "    lo: 5000000 1 0 0 0 0 0 0 5000000 1 0 0 0 0 0 0\n";
    // Builds an interface line of 16 numbers: received bytes come first, sent bytes ninth.
    auto line = [](const char *name, quint64 rx, quint64 tx) {
        return QByteArray(name) + ": " + QByteArray::number(rx) + " 1 0 0 0 0 0 0 " +
               QByteArray::number(tx) + " 1 0 0 0 0 0 0\n";
    };

    // Each interface moves by a different amount, so leaving any of them out changes the sums.
    // Loopback is present but never moves here.
    QTest::newRow("wired, wireless and eth are summed")
        << h + lo + line("enp3s0", 100, 10) + line("wlp2s0", 100, 10) + line("eth1", 100, 10)
        << h + lo + line("enp3s0", 200, 20) + line("wlp2s0", 300, 30) + line("eth1", 400, 40)
        << 300.0 + 200.0 + 100.0 << 60.0 << 1;
    // The interfaces to be left out move by 9000 bytes and enp0s1 by only 10, so counting a single
    // one of them would show.
    QTest::newRow("loopback, bridges, tunnels, containers are not")
        << h + line("docker0", 0, 0) + line("virbr0", 0, 0) + line("tun0", 0, 0) +
               line("veth12ab", 0, 0) + line("enp0s1", 0, 0)
        << h + line("docker0", 9000, 9000) + line("virbr0", 9000, 9000) + line("tun0", 9000, 9000) +
               line("veth12ab", 9000, 9000) + line("enp0s1", 10, 0)
        << 10.0 << 0.0 << 1;
    // The name ends at the colon, with no space to split at.
    QTest::newRow("name touching the numbers") << h + "enp3s0:100 1 0 0 0 0 0 0 100 1 0 0 0 0 0 0\n"
                                               << h + "enp3s0:300 1 0 0 0 0 0 0 150 1 0 0 0 0 0 0\n"
                                               << 200.0 << 50.0 << 1;
    // Both received counts need more than 32 bits; they differ by 0x400 = 1024.
    QTest::newRow("counters beyond 32 bits")
        << h + line("enp3s0", 0x1'0000'0000ull, 5) << h + line("enp3s0", 0x1'0000'0400ull, 5)
        << 1024.0 << 0.0 << 1;
    // The sum falls from 200 to 150. Subtracted unsigned that would be an enormous rate, so no
    // rate is published.
    QTest::newRow("interface disappeared: rates keep, re-based")
        << h + line("enp3s0", 100, 100) + line("wlan0", 100, 100) << h + line("enp3s0", 150, 150)
        << 0.0 << 0.0 << 0;
    // A well-formed reading with nothing to count is still a good one: the sums are 0 and a rate
    // of 0 enters the history.
    QTest::newRow("no counted interface") << h + lo << h + lo << 0.0 << 0.0 << 1;
    // Leaving the interface out would lower the sums: the reading fails.
    QTest::newRow("cut-off line fails the reading")
        << h + line("enp3s0", 100, 100) + "wlan0: 5 1 0"
        << h + line("enp3s0", 200, 300) + "wlan0: 900 1 0" << 0.0 << 0.0 << 0;
}

void TestSystemMonitor::network()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(double, download);
    QFETCH(double, upload);
    QFETCH(int, historySize);
    FakeProcTree proc;
    proc.write("proc/net/dev", first);
    Fakes fakes;
    SystemMonitor monitor(fakes.sources(proc.root()));
    monitor.start();
    proc.write("proc/net/dev", second);
    // With one second between the readings, the expected rates equal the byte differences.
    fakes.now += 1;
    monitor.sample();
    QCOMPARE(monitor.download(), download);
    QCOMPARE(monitor.upload(), upload);
    QCOMPARE(monitor.downloadHistory().size(), historySize);
}

void TestSystemMonitor::networkFloorsTheInterval()
{
    FakeProcTree proc;
    Fakes fakes;
    proc.netDev(1000, 1000);
    SystemMonitor monitor(fakes.sources(proc.root()));
    monitor.start();
    proc.netDev(1100, 1010);
    // Divided by the real 3 ms, 100 bytes would show as a spike of about 33 KB/s.
    fakes.now += 0.003; // a timer catching up
    monitor.sample();
    QCOMPARE(monitor.download(), 1000.0); // 100 bytes / 0.1 s
    QCOMPARE(monitor.upload(), 100.0);
    // A clock that stepped back is floored the same way.
    proc.netDev(1200, 1010);
    // The interval is now negative; 100 more bytes over the 0.1 s floor give 1000 B/s again.
    fakes.now -= 5;
    monitor.sample();
    QCOMPARE(monitor.download(), 1000.0);
}

void TestSystemMonitor::malformedReadIsAFailedSample_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<QByteArray>>("reads"); // good, malformed, good
    QTest::addColumn<double>("expected");         // the third reading's load or download

    const QByteArray h = FakeProcTree::header();
    auto line = [](const char *name, quint64 rx, quint64 tx) {
        return QByteArray(name) + ": " + QByteArray::number(rx) + " 1 0 0 0 0 0 0 " +
               QByteArray::number(tx) + " 1 0 0 0 0 0 0\n";
    };
    // busy = user + nice + system + irq + softirq + steal; idle and iowait are not.
    const QByteArray first = "cpu  100 0 100 700 100 50 50 0 0 0\nintr 1\n";
    const QByteArray third = "cpu  120 0 120 900 100 50 50 0 0 0\nintr 1\n";
    // Busy goes from 300 to 340 and the total from 1100 to 1340.
    const double load = 40.0 / 240.0; // from the first reading to the third
    QTest::newRow("short cpu line")
        << "proc/stat" << QList<QByteArray>{first, "cpu  110 0 110 800\nintr 1\n", third} << load;
    // The last number is a cut-off 50 that still reads as a valid 5, so being able to parse the
    // fields does not prove the line whole.
    QTest::newRow("cpu line cut short")
        << "proc/stat" << QList<QByteArray>{first, "cpu  110 0 110 800 100 50 5", third} << load;

    // The received sums are 1100 here and 1400 in the later reading.
    const QByteArray good = h + line("enp3s0", 100, 100) + line("wlan0", 1000, 1000);
    const QByteArray later = h + line("enp3s0", 200, 200) + line("wlan0", 1200, 1200);
    const double rate = 300.0 / 2; // bytes over the two seconds since the first reading
    // Skipping just the broken line would drop the sum to 150 and spoil the base for the third
    // reading.
    QTest::newRow("interface line with too few numbers")
        << "proc/net/dev"
        << QList<QByteArray>{good, h + line("enp3s0", 150, 150) + "  wlan0: 1100 1 0\n", later}
        << rate;
    // The sent count is there but cut from 1100 to 11: reaching the ninth number is not enough to
    // accept a line.
    QTest::newRow("interface line cut inside a number")
        << "proc/net/dev"
        << QList<QByteArray>{good, h + line("enp3s0", 150, 150) + "  wlan0: 1100 1 0 0 0 0 0 0 11",
                             later}
        << rate;
}

// A malformed reading changes nothing, not even the base of the counters:
// the next good one is measured from the last good one, with no spike.
void TestSystemMonitor::malformedReadIsAFailedSample()
{
    QFETCH(QString, file);
    QFETCH(QList<QByteArray>, reads);
    QFETCH(double, expected);
    FakeProcTree proc;
    Fakes fakes;
    proc.write(file, reads[0]);
    SystemMonitor monitor(fakes.sources(proc.root()));
    monitor.start();
    // Read 1 is the malformed one and read 2 the good one, each a second after the read before it.
    for (int i = 1; i < 3; ++i) {
        proc.write(file, reads[i]);
        fakes.now += 1;
        monitor.sample();
    }
    const bool cpu = file == "proc/stat";
    QCOMPARE(cpu ? monitor.cpu() : monitor.download(), expected);
    // One entry for two ticks: the malformed reading did not add a value of its own.
    QCOMPARE(cpu ? monitor.cpuHistory().size() : monitor.downloadHistory().size(), 1);
}

void TestSystemMonitor::diskAndUptimeFailuresKeepValues()
{
    FakeProcTree proc;
    Fakes fakes;
    SystemMonitor monitor(fakes.sources(proc.root()));
    monitor.sample();
    // The first sample has stored good values; from here both sources report failure.
    fakes.disk.reset();
    fakes.uptime.reset();
    monitor.sample();
    QCOMPARE(monitor.diskTotal(), qint64(500'000'000'000));
    QCOMPARE(monitor.diskFree(), qint64(200'000'000'000));
    QCOMPARE(monitor.uptime(), 3600.5);
}

void TestSystemMonitor::brokenFilesNeverCrash_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    // The length is given because the content starts with a NUL byte, which would otherwise end
    // the string at once.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe:\n|\x01", 7);
    QTest::newRow("truncated cpu line") << QByteArray("cpu  12 3");
    // The memory figure is the largest quint64: it parses, but times 1024 it no longer fits.
    QTest::newRow("huge numbers") << QByteArray("cpu 99999999999999999999999 1 1 1\n"
                                                "MemTotal: 18446744073709551615 kB\n");
    QTest::newRow("separators only") << QByteArray("|\n:\n: : :\ncpu\n");
    // One line of 2097152 bytes without a line break.
    QTest::newRow("two megabytes") << QByteArray(2 << 20, 'x');
}

// Every /proc file holding the same broken content, or missing altogether:
// nothing is published and nothing crashes.
void TestSystemMonitor::brokenFilesNeverCrash()
{
    QFETCH(QByteArray, content);
    FakeProcTree proc;
    for (const char *file : {"proc/stat", "proc/meminfo", "proc/net/dev"})
        proc.write(file, content);
    Fakes fakes;
    SystemMonitor monitor(fakes.sources(proc.root()));
    monitor.start();
    // The second tick matters: had the first accepted the content as a base, a load or rate would
    // appear now.
    monitor.sample();
    QCOMPARE(monitor.cpu(), 0.0);
    QVERIFY(monitor.cpuHistory().isEmpty());
    QCOMPARE(monitor.memoryUsed(), quint64(0));
    QVERIFY(monitor.downloadHistory().isEmpty());

    for (const char *file : {"proc/stat", "proc/meminfo", "proc/net/dev"})
        proc.remove(file);
    monitor.sample();
    QCOMPARE(monitor.cpu(), 0.0);
}

void TestSystemMonitor::notifiesOnlyOnChange()
{
    FakeProcTree proc;
    proc.stat(0, 0, 0, 100);
    proc.write("proc/meminfo", meminfo);
    proc.netDev(0, 0);
    Fakes fakes;
    SystemMonitor monitor(fakes.sources(proc.root()));
    monitor.start();
    // The spies are made after start(), so the first publication of memory and disk is not
    // counted.
    QSignalSpy memory(&monitor, &SystemMonitor::memoryUsedChanged);
    QSignalSpy disk(&monitor, &SystemMonitor::diskFreeChanged);
    QSignalSpy cpu(&monitor, &SystemMonitor::cpuChanged);
    QSignalSpy cpuHistory(&monitor, &SystemMonitor::cpuHistoryChanged);
    QSignalSpy download(&monitor, &SystemMonitor::downloadChanged);
    for (int i = 1; i <= 3; ++i) {
        proc.stat(i * 10, 0, 0, 100 + i * 30); // a steady 25 %
        fakes.now += 1;
        monitor.sample();
    }
    QCOMPARE(memory.count(), 0);
    QCOMPARE(disk.count(), 0);
    // The load goes from 0 to 0.25 on the first tick, then 10 / 40 gives the same value each time.
    QCOMPARE(cpu.count(), 1);
    QCOMPARE(cpuHistory.count(), 3); // the history grows every tick
    QCOMPARE(download.count(), 0);   // 0 B/s all along
}

// The real /proc and the real clocks of this machine.
void TestSystemMonitor::realSystem()
{
    SystemMonitor monitor;
    QVERIFY(monitor.memoryTotal() > 0);
    monitor.start();
    QVERIFY(monitor.memoryUsed() > 0);
    QVERIFY(monitor.memoryUsed() < monitor.memoryTotal());
    QVERIFY(monitor.diskTotal() > 0);
    QVERIFY(monitor.diskFree() <= monitor.diskTotal());
    QVERIFY(monitor.uptime() > 0);
    // Nobody calls sample() here: the wait runs the event loop, in which the started monitor ticks
    // by itself. The first history entry needs a second reading.
    QTRY_COMPARE_WITH_TIMEOUT(monitor.cpuHistory().size(), 1, 3000);
    QVERIFY(monitor.cpu() >= 0 && monitor.cpu() <= 1);
}

QTEST_GUILESS_MAIN(TestSystemMonitor)
#include "tst_systemmonitor.moc"
