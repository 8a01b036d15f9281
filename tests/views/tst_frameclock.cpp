// The frame clock the views step on: timelines and Qt's animations share its
// ticks, at most 30 a second, and it makes none while nothing needs one;
// the progress bar's glide asks for a tick only when it reaches another
// pixel.
#include "frametimeline.h"
#include "pixelglide.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

#include <memory>

class TestFrameClock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { FrameTimeline::paceWindows(); }

    // Whatever runs stops the clock when it stops: a later test would
    // otherwise count this one's ticks.
    void cleanup() { QTRY_COMPARE(FrameTimeline::runningCount(), 0); }

    void timelinesShareTicksAtMostThirtyASecond()
    {
        FrameTimeline a;
        FrameTimeline b;
        QList<quint64> ticksOfA;
        QList<quint64> ticksOfB;
        connect(&a, &FrameTimeline::tick, this,
                [&] { ticksOfA.append(FrameTimeline::tickCount()); });
        connect(&b, &FrameTimeline::tick, this,
                [&] { ticksOfB.append(FrameTimeline::tickCount()); });
        QElapsedTimer wall;
        wall.start();
        a.setRunning(true);
        b.setRunning(true);
        QTest::qWait(1000);
        a.setRunning(false);
        b.setRunning(false);
        const qint64 elapsed = wall.elapsed();
        QVERIFY(ticksOfA.size() >= 2);
        // The same ticks: both change in the same frames.
        QCOMPARE(ticksOfA, ticksOfB);
        // Never more than the grid has: a busy machine makes fewer.
        QVERIFY2(ticksOfA.size() <= elapsed * FrameTimeline::framesPerSecond / 1000 + 1,
                 qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticksOfA.size()).arg(elapsed)));

        const quint64 stopped = FrameTimeline::tickCount();
        QTest::qWait(200);
        QCOMPARE(FrameTimeline::tickCount(), stopped);
    }

    // Qt's animations advance only on the clock's ticks, in the same ticks
    // as the timelines, and the clock stops with the last animation.
    void animationsStepOnTheClock()
    {
        FrameTimeline timeline;
        QList<quint64> timelineTicks;
        connect(&timeline, &FrameTimeline::tick, this,
                [&] { timelineTicks.append(FrameTimeline::tickCount()); });
        QVariantAnimation animation;
        animation.setStartValue(0.0);
        animation.setEndValue(100.0);
        animation.setDuration(500);
        QList<quint64> animationTicks;
        connect(&animation, &QVariantAnimation::valueChanged, this,
                [&] { animationTicks.append(FrameTimeline::tickCount()); });
        timeline.setRunning(true);
        animation.start();
        QTRY_COMPARE_WITH_TIMEOUT(animation.state(), QAbstractAnimation::Stopped, 10000);
        timeline.setRunning(false);
        QCOMPARE(animation.currentValue().toDouble(), 100.0);
        // The first value is set when it starts; every later one in a tick
        // of its own that the timeline saw too.
        animationTicks.removeFirst();
        QVERIFY(!animationTicks.isEmpty());
        for (qsizetype i = 0; i < animationTicks.size(); ++i) {
            QVERIFY(timelineTicks.contains(animationTicks[i]));
            if (i > 0)
                QVERIFY(animationTicks[i] > animationTicks[i - 1]);
        }
        const quint64 stopped = FrameTimeline::tickCount();
        QTest::qWait(200);
        QCOMPARE(FrameTimeline::tickCount(), stopped);
    }

    // A skipping timeline gets no tick before its time; alone, the clock
    // sleeps until then; beside a running one it keeps the shared ticks.
    void skipWaitsForItsTime()
    {
        FrameTimeline sleeper;
        QElapsedTimer wall;
        QList<qint64> wokeAt;
        connect(&sleeper, &FrameTimeline::tick, this, [&] { wokeAt.append(wall.elapsed()); });
        sleeper.setRunning(true);
        wall.start();
        const quint64 before = FrameTimeline::tickCount();
        sleeper.skip(300);
        QTRY_VERIFY_WITH_TIMEOUT(!wokeAt.isEmpty(), 10000);
        QVERIFY2(wokeAt.first() >= 299, qPrintable(QString::number(wokeAt.first())));
        QCOMPARE(FrameTimeline::tickCount(), before + wokeAt.size());

        FrameTimeline runner;
        QList<quint64> runnerTicks;
        connect(&runner, &FrameTimeline::tick, this,
                [&] { runnerTicks.append(FrameTimeline::tickCount()); });
        QList<quint64> sleeperTicks;
        connect(&sleeper, &FrameTimeline::tick, this,
                [&] { sleeperTicks.append(FrameTimeline::tickCount()); });
        runner.setRunning(true);
        wall.restart();
        wokeAt.clear();
        sleeper.skip(250);
        QTRY_VERIFY_WITH_TIMEOUT(!wokeAt.isEmpty(), 10000);
        QVERIFY(wokeAt.first() >= 249);
        QVERIFY(runnerTicks.contains(sleeperTicks.first()));

        // For ever: until it runs again.
        sleeper.skip(qInf());
        wokeAt.clear();
        QTest::qWait(150);
        QVERIFY(wokeAt.isEmpty());
        sleeper.setRunning(false);
        sleeper.setRunning(true);
        QTRY_VERIFY(!wokeAt.isEmpty());
        sleeper.setRunning(false);
        runner.setRunning(false);
    }

    // A handler may stop or delete another timeline of the same tick.
    void timelinesEndedInATick()
    {
        FrameTimeline first;
        auto second = std::make_unique<FrameTimeline>();
        FrameTimeline third;
        int thirdTicks = 0;
        connect(&first, &FrameTimeline::tick, this, [&] {
            second.reset();
            third.setRunning(false);
        });
        connect(&third, &FrameTimeline::tick, this, [&] { ++thirdTicks; });
        first.setRunning(true);
        second->setRunning(true);
        third.setRunning(true);
        QTRY_VERIFY(!second);
        QCOMPARE(thirdTicks, 0);
        QCOMPARE(FrameTimeline::runningCount(), 1);
        first.setRunning(false);
    }

    void nextStep_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("pixels");
        QTest::addColumn<double>("now");
        QTest::addColumn<double>("next");
        // 300 pixels, three of them in 1000 ms: a pixel turns at 0.5, 1.5
        // and 2.5 pixels, 1/6, 1/2 and 5/6 of the way.
        QTest::newRow("up, from the start") << 0.0 << 3 / 300.0 << 300.0 << 0.0 << 1000 / 6.0;
        QTest::newRow("up, past the first") << 0.0 << 3 / 300.0 << 300.0 << 200.0 << 500.0;
        QTest::newRow("up, on the last pixel") << 0.0 << 3 / 300.0 << 300.0 << 900.0 << 1000.0;
        QTest::newRow("down") << 3 / 300.0 << 0.0 << 300.0 << 0.0 << 1000 / 6.0;
        QTest::newRow("less than half a pixel") << 0.0 << 0.4 / 300 << 300.0 << 0.0 << 1000.0;
        QTest::newRow("no pixels") << 0.0 << 1.0 << 0.0 << 0.0 << 1000.0;
        QTest::newRow("no change") << 0.5 << 0.5 << 300.0 << 0.0 << 1000.0;
    }

    void nextStep()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(double, pixels);
        QFETCH(double, now);
        QFETCH(double, next);
        QCOMPARE(PixelGlide::nextStep(from, to, pixels, 1000, now), next);
    }

    // A glide of three pixels changes the value three times, each a whole
    // pixel, and asks the clock for about as many ticks.
    void glideStepsByWholePixels()
    {
        PixelGlide glide;
        glide.setPixels(300);
        QCOMPARE(glide.value(), 0.0);
        QList<double> values;
        connect(&glide, &PixelGlide::valueChanged, this, [&] { values.append(glide.value()); });
        const quint64 before = FrameTimeline::tickCount();
        glide.setTarget(3 / 300.0);
        QCOMPARE(glide.value(), 0.0); // it glides
        QTRY_COMPARE_WITH_TIMEOUT(values.size(), 3, 10000);
        QCOMPARE(values, (QList<double>{1 / 300.0, 2 / 300.0, 3 / 300.0}));
        QTRY_COMPARE(FrameTimeline::runningCount(), 0);
        // A tick per pixel, one more for the end at most; a 30-a-second
        // glide would have made about 30.
        QVERIFY2(FrameTimeline::tickCount() - before <= 5,
                 qPrintable(QString::number(FrameTimeline::tickCount() - before)));

        // Not running: the value follows at once, snapped to a pixel.
        glide.setRunning(false);
        glide.setTarget(0.5012);
        QCOMPARE(glide.value(), 150 / 300.0);
        QCOMPARE(FrameTimeline::runningCount(), 0);

        // Stopped mid-glide: at the target at once.
        glide.setRunning(true);
        glide.setDuration(5000);
        glide.setTarget(1.0);
        QTRY_VERIFY(glide.value() > 0.5);
        glide.setRunning(false);
        QCOMPARE(glide.value(), 1.0);
        QCOMPARE(FrameTimeline::runningCount(), 0);
    }

    // A new target mid-glide starts from where the glide is, never jumping
    // back to where it began.
    void glideRetargetsFromWhereItIs()
    {
        PixelGlide glide;
        glide.setPixels(100);
        glide.setDuration(400);
        glide.setTarget(0.5);
        QTRY_VERIFY(glide.value() >= 0.2);
        const double reached = glide.value();
        QList<double> values;
        connect(&glide, &PixelGlide::valueChanged, this, [&] { values.append(glide.value()); });
        glide.setTarget(0.0);
        QTRY_COMPARE_WITH_TIMEOUT(glide.value(), 0.0, 10000);
        QVERIFY(!values.isEmpty());
        for (double v : std::as_const(values))
            QVERIFY2(v <= reached + 0.011, qPrintable(QString::number(v)));
    }
};

QTEST_GUILESS_MAIN(TestFrameClock)
#include "tst_frameclock.moc"
