/*
 * Checks the view rules as pure arithmetic, without a window or an event loop. Functions ending in
 * _data fill a table of inputs and expected results; Qt Test then runs the slot of the same name
 * once per row, which fetches the columns by name and compares them with what the rule returns.
 * The column names and types therefore have to match between the two halves of a pair. Rows share
 * no state, so a new case is one more row.
 */
#include "viewrules.h"

#include <QTest>

#include <cmath>
#include <limits>

// The views' rules as plain functions: the time labels and the cover sides.
class TestViewRules : public QObject
{
    Q_OBJECT

private slots:
    void time_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0:00";
        QTest::newRow("seconds padded") << 5.0 << "0:05";
        QTest::newRow("1:15") << 75.0 << "1:15";
        // A label must not show a second before it has fully passed, so 59.99 gives 0:59 and not
        // 1:00.
        QTest::newRow("fraction cut off, not rounded") << 59.99 << "0:59";
        QTest::newRow("an hour stays minutes") << 3600.0 << "60:00";
        // 3665.9 is cut to 3665, which is 61 * 60 + 5; minutes are not carried over into hours.
        QTest::newRow("61:05") << 3665.9 << "61:05";
        QTest::newRow("negative") << -12.0 << "0:00";
        QTest::newRow("NaN") << std::nan("") << "0:00";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "0:00";
        // With a 32-bit int the maximum is 2147483647: divided by 60 it gives 35791394 minutes and
        // leaves the 7 seconds written into the expected text.
        QTest::newRow("huge is held at the largest int")
            << 1e300 << QStringLiteral("%1:07").arg(std::numeric_limits<int>::max() / 60);
    }

    void time()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(ViewRules::time(seconds), text);
    }

    void widgetCoverSide_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("innerWidth");
        QTest::addColumn<double>("coverSize");
        QTest::addColumn<double>("side");
        QTest::newRow("40 % of the height") << 600.0 << 256.0 << 1.0 << 240.0;
        // 843 * 0.4 * 2 would be 674.4, so the inner width of 256 decides.
        QTest::newRow("limited by the inner width") << 843.0 << 256.0 << 2.0 << 256.0;
        QTest::newRow("never below 80") << 150.0 << 256.0 << 1.0 << 80.0;
        // The two limits conflict here: the width allows 56, the minimum asks for 80, and the
        // minimum wins.
        QTest::newRow("80 even when the card is narrower") << 600.0 << 56.0 << 1.0 << 80.0;
        QTest::newRow("smaller cover size") << 600.0 << 256.0 << 0.5 << 120.0;
    }

    void widgetCoverSide()
    {
        QFETCH(double, height);
        QFETCH(double, innerWidth);
        QFETCH(double, coverSize);
        QFETCH(double, side);
        QCOMPARE(ViewRules::widgetCoverSide(height, innerWidth, coverSize), side);
    }

    void lockCoverSide_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("coverSize");
        QTest::addColumn<double>("side");
        // Wide screens: half the height; tall or narrow ones: 31 % of the width.
        QTest::newRow("1920x1080") << 1920.0 << 1080.0 << 1.0 << 540.0;
        // Half the height is 360 and 31 % of the width is 396.8; the smaller one is taken.
        QTest::newRow("1280x720") << 1280.0 << 720.0 << 1.0 << 360.0;
        QTest::newRow("portrait 1080x1920") << 1080.0 << 1920.0 << 1.0 << 334.8;
        QTest::newRow("smaller cover") << 1920.0 << 1080.0 << 0.5 << 270.0;
        // The base is min(512, 396.8), doubled to 793.6. The caps are 576 by width and 737.28 by
        // height, so the width cap holds.
        QTest::newRow("larger cover held at 45 % of the width")
            << 1280.0 << 1024.0 << 2.0 << 576.0;
        // Here the doubled base is 1080 and the caps are 864 by width and 777.6 by height, so the
        // height cap holds.
        QTest::newRow("larger cover held at 72 % of the height")
            << 1920.0 << 1080.0 << 2.0 << 777.6;
    }

    void lockCoverSide()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, coverSize);
        QFETCH(double, side);
        QCOMPARE(ViewRules::lockCoverSide(width, height, coverSize), side);
    }

    void scaledTextureSize_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("downscale");
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("full screen, a quarter") << 1920.0 << 1080.0 << 4.0 << QSize(480, 270);
        // 1921 / 4 is 480.25 and 1081.5 / 4 is 270.375; both go up to the next whole pixel.
        QTest::newRow("rounded up") << 1921.0 << 1081.5 << 4.0 << QSize(481, 271);
        QTest::newRow("an empty box is one pixel") << 0.0 << -5.0 << 4.0 << QSize(1, 1);
        // A downscale of 0 must not be used as a divisor; the box keeps its size.
        QTest::newRow("no downscale keeps the box") << 350.0 << 843.0 << 0.0 << QSize(350, 843);
        QTest::newRow("not a number is one pixel") << qQNaN() << qInf() << 2.0 << QSize(1, 1);
    }

    void scaledTextureSize()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, downscale);
        QFETCH(QSize, pixels);
        QCOMPARE(ViewRules::scaledTextureSize(width, height, downscale), pixels);
    }
};

QTEST_APPLESS_MAIN(TestViewRules)
#include "tst_viewrules.moc"
