/*
 * Pins down the pure functions behind the history list with tables of input and expected result:
 * the age label of a song, the number of rows that fit a height, and the fading of the rows
 * towards the bottom. Most rows sit just below or on a limit, or feed in values such as NaN, so a
 * changed comparison or constant shows at once.
 */
#include "historylayout.h"

#include <QTest>

#include <cmath>

class TestHistoryLayout : public QObject
{
    Q_OBJECT

private slots:
    void relativeTimeLabel_data()
    {
        QTest::addColumn<double>("ago"); // seconds
        QTest::addColumn<QString>("label");
        QTest::newRow("now") << 0.0 << "Just now";
        QTest::newRow("59 s") << 59.9 << "Just now";
        QTest::newRow("60 s") << 60.0 << "1m ago";
        QTest::newRow("5 min") << 5 * 60.0 << "5m ago";
        QTest::newRow("59 min 59 s") << 59 * 60.0 + 59 << "59m ago";
        QTest::newRow("60 min") << 3600.0 << "1h ago";
        QTest::newRow("2 h 59 min") << 2 * 3600.0 + 59 * 60 << "2h ago";
        QTest::newRow("23 h 59 min") << 23 * 3600.0 + 59 * 60 << "23h ago";
        // From here on whole periods of 24 hours count, not calendar days: 47 h 59 min is still
        // one period.
        QTest::newRow("24 h") << 86400.0 << "Yesterday";
        QTest::newRow("47 h 59 min") << 47 * 3600.0 + 59 * 60 << "Yesterday";
        QTest::newRow("48 h") << 2 * 86400.0 << "2d ago";
        QTest::newRow("400 days") << 400 * 86400.0 << "400d ago";
        QTest::newRow("in the future (clock changed)") << -3600.0 << "Just now";
        QTest::newRow("not a number") << std::nan("") << "Just now";
        // The day count is capped at 10^15, as 1e300 seconds would not fit any integer type.
        QTest::newRow("far beyond any clock") << 1e300 << "1000000000000000d ago";
    }
    void relativeTimeLabel()
    {
        QFETCH(double, ago);
        // A realistic time, so fractions of a second are not lost to the
        // size of the numbers.
        const double now = 1'781'000'000.25;
        QTEST(HistoryLayout::relativeTimeLabel(now - ago, now), "label");
    }

    void visibleRowCount_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("rows");
        QTest::newRow("less than one row still shows one") << 20.0 << 1;
        QTest::newRow("no height") << 0.0 << 1;
        QTest::newRow("negative height") << -100.0 << 1;
        QTest::newRow("not a number") << std::nan("") << 1;
        QTest::newRow("one row exactly") << 48.0 << 1;
        // The first row takes 48 and each further one 60: 48 + 60 = 108 for two, 168 for three.
        QTest::newRow("two rows need 108") << 107.9 << 1;
        QTest::newRow("two rows") << 108.0 << 2;
        QTest::newRow("168") << 168.0 << 3;
        // 413 - 44 - 16 - 27 = 326. Five rows need 48 + 4 * 60 = 288, six would need 348.
        QTest::newRow("default widget content") << 413 - 44 - 16 - 27.0 << 5;
    }
    void visibleRowCount()
    {
        QFETCH(double, height);
        QTEST(HistoryLayout::visibleRowCount(height), "rows");
    }

    void rowOpacity_data()
    {
        QTest::addColumn<int>("visible");
        QTest::addColumn<QList<double>>("opacities");
        // Opacity falls evenly from 1 to 0.15 across the rows that fit: the middle of three gets 1
        // - 0.85 / 2 = 0.575.
        QTest::newRow("three rows") << 3 << QList<double>{1, 0.575, 0.15};
        // The step depends on the rows that fit, not on those filled: 1 - 0.85 / 4 = 0.7875.
        QTest::newRow("five fit, two shown") << 5 << QList<double>{1, 0.7875};
        // A single row is first and last at once; it stays opaque, and the division by visible - 1
        // = 0 must not show.
        QTest::newRow("one row") << 1 << QList<double>{1};
        QTest::newRow("two rows") << 2 << QList<double>{1, 0.15};
    }
    void rowOpacity()
    {
        QFETCH(int, visible);
        QFETCH(QList<double>, opacities);
        for (int i = 0; i < opacities.size(); ++i)
            QVERIFY2(qFuzzyCompare(HistoryLayout::rowOpacity(i, visible), opacities[i]),
                     qPrintable(QStringLiteral("row %1: %2")
                                    .arg(i)
                                    .arg(HistoryLayout::rowOpacity(i, visible))));
    }
};

QTEST_APPLESS_MAIN(TestHistoryLayout)
#include "tst_historylayout.moc"
