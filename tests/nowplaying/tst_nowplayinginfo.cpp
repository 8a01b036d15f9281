/*
 * Checks how a report of the playing song is turned into a position at a later moment. Each row
 * gives a position, length, speed and report age; the test fills a record and asks for the
 * estimate at report time plus age. A second test ties the clock to seconds since 1970, the scale
 * those timestamps use.
 */
#include "clock.h"
#include "nowplayinginfo.h"

#include <QTest>

class NowPlayingInfoTest : public QObject
{
    Q_OBJECT
private slots:

    void estimatedElapsed_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("age"); // seconds from the report to now
        QTest::addColumn<double>("expected");

        QTest::newRow("paused stays put however old") << 42.0 << 200.0 << 0.0 << 3600.0 << 42.0;
        QTest::newRow("paused negative reads 0") << -4.0 << 200.0 << 0.0 << 10.0 << 0.0;
        QTest::newRow("playing advances in real time") << 10.0 << 200.0 << 1.0 << 3.0 << 13.0;
        // 195 + 10 × 1 would be 205, so the known length of 200 caps it.
        QTest::newRow("never past a known end") << 195.0 << 200.0 << 1.0 << 10.0 << 200.0;
        QTest::newRow("no end when length unknown") << 195.0 << 0.0 << 1.0 << 10.0 << 205.0;
        // 2 + (-5) × 1 is -3, and a negative position is raised to 0.
        QTest::newRow("report from the future reads 0") << 2.0 << 200.0 << 1.0 << -5.0 << 0.0;
        QTest::newRow("double speed") << 10.0 << 200.0 << 2.0 << 3.0 << 16.0;
        QTest::newRow("exactly at the end") << 190.0 << 200.0 << 1.0 << 10.0 << 200.0;
    }
    void estimatedElapsed()
    {
        QFETCH(double, elapsed);
        QFETCH(double, duration);
        QFETCH(double, rate);
        QFETCH(double, age);
        QFETCH(double, expected);

        const double reportedAt = 1'700'000'000.5;
        NowPlayingInfo info;
        info.title = QStringLiteral("Song");
        info.duration = duration;
        info.elapsedTime = elapsed;
        info.timestamp = reportedAt;
        info.playbackRate = rate;

        QCOMPARE(info.estimatedElapsed(reportedAt + age), expected);
    }

    void realClockIsSecondsSince1970()
    {
        const double now = Clock::now();
        // The two clocks are read one after the other, so they may differ by a little; a wrong
        // unit or epoch would differ by far more.
        QVERIFY(qAbs(now - QDateTime::currentMSecsSinceEpoch() / 1000.0) < 1.0);
    }
};

QTEST_GUILESS_MAIN(NowPlayingInfoTest)
#include "tst_nowplayinginfo.moc"
