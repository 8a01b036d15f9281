/*
 * Pins how SystemFormat turns raw numbers into display texts and graph points, mostly at rounding
 * and unit borders. Each function ending in _data fills a table, and Qt Test runs the slot of the
 * same name once per row: QFETCH reads the inputs and QTEST compares the result with the named
 * column. The rows are independent of each other, so a new border case only needs a new row.
 */
#include "systemformat.h"

#include <QTest>

#include <cmath>
#include <limits>

class TestSystemFormat : public QObject
{
    Q_OBJECT

private slots:
    void percent_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0%";
        QTest::newRow("rounds up") << 0.426 << "43%";
        QTest::newRow("rounds down") << 0.424 << "42%";
        // 0.125 is exact in binary, so this is a true tie at 12.5; rounding half to even would
        // give 12%.
        QTest::newRow("half away from zero") << 0.125 << "13%";
        QTest::newRow("full") << 1.0 << "100%";
        QTest::newRow("over full") << 1.5 << "150%";
        QTest::newRow("not a number") << std::nan("") << "0%";
    }
    void percent()
    {
        QFETCH(double, fraction);
        QTEST(SystemFormat::percent(fraction), "text");
    }

    void gigabytes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0 GB";
        QTest::newRow("just below a half") << qint64(499'999'999) << "0 GB";
        QTest::newRow("half rounds up") << qint64(500'000'000) << "1 GB";
        // 499.96 rounds to a whole number, with no decimals kept.
        QTest::newRow("499.96e9") << qint64(499'960'000'000) << "500 GB";
        // 2^40 bytes are 1,099,511,627,776, hence 1100 units of 10^9.
        QTest::newRow("decimal, not 1024-based") << qint64(1LL << 40) << "1100 GB";
        QTest::newRow("negative half") << qint64(-1'500'000'000) << "-2 GB";
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "9223372037 GB";
        // The smallest qint64 has no positive counterpart, so negating it before rounding would
        // overflow.
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << "-9223372037 GB";
    }
    void gigabytes()
    {
        QFETCH(qint64, bytes);
        QTEST(SystemFormat::gigabytes(bytes), "text");
    }

    void speed_data()
    {
        QTest::addColumn<double>("bytesPerSecond");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero is a number") << 0.0 << "0 KB/s";
        // 512 / 1000 is 0.512, which rounds up to 1.
        QTest::newRow("512 bytes in kilobytes") << 512.0 << "1 KB/s";
        QTest::newRow("below half a kilobyte") << 499.0 << "0 KB/s";
        // Rounding 499.9 to 500 first would reach the half and show 1 KB/s.
        QTest::newRow("fraction truncated first") << 499.9 << "0 KB/s";
        QTest::newRow("kilobytes") << 123'456.0 << "123 KB/s";
        // 999.6 KB/s would round to 1000 KB/s, so the next unit is used.
        QTest::newRow("rounds up into megabytes") << 999'600.0 << "1.0 MB/s";
        QTest::newRow("megabytes one digit") << 1'250'000.0 << "1.3 MB/s";
        QTest::newRow("gigabytes two digits") << 2'345'000'000.0 << "2.35 GB/s";
        QTest::newRow("no terabytes") << 5e12 << "5000.00 GB/s";
        QTest::newRow("negative as zero") << -10.0 << "0 KB/s";
        QTest::newRow("not a number as zero") << std::nan("") << "0 KB/s";
        // The text is the largest quint64, 18446744073709551615, divided by 10^9.
        QTest::newRow("infinity saturates") << HUGE_VAL << "18446744073.71 GB/s";
    }
    void speed()
    {
        QFETCH(double, bytesPerSecond);
        QTEST(SystemFormat::speed(bytesPerSecond), "text");
    }

    void memory_data()
    {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << quint64(0) << "0 B";
        QTest::newRow("bytes") << quint64(1000) << "1000 B";
        QTest::newRow("1024 is a kilobyte") << quint64(1024) << "1 KB";
        QTest::newRow("just below a kilobyte") << quint64(1023) << "1023 B";
        QTest::newRow("megabytes") << quint64(1536) * 1024 << "1.5 MB";
        QTest::newRow("16 GiB") << (quint64(16) << 30) << "16.00 GB";
        // Memory uses units of 1024: 8,400,000,000 / 2^30 is about 7.82.
        QTest::newRow("used of 16 GiB") << quint64(8'400'000'000) << "7.82 GB";
        // One byte short of 2^30 would otherwise read 1024.0 MB.
        QTest::newRow("rounds up into the next unit") << (quint64(1) << 30) - 1 << "1.00 GB";
        QTest::newRow("terabytes") << (quint64(3) << 40) << "3.00 TB";
        // 2^64 / 2^40 is 2^24, or 16777216, as terabytes are the largest unit used here.
        QTest::newRow("largest") << std::numeric_limits<quint64>::max() << "16777216.00 TB";
    }
    void memory()
    {
        QFETCH(quint64, bytes);
        QTEST(SystemFormat::memory(bytes), "text");
    }

    void uptime_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("59 s") << 59.0 << "0m";
        QTest::newRow("42 min") << 42 * 60.0 + 59.9 << "42m";
        QTest::newRow("3600 s") << 3600.0 << "1h 0m";
        QTest::newRow("3h 12m") << 3 * 3600.0 + 12 * 60 << "3h 12m";
        QTest::newRow("just under a day") << 86399.0 << "23h 59m";
        QTest::newRow("86400 s") << 86400.0 << "1d 0h";
        // From one day on the minutes are dropped and the hours are cut, not rounded.
        QTest::newRow("5d 3h 59m") << 5 * 86400.0 + 3 * 3600 + 59 * 60 << "5d 3h";
        QTest::newRow("negative") << -5.0 << "0m";
        QTest::newRow("not a number") << std::nan("") << "0m";
    }
    void uptime()
    {
        QFETCH(double, seconds);
        QTEST(SystemFormat::uptime(seconds), "text");
    }

    void graphLine_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<QList<QPointF>>("points");
        // A box of 118 x 44: one slot is 2 wide.
        QTest::newRow("empty") << QList<double>{} << 1.0 << QList<QPointF>{};
        QTest::newRow("one value at the right edge")
            << QList<double>{0.5} << 1.0 << QList<QPointF>{{118, 22}};
        // Three values take x 114, 116 and 118. y grows downwards, so 0.25 of the maximum lies at
        // 44 - 11 = 33.
        QTest::newRow("newest at the right, grows leftwards")
            << QList<double>{0, 0.25, 1} << 1.0 << QList<QPointF>{{114, 44}, {116, 33}, {118, 0}};
        // 3 of 2 is held at the top edge instead of leaving the box, while 0.5 of 2 is a quarter
        // of the height.
        QTest::newRow("above the maximum at the top")
            << QList<double>{3, 0.5} << 2.0 << QList<QPointF>{{116, 0}, {118, 33}};
        QTest::newRow("zero maximum does not divide by zero")
            << QList<double>{0, 5} << 0.0 << QList<QPointF>{{116, 44}, {118, 0}};
        QTest::newRow("not a number drawn as zero")
            << QList<double>{std::nan("")} << 1.0 << QList<QPointF>{{118, 44}};
    }
    void graphLine()
    {
        QFETCH(QList<double>, values);
        QFETCH(double, maximum);
        QTEST(SystemFormat::graphLine(values, maximum, 118, 44), "points");
    }

    void fullGraphSpansTheWidth()
    {
        // A full history has graphSlots values and so one gap fewer. The first point must land
        // exactly on the left edge and the last on the right.
        const QList<double> values(SystemFormat::graphSlots, 0.5);
        const QList<QPointF> line = SystemFormat::graphLine(values, 1, 300, 44);
        QCOMPARE(line.first().x(), 0.0);
        QCOMPARE(line.last().x(), 300.0);
    }

    void graphAreaClosesAtTheBottom()
    {
        QCOMPARE(SystemFormat::graphArea({}, 1, 118, 44), QList<QPointF>{});
        // The line's two points are framed by the bottom corners below the first and the last of
        // them, which makes a shape that can be filled.
        QCOMPARE(SystemFormat::graphArea({0.5, 1}, 1, 118, 44),
                 (QList<QPointF>{{116, 44}, {116, 22}, {118, 0}, {118, 44}}));
    }

    void networkGraphMaximum_data()
    {
        QTest::addColumn<QList<double>>("history");
        QTest::addColumn<double>("maximum");
        QTest::newRow("empty") << QList<double>{} << 100'000.0;
        // The scale never drops below 100,000, so a trickle of 10 bytes per second stays near the
        // bottom of the graph.
        QTest::newRow("quiet network") << QList<double>{10, 99'999} << 100'000.0;
        // The maximum covers the whole history; here it is the older value, not the newest.
        QTest::newRow("largest value") << QList<double>{5e6, 2e5} << 5e6;
    }
    void networkGraphMaximum()
    {
        QFETCH(QList<double>, history);
        QTEST(SystemFormat::networkGraphMaximum(history), "maximum");
    }
};

// No application object is created; these tests only call static formatting functions and need no
// event loop.
QTEST_APPLESS_MAIN(TestSystemFormat)
#include "tst_systemformat.moc"
